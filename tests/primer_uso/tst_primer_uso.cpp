// What a new user meets: a fresh settings folder, the main window shown as the start procedure
// shows it, the first-run setup against the platform, and the send window used right away.

#include "shell/Rutinas.h"
#include "support/SesionPrincipal.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/PaginaWeb.h"
#include "accounts/ui/frmCanales.h"
#include "accounts/ui/frmweb.h"
#include "controls/crtAutoComplete.h"
#include "runtime/Forms.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmSelecMenPro.h"
#include "shell/AppEvents.h"
#include "shell/Secrets.h"
#include "shell/ui/Main.h"
#include "shell/ui/mdiMain.h"
#include "support/Ciclo.h"
#include "support/ClaveDeUsuario.h"
#include "support/DialogosSobreGuion.h"
#include "support/TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

using cvm::test::hijo;
using cvm::test::pulsar;

// Every message box in the order it came, as a line: its text's first line and where it came
// (`donde`); `guion` answers and records it.
class CajasEnOrden final : public DialogosSobreGuion
{
public:
    CajasEnOrden(runtime::ScriptedDialogs &guion, QStringList &orden,
                 std::function<QString()> donde)
        : DialogosSobreGuion(guion), m_orden(orden), m_donde(std::move(donde))
    {}

    runtime::Answer messageBox(const runtime::MessageBoxRequest &r, QWidget *owner) override
    {
        m_orden << r.text.section(QStringLiteral("\r\n"), 0, 0) + m_donde();
        return m_guion.messageBox(r, owner);
    }

private:
    QStringList &m_orden;
    std::function<QString()> m_donde;
};

// The setup for an existing platform account, filled in and accepted.
ModalDriver::Handler darDeAlta(const QString &usuario, const QString &clave)
{
    return [usuario, clave](QWidget *w) {
        hijo<QLineEdit>(w, "txtUsuario")->setText(usuario);
        hijo<QLineEdit>(w, "txtClave")->setText(clave);
        hijo<QLineEdit>(w, "txtClave2")->setText(clave);
        hijo<QPushButton>(w, "cmdAceptar")->click();
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
    };
}

} // namespace

class tst_primer_uso final : public QObject, private cvm::test::SesionPrincipal
{
    Q_OBJECT

    static void escribir(frmEnvio *w, const QString &destinos, const QString &mensaje)
    {
        w->crtAutoComplete1->setTexto(destinos);
        w->txtMensaje->setPlainText(mensaje);
    }

    // The account the first-run setup stores for the platform's demo user.
    void cuentaDemo() { cuenta(0, QStringLiteral("Cuenta_demo"), QStringLiteral("demo"), 1); }

private Q_SLOTS:
    void initTestCase()
    {
        sim = std::make_unique<cvm::test::PlatformSim>();
        QVERIFY2(sim->isRunning(), qPrintable(sim->errorString()));
        arrancar();
    }

    void init() { preparar(); }

    void cleanup() { recoger(); }

    void cleanupTestCase() { terminar(); }

    // Nothing stored about the switch: it shows on, and on it is.
    void aNewUserSendsWithoutTouchingTheSwitch()
    {
        cuentaDemo();
        QVERIFY(!runtime::Settings::contains(QStringLiteral("Tr"), QStringLiteral("Activo")));
        mdiMain *main = mostrarPrincipal();
        QVERIFY(main->accion(QStringLiteral("keyTX"))->isChecked());
        QCOMPARE(runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo")),
                 QStringLiteral("1"));

        frmEnvio *w = abrirEnvio();
        QCOMPARE(w->lmt->text(), QStringLiteral("Envío de SMS Activado"));
        escribir(w, QStringLiteral("600111222"), QStringLiteral("Hola"));
        w->cmdEnviar->click();
        QVERIFY(ciclo::esperar(CicloEnvio::actual()));
        QCOMPARE(env->dialogs.texts(), QStringList());
        QCOMPARE(sim->messages().size(), 1);
        QCOMPARE(EntornoBase::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QCOMPARE(EntornoBase::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 1);
    }

    void aStoredSwitchIsShownAndKeptAsTheCycleReadsIt_data()
    {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<bool>("activo");
        QTest::addColumn<QString>("queda");
        QTest::newRow("on") << "1" << true << "1";
        QTest::newRow("off") << "0" << false << "0";
        QTest::newRow("true") << "True" << true << "1";
        QTest::newRow("unreadable") << "sí" << false << "0";
    }
    void aStoredSwitchIsShownAndKeptAsTheCycleReadsIt()
    {
        QFETCH(QString, guardado);
        QFETCH(bool, activo);
        QFETCH(QString, queda);
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), guardado);
        mdiMain *main = runtime::Forms::get<mdiMain>();
        QCOMPARE(main->accion(QStringLiteral("keyTX"))->isChecked(), activo);
        QCOMPARE(runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo")), queda);
    }

    // The setup left at start-up runs again from the send window's load; the account it stores
    // is in the send window's box at once and takes messages.
    void theFirstRunSetupFromTheSendWindowFillsIt()
    {
        ModalDriver alArrancar({pulsar("cmdUR"), pulsar("cmdCancelar")});
        mdiMain *main = mostrarPrincipal();
        QTRY_VERIFY(alArrancar.done());
        QCOMPARE(alArrancar.seen, (QStringList{"frmTipoRegistro", "frmIniCanal"}));
        frmweb *pagina = runtime::Forms::find<frmweb>();
        QVERIFY(pagina);
        QCOMPARE(pagina->web()->url().path(), QStringLiteral("/indexZQ1.html"));

        ModalDriver alCargar(
            {pulsar("cmdUR"), darDeAlta(QStringLiteral("demo"), QStringLiteral("demo"))});
        frmEnvio *w = abrirEnvio();
        QVERIFY(alCargar.done());
        QCOMPARE(w->ImageCombo1->count(), 1);
        QCOMPARE(w->ImageCombo1->currentIndex(), 0);
        QCOMPARE(w->iCanal, 0);
        QCOMPARE(w->ImageCombo1->currentText(), QStringLiteral("Cuenta_demo   (100 Créditos)"));
        // The page behind the windows no longer invites to make an account.
        QCOMPARE(pagina->web()->url().path(), QStringLiteral("/indexZQ.html"));

        env->dialogs.clear();
        escribir(w, QStringLiteral("600111222"), QStringLiteral("Hola"));
        w->cmdAnadir->click();
        QCOMPARE(env->dialogs.texts(), QStringList());
        QCOMPARE(EntornoBase::scalar(QStringLiteral("select canal from envios")).toInt(), 0);
        QVERIFY(main->isVisible());
    }

    // A user who wants no account now closes the first-run question, by its close box or by
    // Escape: the program ends as closing the main window ends it, with no account made and
    // what the database held still there.
    void leavingTheFirstRunEndsTheProgram_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Escape") << true;
    }
    void leavingTheFirstRunEndsTheProgram()
    {
        QFETCH(bool, escape);
        EntornoBase::exec(QStringLiteral("insert into envios (Registro, Canal, Abonado, Mensaje) "
                                         "values ('2026-12-14 09:00:00', 0, '0034600111222', "
                                         "'Pendiente')"));
        QList<int> salidas;
        mdiMain::setSalida([&salidas](int code) { salidas << code; });
        const auto restaurar = qScopeGuard([] { mdiMain::setSalida(salidaInesperada); });
        bool seguia = false;
        ModalDriver alArrancar({[&](QWidget *w) {
            if (escape)
                QTest::keyClick(w, Qt::Key_Escape);
            else
                w->close();
            // A question that stays would hold the test: it is ended by a choice instead.
            seguia = w->isVisible();
            if (seguia)
                static_cast<QDialog *>(w)->done(QDialog::Accepted);
        }});
        // Closing unloads the main window: it may be gone by the time it is looked at.
        const QPointer<mdiMain> main = mostrarPrincipal();
        QTRY_VERIFY(alArrancar.done());
        QCOMPARE(alArrancar.seen, QStringList{QStringLiteral("frmTipoRegistro")});
        QVERIFY(!seguia);
        QCOMPARE(salidas, QList<int>{0});
        QVERIFY(!main || !main->isVisible());
        QVERIFY(!cnBaseDatos().isOpen());
        QVERIFY(sim->messageRequests().isEmpty());

        QVERIFY(cnBaseDatos().open(env->rutaBase()));
        QCOMPARE(EntornoBase::scalar(QStringLiteral("select count(*) from canales")).toInt(), 0);
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Abonado, Mensaje from envios")),
                 QStringList{QStringLiteral("0034600111222|Pendiente")});
    }

    // Accounts changed while another window is in front still reach the send window.
    void theSendWindowFollowsTheAccountsFromBehind()
    {
        cuentaDemo();
        mdiMain *main = mostrarPrincipal();
        frmEnvio *w = abrirEnvio();
        auto *otra = new QWidget;
        otra->setObjectName(QStringLiteral("otra"));
        main->showChild(otra);
        main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(otra->parentWidget()));
        QVERIFY(main->mdiArea()->activeSubWindow()->widget() != w);
        EntornoBase::exec(QStringLiteral("update Canales set Saldo = 75"));
        Q_EMIT AppEvents::instance().accountsChanged();
        QCOMPARE(w->ImageCombo1->currentText(), QStringLiteral("Cuenta_demo   (75 Créditos)"));
    }

    // A principal account without a user or without a password still needs the setup, whatever
    // its password holds; one with a user whose password no key here opens is configured, and
    // only that password is to be typed again.
    void anIncompletePrincipalAccountLeadsToTheSetup_data()
    {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave"); // "?": sealed under a key this database lost
        QTest::addColumn<bool>("preparacion");
        QTest::newRow("user, empty password") << "demo"
                                              << "" << true;
        QTest::newRow("no user, empty password") << ""
                                                 << "" << true;
        QTest::newRow("no user, a password") << ""
                                             << "demo" << true;
        QTest::newRow("no user, a password no key opens") << ""
                                                          << "?" << true;
        QTest::newRow("user, a password no key opens") << "demo"
                                                       << "?" << false;
    }
    void anIncompletePrincipalAccountLeadsToTheSetup()
    {
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(bool, preparacion);
        const bool ilegible = clave == QLatin1String("?");
        const QString sellada =
            ilegible
                ? QStringLiteral("sb2:") +
                      selladaConClaveDeUsuario(QStringLiteral("demo"),
                                               env->dir.filePath(QStringLiteral("perdida/clave")))
                          .mid(4)
                : Canales::ClaveGuardada(clave);
        EntornoBase::exec(QStringLiteral("insert into Canales (Canal, Nombre, Usuario, Clave, "
                                         "Principal) values (0, 'Incompleta', ?, ?, 1)"),
                          {usuario, sellada});
        if (ilegible)
            QFile::remove(Secrets::keyFilePath(env->rutaBase()));
        ModalDriver alArrancar({pulsar("cmdUR"), pulsar("cmdCancelar")});
        mostrarPrincipal();
        QApplication::processEvents();
        if (preparacion) {
            QTRY_VERIFY(alArrancar.done());
            QCOMPARE(alArrancar.seen, (QStringList{"frmTipoRegistro", "frmIniCanal"}));
        } else {
            QCOMPARE(alArrancar.seen, QStringList());
        }
        QVERIFY(sim->messageRequests().isEmpty());
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Canal from Canales")),
                 QStringList{QStringLiteral("0")});
    }

    // The program as it starts: the first-run check's balance query answers late, the platform
    // announces a newer version, and a programmed run of today was missed. The access gate and
    // the send window wait until the check has ended and both questions were answered, in that
    // order.
    void theStartKeepsItsOrder_data()
    {
        QTest::addColumn<QString>("clave"); // the access password; empty: none
        QTest::newRow("access password") << "secreta";
        QTest::newRow("no access password") << "";
    }
    void theStartKeepsItsOrder()
    {
        QFETCH(QString, clave);
        cuentaDemo();
        EntornoBase::exec(QStringLiteral(
            "insert into Automaticos (Codigo, Nombre, TareaProgramada, Hora, Periodicidad, "
            "FechaIni, FechaFin, Cada) values (1, 'Diario', 1, '1899-12-30 08:00:00', 1, "
            "'2026-12-01 00:00:00', '9999-12-31 00:00:00', 1)"));
        QVERIFY(sim->setConfig({{"version", "326"}}));
        const auto versionActual = qScopeGuard([this] { sim->setConfig({{"version", "325"}}); });
        QVERIFY(sim->setFault(QStringLiteral("slow"), 1, {{"ms", 8000}}));
        if (!clave.isEmpty())
            runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("pwc"),
                                   AccessPassword::hash(clave));

        QStringList orden;
        auto donde = [] {
            QString d;
            if (RutinaEnCurso::enCurso())
                d += QStringLiteral(", under the check");
            if (runtime::Forms::find<frmEnvio>())
                d += QStringLiteral(", the send window open");
            return d;
        };
        CajasEnOrden cajas(env->dialogs, orden, donde);
        env->dialogs.queueAnswer(runtime::Answer::Cancel);
        env->dialogs.queueAnswer(runtime::Answer::No);
        ModalDriver puerta({[&](QWidget *w) {
            orden << w->windowTitle() + donde();
            hijo<QLineEdit>(w, "Text1")->setText(clave);
            hijo<QPushButton>(w, "cmdAñadir")->click();
        }});
        IniciarVentanas();
        QTRY_VERIFY2_WITH_TIMEOUT(runtime::Forms::find<frmEnvio>(), qPrintable(orden.join('\n')),
                                  30000);
        QStringList esperado{
            QStringLiteral("Existe una versión nueva de Corvane Dadovezo SMS"),
            QStringLiteral("Tiene mensajes programados para hoy pendientes de enviar")};
        if (!clave.isEmpty())
            esperado << QStringLiteral("Corvane Dadovezo SMS - Acceso Restringido");
        QCOMPARE(orden, esperado);
        QCOMPARE(puerta.done(), !clave.isEmpty());
        QCOMPARE(sim->messageRequests().size(), 1);
    }

    // A database restored without its key file: its accounts are configured all the same, so
    // there is no first-run choice and never a second principal account; the password typed
    // again in the account's editor sends that account's messages, once.
    void restoredWithoutItsKeyTheAccountsStay()
    {
        cuentaDemo();
        cuenta(1, QStringLiteral("Cuenta_demo1"), QStringLiteral("demo"), 0);
        for (int canal : {0, 0, 1, 1})
            EntornoBase::exec(QStringLiteral("insert into envios (Registro, Canal, Abonado, "
                                             "Mensaje) values ('2026-12-14 09:00:00', ?, "
                                             "'0034600111222', 'Pendiente')"),
                              {canal});
        // Sealed by the program of the machine the backup came from, under the key left there.
        const QString perdida = env->dir.filePath(QStringLiteral("perdida/clave"));
        for (int canal : {0, 1})
            EntornoBase::exec(QStringLiteral("update Canales set Clave = ? where Canal = ?"),
                              {QStringLiteral("sb2:") +
                                   selladaConClaveDeUsuario(QStringLiteral("demo"), perdida).mid(4),
                               canal});
        QVERIFY(QFile::remove(Secrets::keyFilePath(env->rutaBase())));

        {
            ModalDriver ninguna({[](QWidget *w) { static_cast<QDialog *>(w)->done(0); }});
            mostrarPrincipal();
            QApplication::processEvents();
            QCOMPARE(ninguna.seen, QStringList());
        }
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString aviso = env->dialogs.texts().constFirst();
        QVERIFY2(aviso.contains(QLatin1String("'Cuenta_demo'")) &&
                     aviso.contains(QLatin1String("'Cuenta_demo1'")),
                 qPrintable(aviso));
        QVERIFY(sim->messageRequests().isEmpty());
        QVERIFY(cicloEntero());
        QVERIFY(sim->messages().isEmpty());

        runtime::Forms::run(QStringLiteral("frmCanales.Show"));
        frmCanales *cuentas = runtime::Forms::find<frmCanales>();
        QVERIFY(cuentas);
        const auto fila =
            cuentas->ListView1->findItems(QStringLiteral("Cuenta_demo"), Qt::MatchExactly, 0);
        QCOMPARE(fila.size(), 1);
        cuentas->ListView1->setCurrentItem(fila.first());
        ModalDriver editor({[](QWidget *w) {
            hijo<QLineEdit>(w, "txtClave")->setText(QStringLiteral("demo"));
            hijo<QPushButton>(w, "cmdAceptar")->click();
        }});
        cuentas->cmdEdit->click();
        QTRY_VERIFY(editor.done());
        QTRY_COMPARE(Canales::ClaveLegible(
                         EntornoBase::scalar(QStringLiteral("select Clave from Canales where "
                                                            "Canal = 0"))),
                     QStringLiteral("demo"));

        QVERIFY(cicloEntero());
        QVERIFY(cicloEntero());
        QCOMPARE(sim->messages().size(), 2);
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Canal from envios")),
                 (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Canal from Canales where Principal = 1")),
                 QStringList{QStringLiteral("0")});
    }

    // Accepting the picker with no entry chosen leaves the typed message alone.
    void thePickerWithoutAChoiceKeepsTheMessage()
    {
        cuentaDemo();
        EntornoBase::exec(QStringLiteral("insert into MenPro (Mensaje, Texto) values (0, "
                                         "'Primero'), (1, 'Segundo')"));
        mostrarPrincipal();
        frmEnvio *w = abrirEnvio();
        w->txtMensaje->setPlainText(QStringLiteral("Lo que escribí"));
        int actual = -2;
        ModalDriver picker({[&](QWidget *d) {
            auto *lista = hijo<QListWidget>(d, "lstMensajes");
            actual = lista->currentRow();
            hijo<QPushButton>(d, "cmdAdd")->click();
        }});
        w->cmdMenPro->click();
        QVERIFY(picker.done());
        // The focus made the first entry current, as it does for the user.
        QCOMPARE(actual, 0);
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("Lo que escribí"));

        // A chosen entry replaces the message and is counted.
        ModalDriver elegido({[](QWidget *d) {
            auto *lista = hijo<QListWidget>(d, "lstMensajes");
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                              lista->visualItemRect(lista->item(1)).center());
            hijo<QPushButton>(d, "cmdAdd")->click();
        }});
        w->cmdMenPro->click();
        QVERIFY(elegido.done());
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("Segundo"));
        QCOMPARE(w->lblCaracteres->text(), QStringLiteral("(7)"));
    }

    // The switch's label reads in its colour whichever window switched it.
    void theSwitchLabelKeepsItsColour()
    {
        cuentaDemo();
        mdiMain *main = mostrarPrincipal();
        frmEnvio *w = abrirEnvio();
        auto color = [w] { return w->lmt->palette().color(QPalette::WindowText); };
        main->accion(QStringLiteral("mnutx"))->trigger();
        QCOMPARE(w->lmt->text(), QStringLiteral("Envío de SMS Desactivado"));
        QVERIFY(!w->cmdEnviar->isEnabled());
        auto *otra = new QWidget;
        main->showChild(otra);
        main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(otra->parentWidget()));
        main->accion(QStringLiteral("mnutx"))->trigger();
        w->Timer1_Timer();
        QCOMPARE(w->lmt->text(), QStringLiteral("Envío de SMS Activado"));
        QCOMPARE(color(), QColor(0, 128, 0));
        QVERIFY(w->lmt->styleSheet().isEmpty());
        // What the label paints, not only what it holds.
        const QImage pintado = w->lmt->grab().toImage();
        bool verde = false;
        for (int y = 0; y < pintado.height() && !verde; ++y)
            for (int x = 0; x < pintado.width() && !verde; ++x) {
                const QColor c = pintado.pixelColor(x, y);
                verde = c.green() > c.red() + 60 && c.green() > c.blue() + 60;
            }
        QVERIFY(verde);
    }
};

CVM_TEST_MAIN(tst_primer_uso)
#include "tst_primer_uso.moc"
