/*
 * Drives the window that publishes an address-book list to the web platform, against a local
 * PlatformSim that records each post and keeps the lists it receives. Each test starts from a
 * reset simulator and a fresh Entorno holding two accounts on the simulator, list 5 with three
 * contacts and list 6 with none. A click on cmdPublicar starts a run that goes on after the click,
 * so every test waits in publicada until RutinaEnCurso reports no run before checking the message
 * boxes Entorno records, the simulator's requests and that the window is enabled again. A scoped
 * action registered under mdiMain.msPrimeraVez counts its calls in m_primeraVez.
 */
#include "../sending_ui/Entorno.h"

#include "accounts/mdoCanales.h"
#include "addressbook/ui/frmSubirListaWeb.h"
#include "runtime/automation.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"
#include "support/PlatformSim.h"
#include "support/Restaurar.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

namespace {

// The publication goes on after the click, to its end and its box.
void publicada()
{
    // Polls for up to 30000 ms, so a run that never ends fails here rather than hanging the suite.
    QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000));
}

} // namespace

class tst_frmSubirListaWeb final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The simulator lives for the whole test object; if it did not start, its error string
    // explains why.
    void initTestCase() { QVERIFY2(m_sim.isRunning(), qPrintable(m_sim.errorString())); }
    void init()
    {
        // Requests, stored lists and faults from the previous test are cleared so that the counts
        // checked later belong to this test alone.
        QVERIFY(m_sim.reset());
        m_e.reset(new Entorno);
        m_primeraVez = 0;
        cuenta(1, QStringLiteral("Empresa"), m_sim.url(), 0);
        // Account 2 is the principal one, which is why the window selects it at load rather than
        // the first item.
        cuenta(2, QStringLiteral("Avisos"), m_sim.url(), 1);
        m_e->sql(QStringLiteral("insert into Grupos values (5,'Clientes'), (6,'Vacía')"));
        // One value carries an apostrophe and an ampersand and another is empty, so the posted XML
        // must still parse at doc.setContent and keep every member.
        const char *miembros[][3] = {{"0034600000001", "Ana", "primera"},
                                     {"0034600000002", "Luis", "O'Neil & Cía"},
                                     {"0034600000003", "Pedro", ""}};
        for (const auto &m : miembros) {
            m_e->sql(QStringLiteral("insert into Abonados values (?,?,?,1)"),
                     {QString::fromUtf8(m[0]), QString::fromUtf8(m[1]), QString::fromUtf8(m[2])});
            m_e->sql(QStringLiteral("insert into AboGrup values (?, 5)"),
                     {QString::fromUtf8(m[0])});
        }
    }
    void cleanup() { m_e.reset(); }

    void loadsAccountsAndListData()
    {
        frmSubirListaWeb w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Publicar Lista Web"));
        QCOMPARE(w.ImageCombo1->count(), 2);
        // Items show the account name with its SMS balance, from the Saldo of 0 stored by cuenta.
        QCOMPARE(w.ImageCombo1->itemText(0), QStringLiteral("Empresa (0 SMS)"));
        // Item data is "c" followed by the account number, and the principal account's number is
        // copied into iCanal.
        QCOMPARE(w.ImageCombo1->currentData().toString(), QStringLiteral("c2"));
        QCOMPARE(w.iCanal, 2);
        w.iGrupo = 5;
        // msCargarDatos reads the name and member count of the list in iGrupo, which must be set
        // first.
        w.msCargarDatos();
        QCOMPARE(w.Nombre->text(), QStringLiteral("Clientes"));
        QCOMPARE(w.contactos->text(), QStringLiteral("3"));
        QVERIFY(!w.nborrar->isChecked());
    }

    void publishesTheListOnTheWire_data()
    {
        QTest::addColumn<bool>("borrar");
        QTest::newRow("web list kept") << false;
        QTest::newRow("web list emptied first") << true;
    }
    void publishesTheListOnTheWire()
    {
        QFETCH(bool, borrar);
        frmSubirListaWeb w;
        w.iGrupo = 5;
        w.msCargarDatos();
        w.ltag->setText(QStringLiteral("Clientes2024"));
        w.nborrar->setChecked(borrar);
        w.cmdPublicar->click();
        publicada();

        QCOMPARE(m_e->dialogos.messages.size(), 1);
        const runtime::MessageBoxRequest &m = m_e->dialogos.messages.first();
        QCOMPARE(m.icon, runtime::Icon::Information);
        QCOMPARE(m.title, QStringLiteral("Publicación de lista"));
        // Three new contacts and none updated, because the simulator was reset and held no list
        // under this tag; lines are separated by CRLF.
        QCOMPARE(m.text, QStringLiteral("Publicación de Lista realizada correctamente\r\n\r\n"
                                        "Contactos Nuevos: 3\r\nContactos Actualizados: 0\r\n"
                                        "Errores : 0\r\n\r\nPuede comprobar sus listas en el menú "
                                        "/Contactos y Listas/Listas Web."));
        QVERIFY(w.isEnabled());

        const QList<cvm::test::SimRequest> peticiones = m_sim.messageRequests();
        // The whole list goes in a single post.
        QCOMPARE(peticiones.size(), 1);
        QVERIFY(peticiones.first().body.startsWith("xml="));
        QVERIFY(peticiones.first().body.endsWith("\r\n"));
        QDomDocument doc;
        // The body is a form field "xml=" followed by the document, so mid(4) skips the field
        // name.
        QVERIFY(doc.setContent(peticiones.first().body.mid(4)));
        const QDomElement sync =
            doc.documentElement().firstChildElement(QStringLiteral("SyncLista"));
        auto campo = [&](const char *n) {
            return sync.firstChildElement(QString::fromLatin1(n)).text();
        };
        QCOMPARE(campo("lacc"), QStringLiteral("U"));
        // lborrar stays "0" whatever the checkbox; only nborrar follows nborrar's state.
        QCOMPARE(campo("lborrar"), QStringLiteral("0"));
        QCOMPARE(campo("nborrar"), borrar ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(campo("lpass"), QString());
        QCOMPARE(campo("ltag"), QStringLiteral("Clientes2024"));
        QCOMPARE(campo("lresp"), QStringLiteral("1"));
        QCOMPARE(campo("lpri"), QStringLiteral("D"));
        // ltotal is the member count of list 5.
        QCOMPARE(campo("ltotal"), QStringLiteral("3"));
        QStringList ids, moviles;
        for (QDomElement lc = sync.firstChildElement(QStringLiteral("LCS"))
                                  .firstChildElement(QStringLiteral("LC"));
             !lc.isNull(); lc = lc.nextSiblingElement(QStringLiteral("LC"))) {
            ids << lc.firstChildElement(QStringLiteral("LCID")).text();
            moviles << lc.firstChildElement(QStringLiteral("LCM")).text();
        }
        // LCID numbers the entries 1, 2, 3 in the order of the LC elements instead of carrying the
        // phone numbers.
        QCOMPARE(ids, (QStringList{"1", "2", "3"}));
        QCOMPARE(moviles.size(), 3);

        // The simulator files lists by account user and then by tag.
        const QJsonArray web = m_sim.lists()
                                   .value(QStringLiteral("demo"))
                                   .toObject()
                                   .value(QStringLiteral("Clientes2024"))
                                   .toArray();
        QCOMPARE(web.size(), 3);
        QStringList nombres;
        for (const QJsonValue &v : web)
            nombres << v.toObject().value(QStringLiteral("name")).toString();
        // Sorted because the order in which the platform stores members is not part of the check.
        nombres.sort();
        QCOMPARE(nombres, (QStringList{"Ana", "Luis", "Pedro"}));
    }

    // The platform's wait happens off the window thread: the main timer goes on meanwhile.
    void timerTicksWhileThePlatformIsSlow()
    {
        // One request is delayed by 600 ms, long enough for many 20 ms ticks if the event loop
        // keeps running.
        QVERIFY(m_sim.setFault(QStringLiteral("slow"), 1, {{"ms", 600}}));
        frmSubirListaWeb w;
        w.iGrupo = 5;
        w.ltag->setText(QStringLiteral("Lenta"));
        int ticsEnEspera = 0;
        QTimer tic;
        tic.setInterval(20);
        // Waiting for the reply: the window is disabled and the result not shown yet. A window
        // thread held by the post lets at most one overdue tick through once the reply is in.
        QObject::connect(&tic, &QTimer::timeout, [&] {
            if (!w.isEnabled() && m_e->dialogos.messages.isEmpty())
                ++ticsEnEspera;
        });
        tic.start();
        w.cmdPublicar->click();
        publicada();
        tic.stop();
        // More than one counted tick proves the loop turned during the wait; the count is printed
        // on failure.
        QVERIFY2(ticsEnEspera > 1, qPrintable(QString::number(ticsEnEspera)));
        QCOMPARE(m_e->dialogos.messages.size(), 1);
        QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Information);
        QCOMPARE(m_sim.messageRequests().size(), 1);
        QVERIFY(w.isEnabled());
    }

    // Every failure says why, after the program's own words.
    void failures_data()
    {
        QTest::addColumn<int>("grupo");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("fallo");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<int>("peticiones");
        // An empty list is refused before any post, so the simulator sees no request.
        QTest::newRow("list without members: nothing posted")
            << 6 << "demo"
            << ""
            << "No existen Contactos a enviar..." << 0;
        // A password that does not match the simulator's "demo" account is refused by the platform
        // itself, after one post.
        QTest::newRow("refused by the platform") << 5 << "otra"
                                                 << ""
                                                 << "Usuario o clave incorrectos" << 1;
        // The status500 fault makes the simulator answer with HTTP 500, and the code is quoted in
        // the box.
        QTest::newRow("server error") << 5 << "demo"
                                      << "status500"
                                      << "Fallo el envio, Error: 500 " << 1;
    }
    void failures()
    {
        QFETCH(int, grupo);
        QFETCH(QString, clave);
        QFETCH(QString, fallo);
        QFETCH(QString, motivo);
        QFETCH(int, peticiones);
        // Every account gets this password, encrypted as the program stores it.
        m_e->sql(QStringLiteral("update Canales set Clave = ?"), {Secrets::encrypt(clave)});
        if (!fallo.isEmpty())
            QVERIFY(m_sim.setFault(fallo));
        frmSubirListaWeb w;
        w.iGrupo = qint16(grupo);
        w.ltag->setText(QStringLiteral("Web"));
        w.cmdPublicar->click();
        publicada();
        QCOMPARE(m_e->dialogos.messages.size(), 1);
        const QString caja = m_e->dialogos.messages.first().text;
        // Only the start is fixed, so further detail after the reason is allowed.
        QVERIFY2(caja.startsWith(QStringLiteral("FALLO en la Publicación de Lista\r\n") + motivo),
                 qPrintable(caja));
        QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Critical);
        QCOMPARE(m_e->dialogos.messages.first().title, QStringLiteral("Publicación de lista"));
        QCOMPARE(m_sim.messageRequests().size(), peticiones);
        // The window is enabled again after a failure, as after a success.
        QVERIFY(w.isEnabled());
    }

    // An account as the account editor stores it, its host without a scheme, publishes as the
    // send loop sends from it; so does a host that ends with "/".
    void publishesFromAnAccountAddedInTheEditor_data()
    {
        QTest::addColumn<QString>("host");
        // The host as the account editor stores it, with no scheme.
        QTest::newRow("bare host") << m_sim.host();
        QTest::newRow("ends with /") << m_sim.url(QStringLiteral("/"));
    }
    void publishesFromAnAccountAddedInTheEditor()
    {
        QFETCH(QString, host);
        // Only the account made through the editor remains, so the publication must use it.
        m_e->sql(QStringLiteral("delete from Canales"));
        Canales::DatosEditor d;
        d.nombre = QStringLiteral("A mano");
        d.host = host;
        d.usuario = QStringLiteral("demo");
        d.clave = QStringLiteral("demo");
        Canales::InsertarDesdeEditor(3, d, QStringLiteral("5"));
        // Principal makes the window select this account at load, as accountChoiceAtLoad shows.
        m_e->sql(QStringLiteral("update Canales set Principal = 1"));
        frmSubirListaWeb w;
        w.iGrupo = 5;
        w.ltag->setText(QStringLiteral("Manual"));
        w.cmdPublicar->click();
        publicada();
        QCOMPARE(m_e->dialogos.messages.size(), 1);
        QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Information);
        QCOMPARE(m_sim.messageRequests().size(), 1);
        QCOMPARE(m_sim.lists()
                     .value(QStringLiteral("demo"))
                     .toObject()
                     .value(QStringLiteral("Manual"))
                     .toArray()
                     .size(),
                 3);
    }

    // A library that fails with an error of a kind the program does not know, while the request
    // is made or while it is posted: the publication ends all the same, with its box in Spanish
    // and the gate open, and the program goes on.
    void anErrorOfAnotherKindEndsThePublication_data()
    {
        QTest::addColumn<QString>("miembro");
        QTest::newRow("making the request") << "Clave";
        QTest::newRow("posting it") << "SendXMLLista";
    }
    void anErrorOfAnotherKindEndsThePublication()
    {
        QFETCH(QString, miembro);
        const QByteArray registro = qgetenv("CVM_CLASS_REGISTRY");
        // The class registry is pointed at a file in the test directory, and the guard restores
        // the earlier CVM_CLASS_REGISTRY value even when a check returns early.
        automation::registry::setPath(m_e->dir.filePath(QStringLiteral("classes.ini")));
        const auto devolver = qScopeGuard(
            [registro] { automation::registry::setPath(QString::fromLocal8Bit(registro)); });
        // The sender class name is bound to a library built to fail, and CVM_FALLA_MIEMBRO names
        // the member that throws, for this scope only.
        automation::registry::add(QStringLiteral("cvXMLSend.XMLSendClass"),
                                  QStringLiteral(BIBLIOTECA_QUE_FALLA));
        cvm::test::VariableEntorno falla("CVM_FALLA_MIEMBRO", miembro.toUtf8());
        frmSubirListaWeb w;
        w.iGrupo = 5;
        w.ltag->setText(QStringLiteral("Web"));
        w.cmdPublicar->click();
        publicada();
        // No busy reason is left behind, so a later publication or send is not blocked.
        QCOMPARE(MotivoOcupado(), std::nullopt);
        const QString texto = QStringLiteral("Error inesperado en la publicación de la Lista Web.");
        QCOMPARE(m_e->dialogos.texts(),
                 QStringList{QStringLiteral("FALLO en la Publicación de Lista\r\n") + texto});
        QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Critical);
        // The failure is logged exactly once besides the box.
        QCOMPARE(m_e->lineasLog().filter(texto).size(), 1);
        QVERIFY(w.isEnabled());
        // No row reaches the simulator, since the failing library replaces the real sender in both
        // cases.
        QCOMPARE(m_sim.messageRequests().size(), 0);
    }

    // A program that cannot have its library (copied without it): the failure box says so in
    // Spanish, naming what is missing, never in the runtime's English.
    void aMissingLibraryIsSaidInSpanish()
    {
        // The test's database connection is closed before the child process opens the same
        // directory.
        cnBaseDatos().close();
        QTemporaryDir solo;
        const QString hijo = solo.filePath(QStringLiteral("publicar_hijo"));
        // Copied alone into an empty directory, the child program has no library beside it.
        QVERIFY(QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/publicar_hijo"), hijo));
        QVERIFY(
            QFile::setPermissions(hijo, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CVM_NO_WEBENGINE"), QStringLiteral("1"));
        // Without the registry variable the class cannot be found through the test's registry
        // either.
        env.remove(QStringLiteral("CVM_CLASS_REGISTRY"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(hijo, {m_e->dir.path()});
        QVERIFY(p.waitForFinished(60000));
        // Exit code 0: the missing library ends the publication with a box, not with a crash.
        QCOMPARE(p.exitCode(), 0);
        // The child writes each box as one line of standard output, title and text separated by "
        // | ".
        const QStringList cajas = QString::fromUtf8(p.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(cajas.size(), 1);
        const QString &caja = cajas.first();
        QVERIFY2(caja.startsWith(QStringLiteral("FALLO en la Publicación de Lista | ")) &&
                     caja.contains(QLatin1String("cvXMLSend")),
                 qPrintable(caja));
        // Words from the runtime's own English error must not leak into the box.
        for (const char *ingles : {"ActiveX", "can't", "create", "component"})
            QVERIFY2(!caja.contains(QLatin1String(ingles), Qt::CaseInsensitive), qPrintable(caja));
        QCOMPARE(m_sim.messageRequests().size(), 0);
    }

    void nameAndAccountRequired()
    {
        frmSubirListaWeb w;
        w.iGrupo = 5;
        w.cmdPublicar->click();
        publicada();
        QCOMPARE(m_e->dialogos.texts(),
                 QStringList{"Escriba un nombre para publicar su Lista Web"});
        QCOMPARE(m_e->dialogos.messages.last().icon, runtime::Icon::Exclamation);
        QCOMPARE(m_e->dialogos.messages.last().title, QStringLiteral("Publicación Lista Web"));

        // Only ASCII letters and digits from the keyboard; Backspace works.
        QTest::keyClicks(w.ltag, QStringLiteral("Lista -2"));
        QKeyEvent enie(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ñ"));
        QApplication::sendEvent(w.ltag, &enie);
        QCOMPARE(w.ltag->text(), QStringLiteral("Lista2"));
        QTest::keyClick(w.ltag, Qt::Key_Backspace);
        QCOMPARE(w.ltag->text(), QStringLiteral("Lista"));

        // With no account selected the check on the account comes next, and it too stops before
        // any post.
        w.ImageCombo1->setCurrentIndex(-1);
        w.cmdPublicar->click();
        publicada();
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("Seleccione la Cuenta con la que publicar su Lista Web"));
        QCOMPARE(m_sim.messageRequests().size(), 0);
    }

    void accountChoiceAtLoad()
    {
        // With both accounts principal the first one is selected.
        m_e->sql(QStringLiteral("update Canales set Principal = 1"));
        {
            frmSubirListaWeb w;
            QCOMPARE(w.ImageCombo1->currentIndex(), 0);
        }
        m_e->sql(QStringLiteral("update Canales set Principal = 0"));
        {
            frmSubirListaWeb w;
            // With no principal account nothing is selected.
            QCOMPARE(w.ImageCombo1->currentIndex(), -1);
        }
        m_e->sql(QStringLiteral("delete from Canales"));
        frmSubirListaWeb w;
        // With no accounts at all the window calls mdiMain.msPrimeraVez once and shows the
        // placeholder.
        QCOMPARE(m_primeraVez, 1);
        QCOMPARE(w.ImageCombo1->count(), 0);
        QCOMPARE(w.ImageCombo1->placeholderText(), QStringLiteral("No hay Cuentas"));
    }

private:
    // Every account uses user "demo" and the encrypted password "demo" with a zero balance.
    void cuenta(int canal, const QString &nombre, const QString &host, int principal)
    {
        m_e->sql(QStringLiteral("insert into Canales (Canal, Nombre, Host, Usuario, Clave, Saldo, "
                                "Principal) values (?,?,?,'demo',?,0,?)"),
                 {canal, nombre, host, Secrets::encrypt(QStringLiteral("demo")), principal});
    }

    cvm::test::PlatformSim m_sim;
    std::unique_ptr<Entorno> m_e;
    int m_primeraVez = 0;
    // While the test object lives, the action registered under this name only counts calls and
    // returns an empty QVariant.
    const runtime::Forms::ScopedAction m_primeraVezAccion{QStringLiteral("mdiMain.msPrimeraVez"),
                                                          [this](const QVariantList &) {
                                                              ++m_primeraVez;
                                                              return QVariant();
                                                          }};
};

CVM_TEST_MAIN(tst_frmSubirListaWeb)
#include "tst_frmsubirlistaweb.moc"
