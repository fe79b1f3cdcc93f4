/*
 * Checks that, on a 1366x768 laptop screen, each child window and each dialog opens whole. Before
 * every test, the main window is given the screen's size less the room for the bars, and the test
 * waits until the events panel has docked at the bottom of the MDI area. The child-window test
 * opens each window through its Show action. It then requires the window's frame and every visible
 * button to lie inside the viewport and clear of the panel. The dialog test builds each dialog
 * over the main window and requires its frame to lie inside the screen's available geometry, which
 * pantallaDePortatil sets to the laptop's size when running offscreen.
 */
#include "Fixture.h"

#include "accounts/ui/frmNewCanal.h"
#include "accounts/ui/frmTipoRegistro.h"
#include "addressbook/ui/frmNewUser.h"
#include "addressbook/ui/frmSeleccionMensaje.h"
#include "addressbook/ui/frmSubirListaWeb.h"
#include "addressbook/ui/frmUserGroup.h"
#include "scheduler/ui/frmNewMenAuto2.h"
#include "scheduler/ui/frmSeleccionMensaje2.h"
#include "sending/ui/frmSelecMenPro.h"
#include "shell/ui/frmOpciones.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/frmpwd.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTemporaryFile>

#include <functional>

namespace {

// The screen of a small laptop; a main window filling it leaves this much of its height to
// its own title bar and the desktop's panel.
constexpr QSize kPantalla(1366, 768);
// The main window gets 768 - 70 = 698 pixels of height.
constexpr int kBarras = 70;

using AbrirDialogo = std::function<QDialog *(QWidget *principal)>;

// Returns a factory rather than a dialog, so each data row builds a fresh one. Adding Qt::Dialog
// makes the parented widget a top-level window instead of a child drawn inside the main window.
template <class T> AbrirDialogo dialogo()
{
    return [](QWidget *principal) {
        auto *d = new T(principal);
        d->setWindowFlags(d->windowFlags() | Qt::Dialog);
        return d;
    };
}

// Formats a rectangle for failure messages, e.g. QRect(10, 20, 300, 40) gives "10,20 300x40".
QString donde(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Lets QTest::addColumn store the factory as a data-table column.
Q_DECLARE_METATYPE(AbrirDialogo)

class tst_ventanas_caben final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A fresh fixture for every test; cleanup resets it before the next one.
        m_f = std::make_unique<Fixture>();
        // The windows themselves, not stand-ins; the page window and the first-run and
        // missed-runs steps of the start-up stay recorded.
        m_f->grabarSolo({"frmweb.Load", "frmweb.msPosicionar", "frmweb.cargarfondo",
                         "frmTipoRegistro.ShowModal", "clsTareasPendientes.PendientesEnviar"});
        m_main = m_f->showMain();
        QVERIFY(QTest::qWaitForWindowExposed(m_main));
        Fixture::cuentaEmpresa();
        cnBaseDatos().execute(QStringLiteral(
            "insert into Automaticos (Codigo, Nombre, TareaProgramada) values (1, 'Aviso', 0)"));
        // The window is resized after it is shown, so the panel docks against the final size.
        m_main->setGeometry(QRect(0, 0, kPantalla.width(), kPantalla.height() - kBarras));
        // The events panel docks at the bottom of the area once the window has its size.
        m_area = m_main->findChild<QMdiArea *>(QStringLiteral("mdiArea"));
        // Polled because the panel is created and docked only after the resize is processed;
        // panel() is null until it exists.
        QTRY_VERIFY(panel() && panel()->isVisible() &&
                    panel()->geometry().bottom() == m_area->viewport()->rect().bottom());
    }
    void cleanup()
    {
        m_f.reset();
        m_main = nullptr;
    }

    // Every child window opens whole inside the part of the area the events panel leaves
    // free: its frame and every button the user may need.
    void childWindowsFitAboveTheEventsPanel_data()
    {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("ventana");
        for (const char *v : {"frmEnvio", "frmHEnvios", "frmMenPro", "frmMenAuto", "frmEmergencias",
                              "frmAbonados", "frmGrupos", "frmCanales"})
            QTest::newRow(v) << QString::fromLatin1(v) + QStringLiteral(".Show")
                             << QString::fromLatin1(v);
    }
    void childWindowsFitAboveTheEventsPanel()
    {
        QFETCH(QString, accion);
        QFETCH(QString, ventana);
        runtime::Forms::run(accion);
        QMdiSubWindow *sub = nullptr;
        // If several subwindows carry the same object name, the last one in the list is kept.
        for (QMdiSubWindow *s : m_area->subWindowList()) {
            if (s->widget() && s->widget()->objectName() == ventana)
                sub = s;
        }
        QVERIFY(sub);
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        // Lets pending layout and move events settle before any geometry is read.
        QApplication::processEvents();

        const QRect visible = m_area->viewport()->rect();
        const QRect marcoPanel = panel()->geometry();
        // A rectangle fits when it lies inside the viewport and does not touch the panel's frame.
        auto cabe = [&](const QRect &r) {
            return visible.contains(r) && !r.intersects(marcoPanel);
        };
        QVERIFY2(cabe(sub->geometry()),
                 qPrintable(donde(sub->geometry()) + " panel at " + donde(marcoPanel)));
        const QString fotos = qEnvironmentVariable("CVM_SHOTS_DIR");
        // Screenshots are taken only when the variable names a folder.
        if (!fotos.isEmpty())
            QVERIFY(m_main->grab().save(fotos + QLatin1Char('/') + ventana + "_1366x768.png"));
        for (QAbstractButton *b : sub->widget()->findChildren<QAbstractButton *>()) {
            // Buttons hidden inside the window are not something the user needs, so they are
            // skipped.
            if (!b->isVisibleTo(sub))
                continue;
            // Maps the button into viewport coordinates, the same ones subwindow and panel
            // geometries use.
            const QRect r(b->mapTo(m_area->viewport(), QPoint(0, 0)), b->size());
            QVERIFY2(cabe(r), qPrintable(b->objectName() + " at " + donde(r)));
        }
    }

    // The dialogs open whole on the screen, over the main window.
    void dialogsFitTheScreen_data()
    {
        QTest::addColumn<AbrirDialogo>("abrir");
        QTest::newRow("chooser") << dialogo<frmSelectDB>();
        QTest::newRow("options") << dialogo<frmOpciones>();
        QTest::newRow("password") << dialogo<frmpwd>();
        QTest::newRow("recipient picker") << dialogo<frmSeleccion>();
        QTest::newRow("recipient-and-text picker") << dialogo<frmSeleccionMensaje>();
        QTest::newRow("list members") << dialogo<frmUserGroup>();
        QTest::newRow("contact editor") << dialogo<frmNewUser>();
        QTest::newRow("list publication") << dialogo<frmSubirListaWeb>();
        QTest::newRow("predefined texts") << dialogo<frmSelecMenPro>();
        QTest::newRow("programmed send editor") << dialogo<frmNewMenAuto2>();
        QTest::newRow("programmed recipient text") << dialogo<frmSeleccionMensaje2>();
        QTest::newRow("account editor") << dialogo<frmNewCanal>();
        QTest::newRow("first account") << dialogo<frmTipoRegistro>();
    }
    void dialogsFitTheScreen()
    {
        QFETCH(AbrirDialogo, abrir);
        std::unique_ptr<QDialog> d(abrir(m_main));
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        // The comparison makes the test fail when the screen is not the laptop's size, rather than
        // measuring against some other screen.
        const QRect pantalla = d->screen()->availableGeometry();
        QCOMPARE(pantalla.size(), kPantalla);
        // frameGeometry includes the window decorations, not only the client area.
        QVERIFY2(pantalla.contains(d->frameGeometry()), qPrintable(donde(d->frameGeometry())));
    }

private:
    QMdiSubWindow *panel() const
    {
        // Looked up by name on every call, so it returns null until the panel has been created.
        return m_area->findChild<QMdiSubWindow *>(QStringLiteral("frmLogMarco"));
    }

    std::unique_ptr<Fixture> m_f;
    mdiMain *m_main = nullptr;
    QMdiArea *m_area = nullptr;
};

// A screen of the laptop's size for the whole suite.
static void pantallaDePortatil()
{
    // Other platforms keep their own screens; the dialog test's size check then reports any
    // mismatch.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    // Static so that the file outlives this function and stays on disk while the platform reads
    // it.
    static QTemporaryFile config;
    if (!config.open())
        qFatal("cannot write the screen configuration");
    config.write(
        QStringLiteral(R"({"screens": [{"name": "portatil", "x": 0, "y": 0, "width": %1, )"
                       R"("height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            .arg(kPantalla.width())
            .arg(kPantalla.height())
            .toUtf8());
    config.flush();
    // For example, "offscreen:configfile=/tmp/qt_temp.XXXX".
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}

// pantallaDePortatil is placed before QTEST_MAIN_SETUP so the platform variable is set first.
CVM_TEST_MAIN_WITH(tst_ventanas_caben, pantallaDePortatil(); QTEST_MAIN_SETUP())
#include "tst_ventanas_caben.moc"
