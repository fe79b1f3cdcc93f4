// Accounts changed while the program runs: the main window shown as the start procedure shows
// it, the send window and the accounts window open, and the platform answering or not.

#include "shell/Rutinas.h"
#include "support/SesionPrincipal.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/frmCanales.h"
#include "accounts/ui/frmTipoRegistro.h"
#include "addressbook/ui/frmSubirListaWeb.h"
#include "controls/crtAutoComplete.h"
#include "runtime/Forms.h"
#include "sending/ui/frmEnvio.h"
#include "shell/ui/mdiMain.h"
#include "support/Ciclo.h"
#include "support/TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

using cvm::test::hijo;
using cvm::test::pulsar;

// Refusal texts the delete check is expected to show; the tests join kImposible and the reasons
// with "\r\n", in the order each data row lists them, and compare the result with the single
// message shown.
const QString kImposible = QStringLiteral("Imposible eliminar esta Cuenta.");
const QString kPorMensajes = QStringLiteral("Para eliminar una Cuenta, no deben de existir "
                                            "Dadovezo pendientes de envío asociados a la Cuenta.");
const QString kPorProgramados = QStringLiteral(
    "Para eliminar una Cuenta, no deben de existir Dadovezo Programados asociados a la Cuenta.");
const QString kPorContactos = QStringLiteral(
    "Para eliminar una Cuenta, no deben de existir Contactos asociados a  la Cuenta .");
const QString kConexion = QStringLiteral("Error de conexión. Imposible conectar con Corvane "
                                         "Dadovezo, revise su conexión a Internet.");

} // namespace

class tst_cuentas_en_uso final : public QObject, private cvm::test::SesionPrincipal
{
    Q_OBJECT

    static int contar(const QString &sql) { return EntornoBase::scalar(sql).toInt(); }

    // Opens the accounts window through the named action and selects the first line whose column 0
    // matches exactly; qFatal stops the whole run, because a missing line means the account was
    // never set up and every later step would act on nothing.
    static frmCanales *abrirCuentas(const QString &elegida)
    {
        runtime::Forms::run(QStringLiteral("frmCanales.Show"));
        frmCanales *w = runtime::Forms::find<frmCanales>();
        const auto items = w->ListView1->findItems(elegida, Qt::MatchExactly, 0);
        if (items.isEmpty())
            qFatal("no account line %s", qPrintable(elegida));
        w->ListView1->setCurrentItem(items.first());
        return w;
    }

    // The box keeps "c" plus the account number as item data, so account 1 is found as "c1"; if no
    // item carries it, findData gives -1 and the box is left with no current item.
    static void elegirCuenta(frmEnvio *w, int canal)
    {
        w->ImageCombo1->setCurrentIndex(w->ImageCombo1->findData(QStringLiteral("c%1").arg(canal)));
    }

    // Accounts 0 and 1 ("Otra"); the tests here delete or send from number 1, so account 0 is what
    // remains afterwards.
    void dosCuentas()
    {
        cuenta(0, QStringLiteral("Cuenta_demo"), QStringLiteral("demo"), 1);
        cuenta(1, QStringLiteral("Otra"), QStringLiteral("otra"), 0);
    }

    // Sending switched off, so that what is queued stays queued, and the send window on the
    // second account.
    static frmEnvio *envioDesdeOtra(mdiMain *main)
    {
        // The same action is triggered again in aQueuedMessageLeavesFromItsOwnAccount to turn
        // sending back on, so each trigger switches the state.
        main->accion(QStringLiteral("mnutx"))->trigger();
        frmEnvio *w = abrirEnvio();
        elegirCuenta(w, 1);
        return w;
    }

    // Queues a message from the account chosen in the send window's box.
    static void encolar(frmEnvio *w, const QString &texto)
    {
        // A fixed recipient; only the text and the account in the box change between the tests
        // that queue.
        w->crtAutoComplete1->setTexto(QStringLiteral("600111222"));
        w->txtMensaje->setPlainText(texto);
        // Adding queues the message in the envios table, which the tests then read back to check
        // the account number stored with it.
        w->cmdAnadir->click();
    }

private Q_SLOTS:
    void initTestCase()
    {
        using cvm::test::SimAccount;
        // Two platform accounts: a default one, and one with user and password "otra" and balance
        // 50, so a message sent under account 1's credentials can be told apart by its user.
        sim = std::make_unique<cvm::test::PlatformSim>(QList<SimAccount>{
            SimAccount(), SimAccount::named(QStringLiteral("otra"), QStringLiteral("otra"), 50)});
        // Without a running simulator every platform exchange would fail or wait, so the test case
        // stops here with the simulator's own error.
        QVERIFY2(sim->isRunning(), qPrintable(sim->errorString()));
        arrancar();
    }

    void init() { preparar(); }

    void cleanup() { recoger(); }

    void cleanupTestCase() { terminar(); }

    // An account stays while anything would still go out through it, and the refusal says
    // what holds it, before any question.
    void deleteRefusedWhileAnythingNamesTheAccount_data()
    {
        // datos is SQL run before the main window is shown; motivos lists the reasons expected
        // after kImposible, and an empty list means the delete goes ahead.
        QTest::addColumn<QString>("datos");
        QTest::addColumn<QStringList>("motivos");
        QTest::newRow("queued message")
            << "insert into envios (Registro, Canal, Abonado, Mensaje, intento) values "
               "('2026-12-14 09:00:00', 1, '0034600111222', 'Pendiente', 2)"
            << QStringList{kPorMensajes};
        // A programmed send needs its contact row, so this case also holds the account through the
        // contact, and both reasons are expected, the programmed one first.
        QTest::newRow("programmed send")
            << "insert into Abonados (Codigo, Alias, Canal) values ('0034600111222', 'Luis', 1);"
               "insert into Automaticos (Codigo, Nombre) values (1, 'Cita');"
               "insert into AboAuto (Automatico, Abonado, Mensaje) values "
               "(1, '0034600111222', 'Hola')"
            << QStringList{kPorProgramados, kPorContactos};
        QTest::newRow("contact")
            << "insert into Abonados (Codigo, Alias, Canal) values ('0034600111222', 'Luis', 1)"
            << QStringList{kPorContactos};
        // A queued message on account 0 does not hold account 1: the delete is confirmed with the
        // queued Yes and goes through.
        QTest::newRow("another account's message")
            << "insert into envios (Registro, Canal, Abonado, Mensaje, intento) values "
               "('2026-12-14 09:00:00', 0, '0034600111222', 'Pendiente', 2)"
            << QStringList{};
    }
    void deleteRefusedWhileAnythingNamesTheAccount()
    {
        QFETCH(QString, datos);
        QFETCH(QStringList, motivos);
        dosCuentas();
        // Run before mostrarPrincipal so that the main window starts from these rows.
        cnBaseDatos().executeScript(datos);
        mostrarPrincipal();
        // Clears whatever start-up showed, so that only the messages of the delete are compared.
        env->dialogs.clear();
        frmCanales *w = abrirCuentas(QStringLiteral("Otra"));
        // The Yes is used only where a question is asked; in a refusal case the compared list
        // holds just the refusal, which shows that the refusal comes before any question.
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        w->cmdDelete->click();
        if (motivos.isEmpty()) {
            QCOMPARE(env->dialogs.texts(),
                     QStringList{QStringLiteral("Esta a punto de eliminar la Cuenta 'Otra' "
                                                "(Codigo de Cuenta 1) de la aplicación, esta "
                                                "seguro ?")});
            // Only account 0 remains after the confirmed delete of account 1.
            QCOMPARE(contar(QStringLiteral("select count(*) from Canales")), 1);
            return;
        }
        // One message whose lines are kImposible followed by each reason; for the programmed-send
        // row that is three lines.
        QCOMPARE(env->dialogs.texts(),
                 QStringList{(QStringList{kImposible} + motivos).join(QStringLiteral("\r\n"))});
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::Critical);
        // Account 1 is still there after the refusal.
        QCOMPARE(contar(QStringLiteral("select count(*) from Canales where Canal = 1")), 1);
    }

    // A message queued from an account leaves from that account: the account cannot be
    // deleted under it, so no account made later takes its number.
    void aQueuedMessageLeavesFromItsOwnAccount()
    {
        dosCuentas();
        mdiMain *main = mostrarPrincipal();
        frmEnvio *w = envioDesdeOtra(main);
        encolar(w, QStringLiteral("Desde Otra"));
        // The queued row carries account number 1, the account chosen in the send window.
        QCOMPARE(contar(QStringLiteral("select Canal from envios")), 1);

        env->dialogs.clear();
        frmCanales *cuentas = abrirCuentas(QStringLiteral("Otra"));
        // No answer is queued: the refusal shows before any question, so none is needed.
        cuentas->cmdDelete->click();
        QCOMPARE(env->dialogs.texts(),
                 QStringList{kImposible + QStringLiteral("\r\n") + kPorMensajes});
        // The editor's check runs after the click, so the step waits until RutinaEnCurso reports
        // nothing running before it returns control.
        ModalDriver editor({[](QWidget *e) {
            hijo<QLineEdit>(e, "txtNombre")->setText(QStringLiteral("Nueva"));
            hijo<QLineEdit>(e, "txtUsuario")->setText(QStringLiteral("demo"));
            hijo<QLineEdit>(e, "txtClave")->setText(QStringLiteral("demo"));
            hijo<QPushButton>(e, "cmdAceptar")->click();
            QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        }});
        // Adding opens the editor modally; the driver fills it in and accepts it.
        cuentas->cmdAdd->click();
        QVERIFY(editor.done());
        // The new account gets number 2 because number 1 is still held by the queued message.
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Canal, Nombre from Canales order by "
                                                  "Canal")),
                 (QStringList{"0|Cuenta_demo", "1|Otra", "2|Nueva"}));

        main->accion(QStringLiteral("mnutx"))->trigger(); // sending on
        // Forces a send cycle now, and esperar waits for the cycle it started to end.
        main->msForzarEnvio();
        QVERIFY(ciclo::esperar(CicloEnvio::actual()));
        // Exactly one message reached the simulator, under user "otra" (account 1's credentials)
        // and not those of the new account 2.
        QCOMPARE(sim->messages().size(), 1);
        QCOMPARE(sim->messages().at(0).toObject().value(QStringLiteral("user")).toString(),
                 QStringLiteral("otra"));
        // The history row also keeps account 1 as the account the message left from.
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Canal, Mensaje from HEnvios")),
                 QStringList{QStringLiteral("1|Desde Otra")});
    }

    // The account chosen in the send window is deleted: the box chooses among those left, as
    // on load, and the next message goes out from it.
    void theSendWindowChoosesAmongTheAccountsLeft()
    {
        dosCuentas();
        frmEnvio *w = envioDesdeOtra(mostrarPrincipal());
        frmCanales *cuentas = abrirCuentas(QStringLiteral("Otra"));
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        cuentas->cmdDelete->click();
        // After the confirmed delete only account 0 is left, and the open send window shows it as
        // its single entry, chosen and stored in iCanal.
        QCOMPARE(contar(QStringLiteral("select count(*) from Canales")), 1);
        QCOMPARE(w->ImageCombo1->count(), 1);
        QCOMPARE(w->ImageCombo1->currentIndex(), 0);
        QCOMPARE(w->iCanal, 0);

        env->dialogs.clear();
        encolar(w, QStringLiteral("Hola"));
        // No dialog was shown: the message is queued on account 0 without any warning.
        QCOMPARE(env->dialogs.texts(), QStringList());
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Canal, Mensaje from envios")),
                 QStringList{QStringLiteral("0|Hola")});
    }

    // Only at start-up does leaving the first-run question end the program; asked again by the
    // send window or the list publication, it is left as "Cancelar" leaves it.
    void leavingTheFirstRunQuestionLaterKeepsTheSession_data()
    {
        QTest::addColumn<bool>("publicacion");
        QTest::addColumn<bool>("escape");
        QTest::newRow("send window, close box") << false << false;
        QTest::newRow("send window, Escape") << false << true;
        QTest::newRow("list publication, close box") << true << false;
        QTest::newRow("list publication, Escape") << true << true;
    }
    void leavingTheFirstRunQuestionLaterKeepsTheSession()
    {
        QFETCH(bool, publicacion);
        QFETCH(bool, escape);
        // Start-up is driven through two windows in turn: the first-run choice, answered with
        // cmdUR, and the setup window that follows, cancelled.
        ModalDriver alArrancar({pulsar("cmdUR"), pulsar("cmdCancelar")});
        const QPointer<mdiMain> main = mostrarPrincipal();
        // QTRY because start-up may still be going on when mostrarPrincipal returns.
        QTRY_VERIFY(alArrancar.done());

        bool seguia = false;
        // seguia records whether the question was still visible after Escape or the close box;
        // forcing it shut keeps the test from hanging, and the check below then fails on seguia.
        ModalDriver despues({[&](QWidget *d) {
            if (escape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
            // A question that stays would hold the test.
            seguia = d->isVisible();
            if (seguia)
                static_cast<QDialog *>(d)->done(QDialog::Rejected);
        }});
        QPointer<QWidget> ventana;
        // Each path asks the first-run question again, since the setup was cancelled at start-up;
        // despues answers it.
        if (publicacion)
            ventana = runtime::Forms::get<frmSubirListaWeb>();
        else
            ventana = abrirEnvio();
        QVERIFY(despues.done());
        // seen lists the windows the driver acted on: the first-run choice, once.
        QCOMPARE(despues.seen, QStringList{QStringLiteral("frmTipoRegistro")});
        QVERIFY(!seguia);
        // The QPointer goes null if the main window was deleted; main shown, the new window alive
        // and the database still open together show the session went on.
        QVERIFY(main && main->isVisible());
        QVERIFY(ventana);
        QVERIFY(cnBaseDatos().isOpen());
    }

    // The first-run setup stores an account only with the balance the platform gave for it;
    // a refusal or no answer leaves the window open for another try.
    void firstRunSetupAgainstThePlatform_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("fallo");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("refused") << "mala"
                                 << ""
                                 << "Autentificación Denegada, Revise Usuario y Contraseña y que "
                                    "su Cuenta esté Activada, verifique sus datos";
        QTest::newRow("status 500") << "demo"
                                    << "status500" << kConexion;
        QTest::newRow("connection dropped") << "demo"
                                            << "close" << kConexion;
        QTest::newRow("nothing listening") << "demo"
                                           << "port" << kConexion;
    }
    void firstRunSetupAgainstThePlatform()
    {
        QFETCH(QString, clave);
        QFETCH(QString, fallo);
        QFETCH(QString, mensaje);
        // The second try is made with Enter in the last box, which presses "&Aceptar".
        auto intento = [](QWidget *ini, const QString &clave, bool intro = false) {
            hijo<QLineEdit>(ini, "txtUsuario")->setText(QStringLiteral("demo"));
            hijo<QLineEdit>(ini, "txtClave")->setText(clave);
            hijo<QLineEdit>(ini, "txtClave2")->setText(clave);
            // Only the press: the window takes no input while the check it starts runs, so the
            // release finds it disabled.
            if (intro)
                QTest::keyPress(hijo<QLineEdit>(ini, "txtClave2"), Qt::Key_Return);
            else
                hijo<QPushButton>(ini, "cmdAceptar")->click();
            // Waits for the platform check that the button started to end before the test looks at
            // results.
            QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        };
        QStringList primero;
        bool abierta = false;
        ModalDriver alArrancar({pulsar("cmdUR"), [&](QWidget *ini) {
                                    // The fault or the unreachable host is set inside the window,
                                    // after start-up has shown it and before the first try.
                                    if (fallo == QLatin1String("port"))
                                        qputenv("CVM_MESSAGE_HOST", "127.0.0.1:1");
                                    else if (!fallo.isEmpty())
                                        sim->setFault(fallo);
                                    intento(ini, clave);
                                    // Keeps the messages of the first try alone; the final checks
                                    // look at both tries.
                                    primero = env->dialogs.texts();
                                    abierta = ini->isVisible();
                                    QCOMPARE(contar(QStringLiteral("select count(*) from "
                                                                   "Canales")),
                                             0);
                                    // Points the program back at the simulator so that the second
                                    // try can reach it; for the "port" row this undoes the change
                                    // made above.
                                    qputenv("CVM_MESSAGE_HOST", sim->host().toUtf8());
                                    intento(ini, QStringLiteral("demo"), true);
                                    // An Enter that pressed nothing would hold the test.
                                    if (ini->isVisible())
                                        ini->close();
                                }});
        mostrarPrincipal();
        QTRY_VERIFY(alArrancar.done());
        // The setup window is gone once the second try succeeded.
        QTRY_VERIFY(!runtime::Forms::isLoaded<frmIniCanal>());
        QCOMPARE(primero, QStringList{mensaje});
        QVERIFY(abierta);
        // Two messages in all: the failure of the first try and the success of the second.
        QCOMPARE(env->dialogs.texts().size(), 2);
        QVERIFY(env->dialogs.texts().at(1).startsWith(
            QStringLiteral("Se completó con éxito la configuración.")));
        // Account 0, principal, with the balance 100 that the simulator gave for the default
        // account.
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Canal, Usuario, Saldo, Principal from "
                                                  "Canales")),
                 QStringList{QStringLiteral("0|demo|100|1")});
    }
};

CVM_TEST_MAIN(tst_cuentas_en_uso)
#include "tst_cuentas_en_uso.moc"
