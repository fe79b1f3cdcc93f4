/*
 * Tests the sending side of the program against a simulated SMS platform. The covered areas are
 * how destinations and short integers are read, the URL and batch-size rules, whole send cycles
 * with their log, history (HEnvios) and outbox (envios), the reply kept in a "-pendiente" file
 * beside the database when the database refuses it, balance queries and version notices. Each slot
 * builds an environment (Plataforma, or Entorno where no platform is needed) and queues rows with
 * encolar. It runs cycles with cicloEntero and then compares the log lines, table rows and what
 * the simulator received. The send flags in estadoEnvio outlive each slot, so init resets them
 * before every one. Two private helpers stage a later run: one moves the database with its side
 * files, the other leaves a reply kept only in its file.
 */
#include "Plataforma.h"

#include "runtime/ShellOpen.h"
#include "sending/Historico.h"
#include "sending/Numeros.h"
#include "sending/PlatformService.h"
#include "sending/RespuestasPendientes_p.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/AppEvents.h"
#include "shell/LogModel.h"
#include "shell/TablasEstado.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoDB.h"
#include "support/Ciclo.h"
#include "support/DialogosSobreGuion.h"
#include "support/Restaurar.h"
#include "support/TestMain.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <sqlite3.h>

#include <functional>

using cvm::test::SimAccount;

namespace {

// The servlet path the URL rule appends to every host; the full URL and the path the simulator saw
// are both compared against it.
const QString kServlet = QStringLiteral("servlet/corvaneMessage.servlet.Servlet");
// The one log line that ends a failed post. A status 500, a closed connection, a malformed,
// partial or empty reply and an unreachable host all produce it.
const QString kSinConexion = QStringLiteral(
    "Error de conexión. Imposible conectar con Corvane Dadovezo, revise su conexión a Internet");

// A simulated platform account with a chosen mobile. The default mobile is the one the cycle
// writes into an account's Movil column when the reply carries it, as wholeCycle and accountCheck
// expect.
SimAccount simCuenta(const QString &user, const QString &password, qint64 balance,
                     const QString &mobile = QStringLiteral("0034611222333"))
{
    SimAccount a = SimAccount::named(user, password, balance);
    a.mobile = mobile;
    return a;
}

// id|destino|texto of every message the platform received.
QStringList recibidos(const cvm::test::PlatformSim &sim)
{
    QStringList out;
    for (const QJsonValue &v : sim.messages()) {
        const QJsonObject m = v.toObject();
        // The id comes first so tests can build the expected key from an outbox row's Id. A second
        // part of row 7 is expected as "X2X7|...".
        out << m.value(QStringLiteral("id")).toString() + QLatin1Char('|') +
                   m.value(QStringLiteral("destino")).toString() + QLatin1Char('|') +
                   m.value(QStringLiteral("texto")).toString();
    }
    return out;
}

// Builds n letters cycling through a..z, so a text has an exact length and its cut points can be
// seen: longitud(28) is the alphabet followed by "ab".
QString longitud(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'a' + i % 26);
    return s;
}

// Message boxes a user leaves open: the first boxes stay up, one each, while the test's step
// for it runs under it (the cycles that come meanwhile), and close when that step is over; the
// boxes after them are answered at once. `guion` records every box.
class CajasAbiertas final : public DialogosSobreGuion
{
public:
    using DialogosSobreGuion::DialogosSobreGuion;

    // Steps to run while a box stays open. Each box takes the first step while any are left. Once
    // the list is empty, boxes return their scripted answer at once.
    QList<std::function<void()>> bajoLaCaja;

    // The answer comes from the wrapped script before anything else, so every box is recorded
    // whether or not it stays open.
    runtime::Answer messageBox(const runtime::MessageBoxRequest &r, QWidget *owner) override
    {
        const runtime::Answer respuesta = m_guion.messageBox(r, owner);
        if (bajoLaCaja.isEmpty())
            return respuesta;
        // A modal box runs its own loop; what the user leaves it to, runs in it.
        QEventLoop bucle;
        // A zero-delay shot bound to the local loop runs the step only once exec has started, that
        // is, inside the box's own loop. takeFirst runs before the step, so a box the step opens
        // finds the list already shorter and answers at once.
        QTimer::singleShot(0, &bucle, [&bucle, paso = bajoLaCaja.takeFirst()] {
            paso();
            bucle.quit();
        });
        // Blocks until the step has run and quit the loop. The answer is returned only then, so
        // the code that opened the box sees it close after the whole step.
        bucle.exec();
        return respuesta;
    }
};

} // namespace

// Qt Test runs each private slot as a test function and calls init before each. A slot with a
// _data twin runs once per row of its table.
class tst_sending final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // estadoEnvio is shared state that survives between slots. A flag left set by one slot's cycle
    // or import would otherwise carry into the next.
    void init()
    {
        estadoEnvio().bEnviando = false;
        estadoEnvio().bImportado = false;
    }

    // The one reading of a destination, whichever way it comes in.
    void numbers_data()
    {
        using F = Numeros::Fallo;
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<Numeros::Fallo>("fallo");
        // Plain national numbers of nine digits gain the 0034 prefix. The first digit does not
        // matter here (6, 7, 9 and 1 all pass).
        QTest::newRow("nine digits") << "612345678"
                                     << "0034612345678" << F::Ninguno;
        QTest::newRow("mobile of 7") << "712345678"
                                     << "0034712345678" << F::Ninguno;
        // Every spelling of the Spanish prefix ("+34", "34", "0034") comes out as the same
        // thirteen-character "0034..." number.
        QTest::newRow("plus 34") << "+34612345678"
                                 << "0034612345678" << F::Ninguno;
        QTest::newRow("34 without plus") << "34612345678"
                                         << "0034612345678" << F::Ninguno;
        QTest::newRow("00 34") << "0034612345678"
                               << "0034612345678" << F::Ninguno;
        // Tabs and blanks around the number are dropped. Blanks inside are not; see "blank
        // inside".
        QTest::newRow("blanks around") << "\t 612345678 "
                                       << "0034612345678" << F::Ninguno;
        // A repeated-digit test number is valid to the reader. The cycle later posts it as
        // ENVIO_SIMULADO, as destinations shows.
        QTest::newRow("test number") << "111111111"
                                     << "0034111111111" << F::Ninguno;
        // Other countries keep their digits after "00". "+44" followed by seven digits gives
        // eleven characters.
        QTest::newRow("other country, shortest") << "+441234567"
                                                 << "00441234567" << F::Ninguno;
        // Seventeen characters is the longest accepted number: 00, 49 and thirteen more. The next
        // row has eighteen and fails as Longitud.
        QTest::newRow("other country, longest") << "00491701234567890"
                                                << "00491701234567890" << F::Ninguno;
        QTest::newRow("other country, too long") << "004917012345678901"
                                                 << "004917012345678901" << F::Longitud;
        // How long a number is depends on its country: the platform judges that.
        QTest::newRow("other country, short") << "+6834002"
                                              << "006834002" << F::Ninguno;
        QTest::newRow("landline") << "912345678"
                                  << "0034912345678" << F::Ninguno;
        // Eight national digits still get the prefix and pass. The reader sets no lower length for
        // Spanish numbers either.
        QTest::newRow("eight digits") << "61234567"
                                      << "003461234567" << F::Ninguno;
        // "00" alone has nothing after the prefix, so it fails on length rather than on a missing
        // country code.
        QTest::newRow("nothing after 00") << "00"
                                          << "00" << F::Longitud;
        // Four zeros leave "00" followed by a country code starting with 0, which is refused as
        // CodigoPais. The number is reported as typed.
        QTest::newRow("no country code") << "000034612345678"
                                         << "000034612345678" << F::CodigoPais;
        // The plus is turned into "00" before the country code is checked. That is why numero
        // shows "000034..." even though the row fails.
        QTest::newRow("plus then 0") << "+0034612345678"
                                     << "000034612345678" << F::CodigoPais;
        // Rows that fail as NoNumerico or Forma report numero exactly as typed, with no prefix
        // added and no blanks removed.
        QTest::newRow("plus alone") << "+"
                                    << "+" << F::NoNumerico;
        QTest::newRow("plus in the middle") << "+34+6"
                                            << "+34+6" << F::NoNumerico;
        QTest::newRow("blank inside") << "612 345 678"
                                      << "612 345 678" << F::NoNumerico;
        // Texts a numeric conversion could read as a number (decimal comma or point, exponent,
        // leading minus) fail as Forma. Texts with letters, misplaced pluses or inner blanks fail
        // as NoNumerico.
        QTest::newRow("decimal comma") << "00,5"
                                       << "00,5" << F::Forma;
        QTest::newRow("decimal point") << "0044.1"
                                       << "0044.1" << F::Forma;
        QTest::newRow("exponent") << "00.5e3"
                                  << "00.5e3" << F::Forma;
        QTest::newRow("minus") << "-00123456"
                               << "-00123456" << F::Forma;
        QTest::newRow("letter") << "60a1"
                                << "60a1" << F::NoNumerico;
        // ENVIO_SIMULADO, which the cycle writes in place of test numbers, is not itself an
        // acceptable destination.
        QTest::newRow("simulated send") << "ENVIO_SIMULADO"
                                        << "ENVIO_SIMULADO" << F::NoNumerico;
        QTest::newRow("empty") << ""
                               << "" << F::NoNumerico;
        // Arabic-Indic digits are not taken as digits, so a number written with them fails as
        // NoNumerico.
        QTest::newRow("arabic digits")
            << "\u0666\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668"
            << "\u0666\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668" << F::NoNumerico;
    }
    // For each row, the normalised number, the failure kind and valido() must all agree. valido()
    // holds exactly when fallo is Ninguno.
    void numbers()
    {
        QFETCH(QString, texto);
        QFETCH(QString, numero);
        QFETCH(Numeros::Fallo, fallo);
        const Numeros::Destino d = Numeros::leerDestino(texto);
        QCOMPARE(d.numero, numero);
        QCOMPARE(d.fallo, fallo);
        QCOMPARE(d.valido(), fallo == Numeros::Fallo::Ninguno);
    }

    // The balance query reads the platform's Resultado as a conversion would: the reader of
    // numbers written as text.
    void shortInteger_data()
    {
        QTest::addColumn<QString>("texto");
        // Reads texts as a conversion would: blanks trimmed, decimals rounded half to even, and
        // any result outside the 16-bit signed range rejected.
        QTest::addColumn<int>("valor"); // -99999: no integer
        QTest::newRow("plain") << "1" << 1;
        QTest::newRow("decimal") << "1.0" << 1;
        QTest::newRow("blanks") << " 1 " << 1;
        // Halves round to the even neighbour: 0.5 goes down to 0 and 1.5 goes up to 2.
        QTest::newRow("half to even down") << "0.5" << 0;
        QTest::newRow("half to even up") << "1.5" << 2;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("exponent") << "1e0" << 1;
        // 32767 is the largest qint16. One more, or -32769 below the smallest, gives no value.
        QTest::newRow("largest") << "32767" << 32767;
        QTest::newRow("overflow") << "32768" << -99999;
        QTest::newRow("underflow") << "-32769" << -99999;
        QTest::newRow("word") << "True" << -99999;
        QTest::newRow("empty") << "" << -99999;
        QTest::newRow("nan") << "nan" << -99999;
        // A comma is read as a decimal separator here, so "1,5" is 1.5 and rounds half to even to
        // 2.
        QTest::newRow("decimal comma") << "1,5" << 2;
        // Hexadecimal notation is not read.
        QTest::newRow("hexadecimal") << "0x10" << -99999;
    }
    void shortInteger()
    {
        QFETCH(QString, texto);
        QFETCH(int, valor);
        const std::optional<qint16> leido = enteroCorto(texto);
        // -99999 lies outside qint16, so it cannot be confused with a value the reader returns.
        QCOMPARE(leido ? int(*leido) : -99999, valor);
    }

    // Test numbers are "0034" followed by nine copies of one digit from 1 to 9. Nine zeros, a
    // differing last digit or another country's prefix do not count.
    void numberChecks()
    {
        for (int d = 1; d <= 9; ++d)
            QVERIFY(Numeros::esNumeroPrueba(QStringLiteral("0034") + QString(9, QChar('0' + d))));
        QVERIFY(!Numeros::esNumeroPrueba(QStringLiteral("0034000000000")));
        QVERIFY(!Numeros::esNumeroPrueba(QStringLiteral("0034111111112")));
        QVERIFY(!Numeros::esNumeroPrueba(QStringLiteral("0044111111111")));
    }

    void urlRule_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("bare host") << "sms.example"
                                   << "HTTP://sms.example/" + kServlet;
        QTest::newRow("lower-case scheme") << "http://h"
                                           << "http://h/" + kServlet;
        QTest::newRow("ends with /") << "HTTP://h/"
                                     << "HTTP://h/" + kServlet;
        // "https" is not recognised as a scheme, so the whole host is treated as a bare name and
        // prefixed.
        QTest::newRow("secure scheme is not known") << "https://h"
                                                    << "HTTP://https://h/" + kServlet;
        // An empty host still yields the prefix, slash and path, leaving a URL with no host.
        QTest::newRow("empty") << ""
                               << "HTTP:///" + kServlet;
    }
    void urlRule()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        Entorno env;
        const automation::Object envio = automation::createObject("cvXMLSend.XMLSendClass");
        // Writes the URL onto the automation object's URL property. The test reads it back through
        // the same object.
        EscribirUrl(envio, host);
        QCOMPARE(envio.get(QStringLiteral("URL")).toString(), url);
    }

    // A stored maxlote from 1 to 500 is used as it is. Anything else (above 500, zero, negative,
    // null, text) gives 25, and so does a missing opciones row.
    void maxLote_data()
    {
        QTest::addColumn<QVariant>("maxlote");
        QTest::addColumn<int>("lote");
        QTest::newRow("shipped") << QVariant(50) << 50;
        QTest::newRow("1") << QVariant(1) << 1;
        QTest::newRow("500") << QVariant(500) << 500;
        // 501 is just over the upper bound, so it falls back to 25 instead of being clamped to
        // 500.
        QTest::newRow("501") << QVariant(501) << 25;
        QTest::newRow("0") << QVariant(0) << 25;
        QTest::newRow("negative") << QVariant(-4) << 25;
        QTest::newRow("null") << QVariant() << 25;
        QTest::newRow("text") << QVariant(QStringLiteral("x")) << 25;
    }
    void maxLote()
    {
        QFETCH(QVariant, maxlote);
        QFETCH(int, lote);
        Entorno env;
        // Writes the row's value for this case before reading it back through GetMaxLote.
        Entorno::exec(QStringLiteral("update opciones set maxlote = ?"), {maxlote});
        QCOMPARE(GetMaxLote(), lote);
        // With the opciones row gone there is nothing to read, and the fallback of 25 applies.
        Entorno::exec(QStringLiteral("delete from opciones"));
        QCOMPARE(GetMaxLote(), 25);
    }

    // With sending switched off, a cycle leaves everything alone. Neither the cycle with no Activo
    // setting nor the one with Activo set to "0" clears or adds to the log, clears bImportado or
    // posts the queued row.
    void switchedOff()
    {
        Entorno env;
        // The row is queued for account 1 although no account exists, so only the switch decides
        // what the cycle would do.
        Plataforma::encolar(1, QStringLiteral("612345678"), QStringLiteral("x"));
        logModel().append(QStringLiteral("linea previa"));
        estadoEnvio().bImportado = true;
        cicloEntero(); // no Activo stored
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("0"));
        cicloEntero();
        QCOMPARE(logModel().lines().size(), 1);
        QVERIFY(estadoEnvio().bImportado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 1);
    }

    // Two accounts, each with one batch. Account 1 has a balance of 2 on the platform: its first
    // two messages use it up, its test number goes as a simulated send at no cost, and its fourth
    // is refused for lack of balance. Account 2 starts at 100 and ends at 99.
    void wholeCycle()
    {
        // A quote in the second password and in a text checks that both travel through the request
        // and the SQL writes unchanged.
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("demo"), 2),
                      simCuenta(QStringLiteral("otra"), QStringLiteral("o'tra"), 100,
                                QStringLiteral("0034699888777"))});
        // The sender is stored with blanks around it. The platform and the canales row keep it as
        // stored, while the history's crem shows it trimmed, in parentheses after the account
        // name.
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1, QStringLiteral("  Tienda  "),
                 2, QStringLiteral("Principal"));
        // Account 2 has no name and no sender. The log and crem call it "Cuenta_otra", and after
        // the cycle its Remitente holds the mobile without the 0034 prefix.
        p.cuenta(2, QStringLiteral("otra"), QStringLiteral("o'tra"), 0, QString(), 1);
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("uno"));
        p.encolar(1, QStringLiteral("612345679"), QStringLiteral("d'os"));
        p.encolar(1, QStringLiteral("0034111111111"), QStringLiteral("prueba"));
        // The Id of the message the platform will refuse, kept to find the one row that must
        // remain in the outbox.
        const qint64 tres = p.encolar(1, QStringLiteral("612345670"), QStringLiteral("tres"));
        p.encolar(2, QStringLiteral("+34699000111"), QStringLiteral("cuatro"));
        // accountsChanged must fire twice in this cycle; the check is after the cycle.
        QSignalSpy cuentas(&AppEvents::instance(), &AppEvents::accountsChanged);
        // This earlier line is missing from the expected log, which shows that the cycle starts
        // its log afresh.
        logModel().append(QStringLiteral("de antes"));

        cicloEntero();

        // After each of account 1's messages the balance line shows 0, because the first two
        // messages spent the platform balance of 2.
        const QString saldo0 = QStringLiteral("Su saldo en estos momentos es de : 0 Dadovezo");
        // Account 1's header carries "Usando remitente:" with the sender's blanks kept. Account
        // 2's header has no sender part at all.
        QCOMPARE(Entorno::log(),
                 QStringList({"Enviando 4 mensajes con Cuenta  Principal Usando remitente:   "
                              "Tienda  ",
                              "Mensaje enviado Para el 0034612345678 -> uno", saldo0,
                              "Mensaje enviado Para el 0034612345679 -> d'os", saldo0,
                              "Envío simulado Para el ENVIO_SIMULADO -> prueba", saldo0,
                              "Saldo insuficiente Para el 0034612345670 -> tres", saldo0,
                              "Enviando 1 mensajes con Cuenta  Cuenta_otra",
                              "Mensaje enviado Para el 0034699000111 -> cuatro",
                              "Su saldo en estos momentos es de : 99 Dadovezo"}));
        // Only accepted and simulated messages reach the history. The refused "tres" is absent,
        // and the test number is recorded as ENVIO_SIMULADO.
        QCOMPARE(Entorno::rows(QStringLiteral(
                     "select Abonado, Registro, Mensaje, Resultado, Canal, crem from HEnvios")),
                 QStringList({"0034612345678|2026-12-13 10:44:33|uno|Mensaje enviado|1|Principal "
                              "(Tienda)",
                              "0034612345679|2026-12-13 10:44:33|d'os|Mensaje enviado|1|Principal "
                              "(Tienda)",
                              "ENVIO_SIMULADO|2026-12-13 10:44:33|prueba|Envío simulado|1|"
                              "Principal (Tienda)",
                              "0034699000111|2026-12-13 10:44:34|cuatro|Mensaje enviado|2|"
                              "Cuenta_otra"}));
        // The refused one waits for the next cycle, one attempt fewer.
        QCOMPARE(Entorno::rows(QStringLiteral("select Id, Registro, intento from envios")),
                 QStringList{QString::number(tres) + "|2026-12-13 10:44:33|1"});
        // Saldo and Movil come from the replies: 0 and 99. Account 2's Remitente was filled from
        // its mobile.
        QCOMPARE(Entorno::rows(QStringLiteral(
                     "select Canal, Saldo, Remitente, Movil from canales order by canal")),
                 QStringList({"1|0|  Tienda  |0034611222333", "2|99|699888777|0034699888777"}));
        QVERIFY(!estadoEnvio().bEnviando);
        QCOMPARE(cuentas.size(), 2);
        // Nothing in this cycle opens a box: refusals and low balance are only logged.
        QVERIFY(p.dialogs.messages.isEmpty());

        // The platform saw the account's sender as stored and the program's tag.
        const QJsonObject primero = p.sim.messages().first().toObject();
        QCOMPARE(primero.value("remitente").toString(), QStringLiteral("  Tienda  "));
        // The program's tag carries the version number the platform is compared against in
        // versionAfterCycle.
        QCOMPARE(primero.value("app").toString(), QStringLiteral("Corvane Dadovezo SMS - 325"));
        const cvm::test::SimRequest req = p.sim.messageRequests().first();
        QCOMPARE(req.path, "/" + kServlet);
        // The post body is form-encoded with the XML in field "xml" and ends with CRLF.
        QVERIFY(req.body.startsWith("xml=<"));
        QVERIFY(req.body.endsWith("\r\n"));
    }

    // Up to 160 characters a message goes as one part keyed by its row Id. Past that it is cut
    // into 150-character parts, each prefixed "(i-n) ", and the second and later parts are keyed
    // "X<i>X<Id>".
    void longTexts_data()
    {
        QTest::addColumn<QString>("tini");
        QTest::addColumn<int>("largo");
        QTest::addColumn<QStringList>("partes"); // key pattern|text, with ID for the row's Id
        const QString t160 = longitud(160), t161 = longitud(161), t300 = longitud(300),
                      t301 = longitud(301);
        // Exactly 160 characters fit one part, which gets no "(1-1)" prefix.
        QTest::newRow("160") << QString() << 160 << QStringList{"ID|" + t160};
        QTest::newRow("161") << QString() << 161
                             << QStringList{"ID|(1-2) " + t161.left(150),
                                            "X2XID|(2-2) " + t161.mid(150)};
        // 300 characters still make two parts: 150 and 150.
        QTest::newRow("300") << QString() << 300
                             << QStringList{"ID|(1-2) " + t300.left(150),
                                            "X2XID|(2-2) " + t300.mid(150)};
        // 301 characters need a third part holding the single last character.
        QTest::newRow("301") << QString() << 301
                             << QStringList{"ID|(1-3) " + t301.left(150),
                                            "X2XID|(2-3) " + t301.mid(150, 150),
                                            "X3XID|(3-3) " + t301.mid(300)};
        // The start text counts toward the length: 5 + 156 = 161, one over the single-part limit,
        // so two parts (150 and 11).
        const QString conInicio = QStringLiteral("12345") + longitud(156);
        QTest::newRow("start text counts")
            << QStringLiteral("12345") << 156
            << QStringList{"ID|(1-2) " + conInicio.left(150), "X2XID|(2-2) " + conInicio.mid(150)};
    }
    void longTexts()
    {
        QFETCH(QString, tini);
        QFETCH(int, largo);
        QFETCH(QStringList, partes);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        Entorno::exec(QStringLiteral("update canales set tini = ?"), {tini});
        // The queued row's Id, which replaces "ID" in the expected keys.
        const QString id =
            QString::number(p.encolar(1, QStringLiteral("612345678"), longitud(largo)));
        cicloEntero();
        QStringList esperado;
        // Builds "key|destination|text" for each part. replace turns "X2XID" into "X2X7" when the
        // Id is 7.
        for (QString parte : partes)
            esperado << parte.section('|', 0, 0).replace("ID", id) + "|0034612345678|" +
                            parte.section('|', 1);
        QCOMPARE(recibidos(p.sim), esperado);
        // Each part is its own history row, and the outbox row leaves once every part has gone.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(),
                 partes.size());
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }

    void partRefused_data()
    {
        // Parts the platform refuses in the first cycle ("1" the first, "2" the second); the
        // second cycle refuses nothing.
        QTest::addColumn<QString>("rechazadas");
        QTest::newRow("first part") << "1";
        QTest::newRow("later part") << "2";
        QTest::newRow("both") << "1,2";
        QTest::newRow("none") << "";
    }
    void partRefused()
    {
        QFETCH(QString, rechazadas);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // Start text "A:" plus 200 letters makes 202 characters, so two parts: 150 characters,
        // then 52.
        Entorno::exec(QStringLiteral("update canales set tini = 'A:'"));
        const qint64 id = p.encolar(1, QStringLiteral("612345678"), longitud(200));
        const QString texto = QStringLiteral("A:") + longitud(200);
        // The keys the simulator sees for the two parts, in the order the data rows number them.
        const QString claves[] = {QString::number(id), QStringLiteral("X2X%1").arg(id)};
        const QString partes[] = {QStringLiteral("(1-2) ") + texto.left(150),
                                  QStringLiteral("(2-2) ") + texto.mid(150)};
        QStringList refuse;
        // Maps "1" and "2" to part keys. SkipEmptyParts turns the "none" row's empty string into
        // an empty list.
        for (const QString &n : rechazadas.split(',', Qt::SkipEmptyParts))
            refuse << claves[n.toInt() - 1];
        QVERIFY(p.sim.setConfig({{"refuseIds", refuse.join(',')}}));

        cicloEntero();
        // The row stays while one of its parts is missing, whatever part it is.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(),
                 refuse.isEmpty() ? 0 : 1);
        // Each accepted part is in the history after the first cycle; refused ones are not.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(),
                 2 - int(refuse.size()));

        // Later cycles send the missing parts only, with the text and key they had, even when the
        // account's texts changed meanwhile; the outbox empties and each part is recorded once.
        QVERIFY(p.sim.setConfig({{"refuseIds", ""}}));
        // A new start text, so that texts kept for the missing parts can be told from freshly
        // built ones.
        Entorno::exec(QStringLiteral("update canales set tini = 'B:'"));
        cicloEntero();
        cicloEntero();
        QStringList esperado;
        for (int i = 0; i < 2; ++i)
            esperado << claves[i] + "|0034612345678|" + partes[i];
        // A message of which nothing went is put together anew, as any queued message is.
        QString otraVez[] = {partes[0], partes[1]};
        if (refuse.size() == 2) {
            for (QString &parte : otraVez)
                parte.replace(QStringLiteral(") A:"), QStringLiteral(") B:"));
        }
        for (const QString &n : rechazadas.split(',', Qt::SkipEmptyParts))
            esperado << claves[n.toInt() - 1] + "|0034612345678|" + otraVez[n.toInt() - 1];
        QCOMPARE(recibidos(p.sim), esperado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        // Sorting by Mensaje gives "(1-2)" before "(2-2)". Exactly one history row per part shows
        // that no part was recorded twice.
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from HEnvios order by Mensaje")),
                 QStringList({otraVez[0], otraVez[1]}));
        // The per-part bookkeeping is emptied once every part of the message has gone.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from EnviosPartes")).toInt(), 0);
    }

    void reentry()
    {
        // A timer that fires while the cycle waits for a slow reply (the import chooser or the
        // options restart the main timer) must not start a second cycle.
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        for (int i = 0; i < 5; ++i)
            p.encolar(1, QStringLiteral("61234567%1").arg(i), QStringLiteral("m%1").arg(i));
        // A 600 ms reply keeps the cycle waiting long enough for the 50 ms ticks to land a dozen
        // times or so.
        QVERIFY(p.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 600}}));
        int anidados = 0;
        int segundos = 0;
        bool enviandoDentro = false;
        QTimer tic;
        tic.setInterval(50);
        // Each tick tries to start a cycle and records the send flag as it sees it from inside the
        // running one.
        QObject::connect(&tic, &QTimer::timeout, [&] {
            ++anidados;
            if (SendMessage())
                ++segundos;
            enviandoDentro = estadoEnvio().bEnviando;
        });
        // SendMessage returns the cycle it started, or null when it started none. The ticks rely
        // on the null to count refused starts.
        CicloEnvio *primero = SendMessage();
        QVERIFY(primero);
        // Once the cycle is over a tick may rightly start the next one: the ticks end with it.
        QObject::connect(primero, &CicloEnvio::finished, &tic, &QTimer::stop);
        tic.start();
        // Waits for the first cycle while the event loop keeps running, so the ticks fire during
        // the slow reply.
        ciclo::esperar(primero);
        QVERIFY(anidados > 3); // the windows went on while the reply was awaited
        QCOMPARE(segundos, 0);
        QVERIFY(enviandoDentro);
        QVERIFY(!estadoEnvio().bEnviando);
        // All five messages went in the single cycle and its one batch.
        QCOMPARE(p.sim.messages().size(), 5);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 5);
        QCOMPARE(Entorno::log().first(),
                 QStringLiteral("Enviando 5 mensajes con Cuenta  Cuenta_demo"));
    }

    // Every row goes: what can be posted is, as the number reader writes it; what cannot
    // leaves the outbox for the history with its reason, and the log says so.
    void destinations()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // Each spelling of a Spanish number, two test numbers, a landline, two short foreign
        // numbers and four invalid texts (letters, empty, inner blank, decimal comma).
        const QStringList abonados{
            "+34612345678",  "612345678",  "34612345678", "0034111111111", "0034999999999",
            "0034912345678", "0050012345", "006834002",   "hola",          "",
            "0044 1",        "00,5"};
        for (const QString &a : abonados)
            p.encolar(1, a, QStringLiteral("t"));
        cicloEntero();
        QStringList destinos;
        for (const QJsonValue &v : p.sim.messages())
            destinos << v.toObject().value("destino").toString();
        // Both test numbers go as ENVIO_SIMULADO. The two short foreign numbers are posted too;
        // the simulator refuses them afterwards.
        QCOMPARE(destinos,
                 QStringList({"0034612345678", "0034612345678", "0034612345678", "ENVIO_SIMULADO",
                              "ENVIO_SIMULADO", "0034912345678", "0050012345", "006834002"}));
        const QStringList log = Entorno::log();
        // Each invalid destination is logged as typed, even the empty one, which appears as "[
        // ]".
        for (const char *a : {"hola", "", "0044 1", "00,5"})
            QVERIFY(
                log.contains(QStringLiteral("El Destino [ %1 ] no es válido, envío no realizado")
                                 .arg(QLatin1String(a))));
        // The substitute platform takes no number under 11 characters: those wait for the next
        // cycle, as any message the platform refuses does.
        QCOMPARE(Entorno::rows(QStringLiteral("select Abonado from envios order by Id")),
                 QStringList({"0050012345", "006834002"}));
        // The invalid rows leave the outbox for the history, each with the reason in Resultado and
        // its account's name in crem.
        QCOMPARE(Entorno::rows(QStringLiteral("select Abonado, Mensaje, Resultado, Canal, crem "
                                              "from HEnvios where Resultado like 'Destino%' "
                                              "order by rowid")),
                 QStringList({"hola|t|Destino no válido, envío no realizado|1|Cuenta_demo",
                              "|t|Destino no válido, envío no realizado|1|Cuenta_demo",
                              "0044 1|t|Destino no válido, envío no realizado|1|Cuenta_demo",
                              "00,5|t|Destino no válido, envío no realizado|1|Cuenta_demo"}));
    }

    // Rows already in the outbox that no batch can post take no place in one: with room for
    // two, the valid message behind two of them goes in the first cycle.
    void stuckRowsHoldNothingBack()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // Room for two messages per batch, with two invalid rows queued ahead of the valid one.
        Entorno::exec(QStringLiteral("update opciones set maxlote = 2"));
        p.encolar(1, QStringLiteral("00.5e3"), QStringLiteral("a"));
        p.encolar(1, QStringLiteral("60a1"), QStringLiteral("b"));
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("c"));
        cicloEntero();
        // One post, holding only the valid message, while both invalid rows went to the history in
        // the same cycle.
        QCOMPARE(p.sim.messages().size(), 1);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QCOMPARE(Entorno::rows(QStringLiteral("select Abonado, Mensaje, Resultado from HEnvios "
                                              "order by rowid")),
                 QStringList({"00.5e3|a|Destino no válido, envío no realizado",
                              "60a1|b|Destino no válido, envío no realizado",
                              "0034612345678|c|Mensaje enviado"}));
    }

    void nothingValidPostsNothing()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // A stored balance of 7, so the test can show that no cycle rewrote it.
        Entorno::exec(QStringLiteral("update canales set saldo = 7"));
        p.encolar(1, QStringLiteral("abc"), QStringLiteral("t"));
        p.encolar(1, QStringLiteral("6 1"), QStringLiteral("t"));
        cicloEntero();
        // Only the two invalid-destination lines: no batch header, because no batch was made.
        QCOMPARE(Entorno::log(),
                 QStringList({"El Destino [ abc ] no es válido, envío no realizado",
                              "El Destino [ 6 1 ] no es válido, envío no realizado"}));
        // No request reaches the platform when a batch would be empty.
        QVERIFY(p.sim.requests().isEmpty());
        QCOMPARE(Entorno::scalar(QStringLiteral("select saldo from canales")).toInt(), 7);
    }

    void batchSizeTakesOldestFirst()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // Batches of two, with three rows queued; the oldest two go first.
        Entorno::exec(QStringLiteral("update opciones set maxlote = 2"));
        for (const char *t : {"a", "b", "c"})
            p.encolar(1, QStringLiteral("612345678"), QString::fromLatin1(t));
        cicloEntero();
        QCOMPARE(Entorno::log().first(),
                 QStringLiteral("Enviando 2 mensajes con Cuenta  Cuenta_demo"));
        // The newest row waits for the next cycle.
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from envios")), QStringList{"c"});
    }

    // The account's start and end texts are left out of the rows an import queued, when the
    // account says so, and of no other: a message typed goes with them whatever was imported
    // in the same cycle, and whatever exchange file is set.
    void textsAfterImport_data()
    {
        // Whether an exchange file path is configured at all.
        QTest::addColumn<bool>("importar");
        QTest::addColumn<bool>("fichero"); // the exchange file exists
        QTest::addColumn<int>("imptextos");
        QTest::addColumn<QStringList>("textos");
        // Typed messages always get the start and end texts "[" and "]".
        QTest::newRow("no import") << false << false << 0 << QStringList{"[tecleado]"};
        // A configured but missing file imports nothing and leaves the typed message as it was.
        QTest::newRow("exchange file set, missing")
            << true << false << 0 << QStringList{"[tecleado]"};
        // imptextos 0 leaves the imported row's text bare. The typed one is wrapped either way.
        QTest::newRow("import, texts off")
            << true << true << 0 << QStringList{"[tecleado]", "importado"};
        QTest::newRow("import, texts on")
            << true << true << 1 << QStringList{"[tecleado]", "[importado]"};
    }
    void textsAfterImport()
    {
        QFETCH(bool, importar);
        QFETCH(bool, fichero);
        QFETCH(int, imptextos);
        QFETCH(QStringList, textos);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // The start and end texts and the account's import switch for this case.
        Entorno::exec(QStringLiteral("update canales set tini='[', tfin=']', imptextos=?"),
                      {imptextos});
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("tecleado"));
        QString intercambio;
        if (importar) {
            // The exchange file holds one semicolon-separated line queuing "importado" for
            // 612345679.
            intercambio = fichero ? p.writeFile(QStringLiteral("intercambio.txt"),
                                                "1;612345679;importado\r\n")
                                  : p.path(QStringLiteral("intercambio.txt"));
            runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("Path"), intercambio);
            // An empty list name is set on purpose; the check below shows it makes no group.
            runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("Lista"), QString());
            runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("AddContactos"),
                                   QStringLiteral("1"));
        }
        cicloEntero();
        QStringList enviados;
        for (const QJsonValue &v : p.sim.messages())
            enviados << v.toObject().value("texto").toString();
        QCOMPARE(enviados, textos);
        // The import flag is cleared by the cycle that used it.
        QVERIFY(!estadoEnvio().bImportado);
        // The history has what the platform got.
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from HEnvios order by rowid")),
                 textos);
        if (importar && fichero) {
            // An imported exchange file is removed, and the log opens with the two import lines.
            QVERIFY(!QFileInfo::exists(intercambio));
            QCOMPARE(Entorno::log().mid(0, 2),
                     QStringList({"Preparando importacion de Dadovezo",
                                  "Importando Dadovezo del fichero " + intercambio}));
            // An empty list setting means no list, not a new one.
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from grupos")).toInt(), 0);
            // The one imported number became a contact, since AddContactos is "1".
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abonados")).toInt(), 1);
        }
    }

    // A message sent again from the history goes as it went: its recorded text holds its
    // account's start and end texts already, and it goes from that account while it exists,
    // else from the principal one.
    void resendGoesAsItWent()
    {
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("demo"), 100),
                      simCuenta(QStringLiteral("otra"), QStringLiteral("otra"), 100)});
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.cuenta(2, QStringLiteral("otra"), QStringLiteral("otra"));
        // Both accounts wrap texts, so a resent text gaining a second wrapping would show as "INI
        // INI hola FIN FIN".
        Entorno::exec(QStringLiteral("update canales set tini = 'INI ', tfin = ' FIN'"));
        p.encolar(2, QStringLiteral("612345678"), QStringLiteral("hola"));
        cicloEntero();
        const qint64 fila =
            Entorno::scalar(QStringLiteral("select rowid from HEnvios")).toLongLong();
        auto recibido = [&p] {
            const QJsonObject m = p.sim.messages().last().toObject();
            return m.value("user").toString() + '|' + m.value("texto").toString();
        };
        QCOMPARE(recibido(), QStringLiteral("otra|INI hola FIN"));

        // Queued from the history; the next cycle sends it from account 2, the account it first
        // went from.
        QCOMPARE(historico::Reenviar(cnBaseDatos(), fila), historico::Reenvio::Encolado);
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 2);
        QCOMPARE(recibido(), QStringLiteral("otra|INI hola FIN"));

        // Account 2 is gone, so the resend falls back to account 1, the principal one, with the
        // recorded text unchanged.
        Entorno::exec(QStringLiteral("delete from canales where canal = 2"));
        QCOMPARE(historico::Reenviar(cnBaseDatos(), fila), historico::Reenvio::Encolado);
        cicloEntero();
        QCOMPARE(recibido(), QStringLiteral("demo|INI hola FIN"));
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from HEnvios")),
                 (QStringList{"INI hola FIN", "INI hola FIN", "INI hola FIN"}));

        Entorno::exec(QStringLiteral("delete from HEnvios"));
        // With the history row deleted, Reenviar reports Borrado and queues nothing.
        QCOMPARE(historico::Reenviar(cnBaseDatos(), fila), historico::Reenvio::Borrado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }

    // A new list's name in the exchange file's settings, as any version left it, makes the list
    // once: the next files' contacts join it.
    void exchangeFilesJoinTheListTheirNameMade()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // Group 1 already has the name the setting carries, yet the import makes a new group of
        // that name.
        Entorno::exec(QStringLiteral("insert into grupos values (1, 'Clientes')"));
        runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("Lista"),
                               QStringLiteral("Clientes"));
        runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("AddContactos"),
                               QStringLiteral("1"));
        // Each round writes a fresh file with one contact. The cycle imports it and removes it.
        for (const char *linea :
             {"1;612345671;uno\r\n", "1;612345672;dos\r\n", "1;612345673;tres\r\n"}) {
            const QString fichero = p.writeFile(QStringLiteral("intercambio.txt"), linea);
            runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("Path"), fichero);
            cicloEntero();
            QVERIFY(!QFileInfo::exists(fichero));
        }
        QCOMPARE(Entorno::rows(QStringLiteral("select grupo, nombre from grupos order by grupo")),
                 QStringList({"1|Clientes", "2|Clientes"}));
        // All three contacts sit in the group made by the first file, group 2.
        QCOMPARE(Entorno::rows(QStringLiteral("select abonado from abogrup where grupo = 2 order "
                                              "by abonado")),
                 QStringList({"0034612345671", "0034612345672", "0034612345673"}));
        // The setting now holds the new group's number, which is how later files find it.
        QCOMPARE(runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("Lista")),
                 QStringLiteral("2"));
    }

    void accountMissing()
    {
        Plataforma p;
        // Account 9 does not exist, and the second row has a NULL account. Both get the same log
        // line and both stay queued.
        p.encolar(9, QStringLiteral("612345678"), QStringLiteral("x"));
        Entorno::exec(QStringLiteral("insert into envios (Canal, Abonado, Mensaje, intento) values "
                                     "(NULL, '612345678', 'y', 2)"));
        cicloEntero();
        const QString linea = QStringLiteral(
            "No existen Cuentas definidas para estos mensajes, envios cancelados ...");
        QCOMPARE(Entorno::log(), QStringList({linea, linea}));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 2);
    }

    void failedReplies_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("linea");
        QTest::addColumn<int>("intento"); // of the row afterwards
        // Every failure mode gives the connection error. intento stays 2 here, while wholeCycle's
        // refused row, described as one attempt fewer, ends at 1: a failed post spends no attempt.
        QTest::newRow("status 500") << "status500" << kSinConexion << 2;
        QTest::newRow("closed connection") << "close" << kSinConexion << 2;
        QTest::newRow("malformed") << "malformed" << kSinConexion << 2;
        QTest::newRow("half a reply") << "partial" << kSinConexion << 2;
        QTest::newRow("empty") << "empty" << kSinConexion << 2;
    }
    void failedReplies()
    {
        QFETCH(QString, mode);
        QFETCH(QString, linea);
        QFETCH(int, intento);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("x"));
        QVERIFY(p.sim.setFault(mode));
        cicloEntero();
        // The log's last line must start with the expected message; on failure the whole log is
        // printed.
        QVERIFY2(Entorno::log().last().startsWith(linea), qPrintable(Entorno::log().join('\n')));
        QCOMPARE(Entorno::scalar(QStringLiteral("select intento from envios")).toInt(), intento);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 0);
        // The next cycle sends it.
        cicloEntero();
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 1);
    }

    // The platform took the batch, and charged it, but its reply lacks the balance or the
    // mobile, or cannot say what became of a message: the batch is recorded as taken, what the
    // reply lacks stays as stored, with a word in the log, and no message is posted again.
    void acceptedBatchWithAFlawedReply_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("movilSim");
        QTest::addColumn<QStringList>("historial"); // Mensaje|Resultado
        QTest::addColumn<int>("saldo");
        QTest::addColumn<QString>("movil");
        QTest::addColumn<QString>("nota");
        const QString enviado = QStringLiteral("|Mensaje enviado");
        const QString noLegible =
            QStringLiteral("|Resultado no legible en la respuesta, envío no confirmado");
        const QStringList todos{"a" + enviado, "b" + enviado, "c" + enviado};
        // The reply lacks the balance: the stored 50 stays, while the mobile is taken from the
        // reply.
        QTest::newRow("no Saldo")
            << "nosaldo"
            << "0034611222333" << todos << 50 << "0034611222333"
            << "La respuesta de la plataforma no trae el saldo: el de la cuenta queda como estaba.";
        // No fault, but the simulated account has no mobile: the balance of 97 is taken, and the
        // stored mobile stays.
        QTest::newRow("no Movil")
            << ""
            << "" << todos << 97 << "0034600000009"
            << "La respuesta de la plataforma no trae el móvil de la cuenta: queda el que había.";
        // One message's result cannot be read. It goes to the history as unconfirmed, the rest as
        // sent, and the note names that message.
        QTest::newRow("one result unreadable")
            << "badresultone"
            << "0034611222333" << QStringList{"a" + noLegible, "b" + enviado, "c" + enviado} << 97
            << "0034611222333"
            << "Resultado no legible en la respuesta, envío no confirmado Para el 0034612345601 "
               "-> a";
        QTest::newRow("one message without Id")
            << "missingidone"
            << "0034611222333" << QStringList{"a" + noLegible, "b" + enviado, "c" + enviado} << 97
            << "0034611222333"
            << "Resultado no legible en la respuesta, envío no confirmado Para el 0034612345601 "
               "-> a";
        // No result can be matched to a message, so all three are unconfirmed. The log holds a
        // note for each; the expected one is the last, for c.
        QTest::newRow("no Id known")
            << "unknownid"
            << "0034611222333" << QStringList{"a" + noLegible, "b" + noLegible, "c" + noLegible}
            << 97 << "0034611222333"
            << "Resultado no legible en la respuesta, envío no confirmado "
               "Para el 0034612345603 -> c";
    }
    void acceptedBatchWithAFlawedReply()
    {
        QFETCH(QString, mode);
        QFETCH(QString, movilSim);
        QFETCH(QStringList, historial);
        QFETCH(int, saldo);
        QFETCH(QString, movil);
        QFETCH(QString, nota);
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("demo"), 100, movilSim)});
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // Stored values that differ from the platform's, so the test can see which ones the reply
        // replaced.
        Entorno::exec(QStringLiteral("update canales set Saldo = 50, Movil = '0034600000009'"));
        for (const char *texto : {"a", "b", "c"})
            p.encolar(1, QStringLiteral("61234560%1").arg(QChar(texto[0]).unicode() - 'a' + 1),
                      QLatin1String(texto));
        if (!mode.isEmpty())
            QVERIFY(p.sim.setFault(mode, 1, {{"apply", 1}}));
        cicloEntero();
        const QStringList log = Entorno::log();
        QVERIFY2(log.contains(nota), qPrintable(log.join('\n')));
        // A flawed but accepted reply never produces the generic error line.
        QVERIFY2(!log.join('\n').contains(QStringLiteral("Se ha producido un error")),
                 qPrintable(log.join('\n')));
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje, Resultado from HEnvios order by "
                                              "rowid")),
                 historial);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QCOMPARE(Entorno::rows(QStringLiteral("select Saldo, Movil from canales")),
                 QStringList{QString::number(saldo) + '|' + movil});
        // Each message was posted once: the next cycle has nothing to post.
        cicloEntero();
        // One request in all and 100 - 3 = 97 on the platform: the second cycle posted nothing
        // again.
        QCOMPARE(p.sim.messageRequests().size(), 1);
        QCOMPARE(p.sim.account(QStringLiteral("demo")).value("balance").toInt(), 97);
    }

    void unreachableHost()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // Nothing listens on port 1 locally, so the connection fails at once.
        Entorno::exec(QStringLiteral("update canales set host = 'http://127.0.0.1:1'"));
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("x"));
        cicloEntero();
        QCOMPARE(Entorno::log().last(), kSinConexion);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 1);
    }

    void refusedRequest()
    {
        Plataforma p;
        // A wrong password: the platform refuses access before any message goes.
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("mala"), 1);
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("x"));
        cicloEntero();
        QCOMPARE(Entorno::log().last(),
                 QStringLiteral("Acceso Denegado, causa: Usuario o clave incorrectos"));
        QVERIFY(p.dialogs.messages.isEmpty());
        // Unlike wholeCycle's refused message, whose row was stamped with the cycle's time and
        // lost an attempt, a refused login leaves registro and intento as queued.
        QCOMPARE(Entorno::rows(QStringLiteral("select registro, intento from envios")),
                 QStringList{"2026-12-01 09:00:00|2"});
    }

    void inactiveAccount()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("x"));
        // The simulated account is made inactive, so the platform refuses access.
        QVERIFY(p.sim.setAccount(QStringLiteral("demo"), {{"active", false}}));
        cicloEntero();
        const QString causa =
            QStringLiteral("Acceso denegado, compruebe que su cuenta esté Activa en la plataforma");
        QCOMPARE(Entorno::log().last(), "Acceso Denegado, causa: " + causa);
        QCOMPARE(p.dialogs.texts(), QStringList{causa});
        QCOMPARE(p.dialogs.messages.first().title, QStringLiteral("Su cuenta no está Activa"));
        // The cause is both logged and shown in an exclamation box with its own title. The row
        // stays queued.
        QCOMPARE(p.dialogs.messages.first().icon, runtime::Icon::Exclamation);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 1);
    }

    void senderRefused()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1, QStringLiteral("Tienda"));
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("x"));
        // The platform refuses the custom sender but still takes the message.
        QVERIFY(p.sim.setAccount(QStringLiteral("demo"), {{"senderAccepted", false}}));
        cicloEntero();
        QCOMPARE(p.dialogs.texts(),
                 QStringList{"Su Remitente Personalizado no ha sido aceptado.\r\n\r\n"
                             "Para utilizar un remitente pesonalizado alternativo, envíe un SMS "
                             "al 5354 con el texto:\r\n"
                             "   REMITENTE  usuario  texto_remitente\r\n"
                             "Sustituya 'usuario' por su nombre de usuario y \r\n"
                             "'texto_remitente' por el texto que desea como remitente."});
        QCOMPARE(p.dialogs.messages.first().title, QStringLiteral("Remitente no aceptado"));
        // The message went despite the refused sender: it reaches the history.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 1);
    }

    // A cause the platform reports at every cycle (an inactive account, a refused sender) opens
    // one box while that box stays open; the cycles under it go on, and each says the cause in
    // its log. Once it is closed, the cause's next cycle opens it again.
    void aNoticeOpensOncePerCauseWhileItStaysOpen_data()
    {
        QTest::addColumn<bool>("inactiva");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("linea");
        // For an inactive account the cycle that opens the box has logged the cause by then; for a
        // refused sender it has not.
        QTest::addColumn<bool>("conLaCaja"); // the cycle that opens the box logs the cause too
        QTest::newRow("inactive account")
            << true << "Su cuenta no está Activa"
            << "Acceso Denegado, causa: Acceso denegado, compruebe que su cuenta esté Activa en "
               "la plataforma"
            << true;
        QTest::newRow("sender refused")
            << false << "Remitente no aceptado"
            << "Su Remitente Personalizado no ha sido aceptado." << false;
    }
    void aNoticeOpensOncePerCauseWhileItStaysOpen()
    {
        QFETCH(bool, inactiva);
        QFETCH(QString, titulo);
        QFETCH(QString, linea);
        QFETCH(bool, conLaCaja);
        Plataforma p;
        // The sender-refused case needs a sender; the inactive case needs none.
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1,
                 inactiva ? QString() : QStringLiteral("Tienda"));
        QVERIFY(p.sim.setAccount(QStringLiteral("demo"),
                                 {{inactiva ? "active" : "senderAccepted", false}}));
        // A refused sender's messages go: each cycle has one of its own.
        auto mensaje = [inactiva, n = 0]() mutable {
            if (n++ == 0 || !inactiva)
                Plataforma::encolar(1, QStringLiteral("612345678"), QStringLiteral("x"));
        };
        // Counts the boxes with this case's title recorded so far.
        auto cajas = [&] {
            qsizetype n = 0;
            for (const runtime::MessageBoxRequest &m : std::as_const(p.dialogs.messages))
                n += m.title == titulo;
            return n;
        };
        // Each cycle starts its log afresh: whether the last one said the cause, cycle by cycle.
        QList<bool> dicho;
        // Each cycle starts its log afresh, so reading the log after a cycle tells whether that
        // cycle said the cause.
        auto dice = [&] { dicho << Entorno::log().contains(linea); };

        CajasAbiertas abiertas(p.dialogs);
        // Runs inside the first box's own loop, while the cycle that opened it is stopped at the
        // box.
        abiertas.bajoLaCaja << [&] {
            dice();
            for (int ciclo = 0; ciclo < 3; ++ciclo) {
                // Waits until no routine counts as running. The cycle held at the box must not
                // count, or the loop would stall.
                QVERIFY(QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }));
                mensaje();
                // QVERIFY returns from this lambda on failure, so a failed nested cycle ends the
                // step and the box closes.
                QVERIFY(cicloEntero());
                dice();
            }
            QCOMPARE(cajas(), 1);
            // The opening cycle plus the three under the box each made one post.
            QCOMPARE(p.sim.messageRequests().size(), 4);
        };
        mensaje();
        QVERIFY(cicloEntero());
        // The step has run, so the box closed and the list is empty.
        QVERIFY(abiertas.bajoLaCaja.isEmpty());
        QCOMPARE(cajas(), 1);

        mensaje();
        // The box was closed, so this cycle's cause opens a second one, answered at once.
        QVERIFY(cicloEntero());
        dice();
        QCOMPARE(cajas(), 2);
        // The opening cycle, three cycles under the box that each log the cause, and the cycle
        // after the box closed.
        QCOMPARE(dicho, (QList<bool>{conLaCaja, true, true, true, conLaCaja}));
    }

    void replyKeptUntilWritten()
    {
        // An accepted reply the database refuses is kept, and nothing is posted until it is in.
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // A second account with the same login, so its batch comes after account 1's and has to
        // wait.
        p.cuenta(2, QStringLiteral("demo"), QStringLiteral("demo"));
        p.encolar(1, QStringLiteral("612345671"), QStringLiteral("uno"));
        p.encolar(1, QStringLiteral("612345672"), QStringLiteral("dos"));
        p.encolar(1, QStringLiteral("612345673"), QStringLiteral("tres"));
        p.encolar(2, QStringLiteral("612345674"), QStringLiteral("cuatro"));
        // Refuses only the second message's history row, so the write of the reply fails partway
        // through. Zero history rows afterwards show the write was undone as a whole.
        Entorno::exec(QStringLiteral(
            "create trigger falla before insert on HEnvios when new.Abonado = '0034612345672' "
            "begin select raise(abort, 'disco lleno'); end"));
        cicloEntero();
        QVERIFY2(Entorno::log().last().startsWith(
                     "No se ha podido guardar la respuesta de la plataforma (disco lleno)"),
                 qPrintable(Entorno::log().join('\n')));
        // Account 1's three messages went; account 2 was not posted while its reply is kept.
        QCOMPARE(p.sim.messages().size(), 3); // account 2 waits
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 0);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 4);
        // The reply sits in a file beside the database, named after it with the suffix.
        QVERIFY(QFileInfo::exists(p.rutaBase() + "-pendiente"));
        QVERIFY(!estadoEnvio().bEnviando);
        // The failed write left no transaction open on the connection.
        QVERIFY(!cnBaseDatos().inTransaction());

        // Still refused: still nothing posted.
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 3);
        // Each cycle first retries the kept reply and stops before posting while the database
        // still refuses it.
        QVERIFY(Entorno::log().first().startsWith(
            "No se puede guardar aún la respuesta pendiente de la plataforma (disco lleno)"));

        // A restart reads the kept reply from its file; once the database takes it, the kept
        // reply is applied first and only the rest is posted.
        Entorno::exec(QStringLiteral("drop trigger falla"));
        // Reopening stands for a restart: the kept reply is read back from its file.
        cnBaseDatos().close();
        QVERIFY(cnBaseDatos().open(p.rutaBase()));
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 4);
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from HEnvios order by rowid")),
                 QStringList({"uno", "dos", "tres", "cuatro"}));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QVERIFY(!QFileInfo::exists(p.rutaBase() + "-pendiente"));
        // The kept reply is applied first, and its log shows account 1's balance after its three
        // messages: 100 - 3 = 97.
        QCOMPARE(Entorno::log().mid(0, 2),
                 QStringList({"Mensaje enviado Para el 0034612345671 -> uno",
                              "Su saldo en estos momentos es de : 97 Dadovezo"}));
    }

    // The reply is on disk before the database is asked to take it: a kill while the database
    // is held cannot lose it.
    void replyKeptBeforeTheFirstWrite()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        for (int i = 0; i < 3; ++i)
            p.encolar(1, QStringLiteral("61234567%1").arg(i), QStringLiteral("m%1").arg(i));
        // Called while the database is still free, before the other connection takes its lock.
        IdentidadBaseDatos(cnBaseDatos());
        sqlite3 *otro = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(p.rutaBase()).constData(), &otro), SQLITE_OK);
        // Another connection holds the write lock, so the cycle's first write meets a busy
        // database.
        QCOMPARE(sqlite3_exec(otro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        // The first time the batch waits for the database, the kept file holds the reply.
        struct Visto
        {
            QString ruta;
            int veces = 0;
            QByteArray guardado;
        } visto{p.rutaBase() + QStringLiteral("-pendiente"), 0, {}};
        // The handler snapshots the kept file the first time SQLite reports the database busy.
        sqlite3_busy_handler(
            cnBaseDatos().handle(),
            [](void *v, int) {
                auto *x = static_cast<Visto *>(v);
                if (x->veces++ == 0) {
                    QFile f(x->ruta);
                    if (f.open(QIODevice::ReadOnly))
                        x->guardado = f.readAll();
                }
                // Returning 0 makes SQLite give up at once with a busy error instead of retrying.
                return 0;
            },
            &visto);
        cicloEntero();
        // Installing a busy timeout replaces the custom handler, so the next cycle waits for locks
        // instead of failing.
        sqlite3_busy_timeout(cnBaseDatos().handle(), 3000);
        sqlite3_exec(otro, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(otro);
        QVERIFY(visto.veces > 0);
        for (const char *texto : {"m0", "m1", "m2"})
            QVERIFY2(visto.guardado.contains(texto), visto.guardado.constData());
        QCOMPARE(p.sim.messages().size(), 3);
        cicloEntero();
        // The second cycle applied the kept reply without posting anything again.
        QCOMPARE(p.sim.messages().size(), 3);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 3);
        QVERIFY(!QFileInfo::exists(visto.ruta));
    }

    // A kept file left by an earlier run, in every state it can be found in: what is applied,
    // what is logged, where the file goes.
    void keptReplyFiles_data()
    {
        QTest::addColumn<QString>("caso");
        // "" means the file was applied and nothing was set aside.
        QTest::addColumn<QString>("apartado"); // the suffix it is set aside under; "" applied
        QTest::newRow("intact") << "intacto"
                                << "";
        QTest::newRow("applied already") << "aplicado"
                                         << "";
        QTest::newRow("truncated") << "truncado"
                                   << "ilegible";
        QTest::newRow("damaged") << "danado"
                                 << "ilegible";
        QTest::newRow("empty") << "vacio"
                               << "ilegible";
        QTest::newRow("foreign JSON") << "ajeno"
                                      << "ilegible";
        QTest::newRow("of another database") << "otra"
                                             << "otra-base";
    }
    void keptReplyFiles()
    {
        QFETCH(QString, caso);
        QFETCH(QString, apartado);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // Texts the kept file has to carry exactly.
        const QStringList textos{QStringLiteral("uno"), QStringLiteral("dos \"dice\" \\ barra"),
                                 QStringLiteral("tres\tcañón\r\nÿ \u0001")};
        for (int i = 0; i < textos.size(); ++i)
            p.encolar(1, QStringLiteral("61234567%1").arg(i), textos.at(i));
        // A reply the database refused: it stays in the file beside it.
        Entorno::exec(QStringLiteral("create trigger falla before insert on HEnvios begin select "
                                     "raise(abort, 'disco lleno'); end"));
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 3);
        QFile kept(p.rutaBase() + QStringLiteral("-pendiente"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QByteArray bytes = kept.readAll();
        kept.close();
        cnBaseDatos().close();

        // The same database as a later run finds it, at a path of its own.
        QDir(p.dir.path()).mkdir(QStringLiteral("luego"));
        const QString base = p.path(QStringLiteral("luego/mensajes.mdb"));
        const QString ruta = base + QStringLiteral("-pendiente");
        // The key file goes with the database copy; accountCheck shows a password the key does not
        // open is unusable.
        QVERIFY(QFile::copy(p.rutaBase(), base));
        QVERIFY(
            QFile::copy(p.rutaBase() + QStringLiteral("-clave"), base + QStringLiteral("-clave")));
        QVERIFY(cnBaseDatos().open(base));
        Entorno::exec(QStringLiteral("drop trigger falla"));
        QStringList esperado = textos;
        // "aplicado" applies the file once, so the identical file written next belongs to a batch
        // already in the history.
        if (caso == QLatin1String("aplicado")) {
            p.writeFile(QStringLiteral("luego/mensajes.mdb-pendiente"), bytes);
            cicloEntero();
            QVERIFY(!QFileInfo::exists(ruta));
        } else if (caso == QLatin1String("truncado")) {
            bytes.truncate(bytes.size() / 2);
        } else if (caso == QLatin1String("danado")) {
            // An edit that leaves the file valid JSON still makes it unreadable here.
            bytes.replace("uno", "UNO");
        } else if (caso == QLatin1String("vacio")) {
            bytes.clear();
        } else if (caso == QLatin1String("ajeno")) {
            // Well-formed JSON of a shape other than a kept reply.
            bytes = R"({"respuestas": [], "otra": "cosa"})";
        } else if (caso == QLatin1String("otra")) {
            // Another database whose outbox rows carry the same numbers.
            Entorno::exec(QStringLiteral("update Identidad set Uuid = 'otra'"));
            Entorno::exec(QStringLiteral("update envios set Mensaje = Mensaje || ' B'"));
            for (QString &t : esperado)
                t += QStringLiteral(" B");
        }
        p.writeFile(QStringLiteral("luego/mensajes.mdb-pendiente"), bytes);
        // The post count before the cycle, so the test can tell whether this cycle posted
        // anything.
        const int enviados = p.sim.messages().size();
        cicloEntero();

        QStringList historial = Entorno::rows(QStringLiteral("select Mensaje from HEnvios"));
        historial.sort();
        esperado.sort();
        QCOMPARE(historial, esperado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QVERIFY(!QFileInfo::exists(ruta));
        const QStringList aparte =
            QDir(p.path(QStringLiteral("luego"))).entryList({QStringLiteral("*-pendiente.*")});
        const QStringList lineas = Entorno::log().filter(QStringLiteral("se aparta como"));
        if (apartado.isEmpty()) {
            // Applied, and nothing posted again.
            QCOMPARE(p.sim.messages().size(), enviados);
            // An applied file leaves no set-aside copy and no log line.
            QCOMPARE(aparte, QStringList());
            QCOMPARE(lineas, QStringList());
        } else {
            // Nothing applied from it: the outbox went as it stood.
            QCOMPARE(p.sim.messages().size(), enviados + 3);
            QCOMPARE(aparte.size(), 1);
            QVERIFY2(
                aparte.first().startsWith(QStringLiteral("mensajes.mdb-pendiente.") + apartado),
                qPrintable(aparte.first()));
            QCOMPARE(lineas.size(), 1);
            // One line names the kept path and ends with the path it was moved to.
            QVERIFY2(lineas.first().startsWith(QStringLiteral("La respuesta pendiente ") + ruta) &&
                         lineas.first().endsWith(p.path(QStringLiteral("luego/")) + aparte.first()),
                     qPrintable(lineas.first()));
            QFile f(p.path(QStringLiteral("luego/")) + aparte.first());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The set-aside file holds exactly the bytes that were found.
            QCOMPARE(f.readAll(), bytes);
        }
    }

    // A reply neither the database nor its file could take lives in memory only: the program
    // will not leave that database for another until it is kept, and one opened meanwhile
    // drops nothing of it.
    void replyHeldInMemoryWaitsForItsDatabase()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.encolar(1, QStringLiteral("612345671"), QStringLiteral("uno"));
        const QString base = p.rutaBase();
        // Where the file would go there is a folder: it cannot be written.
        QVERIFY(QDir().mkdir(base + QStringLiteral("-pendiente")));
        Entorno::exec(QStringLiteral("create trigger falla before insert on HEnvios begin select "
                                     "raise(abort, 'disco lleno'); end"));
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 1);
        QVERIFY(Entorno::log()
                    .filter(QStringLiteral("No se ha podido guardar la respuesta "
                                           "pendiente en "))
                    .size() == 1);
        QString motivo;
        // PendientesAntesDeCambiarBase refuses while the reply exists only in memory, and says why
        // with the base's path.
        QVERIFY(!PendientesAntesDeCambiarBase(&motivo));
        QVERIFY2(motivo.startsWith(QStringLiteral("No se ha podido guardar la respuesta pendiente "
                                                  "en ") +
                                   base),
                 qPrintable(motivo));

        // Another database opened and closed in between changes nothing for it.
        const QString otra = p.path(QStringLiteral("otra.mdb"));
        QVERIFY(QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), otra));
        // Makes the copy writable by its owner, whatever permissions the source had.
        QFile::setPermissions(otra, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(cnBaseDatos().open(otra));
        // A cycle on the other database leaves the held reply alone.
        cicloEntero();
        QVERIFY(cnBaseDatos().open(base));
        QVERIFY(QDir().rmdir(base + QStringLiteral("-pendiente")));
        Entorno::exec(QStringLiteral("drop trigger falla"));
        // Once both the file path and the database are usable again, the check succeeds and the
        // held reply is in the history.
        QVERIFY(PendientesAntesDeCambiarBase(&motivo));
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from HEnvios")), QStringList{"uno"});
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        // Still one post: the held reply was written, not resent.
        QCOMPARE(p.sim.messages().size(), 1);
    }

    // The user deletes a message whose reply is kept: it went out, so it reaches the history
    // once the database takes the reply.
    void keptReplyOfADeletedMessage()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.encolar(1, QStringLiteral("612345671"), QStringLiteral("uno"));
        p.encolar(1, QStringLiteral("612345672"), QStringLiteral("dos"));
        Entorno::exec(QStringLiteral("create trigger falla before insert on HEnvios begin select "
                                     "raise(abort, 'disco lleno'); end"));
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 2);
        // The user removes a message the platform already took, while its reply is still kept.
        Entorno::exec(QStringLiteral("delete from envios where Mensaje = 'dos'"));
        Entorno::exec(QStringLiteral("drop trigger falla"));
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 2);
        // The deleted message still reaches the history, and nothing was posted again.
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from HEnvios order by rowid")),
                 QStringList({"uno", "dos"}));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QVERIFY(!QFileInfo::exists(p.rutaBase() + "-pendiente"));
    }

    // A reply kept by a run killed after the platform took the batch goes into the database as
    // it opens, with sending off, before any window can list those messages as waiting. While
    // another program holds the database it waits, the outbox may not be changed by hand, and
    // the next cycle applies it.
    void keptReplyAppliedAtOpen_data()
    {
        // Start-up opens through msAbrirBaseDatosUtilizable, the chooser through AbrirBaseDatos.
        QTest::addColumn<bool>("inicio"); // start-up's open, else the chooser's
        QTest::addColumn<bool>("ocupada");
        QTest::newRow("start-up") << true << false;
        QTest::newRow("chooser") << false << false;
        QTest::newRow("chooser, database held") << false << true;
    }
    void keptReplyAppliedAtOpen()
    {
        QFETCH(bool, inicio);
        QFETCH(bool, ocupada);
        Plataforma p;
        QStringList textos = dejarRespuestaGuardada(p);
        // Sending is off, so any history rows come from the kept reply and never from a new post.
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("0"));
        sqlite3 *otro = nullptr;
        auto soltar = [&otro] {
            sqlite3_exec(otro, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(otro);
            otro = nullptr;
        };
        // Releases the other connection if an early failed check returns while it still holds the
        // lock.
        const auto alSalir = qScopeGuard([&] {
            if (otro)
                soltar();
        });
        if (ocupada) {
            QCOMPARE(sqlite3_open(QFile::encodeName(p.rutaBase()).constData(), &otro), SQLITE_OK);
            // A write lock held by another connection makes the open unable to apply the reply.
            QCOMPARE(sqlite3_exec(otro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        QVERIFY(inicio ? msAbrirBaseDatosUtilizable(p.rutaBase()) : AbrirBaseDatos(p.rutaBase()));
        QString motivo;
        if (ocupada) {
            // While locked, nothing is applied and the three rows still wait.
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 0);
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 3);
            QCOMPARE(Entorno::log()
                         .filter(QStringLiteral("No se puede guardar aún la respuesta pendiente"))
                         .size(),
                     1);
            // While the reply is pending, the outbox must not be edited by hand, and
            // BandejaModificable gives the reason.
            QVERIFY(!BandejaModificable(&motivo));
            QVERIFY2(motivo.startsWith(QStringLiteral("La respuesta de un envío que la plataforma "
                                                      "ya aceptó aún no está guardada")),
                     qPrintable(motivo));
            soltar();
            // With sending off, the cycle still applies the pending reply once the lock is gone.
            cicloEntero();
        }
        QStringList historial = Entorno::rows(QStringLiteral("select Mensaje from HEnvios"));
        historial.sort();
        textos.sort();
        QCOMPARE(historial, textos);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QVERIFY(!QFileInfo::exists(p.rutaBase() + QStringLiteral("-pendiente")));
        // Applying logs the three sends as the cycle would have.
        QCOMPARE(Entorno::log().filter(QStringLiteral("Mensaje enviado Para el")).size(), 3);
        QVERIFY(BandejaModificable(&motivo));
        // Three posts, all from before the kill: applying sends nothing new.
        QCOMPARE(p.sim.messages().size(), 3);
    }

    // A temporary copy a kill cut short while the kept file was written cannot be applied: it
    // is set aside and logged as the opening database finds it, like a kept file cut short. A
    // file set aside before, and files of other names, stay as they are.
    void temporaryKeptFileCutShortAtOpen()
    {
        Entorno e;
        cnBaseDatos().close();
        // Files that must stay: one already set aside, a temporary of another database, one with
        // another extension, and the temporary name with nothing after ".tmp".
        QStringList quedan{QStringLiteral("mensajes.mdb-pendiente.ilegible-261213104432"),
                           QStringLiteral("otra.mdb-pendiente.tmpx1"),
                           QStringLiteral("mensajes.mdb-pendiente.tmp.txt"),
                           QStringLiteral("mensajes.mdb-pendiente.tmp")};
        // Only a temporary name with characters after ".tmp" counts as a cut-short write of this
        // database's kept file.
        const QString cortada = QStringLiteral("mensajes.mdb-pendiente.tmp3kd9x0a1q");
        // Every file gets the same unfinished JSON, so only its name decides what happens to it.
        for (const QString &nombre : quedan + QStringList{cortada})
            e.writeFile(nombre, "{\"suma\":\"");
        QVERIFY(AbrirBaseDatos(e.rutaBase()));
        QStringList hay =
            QDir(e.dir.path()).entryList({QStringLiteral("*-pendiente*")}, QDir::Files);
        const QStringList apartadas =
            hay.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(cortada) +
                                          QStringLiteral("\\.ilegible-\\d{12}$")));
        QCOMPARE(apartadas.size(), 1);
        hay.removeAll(apartadas.first());
        hay.sort();
        quedan.sort();
        QCOMPARE(hay, quedan);
        // One log line names the cut-short file and where it went.
        QCOMPARE(Entorno::log().filter(QStringLiteral("no se puede leer entera")),
                 QStringList{QStringLiteral("La respuesta pendiente ") + e.path(cortada) +
                             QStringLiteral(" no se puede leer entera; no se aplica y se aparta "
                                            "como ") +
                             e.path(apartadas.first())});
    }

    // A kept file its folder will not let go of still names the replies in it, however many
    // batches are applied meanwhile without a file of their own: each stays marked as applied,
    // so none reaches the history, the log or the account again, in this run or the next.
    void keptFileThatCannotBeRemoved()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        // The folder lets no file go...
        quadrel::ponerQuitarFichero([](const QString &, QString *error) {
            *error = QStringLiteral("Permiso denegado");
            return false;
        });
        const auto restaurar = qScopeGuard([] { quadrel::ponerQuitarFichero({}); });
        auto saldo = [] {
            return Entorno::scalar(QStringLiteral("select Saldo from Canales where Canal = 1"))
                .toInt();
        };
        // The sent lines of the current log. mudarBase clears the log, so each run's lines are
        // collected separately.
        auto enviados = [] { return Entorno::log().filter(QStringLiteral("Mensaje enviado")); };
        // Queues two messages for batch n and runs a cycle; each batch charges 2.
        auto lote = [&](int n) {
            for (int i = 0; i < 2; ++i)
                p.encolar(1, QStringLiteral("6123456%1%2").arg(n).arg(i),
                          QStringLiteral("m%1%2").arg(n).arg(i));
            cicloEntero();
            return enviados();
        };
        QStringList todos = lote(0);
        // The reply was applied, but its file could not be removed, and that is logged.
        QCOMPARE(Entorno::log().filter(QStringLiteral("No se ha podido")),
                 QStringList{QStringLiteral("No se ha podido borrar el fichero ") + p.rutaBase() +
                             QStringLiteral("-pendiente :: Permiso denegado")});

        // ...and from now on takes no new one either: beside a database named this long, the
        // temporary file a kept file is written through cannot be made, by root neither.
        const QString larga = QString(241, u'b') + QStringLiteral(".mdb");
        QString base = mudarBase(p.rutaBase(), p.path(QStringLiteral("larga/")) + larga);
        QVERIFY(AbrirBaseDatos(base));
        // Lines logged when the moved database is opened.
        todos += enviados();
        for (int n = 1; n < 3; ++n) {
            todos += lote(n);
            QCOMPARE(Entorno::log()
                         .filter(QStringLiteral("No se ha podido guardar la respuesta pendiente"))
                         .size(),
                     1);
            // Each batch is charged once: 96 after batch 1, 94 after batch 2.
            QCOMPARE(saldo(), 100 - 2 * (n + 1));
        }
        cicloEntero();
        todos += enviados();
        // A cycle with nothing queued re-applies nothing from the unremovable file.
        QCOMPARE(saldo(), 94);

        // The next run finds the database and the file as this one leaves them.
        base = mudarBase(base, p.path(QStringLiteral("luego/")) + larga);
        QVERIFY(AbrirBaseDatos(base));
        todos += enviados();
        cicloEntero();
        todos += enviados();
        QCOMPARE(saldo(), 94);
        // Six distinct sent lines over both runs: each message is logged once, never again from
        // the old file.
        QCOMPARE(todos.size(), 6);
        todos.removeDuplicates();
        QCOMPARE(todos.size(), 6);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 6);
        QCOMPARE(p.sim.messages().size(), 6);
    }

    void debugLines()
    {
        Plataforma p({SimAccount::named(QStringLiteral("demo"), QStringLiteral("s3creta-x"))});
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("s3creta-x"), 1);
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("hola"));
        // The setting in lower case adds no lines: only header, send and balance.
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Debug"),
                               QStringLiteral("qtwvb"));
        cicloEntero();
        QCOMPARE(Entorno::log().size(), 3);

        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("hola"));
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Debug"),
                               QStringLiteral("QTWVB"));
        cicloEntero();
        const QStringList log = Entorno::log();
        const QStringList prefijos{"Enviando 1 mensajes con Cuenta  Cuenta_demo",
                                   "Creando Objetos para el envio",
                                   "Objetos Creados, Configurando propiedades",
                                   "Cargando Dadovezo",
                                   "Cargado Mensaje: hola, para: 0034612345678",
                                   "Total Dadovezo: 1",
                                   "Autentificacion: 1",
                                   "Comentario: Envío procesado",
                                   "Saldo: 98",
                                   "Valor nn: <",
                                   "Valor ff: <?xml",
                                   "Valor AuTrace: Ok -> (01)",
                                   "Mensaje enviado Para el 0034612345678 -> hola",
                                   "Su saldo en estos momentos es de : 98 Dadovezo",
                                   "<"};
        QCOMPARE(log.size(), prefijos.size());
        for (int i = 0; i < log.size(); ++i)
            QVERIFY2(log.at(i).startsWith(prefijos.at(i)), qPrintable(log.at(i)));
        // The password never appears in the log.
        QVERIFY(!log.join('\n').contains(QStringLiteral("s3creta-x")));
        // The Hash stands for the password: the request is shown without it.
        const QString peticion = log.at(9);
        // The request line shows the Hash masked.
        QVERIFY2(peticion.contains(QStringLiteral("<Hash>********</Hash>")), qPrintable(peticion));
        const QByteArray cuerpo = p.sim.messageRequests().last().body;
        // The Hash as posted, read from the body between its tags.
        const qsizetype desde = cuerpo.indexOf("<Hash>") + 6;
        const QString hash =
            QString::fromLatin1(cuerpo.mid(desde, cuerpo.indexOf('<', desde) - desde));
        QCOMPARE(hash.size(), 32);
        // The real Hash is 32 characters long and never reaches the log.
        QVERIFY(!log.join('\n').contains(hash));
    }

    void versionAfterCycle_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("linea");
        // A higher platform version ends the cycle's log with the notice, after the balance line.
        QTest::newRow("newer") << "326"
                               << "ATENCION: Existe una versión nueva de Corvane Dadovezo SMS, "
                                  "acceda a HOST para descargarla.";
        QTest::newRow("same") << "325"
                              << "Su saldo en estos momentos es de : 99 Dadovezo";
        QTest::newRow("none") << ""
                              << "Su saldo en estos momentos es de : 99 Dadovezo";
        // A version that is no whole number announces nothing: the batch stands as it went.
        QTest::newRow("not a number") << "3.2.6"
                                      << "Su saldo en estos momentos es de : 99 Dadovezo";
        // A version beyond the 16-bit range is treated as unreadable, like "3.2.6".
        QTest::newRow("too large") << "70000"
                                   << "Su saldo en estos momentos es de : 99 Dadovezo";
    }
    void versionAfterCycle()
    {
        QFETCH(QString, version);
        QFETCH(QString, linea);
        Plataforma p({SimAccount::named(QStringLiteral("demo"), QStringLiteral("demo"))}, version);
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("x"));
        cicloEntero();
        QCOMPARE(Entorno::log().last(), linea.replace("HOST", p.sim.host()));
        // The cycle's notice is a log line only; no box opens.
        QVERIFY(p.dialogs.messages.isEmpty());
        QVERIFY(!estadoEnvio().bEnviando);
    }

    void balanceQuery()
    {
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("demo"), 42)});
        ValoresCuenta valores;
        // saldoEntero waits for the query and returns the balance as text; the account's mobile
        // and version are filled in too.
        QCOMPARE(
            saldoEntero(SendAutUsuario(QStringLiteral("demo"), QStringLiteral("demo"), p.sim.url()),
                        &valores),
            QStringLiteral("42"));
        QCOMPARE(Entorno::log(), QStringList({"Conectando con Usuario: 'demo' ....",
                                              "Usuario validado    Saldo Disponible: 42 SMS"}));
        QCOMPARE(valores.movil, QStringLiteral("0034611222333"));
        QCOMPARE(valores.version, QStringLiteral("325"));
        // An empty host goes to the platform's default host.
        QCOMPARE(
            saldoEntero(SendAutUsuario(QStringLiteral("demo"), QStringLiteral("demo"), QString())),
            QStringLiteral("42"));
        // Both queries reached the simulator, so an empty host went to the default host, which the
        // test setup points at the simulator.
        QCOMPARE(p.sim.messageRequests().size(), 2);

        logModel().clear();
        QCOMPARE(saldoEntero(
                     SendAutUsuario(QStringLiteral("demo"), QStringLiteral("mala"), p.sim.host())),
                 QStringLiteral("-1"));
        QCOMPARE(Entorno::log().last(), QStringLiteral("Usuario o clave incorrectos"));

        const QString sinConexion =
            QStringLiteral("Error de conexión. Revise el estado de su conexión a Internet.");
        QCOMPARE(saldoEntero(SendAutUsuario(QStringLiteral("demo"), QStringLiteral("demo"),
                                            QStringLiteral("127.0.0.1:1"))),
                 QStringLiteral("-2"));
        QCOMPARE(Entorno::log().last(), sinConexion);
        QVERIFY(p.sim.setFault(QStringLiteral("malformed")));
        QCOMPARE(saldoEntero(
                     SendAutUsuario(QStringLiteral("demo"), QStringLiteral("demo"), p.sim.host())),
                 QStringLiteral("-2"));
        QCOMPARE(Entorno::log().last(), sinConexion);
        QVERIFY(p.dialogs.messages.isEmpty());
    }

    // A reply whose version cannot be read is a balance all the same, for a user being checked
    // and for a stored account, whose row takes it.
    void balanceWithUnreadableVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("not a whole number") << "3.2.6";
        QTest::newRow("too large") << "99999";
    }
    void balanceWithUnreadableVersion()
    {
        QFETCH(QString, version);
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("demo"), 94)}, version);
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        ValoresCuenta valores;
        QCOMPARE(saldoEntero(
                     SendAutUsuario(QStringLiteral("demo"), QStringLiteral("demo"), p.sim.host()),
                     &valores),
                 QStringLiteral("94"));
        QCOMPARE(Entorno::log().last(),
                 QStringLiteral("Usuario validado    Saldo Disponible: 94 SMS"));
        // The unreadable version is passed on as its text.
        QCOMPARE(valores.version, version);
        // A stored account's query writes the balance into its row despite the version.
        QCOMPARE(saldoEntero(SendAutCuenta(1)), QStringLiteral("94"));
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select Saldo from canales where canal = 1")).toInt(),
            94);
        QVERIFY(p.dialogs.messages.isEmpty());
    }

    // The windows go on while the balance is asked for; the send cycle waits until it is in, so
    // that it neither clears the log in between nor writes a balance the query then overwrites.
    void balanceQueryKeepsTheWindowsGoing()
    {
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("demo"), 42)});
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("hola"));
        // A 600 ms reply keeps the query running while the 50 ms ticks fire.
        QVERIFY(p.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 600}}));
        int tics = 0;
        int ciclos = 0;
        QTimer tic;
        tic.setInterval(50);
        QObject::connect(&tic, &QTimer::timeout, [&] {
            ++tics;
            if (SendMessage())
                ++ciclos;
        });
        ConsultaSaldo *consulta =
            SendAutUsuario(QStringLiteral("demo"), QStringLiteral("demo"), p.sim.host());
        QVERIFY(consulta);
        // Once the query is in a tick may rightly start a cycle: the ticks end with the query.
        QObject::connect(consulta, &ConsultaSaldo::finished, &tic, &QTimer::stop);
        tic.start();
        QCOMPARE(saldoEntero(consulta), QStringLiteral("42"));
        QVERIFY(tics > 3);
        // No tick started a cycle while the query ran.
        QCOMPARE(ciclos, 0);
        QCOMPARE(p.sim.messages().size(), 0);
        QCOMPARE(Entorno::log(), QStringList({"Conectando con Usuario: 'demo' ....",
                                              "Usuario validado    Saldo Disponible: 42 SMS"}));
        // Once the query is over, a cycle runs and posts.
        QVERIFY(cicloEntero());
        QCOMPARE(p.sim.messages().size(), 1);
    }

    // A tick that the balance query's last log line lets through finds the cycle still held:
    // the balance it is about to write must not be overtaken by a batch's newer one.
    void balanceQueryHoldsTheCycleToItsEnd()
    {
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("demo"), 42)});
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        p.encolar(1, QStringLiteral("612345678"), QStringLiteral("hola"));
        int tics = 0;
        const QMetaObject::Connection c =
            QObject::connect(&logModel(), &LogModel::lineAppended, [&](int row) {
                if (!logModel().lines().at(row).contains(QLatin1String("Saldo Disponible")))
                    return;
                ++tics;
                SendMessage();
            });
        const auto fin = qScopeGuard([&c] { QObject::disconnect(c); });
        QCOMPARE(saldoEntero(SendAutCuenta(1)), QStringLiteral("42"));
        // One tick, and no cycle from it: the query still held the cycle.
        QCOMPARE(tics, 1);
        QCOMPARE(p.sim.messages().size(), 0);
        // The row keeps the query's 42, not overwritten by a batch.
        QCOMPARE(Entorno::rows(QStringLiteral("select Saldo from canales where canal = 1")),
                 QStringList({"42"}));
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 1);
    }

    void accountCheck()
    {
        Plataforma p({simCuenta(QStringLiteral("demo"), QStringLiteral("demo"), 42)});
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1, QStringLiteral("Viejo"), 1,
                 QStringLiteral("Mía"));
        p.cuenta(2, QStringLiteral("demo"), QStringLiteral("demo"), 0, QStringLiteral("Fijo"), 2);
        p.cuenta(3, QStringLiteral("demo"), QStringLiteral("mala"), 0, QStringLiteral("Otro"));
        // Account 4 stores a password under a key this database cannot open.
        Entorno::exec(QStringLiteral("insert into canales (canal, nombre, clave) values "
                                     "(4, 'Rota', 'sb1:AAAA')"));

        // An unknown account gives "0" and logs nothing.
        QCOMPARE(saldoEntero(SendAutCuenta(9)), QStringLiteral("0"));
        QVERIFY(logModel().lines().isEmpty());

        QCOMPARE(saldoEntero(SendAutCuenta(1)), QStringLiteral("42"));
        QCOMPARE(Entorno::log().first(),
                 QStringLiteral("Preparando conexión para Cuenta 'Mía' ..."));
        QCOMPARE(saldoEntero(SendAutCuenta(2)), QStringLiteral("42"));
        QCOMPARE(saldoEntero(SendAutCuenta(3)), QStringLiteral("-1"));
        // Account 1's Remitente is replaced by the mobile's national digits, while account 2's
        // stays "Fijo". They differ in the argument after the sender (1 and 2). The refused
        // account 3 keeps Saldo 0 and no mobile.
        QCOMPARE(Entorno::rows(QStringLiteral(
                     "select Canal, Saldo, Remitente, Movil from canales order by canal")),
                 QStringList({"1|42|611222333|0034611222333", "2|42|Fijo|0034611222333",
                              "3|0|Otro|", "4|||"}));

        logModel().clear();
        // An unreadable password gives an empty result and one log line that explains it.
        QCOMPARE(saldoEntero(SendAutCuenta(4)), QString());
        QCOMPARE(Entorno::log().size(), 1);
        // A password no key here opens: why, and what mends it, as the box at opening says.
        QVERIFY2(Entorno::log().first().startsWith(
                     "No se puede leer la contraseña de la Cuenta 'Rota' en esta base de datos: "),
                 qPrintable(Entorno::log().first()));
    }

    void versionQuestion_data()
    {
        QTest::addColumn<int>("answer");
        // "" means nothing is opened.
        QTest::addColumn<QString>("opened"); // path on the web host, empty: nothing
        QTest::newRow("yes") << int(runtime::Answer::Yes) << "/download/Corvane_Mensajes_SMS.zip";
        QTest::newRow("no") << int(runtime::Answer::No) << "/corvane_sms.php";
        QTest::newRow("cancel") << int(runtime::Answer::Cancel) << "";
    }
    void versionQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, opened);
        Plataforma p({SimAccount::named(QStringLiteral("demo"), QStringLiteral("demo"))},
                     QStringLiteral("326"));
        QStringList abiertos;
        // Records the addresses the program asks to open and reports success.
        const cvm::test::AbridorPrueba abridor([&](const QString &t) {
            abiertos << t;
            return true;
        });
        // The scripted answer to the version box.
        p.dialogs.queueAnswer(runtime::Answer(answer));
        // The notice does not change the returned balance.
        QCOMPARE(saldoEntero(
                     SendAutUsuario(QStringLiteral("demo"), QStringLiteral("demo"), p.sim.host())),
                 QStringLiteral("100"));
        const QString host = p.sim.host();
        QCOMPARE(Entorno::log().at(1), "ATENCION: Existe una versión nueva de Corvane Dadovezo "
                                       "SMS 326, acceda a " +
                                           host + " para descargarla.");
        QCOMPARE(p.dialogs.texts(),
                 QStringList{"Existe una versión nueva de Corvane Dadovezo SMS\r\n\r\n"
                             "¿Sesea descargarse la instalación de la nueva versión 326?\r\n\r\n"
                             "Puede acceder usted si lo desea a nuestra página \r\n"
                             "para ver todas las novedades que incorpora la nueva versión\r\n\r\n"
                             "     " +
                             host + "/corvane_sms.php"});
        QCOMPARE(p.dialogs.messages.first().buttons, runtime::Buttons::YesNoCancel);
        QCOMPARE(p.dialogs.messages.first().icon, runtime::Icon::Exclamation);
        // Yes opens the download, No opens the news page, Cancel opens nothing.
        QCOMPARE(abiertos, opened.isEmpty() ? QStringList() : QStringList{p.sim.url(opened)});
    }

    // The version notices and the main window's links name the site alike.
    void webHostWithoutScheme_data()
    {
        QTest::addColumn<QByteArray>("configured");
        QTest::addColumn<QString>("named");
        QTest::newRow("default") << QByteArray() << "www.corvane.es";
        QTest::newRow("port") << QByteArray("http://web.example:8080") << "web.example:8080";
        QTest::newRow("trailing slashes") << QByteArray("https://web.example//") << "web.example";
        QTest::newRow("no scheme") << QByteArray("web.example") << "web.example";
    }
    void webHostWithoutScheme()
    {
        QFETCH(QByteArray, configured);
        QFETCH(QString, named);
        // Sets the environment variable for this row or clears it when empty, and restores it at
        // scope exit.
        const cvm::test::VariableEntorno web(
            "CVM_WEB_HOST",
            configured.isEmpty() ? std::nullopt : std::optional<QByteArray>(configured));
        // Scheme and trailing slashes are dropped, and a port is kept.
        QCOMPARE(PlatformService::webHostWithoutScheme(), named);
    }

private:
    // The program's database and its kept file moved to another path, as another run finds them;
    // the connection closed and the log empty. The new path.
    static QString mudarBase(const QString &desde, const QString &hasta)
    {
        cnBaseDatos().close();
        logModel().clear();
        QDir().mkpath(QFileInfo(hasta).absolutePath());
        // Stops the test run if the database cannot be moved.
        if (!QFile::rename(desde, hasta))
            qFatal("cannot move the database");
        // The kept reply and the key go with it, as a folder moved whole takes them.
        for (const char *sufijo : {"-pendiente", "-clave"}) {
            const QString de = desde + QLatin1String(sufijo);
            if (QFileInfo::exists(de) && !QFile::rename(de, hasta + QLatin1String(sufijo)))
                qFatal("cannot move the database");
        }
        return hasta;
    }

    // Three messages whose accepted reply is kept beside the database and not in it, as a run
    // killed after the post leaves them (nothing in memory); the connection closed.
    static QStringList dejarRespuestaGuardada(Plataforma &p)
    {
        // Account 1 with three messages whose history insert is refused by a trigger.
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        const QStringList textos{QStringLiteral("uno"), QStringLiteral("dos"),
                                 QStringLiteral("tres")};
        for (int i = 0; i < textos.size(); ++i)
            p.encolar(1, QStringLiteral("61234567%1").arg(i), textos.at(i));
        Entorno::exec(QStringLiteral("create trigger falla before insert on HEnvios begin select "
                                     "raise(abort, 'disco lleno'); end"));
        cicloEntero();
        // The trigger is dropped, so only the kept file stops the reply from being applied.
        Entorno::exec(QStringLiteral("drop trigger falla"));
        cnBaseDatos().close();
        // Drops the in-memory copy of the reply, so the file is its only holder, as after a kill.
        quadrel::pendientes().remove(p.rutaBase());
        logModel().clear();
        // Stops the run if no file was written, since callers depend on it.
        if (!QFileInfo::exists(p.rutaBase() + QStringLiteral("-pendiente")))
            qFatal("no reply was kept");
        return textos;
    }
};

CVM_TEST_GUILESS_MAIN(tst_sending)
#include "tst_sending.moc"
