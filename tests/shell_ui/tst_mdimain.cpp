/*
 * Qt Test suite for the main MDI window. Each slot gets a fresh Fixture from init, loads or shows
 * mdiMain through runtime::Forms, and answers its modal forms with ModalDriver and its message
 * boxes with scripted dialogs. It then checks stored settings, log lines, recorded form calls,
 * opened targets and exit codes. Send and import state, the log model and the running-routine
 * marker are global and outlive the fixture, so init resets them and cleanup waits for any routine
 * before dropping the fixture. The slots cover loading settings, opening or choosing the database,
 * first-run checks, the send timer, closing, the sending switch and tray, password-gated menus,
 * imports and the docked log panel.
 */
#include "../support/Ventanas.h"
#include "Fixture.h"

#include "runtime/DatabaseLock.h"
#include "sending/RespuestasPendientes_p.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/AppEvents.h"
#include "shell/LogModel.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"
#include "shell/mdoDB.h"
#include "shell/ui/frmLog.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/frmShowLineLog.h"
#include "support/Ciclo.h"
#include "support/Restaurar.h"
#include "support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QToolBar>

namespace {

// Scripted answers, with something done while the box is up, as a user's box leaves the event
// loop running.
class CajaConEspera final : public runtime::ScriptedDialogs
{
public:
    // Hook run while the box is "up", before the scripted answer is taken; when empty the box
    // behaves exactly like ScriptedDialogs.
    std::function<void()> mientras;
    // Runs the hook first so that whatever it starts, such as timer ticks or routines, happens
    // while the caller is still waiting inside the box, as it would with a real one.
    runtime::Answer messageBox(const runtime::MessageBoxRequest &request, QWidget *owner) override
    {
        if (mientras)
            mientras();
        // The queued answer and the recording of the request stay with the base class, so tests
        // read this box's messages like any other.
        return ScriptedDialogs::messageBox(request, owner);
    }
};

} // namespace

// One test slot at a time owns the fixture in f: it is built in init and destroyed in cleanup, so
// every slot starts from fresh settings, files and dialogs.
class tst_mdimain final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    // Closes whatever top-level windows the last test left, after the final slot has run.
    void cleanupTestCase() { cvm::test::cerrarVentanas(); }

    // Runs before every slot and rebuilds the per-test environment.
    void init()
    {
        f = std::make_unique<Fixture>();
        // These send-state flags and the log model are global, so a value left by the previous
        // slot would otherwise leak into this one.
        estadoEnvio().bEnviando = false;
        estadoEnvio().bImportado = false;
        logModel().clear();
    }
    // Runs after every slot. The routine check comes first because a balance check started at
    // start-up may still be running against this test's database.
    void cleanup()
    {
        // A start-up balance check goes on its own after the start-up: it ends on the test's
        // database, not on the next one's.
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 60000));
        // Only once no routine is running is the fixture, and with it the database and settings,
        // torn down.
        f.reset();
    }

    // Rows pair the stored "Tr/Interval" text with the interval in seconds the load step must
    // settle on. Values that cannot be read, or that fall under the 15 s minimum, give the 60 s
    // default.
    void loadStepInterval_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("seconds");
        QTest::newRow("below minimum") << "10" << 60;
        QTest::newRow("minimum") << "15" << 15;
        QTest::newRow("not a number") << "abc" << 60;
        QTest::newRow("empty") << "" << 60;
        // 40000 is expected to be rejected like a value that cannot be read, so the default 60 is
        // used.
        QTest::newRow("beyond 16 bits") << "40000" << 60;
        QTest::newRow("long period") << "100" << 100;
        // A comma counts as the decimal point: 20.5 rounds half to even, to 20.
        QTest::newRow("halves to even") << "20,5" << 20;
        // Surrounding spaces are ignored and 21.5 rounds to 22, the even neighbour.
        QTest::newRow("rounds up") << " 21.5 " << 22;
        // Rounding comes before the minimum check: 14.4 becomes 14, which is under 15, so the
        // default 60 wins.
        QTest::newRow("rounded below minimum") << "14,4" << 60;
    }
    // The form is loaded after the setting is written, so its load step reads the row's value.
    void loadStepInterval()
    {
        QFETCH(QString, stored);
        QFETCH(int, seconds);
        runtime::Settings::set("Tr", "Interval", stored);
        mdiMain *main = runtime::Forms::get<mdiMain>();
        // The timer works in milliseconds: a row of 22 seconds expects 22000.
        QCOMPARE(main->Timer1->interval(), seconds * 1000);
        QVERIFY(main->Timer1->isActive());
        // The settled value is written back, so "20,5" is stored afterwards as "20".
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), QString::number(seconds));
    }

    // No setting is written, so every value comes from the load step's defaults.
    void loadStepMissingSettings()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        QCOMPARE(main->Timer1->interval(), 60000);
        // The default interval is stored as well as used.
        QCOMPARE(runtime::Settings::get("Tr", "Interval"), QStringLiteral("60"));
        // No stored switch reads as on, and on is stored, so that the send cycle agrees.
        QVERIFY(main->accion("keyTX")->isChecked());
        QCOMPARE(main->accion("keyTX")->text(), QStringLiteral("&Envío de SMS (Activado)"));
        QCOMPARE(main->accion("mnutx")->text(), QStringLiteral("Envío de SMS Activado"));
        QVERIFY(main->accion("mnutx")->isChecked());
        QCOMPARE(runtime::Settings::get("Tr", "Activo"), QStringLiteral("1"));
        // With no stored password, the global access key holds the no-password marker.
        QCOMPARE(sClaveAcceso, QString::fromLatin1(kSinClaveAcceso));
        // The title is the plain application title, with nothing added.
        QCOMPARE(main->windowTitle(), runtime::applicationTitle());
    }

    // With the switch stored off, both the menu action and the tray action show the off text and
    // no check mark.
    void loadStepSwitchOff()
    {
        runtime::Settings::set("Tr", "Activo", "0");
        mdiMain *main = runtime::Forms::get<mdiMain>();
        QVERIFY(!main->accion("keyTX")->isChecked());
        QCOMPARE(main->accion("keyTX")->text(), QStringLiteral("&Envío de SMS (Desactivado)"));
        QCOMPARE(main->accion("mnutx")->text(), QStringLiteral("Envío de SMS desactivado"));
        QVERIFY(!main->accion("mnutx")->isChecked());
    }

    // Three loads in a row. Each one goes through the password part of the load step with a
    // different stored form.
    void loadStepPasswordForms()
    {
        // A password stored with the character shift is taken once and kept from then on only as a
        // hash.
        runtime::Settings::set("Tr", "pwc", DesplazarTexto("clave1", true));
        runtime::Forms::get<mdiMain>();
        const QString stored = runtime::Settings::get("Tr", "pwc");
        // After the load the stored value is a hash, and it verifies against the clear password.
        QVERIFY(AccessPassword::isHash(stored));
        QVERIFY(AccessPassword::verify(stored, "clave1"));
        QCOMPARE(sClaveAcceso, stored);
        // Unloading makes the next get run the load step again, now on the stored hash.
        runtime::Forms::unload<mdiMain>();

        // A stored hash is used as it is.
        runtime::Forms::get<mdiMain>();
        QCOMPARE(sClaveAcceso, stored);
        QCOMPARE(runtime::Settings::get("Tr", "pwc"), stored);
        runtime::Forms::unload<mdiMain>();

        // The no-password marker may be stored shifted as well.
        runtime::Settings::set("Tr", "pwc", DesplazarTexto(kSinClaveAcceso, true));
        runtime::Forms::get<mdiMain>();
        QCOMPARE(sClaveAcceso, QString::fromLatin1(kSinClaveAcceso));
        // The shifted marker is recognised: the global key gets the marker, and the stored value
        // becomes empty.
        QCOMPARE(runtime::Settings::get("Tr", "pwc"), QString());
    }

    // A stored path to a valid database opens with no chooser, no log line and no exit.
    void firstActivationGoodFile()
    {
        const QString file = f->makeDb("propia.mdb");
        runtime::Settings::set("BD", "Path", file);
        f->showMain();
        QVERIFY(cnBaseDatos().isOpen());
        QCOMPARE(cnBaseDatos().path(), file);
        QCOMPARE(runtime::Settings::get("BD", "Path"), file);
        QVERIFY(logModel().lines().isEmpty());
        QVERIFY(f->exits.isEmpty());
        // No principal account: the first-run choice, then the missed runs offer.
        QCOMPARE(f->calls.filter("frmTipoRegistro").size(), 1);
        // The first-run account choice has to come before the offer of missed runs.
        QVERIFY(f->calls.indexOf("frmTipoRegistro.ShowModal") <
                f->calls.indexOf("clsTareasPendientes.PendientesEnviar"));
        // The web page background is loaded as part of the first activation.
        QVERIFY(f->calls.contains("frmweb.cargarfondo"));
    }

    // A stored file with an old schema is upgraded in place instead of being refused.
    void firstActivationOldSchemaIsUpgraded()
    {
        const QString file = f->makeOldDb("vieja.mdb");
        QVERIFY(!EsBaseDatosValida(file));
        runtime::Settings::set("BD", "Path", file);
        f->showMain();
        QCOMPARE(cnBaseDatos().path(), file);
        QVERIFY(EsBaseDatosValida(file));
        QVERIFY(logModel().lines().first().endsWith(
            " - Proceso de actualización de Base de Datos completado."));
        // Waits for the first-run balance check before reading its log line.
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        // Then the first-run check asks the platform for the principal account's balance.
        QVERIFY(logModel().lines().at(1).endsWith(
            " - Preparando conexión para Cuenta 'Cuenta_ana' ..."));
    }

    // A stored file that does not open is said in a box, which file and why, and the user
    // picks: the default file does not take its place, and the settings go on naming it.
    void firstActivationSaysAStoredFileItCannotOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("porque");
        QTest::newRow("missing file") << "missing"
                                      << "No se encuentra el fichero";
        QTest::newRow("not a database") << "text"
                                        << "no es una base de datos";
    }
    // For each row, the stored path fails to open and the user rejects the chooser that follows.
    void firstActivationSaysAStoredFileItCannotOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, porque);
        // A valid file exists under this name, and the test checks that it is not used in place of
        // the stored one.
        f->makeDb("mensajes.mdb");
        const QString bad = f->path("mala.mdb");
        if (kind == QLatin1String("text")) {
            QFile t(bad);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("esto no es una base de datos\n");
        }
        runtime::Settings::set("BD", "Path", bad);
        // The driver rejects the one modal form it gets, the database chooser.
        ModalDriver driver({[](QWidget *w) { static_cast<QDialog *>(w)->reject(); }});
        f->showMain(false);
        QCOMPARE(driver.seen, QStringList{"frmSelectDB"});
        const QString caja = f->dialogs->texts().value(0);
        // The box names the exact stored path and the row's reason, and the message text is shown
        // if the check fails.
        QVERIFY2(caja.startsWith("No se puede abrir la base de datos " + bad + ".") &&
                     caja.contains(porque),
                 qPrintable(caja));
        QCOMPARE(f->dialogs->messages.first().icon, runtime::Icon::Exclamation);
        QVERIFY(!cnBaseDatos().isOpen());
        // The failed path stays in the settings. It is not replaced by the default file.
        QCOMPARE(runtime::Settings::get("BD", "Path"), bad);
        // Why the stored file was passed over is in the log.
        QVERIFY(logModel().lines().at(0).endsWith(bad));
        // Rejecting the chooser with nothing open ends the process with exit code 0.
        QCOMPARE(f->exits, QList<int>{0});
    }

    // An empty stored path falls back to the default database, and that path is then stored.
    void firstRunEmptyPathUsesDefault()
    {
        const QString porDefecto = f->makeDb();
        runtime::Settings::set("BD", "Path", "");
        f->showMain();
        QCOMPARE(runtime::Settings::get("BD", "Path"), porDefecto);
        QCOMPARE(cnBaseDatos().path(), porDefecto);
    }

    // Cancelling the chooser after the stored file fails leaves one box, an exit with code 0, and
    // no first-run choice.
    void nothingOpensAndChooserCancelledEndsProcess()
    {
        runtime::Settings::set("BD", "Path", f->path("no-existe.mdb"));
        ModalDriver driver({[](QWidget *w) { static_cast<QDialog *>(w)->reject(); }});
        f->showMain(false);
        QCOMPARE(driver.seen, QStringList{"frmSelectDB"});
        QCOMPARE(f->exits, QList<int>{0});
        QCOMPARE(f->dialogs->messages.size(), 1);
        QVERIFY(f->dialogs->texts().first().startsWith("No se puede abrir la base de datos "));
        QVERIFY(!f->calls.contains("frmTipoRegistro.ShowModal"));
    }

    // A file another program has open, or one this user may only read (a shared database whose
    // permissions were not widened), does not open here, and no other file takes its place: the
    // user is told, and without another file the program ends, since it cannot work on that
    // one. The settings keep naming it.
    void aDatabaseItCannotWorkOnEndsProcessWithoutAnotherFile_data()
    {
        QTest::addColumn<bool>("soloLectura");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("open in another program") << false << " está abierta en otro programa.";
        QTest::newRow("read-only database") << true << "es de solo lectura: ";
    }
    // Same flow as a missing file, but the file exists and is valid, and the box text is the row's
    // warning.
    void aDatabaseItCannotWorkOnEndsProcessWithoutAnotherFile()
    {
        QFETCH(bool, soloLectura);
        QFETCH(QString, aviso);
        f->makeDb("mensajes.mdb");
        const QString ajena = f->makeDb("ajena.mdb");
        // For the lock row, this lock holds ajena itself. For the read-only row, it locks an
        // unrelated file, and ajena's permissions are cut to read-only instead.
        runtime::DatabaseLock otro(soloLectura ? f->path("otra.mdb") : ajena);
        if (soloLectura)
            QVERIFY(QFile::setPermissions(ajena, QFile::ReadOwner | QFile::ReadGroup));
        else
            QVERIFY(otro.isHeld());
        runtime::Settings::set("BD", "Path", ajena);
        ModalDriver driver({[](QWidget *w) { static_cast<QDialog *>(w)->reject(); }});
        // The stored path is rejected, the chooser is cancelled, and no other database is opened.
        f->showMain(false);
        QCOMPARE(driver.seen, QStringList{"frmSelectDB"});
        QCOMPARE(f->exits, QList<int>{0});
        QCOMPARE(f->dialogs->messages.size(), 1);
        QVERIFY2(f->dialogs->texts().first().contains(aviso) &&
                     f->dialogs->texts().first().contains(ajena),
                 qPrintable(f->dialogs->texts().first()));
        QVERIFY(!cnBaseDatos().isOpen());
        QVERIFY(!f->calls.contains("frmTipoRegistro.ShowModal"));
        QCOMPARE(runtime::Settings::get("BD", "Path"), ajena);
    }

    // The chooser picks an old-schema file. It is upgraded, opened and stored as the new path.
    void nothingOpensAndChooserPicksAFile()
    {
        const QString elegida = f->makeOldDb("elegida.mdb");
        runtime::Settings::set("BD", "Path", f->path("no-existe.mdb"));
        // The next file request from the chooser's browse button gets this path.
        f->dialogs->queueFile(elegida);
        ModalDriver driver({[](QWidget *w) {
            auto *chooser = static_cast<frmSelectDB *>(w);
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Seleccionar Base de Datos"));
            // Accept is disabled until a file has been chosen and checked.
            QVERIFY(!chooser->cmdAdd->isEnabled());
            chooser->cmdexaminar->click();
            // Browse, then the check button, which upgrades the file and reports it accepted, then
            // accept.
            chooser->XPButton1->click();
            chooser->cmdAdd->click();
        }});
        f->showMain(false);
        QVERIFY(driver.done());
        QVERIFY(f->exits.isEmpty());
        QCOMPARE(cnBaseDatos().path(), elegida);
        QCOMPARE(runtime::Settings::get("BD", "Path"), elegida);
        // Two boxes: first the failed stored file, then the upgrade report.
        QCOMPARE(f->dialogs->texts().size(), 2);
        QVERIFY(f->dialogs->texts().first().startsWith("No se puede abrir la base de datos " +
                                                       f->path("no-existe.mdb")));
        QCOMPARE(f->dialogs->texts().last(),
                 QStringLiteral("Base de datos actualizada y aceptada, pulse Aceptar Selección"));
    }

    // Each row gives SQL for an account (empty for none), whether the first-run registration
    // choice is expected, and whether the account editor is prepared first.
    void firstRunCheck_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("choice");
        QTest::addColumn<bool>("editorPrepared");
        QTest::newRow("no principal account") << "" << true << false;
        QTest::newRow("user and password")
            << "INSERT INTO Canales (Canal, Nombre, Host, Puerto, Usuario, Clave, Principal) "
               "VALUES (3, 'Mia', 'h', 80, 'u', 'c', 1);"
            << false << false;
        // A principal account with a user and no password gets the editor prepared with its data.
        // The choice then follows.
        QTest::newRow("user without password")
            << "INSERT INTO Canales (Canal, Nombre, Host, Puerto, Usuario, Clave, Principal) "
               "VALUES (3, 'Mia', 'sms.x', 8080, 'u', NULL, 1);"
            << true << true;
        // Only a non-principal account counts as having no principal account, so the choice is
        // shown.
        QTest::newRow("only a secondary account")
            << "INSERT INTO Canales (Canal, Nombre, Usuario, Clave, Principal) "
               "VALUES (1, 'Otra', 'u', 'c', 0);"
            << true << false;
    }
    void firstRunCheck()
    {
        QFETCH(QString, account);
        QFETCH(bool, choice);
        QFETCH(bool, editorPrepared);
        // The database is built from the schema plus the row's SQL, and opened directly, without
        // the main window.
        AbrirBaseDatos(
            f->makeDb("c.mdb", QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"), account));
        // Runs the first-run check on its own, outside the form's activation.
        mdiMain::msPrimeraVez();
        // A usable account's balance check goes on its own.
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 60000));
        QCOMPARE(f->calls.contains("frmTipoRegistro.ShowModal"), choice);
        const int editor = int(f->calls.indexOf("frmNewCanal.PrepararEdicion"));
        QCOMPARE(editor >= 0, editorPrepared);
        if (editorPrepared) {
            // The editor gets channel, name, host and port. The port is passed as text: 8080
            // arrives as "8080".
            QCOMPARE(f->callArgs.at(editor), (QVariantList{3, "Mia", "sms.x", "8080"}));
            // The editor has to be prepared before the choice form is shown.
            QVERIFY(editor < f->calls.indexOf("frmTipoRegistro.ShowModal"));
        }
        // The positioning call happens only when the choice is shown without a prepared editor.
        QCOMPARE(f->calls.contains("frmweb.msPosicionar"), choice && !editorPrepared);
    }

    // The send timer stays stopped while a tick's pass runs, and after the whole cycle it restarts
    // with the full interval.
    void tickStopsTheTimerForItsWholeRun()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        bool activeDuring = true;
        // The scoped replacement for ReLoad records the timer state from inside the tick's pass.
        // The original action comes back when the scope ends.
        const runtime::Forms::ScopedAction reload("clsTareasPendientes.ReLoad",
                                                  [&](const QVariantList &) {
                                                      activeDuring = main->Timer1->isActive();
                                                      return QVariant();
                                                  });
        // Stopped first, so that only the forced send below can start a tick.
        main->Timer1->stop();
        main->msForzarEnvio();
        QVERIFY(!activeDuring);
        // The cycle goes on after the tick returned: the timer waits for its end, then runs
        // afresh for the whole interval.
        if (CicloEnvio *ciclo = CicloEnvio::actual()) {
            QVERIFY(!main->Timer1->isActive());
            QSignalSpy fin(ciclo, &CicloEnvio::finished);
            QVERIFY(fin.wait(30000));
        }
        QVERIFY(main->Timer1->isActive());
        // It restarts with the stored 60 s, not with any time left over.
        QCOMPARE(main->Timer1->interval(), 60000);

        // The timer drives the same tick.
        activeDuring = true;
        // A 10 ms interval lets the real timer fire the same tick within the test.
        main->Timer1->setInterval(10);
        QTRY_VERIFY(!activeDuring);
        if (CicloEnvio *ciclo = CicloEnvio::actual())
            QVERIFY(ciclo::esperar(ciclo));
    }

    // A forced send reached while a tick's due-run pass runs is refused with the pass's message:
    // no second tick runs inside the first.
    void noTickInsideATick()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        int pasadas = 0;
        // This action stays registered for the rest of the slot. It marks the scheduled-runs
        // routine as running for the length of each pass.
        runtime::Forms::registerAction("clsTareasPendientes.ReLoad", [&](const QVariantList &) {
            const RutinaEnCurso pasada(Rutina::Programados);
            // Only the first pass tries a nested forced send, so there is no endless recursion
            // even if the gate were open.
            if (++pasadas == 1)
                main->msForzarEnvio();
            return QVariant();
        });
        main->msForzarEnvio();
        // The nested send was refused, so there was no second pass, and the refusal showed one
        // box.
        QCOMPARE(pasadas, 1);
        QCOMPARE(f->dialogs->messages.size(), 1);
        QVERIFY(f->dialogs->texts().first().startsWith(
            "Corvane Dadovezo SMS está ahora mismo preparando los Dadovezo programados."));
        // Waits for the cycle the tick started, and the timer is back on.
        ciclo::esperar(CicloEnvio::actual());
        QVERIFY(main->Timer1->isActive());
        // The gate is open once the tick is over.
        main->msForzarEnvio();
        QCOMPARE(pasadas, 2);
        ciclo::esperar(CicloEnvio::actual());
    }

    // A send routine marked as running makes close refuse. Once the routine ends, close goes
    // through.
    void closingWhileSendingIsRefused()
    {
        AbrirBaseDatos(f->makeDb());
        mdiMain *main = runtime::Forms::get<mdiMain>();
        // Held in an optional so the routine can be ended in the middle of the test with reset.
        std::optional<RutinaEnCurso> ciclo;
        ciclo.emplace(Rutina::Envio);
        // Close reports failure. Nothing exits, and the database and timer are untouched.
        QVERIFY(!main->close());
        QCOMPARE(f->dialogs->messages.size(), 1);
        const auto &m = f->dialogs->messages.first();
        QCOMPARE(m.text, QStringLiteral("Corvane Dadovezo SMS está ahora mismo realizando un envío."
                                        "\r\n\r\nEspere a que termine el envío para cerrar la "
                                        "aplicación."));
        QCOMPARE(m.icon, runtime::Icon::Exclamation);
        QVERIFY(f->exits.isEmpty());
        QVERIFY(cnBaseDatos().isOpen());
        QVERIFY(main->Timer1->isActive());

        // Ending the routine opens the way. Close then ends the process and closes the database.
        ciclo.reset();
        QVERIFY(main->close());
        QCOMPARE(f->exits, QList<int>{0});
        QVERIFY(!cnBaseDatos().isOpen());
    }

    // A forced send queued before the close is let through while the window closes: it finds
    // the program closing and neither runs a tick nor starts the timer again.
    void closingRunsNoQueuedForcedSend()
    {
        // A forced send queued on the event loop before close must find the program closing and do
        // nothing.
        AbrirBaseDatos(f->makeDb());
        mdiMain *main = runtime::Forms::get<mdiMain>();
        QMetaObject::invokeMethod(
            main, [] { runtime::Forms::run(QStringLiteral("mdiMain.msForzarEnvio")); },
            Qt::QueuedConnection);
        // A snapshot of the log, so the test can check afterwards that nothing was logged.
        const QStringList antes = logModel().lines();
        QVERIFY(main->close());
        QCOMPARE(f->exits, QList<int>{0});
        // Delivers the queued call after the close.
        QCoreApplication::processEvents();
        QVERIFY(!f->calls.contains(QStringLiteral("clsTareasPendientes.ReLoad")));
        QVERIFY(!main->Timer1->isActive());
        QVERIFY(!cnBaseDatos().isOpen());
        QCOMPARE(logModel().lines(), antes);
    }

    // A reply the platform accepted that neither the database nor its kept file could take lives
    // only in memory: closing would send its messages again at the next start.
    void closingAsksWhileAReplyIsOnlyInMemory()
    {
        // The test sets up a reply accepted by the platform that can be stored neither in the
        // database nor in its kept file, so it lives only in memory.
        const QString base = f->makeDb();
        AbrirBaseDatos(base);
        mdiMain *main = runtime::Forms::get<mdiMain>();
        // This trigger makes every insert into HEnvios abort, so the reply cannot be written to
        // the database.
        cnBaseDatos().execute(QStringLiteral("create trigger falla before insert on HEnvios "
                                             "begin select raise(abort, 'disco lleno'); end"));
        // A directory takes the path built from the database name plus "-pendiente".
        QVERIFY(QDir().mkdir(base + QStringLiteral("-pendiente")));
        quadrel::Respuesta r;
        r.id = QStringLiteral("r1");
        r.canal = 1;
        quadrel::ItemRespuesta item;
        item.id = 1;
        item.destino = QStringLiteral("0034612345678");
        item.mensaje = QStringLiteral("hola");
        item.comentario = QStringLiteral("Mensaje enviado");
        item.aceptado = true;
        r.items << item;
        quadrel::pendientes()[cnBaseDatos().path()] << r;
        // The reply is kept in the in-memory map under the database path. The test expects saving
        // it to return a value, as the blocking directory makes it.
        QVERIFY(quadrel::guardarPendientes(cnBaseDatos().path()).has_value());
        // Clears the global map when the slot ends, even if a check fails first.
        const auto fin = qScopeGuard([] { quadrel::pendientes().clear(); });

        // The question comes with the timer stopped: a tick that arrives while the user reads
        // it starts no pass and no batch, and after a No the timer goes on.
        f->dialogs.reset();
        auto *caja = new CajaConEspera;
        f->dialogs.reset(caja);
        bool timerDuranteLaPregunta = true;
        bool algoEmpezo = false;
        caja->mientras = [&] {
            timerDuranteLaPregunta = main->Timer1->isActive();
            // Emits the timer's timeout directly, as a tick arriving while the user reads the
            // question would.
            QVERIFY(QMetaObject::invokeMethod(main->Timer1, "timeout"));
            // Either a recorded ReLoad call or a current send cycle would mean the tick started
            // work.
            algoEmpezo = f->calls.contains(QStringLiteral("clsTareasPendientes.ReLoad")) ||
                         CicloEnvio::actual();
        };
        QVERIFY(main->Timer1->isActive());
        // No to the question: the close is cancelled.
        f->dialogs->queueAnswer(runtime::Answer::No);
        QVERIFY(!main->close());
        QCOMPARE(f->dialogs->messages.size(), 1);
        const auto &m = f->dialogs->messages.first();
        QVERIFY2(m.text.startsWith(QStringLiteral("La respuesta de un envío que la plataforma ya "
                                                  "aceptó no está guardada.")),
                 qPrintable(m.text));
        // The test expects the question's default button to be 2.
        QCOMPARE(m.defaultButton, 2);
        QVERIFY(f->exits.isEmpty());
        QVERIFY(cnBaseDatos().isOpen());
        QVERIFY(!timerDuranteLaPregunta);
        QVERIFY(!algoEmpezo);
        // After the No the timer is running again.
        QVERIFY(main->Timer1->isActive());

        // A routine started under the question holds the close as one running before it would.
        int cajas = 0;
        // Only the first box, the question, starts a balance routine. The refusal box that follows
        // does nothing.
        caja->mientras = [&cajas] {
            if (cajas++ > 0)
                return;
            auto *consulta = new RutinaEnCurso(Rutina::Saldo);
            // The routine ends on the next pass of the event loop, so it is still running when
            // close checks again after the Yes.
            QTimer::singleShot(0, [consulta] { delete consulta; });
        };
        f->dialogs->queueAnswer(runtime::Answer::Yes);
        QVERIFY(!main->close());
        // Three texts in all: the earlier question, this question, and the refusal naming the
        // balance check.
        QCOMPARE(f->dialogs->texts().size(), 3);
        QVERIFY(f->dialogs->texts().constLast().contains(
            QStringLiteral("consultando el saldo de una Cuenta")));
        QVERIFY(f->exits.isEmpty());
        QVERIFY(main->Timer1->isActive());
        // Waits until the deferred delete has ended the routine.
        QTRY_VERIFY(!RutinaEnCurso::enCurso());
        caja->mientras = {};

        f->dialogs->queueAnswer(runtime::Answer::Yes);
        // With no routine and a Yes, close ends the process.
        QVERIFY(main->close());
        QCOMPARE(f->exits, QList<int>{0});
    }

    // With a password set, the menu switch asks for it. A wrong password leaves the switch on, and
    // the right one turns it off.
    void sendingSwitchFromMenuIsBehindTheGate()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        sClaveAcceso = AccessPassword::hash("clave");
        QAction *tx = main->accion("keyTX");
        {
            // The driver types the wrong password into the password form.
            ModalDriver driver({typePassword("mala")});
            tx->trigger();
            QVERIFY(driver.done());
        }
        // Refused: the mark goes back and the stored switch stays on.
        QVERIFY(tx->isChecked());
        QCOMPARE(runtime::Settings::get("Tr", "Activo"), QStringLiteral("1"));
        {
            ModalDriver driver({typePassword("clave")});
            tx->trigger();
            QVERIFY(driver.done());
        }
        QVERIFY(!tx->isChecked());
        QCOMPARE(runtime::Settings::get("Tr", "Activo"), QStringLiteral("0"));
        QCOMPARE(tx->text(), QStringLiteral("&Envío de SMS (Desactivado)"));
        QCOMPARE(main->accion("mnutx")->text(), QStringLiteral("Envío de SMS desactivado"));
    }

    // The tray's copy of the switch changes state without a password and without showing the
    // window.
    void sendingSwitchFromTrayNeedsNoPasswordAndStaysHidden()
    {
        // Marks the tray as available, so hiding goes to the tray.
        mdiMain::setBandejaDisponible(true);
        mdiMain *main = f->showMain();
        sClaveAcceso = AccessPassword::hash("clave");
        main->accion("Ocultar")->trigger();
        QVERIFY(!main->isVisible());
        QVERIFY(main->enBandeja());
        main->accion("mnutx")->trigger();
        QVERIFY(!main->isVisible());
        QCOMPARE(runtime::Settings::get("Tr", "Activo"), QStringLiteral("0"));
        QVERIFY(!main->accion("keyTX")->isChecked());
        main->accion("mnutx")->trigger();
        QCOMPARE(runtime::Settings::get("Tr", "Activo"), QStringLiteral("1"));
        QCOMPARE(main->accion("mnutx")->text(), QStringLiteral("Envío de SMS Activado"));

        // Restoring: the double click on the icon; other notices do nothing.
        auto *viewer = runtime::Forms::get<frmShowLineLog>();
        // A notice code other than the two named constants changes nothing.
        viewer->notificacionBandeja(514);
        QVERIFY(!main->isVisible());
        viewer->notificacionBandeja(frmShowLineLog::kDobleClicIzquierdo);
        QVERIFY(main->isVisible());
        QVERIFY(!main->enBandeja());
        // A right click shows the options menu, which the test then hides again.
        viewer->notificacionBandeja(frmShowLineLog::kBotonDerecho);
        QVERIFY(main->mnuopciones->isVisible());
        main->mnuopciones->hide();

        // The tray's exit ends the process from the tray, and takes the icon away.
        main->accion("Ocultar")->trigger();
        QVERIFY(main->bandeja()->isVisible());
        // The tray's exit ends the process and hides the icon.
        main->accion("mnucerrar")->trigger();
        QCOMPARE(f->exits, QList<int>{0});
        QVERIFY(!main->bandeja()->isVisible());
        QVERIFY(!main->isVisible());
    }

    // Restoring from the tray menu brings back a window the desktop had minimised.
    void trayRestoresAMinimisedWindow()
    {
        mdiMain *main = f->showMain();
        for (const char *item : {"mnurestaurar", "mnuenviados"}) {
            main->showMinimized();
            QVERIFY(main->isMinimized());
            main->trayClick(item);
            QVERIFY(!main->isMinimized());
            QVERIFY(main->isVisible());
        }
    }

    // The invalid-database notice shows one box and then the chooser, which is rejected here.
    void wrongDatabaseNoticeShowsTheChooser()
    {
        runtime::Forms::get<mdiMain>();
        ModalDriver driver({[](QWidget *w) { static_cast<QDialog *>(w)->reject(); }});
        runtime::Forms::run(QStringLiteral("mdiMain.msBaseDatosNoValida"));
        QVERIFY(driver.done());
        QCOMPARE(driver.seen, QStringList{"frmSelectDB"});
        QCOMPARE(f->dialogs->messages.size(), 1);
    }

    // Each switch change raises sendingSwitched with the new state: off first, then on again.
    void switchIsHeardByTheWindows()
    {
        mdiMain *main = f->showMain();
        QSignalSpy cambios(&AppEvents::instance(), &AppEvents::sendingSwitched);
        main->accion("mnutx")->trigger();
        QCOMPARE(cambios.size(), 1);
        QCOMPARE(cambios.last(), QVariantList{false});
        main->accion("mnutx")->trigger();
        QCOMPARE(cambios.last(), QVariantList{true});

        // The send window's switch picture sets the mark by name and reads it back.
        runtime::Forms::run("mdiMain.msActualizarEstadoEnvio", {false});
        QCOMPARE(runtime::Forms::run("mdiMain.msEstadoEnvio"), QVariant(false));
        QCOMPARE(runtime::Settings::get("Tr", "Activo"), QStringLiteral("0"));
        QCOMPARE(main->accion("keyTX")->text(), QStringLiteral("&Envío de SMS (Desactivado)"));
    }

    // Rows pair a menu or toolbar action with whether it asks for the password and the routine it
    // opens.
    void dispatchWithPassword_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<QString>("routine");
        QTest::newRow("menu send") << "keyEnviar" << true << "frmEnvio.Show";
        QTest::newRow("menu history") << "keyHEnviados" << true << "frmHEnvios.Show";
        QTest::newRow("menu texts") << "keyPMensajes" << true << "frmMenPro.Show";
        QTest::newRow("menu programmed") << "keyPAuto" << true << "frmMenAuto.Show";
        QTest::newRow("menu contacts") << "keyUsuarios" << true << "frmAbonados.Show";
        QTest::newRow("menu lists") << "keyGrupos" << true << "frmGrupos.Show";
        QTest::newRow("menu accounts") << "keyCanales" << true << "frmCanales.Show";
        // The about box opens with no password.
        QTest::newRow("menu about") << "keyHome05" << false << "frmWinfo.ShowModal";
        QTest::newRow("toolbar send") << "ENVIO" << true << "frmEnvio.Show";
        QTest::newRow("toolbar programmed") << "PROG" << true << "frmMenAuto.Show";
        QTest::newRow("toolbar history") << "HISTORICO" << true << "frmHEnvios.Show";
        QTest::newRow("toolbar accounts") << "CANALES" << true << "frmCanales.Show";
    }
    void dispatchWithPassword()
    {
        QFETCH(QString, key);
        QFETCH(bool, gate);
        QFETCH(QString, routine);
        mdiMain *main = runtime::Forms::get<mdiMain>();
        sClaveAcceso = AccessPassword::hash("clave");
        QAction *action = main->accion(key);
        QVERIFY(action);
        // Gated actions are tried twice: once cancelled at the password form, which opens nothing,
        // then with the right password.
        if (gate) {
            {
                ModalDriver driver({clickButton("CmdSalir")});
                action->trigger();
                QVERIFY(driver.done());
            }
            QCOMPARE(f->count(routine), 0);
            ModalDriver driver({typePassword("clave")});
            action->trigger();
            QVERIFY(driver.done());
        } else {
            action->trigger();
        }
        // In every row the routine ran exactly once.
        QCOMPARE(f->count(routine), 1);
    }

    // Web, mail and help actions open their targets with no password, even with one set.
    void webPagesNeedNoPassword()
    {
        // Scoped environment values set the web hosts for this slot only.
        const cvm::test::VariableEntorno web("CVM_WEB_HOST", "http://web.example:8080");
        const cvm::test::VariableEntorno seguro("CVM_SECURE_WEB_HOST", "https://seguro.example");
        mdiMain *main = runtime::Forms::get<mdiMain>();
        sClaveAcceso = AccessPassword::hash("clave");
        // An empty help file, so both help actions open this path.
        QFile ayuda(f->path("Corvane Dadovezo.chm"));
        QVERIFY(ayuda.open(QIODevice::WriteOnly));
        ayuda.close();
        for (const char *key : {"keyHome02", "keyHome07", "keyHome03", "keyHome06", "keyPListas",
                                "keyHelp", "INFORMACION"})
            main->accion(key)->trigger();
        QCOMPARE(f->opened,
                 (QStringList{"web.example:8080", "web.example:8080/novedadeszq.php",
                              "web.example:8080/condiciones_particulares.html",
                              "mailto:info@corvane.es", "web.example:8080",
                              f->path("Corvane Dadovezo.chm"), f->path("Corvane Dadovezo.chm")}));
        // The menu captions are built from the web host variable and the version text.
        QCOMPARE(main->accion("keyHome02")->text(), QStringLiteral("&web.example"));
        QCOMPARE(main->accion("keyHome07")->text(), QStringLiteral("Novedades Versión 3.2.5"));
    }

    // With no account in the database the top-up action shows a warning. With a principal account,
    // the page URL carries its user name.
    void topUpPage()
    {
        const cvm::test::VariableEntorno seguro("CVM_SECURE_WEB_HOST", "https://seguro.example");
        mdiMain *main = runtime::Forms::get<mdiMain>();
        AbrirBaseDatos(f->makeDb());
        main->accion("RECARGA")->trigger();
        QCOMPARE(f->dialogs->texts(), QStringList{"No dispone de ninguna Cuenta en la aplicación"});
        QCOMPARE(f->dialogs->messages.first().icon, runtime::Icon::Exclamation);

        cnBaseDatos().execute("INSERT INTO Canales (Canal, Usuario, Principal) VALUES (1, ?, 1)",
                              {QStringLiteral("ana maría&x=1")});
        main->accion("keyHome01")->trigger();
        // The user name is percent-encoded as UTF-8: a space becomes %20, í becomes %C3%AD, &
        // becomes %26 and = becomes %3D, so it cannot add query fields.
        QCOMPARE(f->opened, QStringList{"https://seguro.example/informacion/recarga_sms.php?u="
                                        "ana%20mar%C3%ADa%26x%3D1"});
    }

    // On a database whose Canales table lacks the user column, top-up says the database is not
    // valid and shows the chooser in database mode.
    void topUpPageOnAWrongDatabase()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        AbrirBaseDatos(f->makeDb("rara.mdb", QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"),
                                 "DROP TABLE Canales; CREATE TABLE Canales (Canal INTEGER, "
                                 "Principal INTEGER); INSERT INTO Canales VALUES (1, 1);"));
        // An import has used the chooser in import mode just before.
        {
            // An import chooser closed first leaves the chooser in import mode, which the top-up
            // must undo.
            ModalDriver driver({clickButton("cmdClose")});
            main->accion("keyImportarA")->trigger();
            QVERIFY(driver.done());
        }
        bool databaseMode = false;
        ModalDriver driver({[&](QWidget *w) {
            auto *chooser = static_cast<frmSelectDB *>(w);
            // Database mode means the import flag is off, only the check button is visible, and
            // the title is the database one.
            databaseMode = !frmSelectDB::bImportacion && chooser->XPButton1->isVisible() &&
                           !chooser->XPButton2->isVisible() &&
                           chooser->windowTitle() == QStringLiteral("Seleccionar Base de Datos");
            chooser->reject();
        }});
        // Calls the top-up directly, skipping the menu.
        mdiMain::msRecarga();
        QVERIFY(driver.done());
        QVERIFY(databaseMode);
        QCOMPARE(f->dialogs->texts(),
                 QStringList{"La Base de Datos Seleccionada no es válida\r\nPor favor seleccione "
                             "la Base de Datos correcta de Corvane Dadovezo"});
        QCOMPARE(f->dialogs->messages.first().icon, runtime::Icon::Critical);
        // Nothing was opened, because the top-up stopped at the invalid database.
        QVERIFY(f->opened.isEmpty());
    }

    // A manual message import asks for the password, shows the chooser, then asks again for the
    // send window. A contact import asks once.
    void manualImportAsksTwiceContactImportOnce()
    {
        AbrirBaseDatos(f->makeDb());
        const QString fichero = f->path("entrada.txt");
        // An empty input file at the stored import path.
        QFile(fichero).open(QIODevice::WriteOnly);
        mdiMain *main = runtime::Forms::get<mdiMain>();
        sClaveAcceso = AccessPassword::hash("clave");
        runtime::Settings::set("Import", "Path", fichero);
        {
            ModalDriver driver(
                {typePassword("clave"), clickButton("cmdAdd"), typePassword("clave")});
            main->accion("keyImportar")->trigger();
            // The send window's password is asked once the import is over.
            QVERIFY(QTest::qWaitFor([&driver] { return driver.done(); }));
            QCOMPARE(driver.seen, (QStringList{"frmpwd", "frmSelectDB", "frmpwd"}));
        }
        QVERIFY(estadoEnvio().bImportado);
        QCOMPARE(f->count("frmEnvio.Show"), 1);

        runtime::Settings::set("ImportUser", "Path", fichero);
        {
            // In the contact import the chooser hides the contacts checkbox, and the driver checks
            // this before accepting.
            ModalDriver driver({typePassword("clave"), [](QWidget *w) {
                                    QVERIFY(!w->findChild<QWidget *>("chkContactos")->isVisible());
                                    clickButton("cmdAdd")(w);
                                }});
            main->accion("keyImportarUser")->trigger();
            QVERIFY(driver.done());
            QCOMPARE(driver.seen, (QStringList{"frmpwd", "frmSelectDB"}));
        }
        // The contacts window opens once the import is over.
        QVERIFY(QTest::qWaitFor([this] { return f->count("frmAbonados.Show") == 1; }));
    }

    // With no import path stored, closing the chooser imports nothing and leaves the path empty.
    void importWithoutFileDoesNothing()
    {
        mdiMain *main = runtime::Forms::get<mdiMain>();
        ModalDriver driver({clickButton("cmdClose")});
        main->accion("keyImportar")->trigger();
        QVERIFY(driver.done());
        QCOMPARE(runtime::Settings::get("Import", "Path", "x"), QString());
        QVERIFY(!estadoEnvio().bImportado);
        QCOMPARE(f->count("frmEnvio.Show"), 0);
    }

    // Only an accepted chooser imports: one closed otherwise leaves the file it shows, imported
    // already, where it is.
    void closedImportChooserImportsNothing_data()
    {
        // Rows give the import action and how the chooser is closed.
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("escape"); // else its close box
        QTest::newRow("messages, Escape") << "keyImportar" << true;
        QTest::newRow("messages, close box") << "keyImportar" << false;
        QTest::newRow("contacts, Escape") << "keyImportarUser" << true;
    }
    void closedImportChooserImportsNothing()
    {
        QFETCH(QString, key);
        QFETCH(bool, escape);
        AbrirBaseDatos(f->makeDb());
        Fixture::cuentaEmpresa();
        const QString fichero = f->path("entrada.txt");
        QFile file(fichero);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Three lines of number;name, so an accepted import adds three rows.
        file.write("612345671;Ana\r\n612345672;Eva\r\n612345673;Luz\r\n");
        file.close();
        const bool contactos = key == QLatin1String("keyImportarUser");
        const QString seccion = contactos ? "ImportUser" : "Import";
        runtime::Settings::set(seccion, "Path", fichero);
        mdiMain *main = runtime::Forms::get<mdiMain>();
        const char *abierta = contactos ? "frmAbonados.Show" : "frmEnvio.Show";
        {
            ModalDriver driver({[](QWidget *w) {
                auto *chooser = static_cast<frmSelectDB *>(w);
                // The first, accepted import picks entry 1 of the list combo and types the name
                // Clientes.
                chooser->Cmblista->setCurrentIndex(1);
                chooser->lista->setText(QStringLiteral("Clientes"));
                chooser->cmdAdd->click();
            }});
            main->accion(key)->trigger();
            QVERIFY(driver.done());
        }
        QTRY_COMPARE(f->count(abierta), 1);
        const auto filas = [contactos] {
            return cnBaseDatos()
                .scalar(contactos ? "select count(*) from abonados" : "select count(*) from envios")
                .toInt();
        };
        // The accepted import added the three lines.
        QCOMPARE(filas(), 3);
        {
            // The second chooser is closed without accepting, with Escape or the close box.
            ModalDriver driver({[escape](QWidget *w) {
                if (escape)
                    QTest::keyClick(w, Qt::Key_Escape);
                else
                    w->close();
            }});
            main->accion(key)->trigger();
            QVERIFY(driver.done());
        }
        // No import task is running, the chooser is unloaded, and the path is unchanged.
        QVERIFY(!TareaImportacion::actual());
        QVERIFY(!runtime::Forms::isLoaded<frmSelectDB>());
        QCOMPARE(runtime::Settings::get(seccion, "Path"), fichero);
        QCOMPARE(filas(), 3);
        // Only a contact import makes a list from the typed name, so a message import leaves no
        // group.
        QCOMPARE(cnBaseDatos().scalar("select count(*) from grupos").toInt(), contactos ? 1 : 0);
        QCOMPARE(f->count(abierta), 1);
    }

    // A manual import repeated as it was chosen joins the list the first one made under the
    // typed name, which the chooser shows chosen from then on.
    void manualImportRepeatedJoinsTheListItMade()
    {
        AbrirBaseDatos(f->makeDb());
        Fixture::cuentaEmpresa();
        const QString fichero = f->path("entrada.txt");
        mdiMain *main = runtime::Forms::get<mdiMain>();
        // Writes the input lines, answers the chooser with the given handler, and waits for the
        // send window to open once more.
        const auto importar = [&](const QByteArray &lineas, const ModalDriver::Handler &elegir) {
            QFile file(fichero);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(lineas);
            file.close();
            const int antes = f->count("frmEnvio.Show");
            ModalDriver driver({elegir});
            main->accion("keyImportar")->trigger();
            QVERIFY(driver.done());
            QTRY_COMPARE(f->count("frmEnvio.Show"), antes + 1);
        };
        runtime::Settings::set("Import", "Path", fichero);
        // The first import names the list Clientes and also adds the numbers as contacts.
        importar("612345671;uno\r\n", [](QWidget *w) {
            auto *chooser = static_cast<frmSelectDB *>(w);
            chooser->Cmblista->setCurrentIndex(1);
            chooser->lista->setText(QStringLiteral("Clientes"));
            chooser->chkContactos->setChecked(true);
            chooser->cmdAdd->click();
        });
        // The new list gets code 0, and the setting keeps it.
        QCOMPARE(runtime::Settings::get("Import", "Lista"), QStringLiteral("0"));
        importar("612345672;dos\r\n", [](QWidget *w) {
            auto *chooser = static_cast<frmSelectDB *>(w);
            // The second chooser shows that list already picked, as "000 - Clientes", with
            // contacts still checked.
            QCOMPARE(chooser->Cmblista->currentText(), QStringLiteral("000 - Clientes"));
            QVERIFY(chooser->chkContactos->isChecked());
            chooser->cmdAdd->click();
        });
        QCOMPARE(cnBaseDatos().scalar("select count(*) from grupos").toInt(), 1);
        // The list has one member from each import, and there are two sends.
        QCOMPARE(cnBaseDatos().scalar("select count(*) from abogrup where grupo = 0").toInt(), 2);
        QCOMPARE(cnBaseDatos().scalar("select count(*) from envios").toInt(), 2);
    }

    // After a resize the log panel's child window fills the viewport's width and sits on its
    // bottom edge.
    void logPanelDocksAfterResize()
    {
        mdiMain *main = f->showMain();
        main->resize(1100, 800);
        QApplication::processEvents();
        auto *panel = runtime::Forms::find<frmLog>();
        QVERIFY(panel);
        auto *sub = qobject_cast<QMdiSubWindow *>(panel->parentWidget());
        QVERIFY(sub);
        const QSize area = main->mdiArea()->viewport()->size();
        QCOMPARE(sub->width(), area.width());
        QCOMPARE(sub->y() + sub->height(), area.height());
        // The panel's own height matches its fixed client height, and its reported height is that
        // of the child window.
        QCOMPARE(panel->height(), frmLog::alturaCliente());
        QCOMPARE(panel->alturaPanel(), sub->height());

        // Moved by hand, it returns on the panel's next tick.
        sub->move(40, 30);
        // A 10 ms interval for the panel's timer, so the docking tick runs quickly.
        panel->Timer1->setInterval(10);
        QTRY_COMPARE(sub->y() + sub->height(), area.height());
        QCOMPARE(sub->x(), 0);
    }

    // A resize below the minimum is held at 707 by 538 or more.
    void minimumSizeAndIsFormLoaded()
    {
        mdiMain *main = f->showMain();
        main->resize(100, 100);
        QVERIFY(main->width() >= 707 && main->height() >= 538);
        // Windows and child windows count; a control inside a window does not.
        auto *child = new QWidget;
        // A child shown in the MDI area counts as a loaded form.
        main->showChild(child);
        QVERIFY(main->IsFormLoaded(child));
        QVERIFY(main->IsFormLoaded(main));
        // A control such as the toolbar does not count, and neither does null.
        QVERIFY(!main->IsFormLoaded(main->Toolbar1));
        QVERIFY(!main->IsFormLoaded(nullptr));
        delete child;
    }
};

// Generates the test program's main for this class.
CVM_TEST_MAIN(tst_mdimain)
#include "tst_mdimain.moc"
