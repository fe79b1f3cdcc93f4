/*
 * Shows one log line in a read-only, wrapping text box inside a top-level window that stays above
 * other windows, and passes tray-icon mouse codes on to the main window. mostrarLinea fills the
 * text, places the window only while it is hidden, then shows it and brings it forward.
 * notificacionBandeja does nothing when no main window exists.
 */
#include "shell/ui/frmShowLineLog.h"

#include "shell/ui/mdiMain.h"

#include "runtime/Forms.h"

#include <QCloseEvent>
#include <QCursor>
#include <QPlainTextEdit>
#include <QScreen>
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
    // A window that is already showing keeps the place the user gave it; it is placed again only
    // after it has been hidden.
    if (!isVisible())
        colocar();
    show();
    raise();
}

void frmShowLineLog::colocar()
{
    // Over the main window when there is one, always whole on its screen: a window without a
    // place of its own may open half outside it.
    mdiMain *main = runtime::Forms::find<mdiMain>();
    QScreen *pantalla = main ? main->screen() : screen();
    if (!pantalla)
        return;
    const QRect libre = pantalla->availableGeometry();
    QRect marco(QPoint(), size().boundedTo(libre.size()));
    marco.moveCenter(main && main->isVisible() ? main->frameGeometry().center() : libre.center());
    // qBound keeps the frame whole on the screen. For an area from x=0 to x=1919 and a width of
    // 480, the left edge is held between 0 and 1919-480+1 = 1440, so the right edge never passes
    // 1919.
    marco.moveLeft(qBound(libre.left(), marco.left(), libre.right() - marco.width() + 1));
    marco.moveTop(qBound(libre.top(), marco.top(), libre.bottom() - marco.height() + 1));
    resize(marco.size());
    move(marco.topLeft());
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
