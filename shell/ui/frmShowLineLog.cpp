#include "shell/ui/frmShowLineLog.h"

#include "shell/ui/mdiMain.h"

#include "runtime/Forms.h"

#include <QCloseEvent>
#include <QCursor>
#include <QPlainTextEdit>
#include <QVBoxLayout>

frmShowLineLog::frmShowLineLog(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmShowLineLog"));
    setWindowTitle(QStringLiteral("Detalle del Log"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    txtLog = new QPlainTextEdit(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtLog);
    resize(480, 160);
}

void frmShowLineLog::mostrarLinea(const QString &line)
{
    txtLog->setPlainText(line);
    show();
    raise();
}

void frmShowLineLog::notificacionBandeja(int code)
{
    mdiMain *main = runtime::Forms::find<mdiMain>();
    if (!main)
        return;
    if (code == kDobleClicIzquierdo)
        main->mnurestaurar_Click();
    else if (code == kBotonDerecho)
        main->mostrarMenuBandeja(QCursor::pos());
}

void frmShowLineLog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}
