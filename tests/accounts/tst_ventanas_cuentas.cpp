/*
 * Drives the accounts window, the account editor, the first-run setup windows and the page window
 * against a local platform simulator and a database environment rebuilt for every test. Modal
 * windows are handled by alAbrir, a polling timer that acts on the active modal window of a given
 * object name; a click that starts a platform check is followed by waiting until RutinaEnCurso
 * reports nothing running. Two named actions are counted, frmEnvio.msCargarCanales and
 * frmSelectDB.ShowModal, so tests can check how often the send window's accounts were reloaded and
 * the database chooser opened. init gives each test a reset simulator, a new environment, zeroed
 * counters and a plain widget named frmEnvio, whose presence decides whether the send window
 * counts as open; cleanup deletes every loaded form before the environment goes.
 */
#include "../support/Ventanas.h"
#include "Entorno.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/PaginaWeb.h"
#include "accounts/ui/frmCanales.h"
#include "accounts/ui/frmNewCanal.h"
#include "accounts/ui/frmTipoRegistro.h"
#include "accounts/ui/frmWregistro.h"
#include "accounts/ui/frmweb.h"
#include "controls/XPButton.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "sending/PlatformService.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Rutinas.h"
#include "support/PlatformSim.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Acts on the modal window of that name as soon as our code has opened it.
void alAbrir(const QString &name, std::function<void(QWidget *)> act)
{
    // The timer has no parent; it deletes itself through deleteLater once its window has been
    // handled.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
        // Ticks on which another window is active are ignored, so a handler set for a nested
        // window (frmIniCanal inside frmTipoRegistro) waits until that window is the active modal
        // one.
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->objectName() != name)
            return;
        // Stopped before act runs, because act may open its own modal loop, and this timer must
        // not act on the same window again from inside it.
        timer->stop();
        timer->deleteLater();
        // act may close and delete the window, so it is followed through a QPointer.
        QPointer<QWidget> ventana(w);
        act(w);
        // A check that failed inside left the window up, and the test waiting for it to close:
        // close it so that the test ends with its failure.
        if (QTest::currentTestFailed() && ventana && ventana->isVisible())
            ventana->close();
    });
    timer->start();
}

template <class T> T *hijo(QWidget *w, const char *name)
{
    // qFatal stops the whole run, because every later step would use the missing child through a
    // null pointer.
    T *child = w->findChild<T *>(QString::fromUtf8(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

void escribir(QWidget *w, const char *name, const QString &text)
{
    hijo<QLineEdit>(w, name)->setText(text);
}

// Types each character as a key press, accented letters included.
void teclear(QWidget *w, const QString &text)
{
    // Each character goes in as a key press and release carrying it as text with Key_unknown, so
    // the line edit's own filtering sees it as typed; setText would pass the filter by.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// A click, and what it started (the account's check) to its end.
void pulsar(QWidget *w, const char *name)
{
    // Waits up to 30 s for the platform check that the click may start to end; the check fails the
    // test on timeout.
    hijo<QPushButton>(w, name)->click();
    QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
}

} // namespace

class tst_ventanas_cuentas final : public QObject
{
    Q_OBJECT

    std::unique_ptr<cvm::test::PlatformSim> sim;
    // Holds the test database and records the dialogs shown and the links opened, read through
    // env->dialogs and env->abiertas.
    std::unique_ptr<EntornoCuentas> env;
    // While this widget exists the send window counts as open; makePrincipal resets it to show
    // that no reload happens without it.
    std::unique_ptr<QWidget> envio; // stands for the open send window
    int recargasEnvio = 0;
    int selectorBaseDatos = 0;
    // Built with the test object, so both counters run in every test; each returns an empty
    // QVariant.
    const runtime::Forms::ScopedAction acciones[2] = {
        {QStringLiteral("frmEnvio.msCargarCanales"),
         [this](const QVariantList &) {
             ++recargasEnvio;
             return QVariant();
         }},
        {QStringLiteral("frmSelectDB.ShowModal"), [this](const QVariantList &) {
             ++selectorBaseDatos;
             return QVariant();
         }}};

    frmCanales *abrirCuentas()
    {
        runtime::Forms::run(QStringLiteral("frmCanales.Show"));
        // Null when the window did not load; wrongDatabaseShowsNoWindow relies on that.
        return runtime::Forms::find<frmCanales>();
    }

    static QStringList lineas(frmCanales *w)
    {
        // Each line as its six columns joined by '|': name, sender, principal ("Sí"/"No"),
        // balance, user and account number, such as "Cuatro|Tienda|Sí|-2|u4|4".
        QStringList out;
        for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
            QStringList cols;
            for (int c = 0; c < 6; ++c)
                cols << w->ListView1->topLevelItem(i)->text(c);
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }

    static void seleccionar(frmCanales *w, const QString &nombre)
    {
        // Takes the first line of that name; where names repeat, elegirCodigo picks by number
        // instead.
        const auto items = w->ListView1->findItems(nombre, Qt::MatchExactly, 0);
        QVERIFY(!items.isEmpty());
        w->ListView1->setCurrentItem(items.first());
    }

    // The line of that account number, as the user would pick it among lines of one name.
    static void elegirCodigo(frmCanales *w, int canal)
    {
        // Column 5 holds the account number, and exactly one line must match it.
        const auto items = w->ListView1->findItems(QString::number(canal), Qt::MatchExactly, 5);
        QCOMPARE(items.size(), 1);
        w->ListView1->setCurrentItem(items.first());
    }

private Q_SLOTS:
    void cleanupTestCase() { cvm::test::cerrarVentanas(); }

    void initTestCase()
    {
        // One platform account, user "ana" with password "clave" and balance 40; every accepted
        // check in this file returns that balance.
        sim = std::make_unique<cvm::test::PlatformSim>(QList<cvm::test::SimAccount>{
            cvm::test::SimAccount::named(QStringLiteral("ana"), QStringLiteral("clave"), 40)});
        QVERIFY2(sim->isRunning(), qPrintable(sim->errorString()));
        // The message host points at the simulator, and the secure web host is the base of the
        // top-up links the tests compare.
        qputenv("CVM_MESSAGE_HOST", sim->host().toUtf8());
        qputenv("CVM_SECURE_WEB_HOST", "https://pago.example");
    }

    void init()
    {
        sim->reset();
        env = std::make_unique<EntornoCuentas>();
        recargasEnvio = 0;
        selectorBaseDatos = 0;
        envio = std::make_unique<QWidget>();
        envio->setObjectName(QStringLiteral("frmEnvio"));
    }

    void cleanup()
    {
        // Forms are deleted before the environment so that none outlives the database it uses.
        for (QWidget *w : runtime::Forms::loaded())
            delete w;
        envio.reset();
        env.reset();
    }

    // The accounts window.

    void listShowsSixColumns()
    {
        // A null sender shows as an empty column, principal 0 as "No", and a negative balance as
        // it is stored.
        EntornoCuentas::exec(QStringLiteral(
            "insert into canales (canal, nombre, remitente, principal, saldo, usuario) values "
            "(0, 'Uno', NULL, 0, 12, 'u1'), (4, 'Cuatro', 'Tienda', 1, -2, 'u4')"));
        frmCanales *w = abrirCuentas();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Cuentas"));
        QCOMPARE(lineas(w), (QStringList{QStringLiteral("Uno||No|12|u1|0"),
                                         QStringLiteral("Cuatro|Tienda|Sí|-2|u4|4")}));
        QCOMPARE(w->ListView1->headerItem()->text(5), QStringLiteral("Codigo de Cuenta"));
    }

    void addOnEmptyTableMakesAccountZeroPrincipal()
    {
        frmCanales *w = abrirCuentas();
        // The platform is out of reach: the account is stored at once with balance -2.
        sim->setFault(QStringLiteral("status500"));
        bool visto = false;
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *editor) {
            visto = true;
            auto *e = static_cast<frmNewCanal *>(editor);
            // An editor opened for adding has bEditar false and iCanalEditado 0, the number the
            // first account in an empty table takes.
            QCOMPARE(e->bEditar, false);
            QCOMPARE(e->iCanalEditado, qint16(0));
            escribir(e, "txtNombre", QStringLiteral("Mi cuenta"));
            escribir(e, "txtUsuario", QStringLiteral("ana"));
            escribir(e, "txtClave", QStringLiteral("clave"));
            pulsar(e, "cmdAceptar");
        });
        w->cmdAdd->click();
        QVERIFY(visto);
        QVERIFY(!runtime::Forms::isLoaded<frmNewCanal>());
        QCOMPARE(lineas(w), QStringList{QStringLiteral("Mi cuenta||Sí|-2|ana|0")});
        QCOMPARE(EntornoCuentas::rows(QStringLiteral("select host, puerto, maxmen from canales")),
                 QStringList{Canales::HostEditor() + QStringLiteral("|80|160")});
        // One reload of the send window's accounts; no dialog was needed for the failure.
        QCOMPARE(recargasEnvio, 1);
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void addWithPlatformAnswer()
    {
        frmCanales *w = abrirCuentas();
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *e) {
            escribir(e, "txtNombre", QStringLiteral("Ana"));
            escribir(e, "txtUsuario", QStringLiteral("ana"));
            escribir(e, "txtClave", QStringLiteral("clave"));
            // Sender option 1; the stored row then holds remopc 1, principal 1 on an empty table,
            // and the balance 40 from the simulator.
            hijo<QRadioButton>(e, "Option1_1")->click();
            pulsar(e, "cmdAceptar");
        });
        w->cmdAdd->click();
        QCOMPARE(EntornoCuentas::rows(QStringLiteral(
                     "select canal, saldo, principal, remitente, remopc, movil from canales")),
                 QStringList{QStringLiteral("0|40|1|600000000|1|0034600000000")});
    }

    void refusedAccountAsksBeforeSaving()
    {
        frmCanales *w = abrirCuentas();
        // Answers in order: No to the first save-anyway question, which keeps the editor open, and
        // Yes to the second, which stores the account.
        env->dialogs.queueAnswer(runtime::Answer::No);
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *e) {
            escribir(e, "txtNombre", QStringLiteral("Ana"));
            escribir(e, "txtUsuario", QStringLiteral("ana"));
            escribir(e, "txtClave", QStringLiteral("mala"));
            pulsar(e, "cmdAceptar");
            // No: still open, nothing stored.
            QVERIFY(e->isVisible());
            QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 0);
            pulsar(e, "cmdAceptar");
        });
        w->cmdAdd->click();
        QCOMPARE(env->dialogs.messages.size(), 2);
        const auto &q = env->dialogs.messages.first();
        QCOMPARE(q.text, QStringLiteral("Autentificación Denegada, Revise Usuario y Contraseña y "
                                        "que su Cuenta esté Activada.\r\n¿Desea guardar la cuenta "
                                        "de todas formas?"));
        QCOMPARE(q.icon, runtime::Icon::Critical);
        QCOMPARE(q.buttons, runtime::Buttons::YesNo);
        // The question has Yes/No buttons, Critical icon and default button 2; the account saved
        // after the refusal gets balance -1.
        QCOMPARE(q.defaultButton, 2);
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select saldo from canales")).toInt(), -1);
    }

    void deleteRefusedWhileContactsUseTheAccount()
    {
        EntornoCuentas::cuentas({{0, 1}, {1, 0}});
        EntornoCuentas::exec(QStringLiteral(
            "insert into abonados (codigo, alias, canal) values ('0034600000001', 'Luis', 1)"));
        frmCanales *w = abrirCuentas();
        seleccionar(w, QStringLiteral("Cuenta1"));
        w->cmdDelete->click();
        QCOMPARE(env->dialogs.texts(),
                 QStringList{QStringLiteral("Imposible eliminar esta Cuenta.\r\nPara eliminar una "
                                            "Cuenta, no deben de existir Contactos asociados a  "
                                            "la Cuenta .")});
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::Critical);
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 2);
    }

    // A delete guard that cannot count refuses, and a principal that cannot be set says so:
    // neither failure reads as something else.
    void failuresSayWhatWentWrong()
    {
        EntornoCuentas::cuentas({{0, 1}, {1, 0}});
        frmCanales *w = abrirCuentas();
        // With abonados renamed, the contact count cannot run; the delete is refused with a
        // message of its own, and the table gets its name back before the next step.
        EntornoCuentas::exec(QStringLiteral("alter table abonados rename to abonados_x"));
        seleccionar(w, QStringLiteral("Cuenta1"));
        w->cmdDelete->click();
        EntornoCuentas::exec(QStringLiteral("alter table abonados_x rename to abonados"));
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY2(env->dialogs.messages.first().text.startsWith(
                     QStringLiteral("No se ha podido comprobar si la Cuenta está en uso; no "
                                    "se elimina: ")),
                 qPrintable(env->dialogs.messages.first().text));
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::Critical);
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 2);

        // The trigger makes the update setting account 1 principal fail with "disco lleno"; the
        // three messages are the earlier refusal, the question answered Yes and the error that
        // quotes the database's text.
        EntornoCuentas::exec(QStringLiteral(
            "create trigger falla before update on canales when new.principal = 1 and "
            "old.canal = 1 begin select raise(abort, 'disco lleno'); end"));
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        seleccionar(w, QStringLiteral("Cuenta1"));
        w->cmdPrede->click();
        QCOMPARE(env->dialogs.messages.size(), 3);
        QCOMPARE(env->dialogs.messages.last().text,
                 QStringLiteral("Error estableciendo la Cuenta Principal: disco lleno"));
        QCOMPARE(env->dialogs.messages.last().icon, runtime::Icon::Critical);
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("0"));
    }

    void deletePrincipalHandsItToTheLowest()
    {
        // Accounts 2 (principal), 5 and 7: deleting 2 hands principal to 5, the lowest number
        // left.
        EntornoCuentas::cuentas({{2, 1}, {5, 0}, {7, 0}});
        frmCanales *w = abrirCuentas();
        seleccionar(w, QStringLiteral("Cuenta2"));
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        w->cmdDelete->click();
        const auto &q = env->dialogs.messages.first();
        QCOMPARE(q.text, QStringLiteral("Esta a punto de eliminar la Cuenta 'Cuenta2' (Codigo de "
                                        "Cuenta 2) de la aplicación, esta seguro ?"));
        // The confirmation uses the Exclamation icon with default button 2, and the send window's
        // accounts are reloaded once.
        QCOMPARE(q.icon, runtime::Icon::Exclamation);
        QCOMPARE(q.defaultButton, 2);
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("5"));
        QCOMPARE(lineas(w), (QStringList{QStringLiteral("Cuenta5||Sí|5|u5|5"),
                                         QStringLiteral("Cuenta7||No|5|u7|7")}));
        QCOMPARE(recargasEnvio, 1);
    }

    void deleteDownToOneAndAnsweredNo()
    {
        EntornoCuentas::cuentas({{0, 1}, {1, 0}});
        frmCanales *w = abrirCuentas();
        seleccionar(w, QStringLiteral("Cuenta0"));
        // With no answer queued the question gets No and nothing is deleted; the second delete,
        // answered Yes, leaves account 1 as principal.
        w->cmdDelete->click(); // default answer: No
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 2);
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        seleccionar(w, QStringLiteral("Cuenta0"));
        w->cmdDelete->click();
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("1"));
    }

    void makePrincipal()
    {
        EntornoCuentas::cuentas({{0, 1}, {3, 0}});
        frmCanales *w = abrirCuentas();
        seleccionar(w, QStringLiteral("Cuenta3"));
        // No answer queued, so the question is answered No and account 0 stays principal.
        w->cmdPrede->click(); // No
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("0"));
        QCOMPARE(env->dialogs.messages.first().text,
                 QStringLiteral("Quiere establecer la Cuenta 'Cuenta3' (Codigo de Cuenta 3) como "
                                "Cuenta Principal de Envío?"));
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::Question);
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        seleccionar(w, QStringLiteral("Cuenta3"));
        w->cmdPrede->click();
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("3"));
        QCOMPARE(lineas(w).value(1), QStringLiteral("Cuenta3||Sí|5|u3|3"));
        QCOMPARE(recargasEnvio, 1);
        // The send window's accounts are reloaded only while it is open.
        envio.reset();
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        seleccionar(w, QStringLiteral("Cuenta0"));
        w->cmdPrede->click();
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("0"));
        // The send window is gone, so the second change of principal leaves the reload count at 1.
        QCOMPARE(recargasEnvio, 1);
    }

    // The line shown current when the window opens is the one the buttons act on, and a
    // refill keeps the user's choice.
    void theFirstLineIsChosenOnOpening()
    {
        EntornoCuentas::cuentas({{0, 1}, {1, 0}});
        frmCanales *w = abrirCuentas();
        // On opening, the first line is selected; after msrefrescar the line the user chose is
        // still selected.
        QCOMPARE(w->ListView1->selectedItems().size(), 1);
        QCOMPARE(w->ListView1->selectedItems().first()->text(0), QStringLiteral("Cuenta0"));
        seleccionar(w, QStringLiteral("Cuenta1"));
        w->msrefrescar();
        QCOMPARE(w->ListView1->selectedItems().first()->text(0), QStringLiteral("Cuenta1"));
        int editada = -1;
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *editor) {
            editada = static_cast<frmNewCanal *>(editor)->iCanalEditado;
            editor->close();
        });
        w->cmdEdit->click();
        // Edit opens the editor on the selected account, number 1.
        QCOMPARE(editada, 1);
    }

    // Names need not be unique: every action lands on the account of the line chosen, and one
    // whose account is gone meanwhile does nothing and says so.
    void twoAccountsOfOneName()
    {
        Canales::DatosEditor d;
        d.nombre = QStringLiteral("Tienda");
        d.host = sim->host();
        d.usuario = QStringLiteral("ana");
        d.clave = QStringLiteral("mala");
        // Two accounts named "Tienda" with balance 3: number 2 with a password the simulator
        // refuses, number 3 with the right one.
        Canales::InsertarDesdeEditor(2, d, QStringLiteral("3"));
        d.clave = QStringLiteral("clave");
        Canales::InsertarDesdeEditor(3, d, QStringLiteral("3"));
        const QString datos = QStringLiteral("select canal, saldo, principal, tini from canales "
                                             "order by canal");
        frmCanales *w = abrirCuentas();

        elegirCodigo(w, 3);
        int editada = -1;
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *editor) {
            editada = static_cast<frmNewCanal *>(editor)->iCanalEditado;
            escribir(editor, "txtinicio", QStringLiteral("Hola "));
            pulsar(editor, "cmdAceptar");
            // Another account's password, refused by the platform, would keep it open.
            if (editor->isVisible())
                editor->close();
        });
        w->cmdEdit->click();
        QCOMPARE(editada, 3);
        // The edit changed only account 3; its balance stays 3, and account 2 is untouched.
        QCOMPARE(EntornoCuentas::rows(datos),
                 (QStringList{QStringLiteral("2|3|0|"), QStringLiteral("3|3|0|Hola ")}));

        elegirCodigo(w, 3);
        QTest::mouseClick(w->cmdGetSaldo, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        QVERIFY(env->dialogs.messages.isEmpty());
        // The balance query went to account 3 and brought 40, without any message.
        QCOMPARE(EntornoCuentas::rows(datos),
                 (QStringList{QStringLiteral("2|3|0|"), QStringLiteral("3|40|0|Hola ")}));

        env->dialogs.queueAnswer(runtime::Answer::Yes);
        elegirCodigo(w, 3);
        w->cmdPrede->click();
        QCOMPARE(env->dialogs.texts().last(),
                 QStringLiteral("Quiere establecer la Cuenta 'Tienda' (Codigo de Cuenta 3) como "
                                "Cuenta Principal de Envío?"));
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("3"));

        env->dialogs.queueAnswer(runtime::Answer::Yes);
        elegirCodigo(w, 3);
        w->cmdDelete->click();
        QCOMPARE(env->dialogs.texts().last(),
                 QStringLiteral("Esta a punto de eliminar la Cuenta 'Tienda' (Codigo de Cuenta 3) "
                                "de la aplicación, esta seguro ?"));
        // Deleting principal account 3 passes principal to account 2, the only one left.
        QCOMPARE(EntornoCuentas::rows(datos), QStringList{QStringLiteral("2|3|1|")});

        // Renamed, then gone, before the click: nothing is opened, asked or changed, and the
        // user is told.
        const QString ausente = QStringLiteral("La Cuenta elegida ya no existe o ha cambiado; no "
                                               "se hace nada con ella.");
        elegirCodigo(w, 2);
        // The chosen line now names an account that no longer matches, so making it principal does
        // nothing but tell the user.
        EntornoCuentas::exec(QStringLiteral("update canales set nombre = 'Otra'"));
        w->cmdPrede->click();
        QCOMPARE(env->dialogs.texts().last(), ausente);
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("2"));
        elegirCodigo(w, 2);
        // With every account gone, Edit opens no editor, tells the user, and the list is refilled
        // empty.
        EntornoCuentas::exec(QStringLiteral("delete from canales"));
        w->cmdEdit->click();
        QCOMPARE(env->dialogs.texts().last(), ausente);
        QVERIFY(!runtime::Forms::isLoaded<frmNewCanal>());
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
    }

    // The editor says which field is missing instead of storing an account without it; one an
    // older version stored without a name is chosen, edited and deleted as any other.
    void emptyFieldsAreRefused()
    {
        frmCanales *w = abrirCuentas();
        QStringList dichas;
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *e) {
            // Three presses give three messages, one per missing field, in the order name, user,
            // password; each press fills one more field.
            pulsar(e, "cmdAceptar");
            escribir(e, "txtNombre", QStringLiteral("Mía"));
            pulsar(e, "cmdAceptar");
            escribir(e, "txtUsuario", QStringLiteral("ana"));
            pulsar(e, "cmdAceptar");
            QVERIFY(e->isVisible());
            dichas = env->dialogs.texts();
            e->close();
        });
        w->cmdAdd->click();
        QCOMPARE(dichas,
                 (QStringList{"Falta el Nombre de la Cuenta: escríbalo antes de guardar.",
                              "Falta el Usuario de la Cuenta: escríbalo antes de guardar.",
                              "Falta la Contraseña de la Cuenta: escríbala antes de guardar."}));
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 0);
        // Nothing was stored and no request reached the simulator.
        QCOMPARE(sim->messageRequests().size(), 0);

        // Account 0 stored without a name, principal; account 1 named.
        EntornoCuentas::exec(QStringLiteral("insert into canales (canal, nombre, principal, "
                                            "saldo) values (0, '', 1, -1), (1, 'Otra', 0, 5)"));
        w->msrefrescar();
        elegirCodigo(w, 0);
        int editada = -1;
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *editor) {
            editada = static_cast<frmNewCanal *>(editor)->iCanalEditado;
            editor->close();
        });
        w->cmdEdit->click();
        QCOMPARE(editada, 0);
        env->dialogs.queueAnswer(runtime::Answer::Yes);
        elegirCodigo(w, 0);
        w->cmdDelete->click();
        // The unnamed account is edited and deleted like any other, and account 1 becomes
        // principal.
        QCOMPARE(EntornoCuentas::rows(QStringLiteral("select canal, principal from canales")),
                 QStringList{QStringLiteral("1|1")});
    }

    void actionsNeedASelectedLine()
    {
        EntornoCuentas::cuentas({{0, 1}});
        frmCanales *w = abrirCuentas();
        // With nothing selected, none of delete, principal, balance or top-up shows a dialog,
        // opens a link or opens the editor.
        w->ListView1->clearSelection();
        w->cmdDelete->click();
        w->cmdPrede->click();
        QTest::mouseClick(w->cmdGetSaldo, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        QTest::mousePress(w->cmdRecarga, Qt::LeftButton);
        QVERIFY(env->dialogs.messages.isEmpty());
        QVERIFY(env->abiertas.isEmpty());
        QVERIFY(!runtime::Forms::isLoaded<frmNewCanal>());
    }

    void topUpOnMousePress()
    {
        EntornoCuentas::exec(QStringLiteral("insert into canales (canal, nombre, usuario, "
                                            "principal) values (0, 'A', 'ana m&x', 1)"));
        frmCanales *w = abrirCuentas();
        seleccionar(w, QStringLiteral("A"));
        // A right-button press is enough; the user is percent-encoded in the link, space as %20
        // and & as %26.
        QTest::mousePress(w->cmdRecarga, Qt::RightButton);
        QCOMPARE(env->abiertas,
                 QStringList{QStringLiteral(
                     "https://pago.example/informacion/recarga_sms.php?u=ana%20m%26x")});
    }

    void balanceQuery()
    {
        Canales::DatosEditor d;
        d.nombre = QStringLiteral("Buena");
        d.host = sim->host();
        d.usuario = QStringLiteral("ana");
        d.clave = QStringLiteral("clave");
        // Two accounts with balance 3: "Buena" with the right password, "Mala" with a refused one.
        Canales::InsertarDesdeEditor(0, d, QStringLiteral("3"));
        d.nombre = QStringLiteral("Mala");
        d.clave = QStringLiteral("otra");
        Canales::InsertarDesdeEditor(1, d, QStringLiteral("3"));
        frmCanales *w = abrirCuentas();
        seleccionar(w, QStringLiteral("Buena"));
        QTest::mouseClick(w->cmdGetSaldo, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        QVERIFY(env->dialogs.messages.isEmpty());
        // The accepted query stores 40 for account 0 without a message.
        QCOMPARE(lineas(w).value(0), QStringLiteral("Buena||No|40|ana|0"));
        seleccionar(w, QStringLiteral("Mala"));
        QTest::mouseClick(w->cmdGetSaldo, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        QCOMPARE(env->dialogs.texts(),
                 QStringList{QStringLiteral("Autentificación Denegada, Revise Usuario y Contraseña "
                                            "y que su Cuenta esté Activada.")});
        QCOMPARE(env->dialogs.messages.first().defaultButton, 2);
        // The refused query shows one message with default button 2 and leaves the balance at 3.
        QCOMPARE(lineas(w).value(1), QStringLiteral("Mala||No|3|ana|1"));
        // Two reloads, one per query, the refused one included.
        QCOMPARE(recargasEnvio, 2);
    }

    // Balances sort as numbers: 100 is the largest, not the text that sorts before "25".
    void headerClickSortsBalancesDescendingFirst()
    {
        EntornoCuentas::exec(QStringLiteral(
            "insert into canales (canal, nombre, principal, saldo) values (0, 'a', 1, 9), "
            "(1, 'b', 0, 100), (2, 'c', 0, 25)"));
        frmCanales *w = abrirCuentas();
        auto saldos = [w] {
            QStringList out;
            for (const QString &l : lineas(w))
                out << l.section(QLatin1Char('|'), 3, 3);
            return out;
        };
        // The first click on the balance header sorts descending (100, 25, 9), the second
        // ascending.
        w->ListView1->header()->sectionClicked(3);
        QCOMPARE(saldos(), (QStringList{"100", "25", "9"}));
        w->ListView1->header()->sectionClicked(3);
        QCOMPARE(saldos(), (QStringList{"9", "25", "100"}));
    }

    void wrongDatabaseShowsNoWindow()
    {
        env.reset();
        // A database with an old schema: the accounts window does not open, and the main window's
        // invalid-database notice is called once.
        env = std::make_unique<EntornoCuentas>(
            QStringLiteral(CVM_SOURCE_DIR "/tests/fixtures/old-schema.sql"));
        int avisos = 0;
        const runtime::Forms::ScopedAction aviso(QStringLiteral("mdiMain.msBaseDatosNoValida"),
                                                 [&](const QVariantList &) {
                                                     ++avisos;
                                                     return QVariant();
                                                 });
        QVERIFY(!abrirCuentas());
        QCOMPARE(avisos, 1);
    }

    // The list of accounts as it opens inside the main window: every header reads whole. Under
    // ./dev shots (CVM_SHOTS_DIR set) it leaves pictures of both account windows there.
    void headersReadWholeInsideTheMainWindow()
    {
        EntornoCuentas::exec(QStringLiteral(
            "insert into canales (canal, nombre, remitente, principal, saldo, usuario, movil, "
            "remopc) values (0, 'Cuenta_ana', '', 1, 96, 'ana', '0034611222333', 0), "
            "(1, 'Tienda', 'TIENDA', 0, 250, 'tienda', '', 2), "
            "(2, 'Oficina', '611222333', 0, -2, 'ofi', '0034611222333', 1)"));
        QMainWindow main;
        main.setObjectName(QStringLiteral("mdiMain"));
        auto *area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(1000, 640);
        // Forms opened from here are placed in the MDI area; the host is set back to nullptr so
        // later forms open on their own.
        runtime::Forms::setChildHost([area](QWidget *form) { area->addSubWindow(form)->show(); });
        main.show();
        frmCanales *w = abrirCuentas();
        runtime::Forms::setChildHost(nullptr);
        seleccionar(w, QStringLiteral("Tienda"));
        const QString fotos = qEnvironmentVariable("CVM_SHOTS_DIR");
        if (!fotos.isEmpty())
            QVERIFY(main.grab().save(fotos + QStringLiteral("/frmCanales.png")));
        // Every header reads whole at the window's own size.
        QHeaderView *cabecera = w->ListView1->header();
        // Each of the six headers is at least as wide as its size hint.
        for (int c = 0; c < 6; ++c)
            QVERIFY2(cabecera->sectionSize(c) >= cabecera->sectionSizeHint(c),
                     qPrintable(w->ListView1->headerItem()->text(c)));
        if (fotos.isEmpty())
            return;

        // Only for pictures: the editor loaded with account 1 and shown, to be saved beside the
        // list's picture.
        auto *e = runtime::Forms::get<frmNewCanal>();
        e->CargarCuenta([] {
            auto rs = cnBaseDatos().query(QStringLiteral("select * from canales where canal=1"));
            return rs;
        }());
        e->show();
        e->txtMovil->setText(QStringLiteral("611222333"));
        QVERIFY(e->grab().save(fotos + QStringLiteral("/frmNewCanal.png")));
    }

    // The account editor.

    void editorFilterAndHint()
    {
        auto *e = runtime::Forms::get<frmNewCanal>();
        e->show();
        // The sender box stays disabled, and the hint hidden, until option 2 is chosen.
        QVERIFY(!e->txtRemitente->isEnabled());
        QVERIFY(e->L1->isHidden());
        e->txtUsuario->setText(QStringLiteral("ana"));
        hijo<QRadioButton>(e, "Option1_2")->click();
        QVERIFY(e->txtRemitente->isEnabled());
        QVERIFY(e->L1->isVisible() && e->L2->isVisible());
        teclear(e->txtRemitente, QStringLiteral("Tá@'ie_n.d#a 12345"));
        // Filtered keys: the accented letter, '@' and the quote are dropped, and the length stops
        // at "Tie_n.d#a 1".
        QCOMPARE(e->txtRemitente->text(), QStringLiteral("Tie_n.d#a 1"));
        // The second hint line follows the user box as it changes.
        QCOMPARE(e->L2->text(), QStringLiteral("REMITENTE  ana  Tie_n.d#a 1"));
        e->txtUsuario->setText(QStringLiteral("luis"));
        QCOMPARE(e->L2->text(), QStringLiteral("REMITENTE  luis  Tie_n.d#a 1"));
        QCOMPARE(e->L1->text(), QStringLiteral("Para activar su remitente envíe al ") +
                                    PlatformService::shortNumber() + QStringLiteral(" el mensaje"));
        hijo<QRadioButton>(e, "Option1_0")->click();
        // Option 0 empties the sender and hides both hint lines.
        QVERIFY(e->txtRemitente->text().isEmpty());
        QVERIFY(e->L1->isHidden() && e->L2->isHidden());
    }

    void editorEnterMovesTheFocus()
    {
        auto *e = runtime::Forms::get<frmNewCanal>();
        e->show();
        QApplication::setActiveWindow(e);
        e->txtNombre->setFocus();
        // Enter moves the focus down name, user, password, then to the accept button, without
        // storing anything.
        QTest::keyClick(e->txtNombre, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), e->txtUsuario);
        QTest::keyClick(e->txtUsuario, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), e->txtClave);
        QTest::keyClick(e->txtClave, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), e->cmdAceptar);
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 0);
    }

    void editorInformationPictures()
    {
        auto *e = runtime::Forms::get<frmNewCanal>();
        e->show();
        // The first picture shows a titled information message; the fourth opens the terms dialog,
        // closed with its own button.
        QTest::mouseClick(hijo<QLabel>(e, "Image4_1"), Qt::LeftButton);
        QCOMPARE(env->dialogs.messages.size(), 1);
        QCOMPARE(env->dialogs.messages.first().title,
                 QStringLiteral("Información sobre los elementos de la Cuenta"));
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::Information);
        QVERIFY(env->dialogs.messages.first().text.startsWith(
            QStringLiteral("Texto final de mensaje:\r\n\r\n")));
        bool condiciones = false;
        alAbrir(QStringLiteral("condiciones"), [&](QWidget *d) {
            condiciones = d->windowTitle() == QLatin1String("Condiciones de uso de Remitente");
            pulsar(d, "Cerrar");
        });
        QTest::mouseClick(hijo<QLabel>(e, "Image4_4"), Qt::LeftButton);
        QVERIFY(condiciones);
    }

    void editorUpdateHostAndOptionOne()
    {
        // No platform reply: the account keeps its own mobile number, whatever an exchange for
        // another account brought.
        sim->setFault(QStringLiteral("status500"));
        EntornoCuentas::exec(
            QStringLiteral(
                "insert into canales (canal, nombre, host, puerto, usuario, clave, principal, "
                "saldo, "
                "remitente, remopc, movil) values (3, 'Tres', 'sms.vie''jo.es', 80, 'u', ?, 1, 7, "
                "'Tienda', 2, '0034699888777')"),
            {Canales::ClaveGuardada(QStringLiteral("pw"))});
        frmCanales *w = abrirCuentas();
        seleccionar(w, QStringLiteral("Tres"));
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *editor) {
            auto *e = static_cast<frmNewCanal *>(editor);
            QVERIFY(e->bEditar);
            QCOMPARE(e->iCanalEditado, qint16(3));
            QCOMPARE(e->txtClave->text(), QStringLiteral("pw"));
            QCOMPARE(e->txtRemitente->text(), QStringLiteral("Tienda"));
            QCOMPARE(e->txtMovil->text(), QStringLiteral("699888777"));
            // Option 2 was stored; option 1 copies the mobile number, without its 0034 prefix,
            // into the sender.
            QVERIFY(e->Option1[2]->isChecked());
            e->Option1[1]->click();
            QCOMPARE(e->txtRemitente->text(), QStringLiteral("699888777"));
            pulsar(e, "cmdAceptar");
        });
        w->cmdEdit->click();
        QCOMPARE(EntornoCuentas::rows(QStringLiteral(
                     "select host, saldo, principal, remitente, remopc, movil from canales")),
                 QStringList{QStringLiteral("HTTP://sms.viejo.es|7|1|699888777|1|0034699888777")});
        QCOMPARE(recargasEnvio, 1);
    }

    // A password no key here opens (a database restored without its key file) shows as an empty
    // box; saving the account with the box untouched keeps the stored value, which the key, once
    // back beside the database, opens again.
    void editorKeepsAPasswordItCannotRead()
    {
        // A stored password that the key beside this database cannot open.
        const QString ajena =
            QStringLiteral("sb2:") + QString::fromLatin1(QByteArray(64, 'k').toBase64());
        EntornoCuentas::exec(
            QStringLiteral("insert into canales (canal, nombre, host, puerto, usuario, clave, "
                           "principal, saldo) values (3, 'Tres', 'sms.x', 80, 'u', ?, 1, 7)"),
            {ajena});
        // The empty password box is refused by the platform, and the Yes saves the account anyway.
        env->dialogs.queueAnswer(runtime::Answer::Yes); // saved though the platform refuses
        frmCanales *w = abrirCuentas();
        seleccionar(w, QStringLiteral("Tres"));
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *editor) {
            auto *e = static_cast<frmNewCanal *>(editor);
            // The unreadable password shows as an empty box, and saving with it untouched stores
            // the same value again.
            QCOMPARE(e->txtClave->text(), QString());
            escribir(e, "txtNombre", QStringLiteral("Tres bis"));
            pulsar(e, "cmdAceptar");
        });
        w->cmdEdit->click();
        QCOMPARE(EntornoCuentas::rows(QStringLiteral("select nombre, clave from canales")),
                 QStringList{QStringLiteral("Tres bis|") + ajena});
    }

    // A new account starts from empty boxes, whatever the editor held before: the account last
    // edited, or the one the first-run check prepared it with.
    void addStartsFromEmptyBoxes_data()
    {
        QTest::addColumn<bool>("editada");
        QTest::newRow("after an edit") << true;
        QTest::newRow("after the first-run check") << false;
    }
    void addStartsFromEmptyBoxes()
    {
        QFETCH(bool, editada);
        // Before Add, the editor has held either account 1 (after edit and exit) or values set by
        // PrepararEdicion.
        EntornoCuentas::cuentas({{1, 1}});
        frmCanales *w = abrirCuentas();
        if (editada) {
            seleccionar(w, QStringLiteral("Cuenta1"));
            alAbrir(QStringLiteral("frmNewCanal"), [](QWidget *e) { pulsar(e, "CmdSalir"); });
            w->cmdEdit->click();
        } else {
            runtime::Forms::run(QStringLiteral("frmNewCanal.PrepararEdicion"),
                                {1, QStringLiteral("Cuenta1"), QStringLiteral("HTTP://h"), 80});
        }
        QStringList vistos;
        alAbrir(QStringLiteral("frmNewCanal"), [&](QWidget *editor) {
            auto *e = static_cast<frmNewCanal *>(editor);
            vistos << e->txtNombre->text() << e->txtUsuario->text() << e->txtClave->text();
            QVERIFY(!e->bEditar);
            pulsar(e, "CmdSalir");
        });
        w->cmdAdd->click();
        // Name, user and password are all empty, and the editor is in adding mode.
        QCOMPARE(vistos, (QStringList{QString(), QString(), QString()}));
    }

    void editorEmptyPortIsRefused()
    {
        sim->setFault(QStringLiteral("status500"));
        auto *e = runtime::Forms::get<frmNewCanal>();
        e->txtNombre->setText(QStringLiteral("Ana"));
        e->txtUsuario->setText(QStringLiteral("ana"));
        e->txtClave->setText(QStringLiteral("clave"));
        // An empty port is refused before anything is stored, with no icon, and the editor stays
        // open.
        e->txtSMSPort->clear();
        e->show();
        e->cmdAceptar->click();
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        QCOMPARE(env->dialogs.texts(),
                 QStringList{QStringLiteral("Valor no valido para el parametro PUERTO REMOTO")});
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::None);
        QVERIFY(e->isVisible());
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 0);
    }

    void editorTopUpEncodesTheUser()
    {
        auto *e = runtime::Forms::get<frmNewCanal>();
        e->txtUsuario->setText(QStringLiteral("a b"));
        // The editor's top-up link encodes the user as the accounts window does: space as %20.
        e->XPButton1->click();
        QCOMPARE(env->abiertas, QStringList{QStringLiteral(
                                    "https://pago.example/informacion/recarga_sms.php?u=a%20b")});
    }

    void prepareForFirstRun()
    {
        // Loads the editor for account 4 without showing it: editing mode, the name, host and port
        // given, type index 2.
        runtime::Forms::run(QStringLiteral("frmNewCanal.PrepararEdicion"),
                            {4, QStringLiteral("Cuenta_x"), QStringLiteral("HTTP://h"), 80});
        auto *e = runtime::Forms::find<frmNewCanal>();
        QVERIFY(e && !e->isVisible());
        QVERIFY(e->bEditar);
        QCOMPARE(e->iCanalEditado, qint16(4));
        QCOMPARE(e->txtNombre->text(), QStringLiteral("Cuenta_x"));
        QCOMPARE(e->txtSMSHost->text(), QStringLiteral("HTTP://h"));
        QCOMPARE(e->txtSMSPort->text(), QStringLiteral("80"));
        QCOMPARE(e->cmbTipo->currentIndex(), 2);
    }

    // First-run setup.

    // Closing the choice (its close box, Escape) chooses nothing; a choice whose setup is then
    // cancelled still counts as made.
    void choiceClosedOrMade_data()
    {
        QTest::addColumn<QString>("como");
        QTest::addColumn<int>("resultado");
        // The close box and Escape give Rejected; cmdUR with the setup then cancelled gives
        // kRegistrado.
        QTest::newRow("close box") << "cerrar" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("registered user, setup cancelled")
            << "cmdUR" << frmTipoRegistro::kRegistrado;
    }
    void choiceClosedOrMade()
    {
        QFETCH(QString, como);
        QFETCH(int, resultado);
        auto *t = runtime::Forms::get<frmTipoRegistro>();
        alAbrir(QStringLiteral("frmTipoRegistro"), [&](QWidget *d) {
            if (como == QLatin1String("cerrar")) {
                d->close();
            } else if (como == QLatin1String("escape")) {
                QTest::keyClick(d, Qt::Key_Escape);
            } else {
                alAbrir(QStringLiteral("frmIniCanal"),
                        [](QWidget *ini) { pulsar(ini, "cmdCancelar"); });
                pulsar(d, qPrintable(como));
            }
            // A choice that stays open would hold the test: it ends with a result of its own.
            if (d->isVisible())
                static_cast<QDialog *>(d)->done(-1);
        });
        QCOMPARE(t->exec(), resultado);
    }

    void setupChecksInOrder_data()
    {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("clave2");
        QTest::addColumn<QString>("mensaje");
        // The passwords are compared with case counting; an empty user is reported before an empty
        // password.
        QTest::newRow("case differs") << "ana"
                                      << "Clave"
                                      << "clave"
                                      << "Los datos insertados en los campos Contraseña no "
                                         "coinciden, inserte de nuevo la Contraseña";
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "Debe dar valor al campo USUARIO";
        QTest::newRow("no password") << "ana"
                                     << ""
                                     << ""
                                     << "Debe dar valor al campo CONTRASEÑA";
    }
    void setupChecksInOrder()
    {
        QFETCH(QString, usuario);
        QFETCH(QString, clave);
        QFETCH(QString, clave2);
        QFETCH(QString, mensaje);
        auto *ini = runtime::Forms::get<frmIniCanal>();
        ini->show();
        ini->txtUsuario->setText(usuario);
        ini->txtClave->setText(clave);
        ini->txtClave2->setText(clave2);
        ini->cmdAceptar->click();
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        QCOMPARE(env->dialogs.texts(), QStringList{mensaje});
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::Critical);
        QVERIFY(ini->isVisible());
        // The checks run before any request, so none reached the simulator.
        QVERIFY(sim->messageRequests().isEmpty());
    }

    // An unreachable platform gives no balance: nothing is stored until the platform answers.
    void setupStoresOnceThePlatformAnswers()
    {
        sim->setFault(QStringLiteral("status500"));
        auto *cuentas = abrirCuentas();
        // The setup window's handler is set inside the choice's, so it waits until the choice
        // opens it.
        alAbrir(QStringLiteral("frmTipoRegistro"), [&](QWidget *d) {
            alAbrir(QStringLiteral("frmIniCanal"), [&](QWidget *ini) {
                escribir(ini, "txtUsuario", QStringLiteral("ana"));
                escribir(ini, "txtClave", QStringLiteral("clave"));
                escribir(ini, "txtClave2", QStringLiteral("clave"));
                pulsar(ini, "cmdAceptar");
                // After the failed first try the list is still empty.
                QVERIFY(lineas(cuentas).isEmpty());
                pulsar(ini, "cmdAceptar");
            });
            pulsar(d, "cmdUR");
        });
        runtime::Forms::run(QStringLiteral("frmTipoRegistro.ShowModal"));
        QCOMPARE(env->dialogs.texts(),
                 (QStringList{
                     QStringLiteral("Error de conexión. Imposible conectar con Corvane "
                                    "Dadovezo, revise su conexión a Internet."),
                     QStringLiteral("Se completó con éxito la configuración.\r\n\r\nSu Cuenta está "
                                    "dada de alta en la aplicación\r\n\r\nPuede acceder a la "
                                    "configuración de cuentas para personalizar su cuenta")}));
        QCOMPARE(env->dialogs.messages.last().icon, runtime::Icon::Information);
        // The second try stores account 0, named from the user, as principal with balance 40, and
        // both windows are unloaded.
        QCOMPARE(lineas(cuentas), QStringList{QStringLiteral("Cuenta_ana||Sí|40|ana|0")});
        QCOMPARE(recargasEnvio, 1);
        QVERIFY(!runtime::Forms::isLoaded<frmTipoRegistro>());
        QVERIFY(!runtime::Forms::isLoaded<frmIniCanal>());
    }

    void setupAtTheLimitOpensTheChooser()
    {
        // No principal account to complete: the new one would take number 254.
        EntornoCuentas::cuentas({{253, 0}});
        auto *ini = runtime::Forms::get<frmIniCanal>();
        ini->show();
        ini->txtUsuario->setText(QStringLiteral("ana"));
        ini->txtClave->setText(QStringLiteral("clave"));
        ini->txtClave2->setText(QStringLiteral("clave"));
        ini->cmdAceptar->click();
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        QCOMPARE(env->dialogs.texts(),
                 QStringList{QStringLiteral(
                     "No pudo completarse con éxito la configuración, verifique los datos")});
        QCOMPARE(selectorBaseDatos, 1);
        QVERIFY(ini->isVisible());
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 1);
    }

    void setupOnAnOldFileReportsTheWrongDatabase()
    {
        env.reset();
        env = std::make_unique<EntornoCuentas>(
            QStringLiteral(CVM_SOURCE_DIR "/tests/fixtures/old-schema.sql"));
        auto *ini = runtime::Forms::get<frmIniCanal>();
        // On the old schema NewChannel returns false with the invalid-database message.
        QVERIFY(!ini->NewChannel(QStringLiteral("5")));
        QCOMPARE(env->dialogs.texts(),
                 QStringList{QStringLiteral("La Base de Datos Seleccionada no es válida\r\nPor "
                                            "favor seleccione la Base de Datos correcta de "
                                            "Corvane Dadovezo")});
    }

    void setupRefusedByThePlatform()
    {
        auto *ini = runtime::Forms::get<frmIniCanal>();
        ini->show();
        ini->txtUsuario->setText(QStringLiteral("ana"));
        ini->txtClave->setText(QStringLiteral("mala"));
        ini->txtClave2->setText(QStringLiteral("mala"));
        ini->cmdAceptar->click();
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        // The refused try stores nothing; the same window then accepts the right password and
        // stores account 0, principal, with balance 40.
        QCOMPARE(env->dialogs.texts(),
                 QStringList{QStringLiteral("Autentificación Denegada, Revise Usuario y Contraseña "
                                            "y que su Cuenta esté Activada, verifique sus datos")});
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 0);
        ini->txtClave->setText(QStringLiteral("clave"));
        ini->txtClave2->setText(QStringLiteral("clave"));
        ini->cmdAceptar->click();
        QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
        QCOMPARE(
            EntornoCuentas::rows(QStringLiteral("select canal, saldo, principal from canales")),
            QStringList{QStringLiteral("0|40|1")});
    }

    void webSignUpStoreOnAnOldFile()
    {
        env.reset();
        env = std::make_unique<EntornoCuentas>(
            QStringLiteral(CVM_SOURCE_DIR "/tests/fixtures/old-schema.sql"));
        auto *w = runtime::Forms::get<frmWregistro>();
        // Two messages: the invalid-database one, Critical, and a second with no icon; the chooser
        // is not opened and nothing counts as saved.
        QVERIFY(!w->NewChannel(QStringLiteral("x"), QStringLiteral("y")));
        QCOMPARE(env->dialogs.messages.size(), 2);
        QCOMPARE(env->dialogs.messages.at(0).text,
                 QStringLiteral("La Base de Datos Seleccionada no es válida\r\nPor favor "
                                "seleccione la Base de Datos correcta de Corvane Dadovezo"));
        QCOMPARE(env->dialogs.messages.at(0).icon, runtime::Icon::Critical);
        QCOMPARE(env->dialogs.messages.at(1).icon, runtime::Icon::None);
        QVERIFY(!env->dialogs.messages.at(1).text.isEmpty());
        QCOMPARE(selectorBaseDatos, 0);
        QVERIFY(!w->cuentaGuardada());
    }

    // The page window, without a browser: every page fails as on a dead network.

    void pageWindowPlacement()
    {
        QMainWindow main;
        main.setObjectName(QStringLiteral("mdiMain"));
        auto *area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.show();
        QWidget *cliente = area->viewport();
        // A log window 1500 twips high sits along the bottom of the area; the page window fills
        // what is left above it.
        const int log1500 = runtime::Twips::toPixels(1500);
        auto *log = new QWidget(cliente);
        log->setObjectName(QStringLiteral("frmLog"));
        log->setGeometry(0, cliente->height() - log1500, cliente->width(), log1500);
        log->show();
        runtime::Forms::run(QStringLiteral("frmweb.msPosicionar"));
        auto *web = runtime::Forms::find<frmweb>();
        QVERIFY(web);
        QCOMPARE(web->parentWidget(), cliente);
        QCOMPARE(web->geometry(), QRect(0, 0, cliente->width(), cliente->height() - log1500));
        // The inner view is inset 5 twips, 260 twips wider than the window and 10 twips shorter.
        QCOMPARE(web->web()->geometry(),
                 QRect(runtime::Twips::toPixels(5), runtime::Twips::toPixels(5),
                       web->width() + runtime::Twips::toPixels(260),
                       web->height() - runtime::Twips::toPixels(10)));
        // It follows the area when the main window changes size.
        main.resize(main.width() + 120, main.height() + 80);
        // QTRY because the page window follows the area's new size only after the resize is
        // handled.
        QTRY_COMPARE(web->width(), cliente->width());
        QCOMPARE(web->height(), cliente->height() - log1500);
        // Child windows open over it.
        auto *child = area->addSubWindow(new QWidget);
        child->show();
        const QObjectList order = area->viewport()->children();
        // The page window comes before the child window among the viewport's children, so the
        // child is drawn over it.
        QVERIFY(order.indexOf(web) < order.indexOf(static_cast<QObject *>(child)));
        delete web;
    }

    void pageWindowBackground()
    {
        // The program's own picture, copied beside the database; the option first names a 40×30
        // picture of its own.
        QVERIFY(QFile::copy(QStringLiteral(CVM_SOURCE_DIR "/resources/imgfondo.jpg"),
                            env->dir.filePath(QStringLiteral("imgfondo.jpg"))));
        QImage own(40, 30, QImage::Format_RGB32);
        own.fill(Qt::red);
        const QString propia = env->dir.filePath(QStringLiteral("propia.png"));
        QVERIFY(own.save(propia));
        EntornoCuentas::exec(QStringLiteral("update opciones set imgfondo = ?"), {propia});
        auto *web = runtime::Forms::get<frmweb>();
        QCOMPARE(web->picture().size(), QSize(40, 30));
        QVERIFY(web->web()->isHidden());
        // A missing file keeps the picture there was, silently.
        EntornoCuentas::exec(QStringLiteral("update opciones set imgfondo = 'no-existe.png'"));
        runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));
        QCOMPARE(web->picture().size(), QSize(40, 30));
        // No picture: the home page, and for a page that fails, the program's own picture.
        EntornoCuentas::exec(QStringLiteral("update opciones set imgfondo = NULL"));
        runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));
        // With no picture set, the home page opens, with a page chosen by whether any account
        // exists; it fails, so the program's 640×400 picture shows, without a message.
        QCOMPARE(web->web()->url().path(), QStringLiteral("/indexZQ1.html"));
        QTRY_COMPARE(web->picture().size(), QSize(640, 400));
        QVERIFY(web->web()->isHidden());
        QVERIFY(env->dialogs.messages.isEmpty());
        EntornoCuentas::cuentas({{0, 1}});
        runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));
        QCOMPARE(web->web()->url().path(), QStringLiteral("/indexZQ.html"));
        // Without a database nothing is shown and nothing is said.
        cnBaseDatos().close();
        // With the database closed, the page view stays hidden and no message is shown.
        runtime::Forms::run(QStringLiteral("frmweb.cargarfondo"));
        QVERIFY(web->web()->isHidden());
    }
};

CVM_TEST_MAIN(tst_ventanas_cuentas)
#include "tst_ventanas_cuentas.moc"
