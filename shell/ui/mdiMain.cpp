#include "shell/ui/mdiMain.h"

#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "shell/mdoDB.h"
#include "shell/mdoMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

mdiMain::mdiMain(QWidget *parent) : QMainWindow(parent), m_area(new QMdiArea(this))
{
    setObjectName(QStringLiteral("mdiMain"));
    setWindowTitle(runtime::applicationTitle());
    m_area->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_area);
    resize(1000, 700);
    runtime::Forms::setChildHost([this](QWidget *form) { showChild(form); });
}

void mdiMain::showChild(QWidget *form)
{
    for (QMdiSubWindow *sub : m_area->subWindowList()) {
        if (sub->widget() == form) {
            sub->show();
            m_area->setActiveSubWindow(sub);
            return;
        }
    }
    QMdiSubWindow *sub = m_area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    sub->show();
}

void mdiMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        abrirBaseDatosInicial();
    }
}

void mdiMain::abrirBaseDatosInicial()
{
    const QString porDefecto = runtime::programFolder() + QStringLiteral("/mensajes.mdb");
    const QString ruta =
        runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path"), porDefecto);
    if (!AbrirBaseDatos(ruta))
        AbrirBaseDatos(porDefecto);
}

void mdiMain::closeEvent(QCloseEvent *event)
{
    cnBaseDatos().close();
    event->accept();
    QApplication::exit(0);
}
