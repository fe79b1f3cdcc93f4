/*
 * Tests the account windows that show platform web pages: the sign-up window, which adds a row to
 * canales only from a fitting result page on the platform host, the page window that picks its
 * background, and the about window. A simulated platform is started once in initTestCase, and its
 * address reaches the program through CVM_WEB_HOST and CVM_MESSAGE_HOST. init resets it and builds
 * a fresh EntornoCuentas holding a copy of the fallback picture. cleanup deletes every loaded form
 * before it drops the environment. The helpers find the view, run a script and wait for its
 * answer, and wait for a path to finish loading. Lecturas tells when the window has read every
 * finished page, so "nothing stored" can be asserted without a fixed delay.
 */
#include "Entorno.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/PaginaWeb.h"
#include "accounts/ui/frmWinfo.h"
#include "accounts/ui/frmWregistro.h"
#include "accounts/ui/frmweb.h"
#include "runtime/Forms.h"
#include "support/PlatformSim.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

QWebEngineView *vista(QWidget *window)
{
    // Looks the view up by its object name, so the window's view must be named "webView"; gives
    // null when there is no such child.
    return window->findChild<QWebEngineView *>(QStringLiteral("webView"));
}

// Runs a script in the page and waits for its result.
QVariant js(QWebEngineView *view, const QString &script)
{
    bool done = false;
    QVariant result;
    // The answer comes later through the event loop, so the loop below keeps pumping events with
    // qWait until the callback sets done.
    view->page()->runJavaScript(script, [&](const QVariant &r) {
        result = r;
        done = true;
    });
    // After ten seconds with no answer the result is an invalid QVariant, which reads as an empty
    // string or false in the callers' comparisons.
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return result;
}

// Waits until the page shown is at that path and has finished loading.
bool cargada(QWebEngineView *view, const QString &path)
{
    // Polls every 20 ms for up to 20 seconds. Each pass also asks readyState through js, so a page
    // that does not answer can take up to ten seconds of one pass.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Only the path is compared, so the host, port and query are ignored.
        // resultFromAnotherHostStoresNothing therefore checks the port first.
        if (view->url().path() == path &&
            js(view, QStringLiteral("document.readyState")).toString() == QLatin1String("complete"))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// The pages a window has finished reading since this object was made. The window reads a page
// that finished loading with a script of its own, and a page answers scripts in the order they
// were asked: a script asked right after the window's is answered after it. So "nothing was
// stored" is checked once the window has read the page, not after some time.
class Lecturas
{
public:
    // Counts only documentComplete signals sent after it is built, so it must be made before the
    // loads it should watch.
    explicit Lecturas(QWidget *ventana)
    {
        // Takes the first PaginaWeb child of the window.
        auto *pagina = ventana->findChild<PaginaWeb *>();
        QWebEngineView *view = vista(ventana);
        // With m_contexto as the context object, the connection ends when the Lecturas is
        // destroyed. The captured copy of the shared Estado keeps the counters alive for a script
        // answer that arrives later.
        QObject::connect(pagina, &PaginaWeb::documentComplete, &m_contexto,
                         [view, estado = m_estado](const QUrl &) {
                             ++estado->pedidas;
                             // The trivial script "0" is queued behind the window's own read of
                             // the same page, so its answer means that read is done.
                             view->page()->runJavaScript(
                                 QStringLiteral("0"),
                                 [estado](const QVariant &) { ++estado->hechas; });
                         });
    }
    // At least one page finished loading, and the window has read every one.
    bool alDia() const { return m_estado->pedidas > 0 && m_estado->hechas == m_estado->pedidas; }

private:
    // pedidas counts finished loads seen and hechas counts answered scripts; alDia needs them
    // equal and above zero.
    struct Estado
    {
        int pedidas = 0;
        int hechas = 0;
    };
    std::shared_ptr<Estado> m_estado = std::make_shared<Estado>();
    QObject m_contexto;
};

} // namespace

class tst_paginas_web final : public QObject
{
    Q_OBJECT

    std::unique_ptr<cvm::test::PlatformSim> sim;
    std::unique_ptr<EntornoCuentas> env;

    static int cuentas()
    {
        // Number of rows in canales. The cases compare it before and after pages load to tell
        // whether anything was stored.
        return EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")).toInt();
    }

    // Opens the sign-up window and waits for its first page.
    frmWregistro *abrirRegistro()
    {
        // Only shows the form; waiting for the page or for the table is left to each caller,
        // through cargada or QTRY.
        auto *w = runtime::Forms::get<frmWregistro>();
        w->show();
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The whole run stops when PaginaWeb reports that web pages cannot be shown.
        QVERIFY(PaginaWeb::disponible());
        sim = std::make_unique<cvm::test::PlatformSim>();
        QVERIFY2(sim->isRunning(), qPrintable(sim->errorString()));
        // pageWindow and aboutWindow point CVM_WEB_HOST at an unreachable port for one step and
        // put this value back right after.
        qputenv("CVM_WEB_HOST", sim->url().toUtf8());
        qputenv("CVM_MESSAGE_HOST", sim->host().toUtf8());
    }

    void init()
    {
        // Each case starts from a reset simulator and a fresh environment, so a setSignup from an
        // earlier case is not carried over.
        sim->reset();
        env = std::make_unique<EntornoCuentas>();
        // imgfondo.jpg in the environment folder is the fallback picture whose size pageWindow and
        // aboutWindow compare against 640 by 400.
        QVERIFY(QFile::copy(QStringLiteral(CVM_SOURCE_DIR "/resources/imgfondo.jpg"),
                            env->dir.filePath(QStringLiteral("imgfondo.jpg"))));
    }

    void cleanup()
    {
        // Every loaded form is deleted first, so that no window is left using the environment when
        // it is dropped.
        for (QWidget *w : runtime::Forms::loaded())
            delete w;
        env.reset();
    }

    void signUpWalkedThrough()
    {
        // Accounts 0 to 2 exist and 0 is principal, so the new account is expected as canal 3 and
        // not principal.
        EntornoCuentas::cuentas({{0, 1}, {1, 0}, {2, 0}});
        auto *w = abrirRegistro();
        QCOMPARE(w->windowTitle(), QStringLiteral("Registro de Cuenta Corvane Dadovezo"));
        QWebEngineView *view = vista(w);
        QVERIFY(cargada(view, QStringLiteral("/servlet/admin.AdminQuadrel")));
        QCOMPARE(view->url().query(), QStringLiteral("action=ZQstartRegistration"));
        // Nothing on the form pages before the result.
        QCOMPARE(cuentas(), 3);
        // Fills and submits the simulated form in one script; the result page it leads to is what
        // the window reads.
        js(view, QStringLiteral("document.getElementById('usuario').value='nueva';"
                                "document.getElementById('clave').value='p4ss';"
                                "document.getElementById('movil').value='0034611000111';"
                                "document.getElementById('enviar').click();"));
        QTRY_COMPARE_WITH_TIMEOUT(cuentas(), 4, 20000);
        // The stored row has saldo 10, an empty movil even though one was typed, and host
        // HostAutomatico.
        QCOMPARE(EntornoCuentas::rows(QStringLiteral(
                     "select canal, nombre, usuario, saldo, principal, movil, host from canales "
                     "where canal = 3")),
                 QStringList{QStringLiteral("3|nueva|nueva|10|0||") + Canales::HostAutomatico()});
        // The clave column does not hold the typed text as it is; only ClaveLegible turns it back
        // into "p4ss".
        QCOMPARE(Canales::ClaveLegible(EntornoCuentas::scalar(
                     QStringLiteral("select clave from canales where canal = 3"))),
                 QStringLiteral("p4ss"));
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("0"));
        QVERIFY(w->isVisible());
        QVERIFY(env->dialogs.messages.isEmpty());

        // A result page that loads again in the same window stores nothing more.
        sim->setSignup({{QStringLiteral("user"), QStringLiteral("otra")},
                        {QStringLiteral("password"), QStringLiteral("x")}});
        const Lecturas lecturas(w);
        view->load(QUrl(
            sim->url(QStringLiteral("/servlet/admin.AdminQuadrel?action=ZQstartRegistration"))));
        QVERIFY(cargada(view, QStringLiteral("/servlet/admin.AdminQuadrel")));
        // The count is checked only after the window has read the reloaded page.
        QTRY_VERIFY_WITH_TIMEOUT(lecturas.alDia(), 20000);
        QCOMPARE(cuentas(), 4);
    }

    void signUpIntoAnEmptyTable()
    {
        // With an empty table, the first account gets canal 0 and becomes principal.
        sim->setSignup({{QStringLiteral("user"), QStringLiteral("primera")},
                        {QStringLiteral("password"), QStringLiteral("pw")}});
        abrirRegistro();
        QTRY_COMPARE_WITH_TIMEOUT(cuentas(), 1, 20000);
        QCOMPARE(EntornoCuentas::rows(
                     QStringLiteral("select canal, nombre, saldo, principal, movil from canales")),
                 QStringList{QStringLiteral("0|primera|10|1|")});
    }

    void resultsThatStoreNothing_data()
    {
        QTest::addColumn<QVariantMap>("signup");
        // Both rows still show the page text that says the account was created. A result of "OK"
        // in capitals differs from the lowercase "ok" that resultFromAnotherHostStoresNothing
        // shows.
        QTest::newRow("OK in capitals")
            << QVariantMap{{QStringLiteral("user"), QStringLiteral("x")},
                           {QStringLiteral("password"), QStringLiteral("y")},
                           {QStringLiteral("result"), QStringLiteral("OK")}};
        QTest::newRow("no result form")
            << QVariantMap{{QStringLiteral("user"), QStringLiteral("x")},
                           {QStringLiteral("password"), QStringLiteral("y")},
                           {QStringLiteral("noform"), true}};
    }
    void resultsThatStoreNothing()
    {
        QFETCH(QVariantMap, signup);
        QVERIFY(sim->setSignup(signup));
        auto *w = runtime::Forms::get<frmWregistro>();
        // Built before show, so the first page load is counted.
        const Lecturas lecturas(w);
        w->show();
        QWebEngineView *view = vista(w);
        QVERIFY(cargada(view, QStringLiteral("/servlet/admin.AdminQuadrel")));
        // The page text alone says the account was made, yet nothing may be stored.
        QVERIFY(js(view, QStringLiteral("document.body.innerHTML"))
                    .toString()
                    .contains(QLatin1String("ha sido creada")));
        QTRY_VERIFY_WITH_TIMEOUT(lecturas.alDia(), 20000);
        QCOMPARE(cuentas(), 0);
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void resultFromAnotherHostStoresNothing()
    {
        // A second simulator on its own port serves the same path with a result that looks valid.
        cvm::test::PlatformSim ajena;
        QVERIFY(ajena.isRunning());
        ajena.setSignup({{QStringLiteral("user"), QStringLiteral("intrusa")},
                         {QStringLiteral("password"), QStringLiteral("x")}});
        auto *w = abrirRegistro();
        QWebEngineView *view = vista(w);
        QVERIFY(cargada(view, QStringLiteral("/servlet/admin.AdminQuadrel")));
        const Lecturas lecturas(w);
        view->load(QUrl(
            ajena.url(QStringLiteral("/servlet/admin.AdminQuadrel?action=ZQstartRegistration"))));
        // The earlier page has the same path, so the port change is what shows the new page has
        // arrived.
        QTRY_COMPARE_WITH_TIMEOUT(view->url().port(), int(ajena.port()), 20000);
        QVERIFY(cargada(view, QStringLiteral("/servlet/admin.AdminQuadrel")));
        // The result form holds "ok" as on the real platform, so only the host tells this page
        // apart.
        QVERIFY(js(view, QStringLiteral("document.forms['frmregwok'].result.value")).toString() ==
                QLatin1String("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(lecturas.alDia(), 20000);
        QCOMPARE(cuentas(), 0);
    }

    void pageWindow()
    {
        QMainWindow main;
        // The main window must be named mdiMain and hold a QMdiArea before frmweb.Load runs.
        main.setObjectName(QStringLiteral("mdiMain"));
        main.setCentralWidget(new QMdiArea(&main));
        main.resize(800, 600);
        main.show();
        runtime::Forms::run(QStringLiteral("frmweb.Load"));
        auto *page = runtime::Forms::find<frmweb>();
        QVERIFY(page && page->isVisible());
        QWebEngineView *view = vista(page);
        // No principal account: the home page for newcomers.
        QVERIFY(cargada(view, QStringLiteral("/indexZQ1.html")));
        QVERIFY(page->web()->isVisible());

        EntornoCuentas::cuentas({{0, 1}});
        // Once there is a principal account, cargarfondo moves the view to indexZQ.html.
        runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));
        QVERIFY(cargada(view, QStringLiteral("/indexZQ.html")));

        // A picture in the options wins, whatever accounts there are.
        QImage own(50, 20, QImage::Format_RGB32);
        own.fill(Qt::blue);
        const QString propia = env->dir.filePath(QStringLiteral("propia.png"));
        QVERIFY(own.save(propia));
        EntornoCuentas::exec(QStringLiteral("update opciones set imgfondo = ?"), {propia});
        runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));
        // The picture from the options is shown instead of the web view, at the file's own size of
        // 50 by 20.
        QVERIFY(page->web()->isHidden());
        QCOMPARE(page->picture().size(), QSize(50, 20));

        // The platform out of reach: the program's own picture.
        EntornoCuentas::exec(QStringLiteral("update opciones set imgfondo = ''"));
        // Nothing listens on port 1 of the loopback address, so the page cannot load. The value is
        // restored as soon as run returns.
        qputenv("CVM_WEB_HOST", "http://127.0.0.1:1");
        runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));
        qputenv("CVM_WEB_HOST", sim->url().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(page->web()->isHidden(), 20000);
        QCOMPARE(page->picture().size(), QSize(640, 400));
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void aboutWindow()
    {
        auto *about = runtime::Forms::get<frmWinfo>();
        about->show();
        QCOMPARE(about->windowTitle(), QStringLiteral("Acerca de Corvane Dadovezo SMS"));
        QVERIFY(cargada(vista(about), QStringLiteral("/paginas_de_programas/contactzq.php")));
        QVERIFY(about->web()->isVisible());
        // Escape closes it, with the page holding the keyboard as it does once clicked.
        about->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(about));
        vista(about)->setFocus();
        // Waits until focus has moved into a child of the view rather than staying on the window
        // itself.
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != about);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!about->isVisible());
        // Deleted so that the next get builds a new window while the host is unreachable.
        delete about;

        qputenv("CVM_WEB_HOST", "http://127.0.0.1:1");
        about = runtime::Forms::get<frmWinfo>();
        about->show();
        qputenv("CVM_WEB_HOST", sim->url().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(about->web()->isHidden(), 20000);
        QCOMPARE(about->picture().size(), QSize(640, 400));
    }
};

CVM_TEST_MAIN(tst_paginas_web)
#include "tst_paginas_web.moc"
