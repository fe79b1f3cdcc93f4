// The substitute platform is the oracle other suites test the library and the sending engine
// against, so its wire format is checked here with requests built by hand, independently of
// the library.
#include "support/PlatformSim.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

using cvm::test::PlatformSim;
using cvm::test::SimAccount;

namespace {

// One message of a send request: messageRequest writes id and destino into the XML as Latin-1 text
// as they are, and texto as upper-case hex.
struct Msg
{
    QString id;
    QString destino;
    QByteArray texto; // Latin-1 bytes
};

// Local time shifted by offsetSeconds, as fourteen digits. For example, an offset of -300 gives
// the moment five minutes ago, which the "time inside window" row sends against a 600-second
// window.
QByteArray timeText(qint64 offsetSeconds = 0)
{
    return QDateTime::currentDateTime()
        .addSecs(offsetSeconds)
        .toString("yyyyMMddHHmmss")
        .toLatin1();
}

// The credentials of one Autentificacion block. The defaults are the demo account with no
// remitente. time is taken when the Auth is built, so an Auth made just before its request carries
// the current moment.
struct Auth
{
    QByteArray user = "demo"; // bytes as the platform's code page gives them
    QByteArray password = "demo";
    QByteArray remitente;
    QByteArray time = timeText();
    // When set, the MD5 digest goes out in lower-case hex; the "hash in lower case" row expects
    // the platform to refuse it.
    bool lowerCaseHash = false;
};

// Builds an Auth with a fresh time and lowerCaseHash off, changing only the user, password and
// remitente.
Auth as(const QByteArray &user, const QByteArray &password, const QByteArray &remitente = {})
{
    Auth a;
    a.user = user;
    a.password = password;
    a.remitente = remitente;
    return a;
}

// Upper-case hex of every byte, two digits per byte: "ab" gives "6162", and an empty array gives
// an empty one.
QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

// The MD5 digest covers the raw bytes of user, time and password joined with nothing between them.
// User, remitente and app travel hex-encoded, while time and the digest travel as they are. With
// list set, a lista element marks the block for a list request.
QByteArray authBlock(const Auth &a, const QByteArray &app, bool list = false)
{
    // The same time value feeds both the digest and the Time element, so the two always agree.
    const QByteArray time = a.time;
    QByteArray hash =
        QCryptographicHash::hash(a.user + time + a.password, QCryptographicHash::Md5).toHex();
    if (!a.lowerCaseHash)
        hash = hash.toUpper();
    return "<Autentificacion><Usuario>" + hex(a.user) + "</Usuario><Remitente>" + hex(a.remitente) +
           "</Remitente><App>" + hex(app) + "</App><Time>" + time + "</Time><Hash>" + hash +
           "</Hash>" + (list ? "<lista>1</lista>" : "") + "</Autentificacion>";
}

// The declaration every request begins with; replyFormat and replyFaults expect replies to begin
// with it too.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// A send request as a form body. The XML follows "xml=" without percent-encoding, so only Id and
// Destino could hold characters that need it; Texto is hex. Total is the list's size, so a test
// that wants a wrong Total has to edit the text afterwards.
QByteArray messageRequest(const Auth &a, const QList<Msg> &messages)
{
    QByteArray x = kDeclaration + "<TXEnvio xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">" +
                   authBlock(a, "DLLv2-1-0") + "<Dadovezo><Control>1</Control><Total>" +
                   QByteArray::number(messages.size()) + "</Total>";
    for (const Msg &m : messages) {
        x += "<Mensaje><Id>" + m.id.toLatin1() + "</Id><Destino>" + m.destino.toLatin1() +
             "</Destino><Texto>" + hex(m.texto) + "</Texto></Mensaje>";
    }
    // The four-byte "xml=" prefix and the two-byte CRLF suffix are what base64Body strips off with
    // mid(4, size - 6).
    return "xml=" + x + "</Dadovezo></TXEnvio>\r\n";
}

// One contact of a list request: id and movil are written as they are, and name as hex.
struct Contact
{
    QByteArray id, movil, name;
};

// A SyncLista request authenticated as the default Auth with the list flag set. lacc and nborrar
// go in as given. ltotal is the contact count unless total is zero or more, which lets
// listSynchronisation declare 2 while sending 1. Every contact carries the hex of "nota" as its
// LCC.
QByteArray listRequest(const QByteArray &lacc, const QByteArray &nborrar,
                       const QList<Contact> &contacts, int total = -1)
{
    QByteArray x = kDeclaration + "<TXEnvio xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">" +
                   authBlock(Auth{}, "DLLv2-2-0", true) + "<SyncLista><lacc>" + lacc +
                   "</lacc><lborrar>0</lborrar><nborrar>" + nborrar +
                   "</nborrar><lpass></lpass><ltag>clientes</ltag><lresp>1</lresp><lpri>D</lpri>"
                   "<ltotal>" +
                   QByteArray::number(total < 0 ? contacts.size() : total) + "</ltotal><LCS>";
    for (const Contact &c : contacts) {
        x += "<LC><LCID>" + c.id + "</LCID><LCM>" + c.movil + "</LCM><LCN>" + hex(c.name) +
             "</LCN><LCC>" + hex("nota") + "</LCC></LC>";
    }
    return "xml=" + x + "</LCS></SyncLista></TXEnvio>\r\n";
}

// The outcome of one HTTP exchange. status stays 0 when no HTTP status came back, as when the
// connection is closed.
struct Http
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

Http exchange(const QString &url, const QByteArray *postBody,
              const QByteArray &contentType = "application/x-www-form-urlencoded")
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    QNetworkReply *reply = nullptr;
    if (postBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        request.setRawHeader("Accept", "*/*");
        reply = manager.post(request, *postBody);
    } else {
        reply = manager.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Http h;
    // toInt of a missing attribute yields 0, which is how a dropped connection appears here.
    h.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    h.error = reply->error();
    h.body = reply->readAll();
    delete reply;
    return h;
}

Http post(const QString &url, const QByteArray &body)
{
    return exchange(url, &body);
}

Http get(const QString &url)
{
    return exchange(url, nullptr);
}

// Read access to a platform reply. ok is true only for well-formed XML whose root is RXEnvio and
// which has an Autentificacion child. When ok is false the elements may be null: field then
// returns an empty string and has returns false.
struct Parsed
{
    bool ok = false;
    QDomElement auth;
    QDomElement root;

    // Reads only direct children of Autentificacion, such as Resultado, Saldo or Version.
    QString field(const QString &name) const { return auth.firstChildElement(name).text(); }
    bool has(const QString &name) const { return !auth.firstChildElement(name).isNull(); }
    QStringList results() const // "Id|Resultado|Comentario" per Mensaje
    {
        QStringList out;
        const QDomElement d = root.firstChildElement("Dadovezo");
        for (QDomElement m = d.firstChildElement("Mensaje"); !m.isNull();
             m = m.nextSiblingElement("Mensaje")) {
            out << (m.firstChildElement("Id").isNull() ? QStringLiteral("<none>")
                                                       : m.firstChildElement("Id").text()) +
                       '|' + m.firstChildElement("Resultado").text() + '|' +
                       m.firstChildElement("Comentario").text();
        }
        return out;
    }
    // The text of a counter under LCS, for example CADD; the list tests join three of these into
    // strings such as "201".
    QString lcs(const QString &name) const
    {
        return root.firstChildElement("LCS").firstChildElement(name).text();
    }
};

// Templated so that the raw reply bytes and the QString cut from an upper-case declaration go
// through the same checks. Parsing stops at the first failed setContent, leaving ok false and both
// elements null.
template <typename Text> Parsed parse(const Text &body)
{
    Parsed p;
    QDomDocument doc;
    if (!doc.setContent(body))
        return p;
    p.root = doc.documentElement();
    p.auth = p.root.firstChildElement("Autentificacion");
    p.ok = p.root.tagName() == "RXEnvio" && !p.auth.isNull();
    return p;
}

// Gives -1 when the account holds no integer balance, so a missing account is not mistaken for an
// empty one.
qint64 balanceOf(const PlatformSim &sim, const QString &user)
{
    return sim.account(user).value("balance").toInteger(-1);
}

} // namespace

// One simulator serves every test function and is reset before each of them; every request is
// built by the helpers above, not by the library.
class tst_PlatformSim : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformSim> sim;

private Q_SLOTS:
    // Five accounts cover the authentication and sending rules: the default demo account, one
    // whose name and password need the code page, an inactive one, poco with 2 as its third
    // argument, so only two of its messages go out, and remite, whose sender name the platform
    // does not accept.
    void initTestCase()
    {
        SimAccount demo;
        SimAccount accented = SimAccount::named(QStringLiteral("peña"), QStringLiteral("clave€"));
        SimAccount inactive = SimAccount::named(QStringLiteral("inactivo"), QStringLiteral("x"));
        inactive.active = false;
        SimAccount poor = SimAccount::named(QStringLiteral("poco"), QStringLiteral("x"), 2);
        SimAccount sender = SimAccount::named(QStringLiteral("remite"), QStringLiteral("x"));
        sender.senderAccepted = false;
        sim = std::make_unique<PlatformSim>(
            QList<SimAccount>{demo, accented, inactive, poor, sender});
        // Without a running server every later test would fail for the same reason, so the
        // start-up error is reported here.
        QVERIFY2(sim->isRunning(), qPrintable(sim->errorString()));
    }

    // Runs before every test function and data row, so balances, recorded messages and recorded
    // requests start fresh; recordAndReset checks exactly this.
    void init() { QVERIFY(sim->reset()); }

    // An accepted row expects an empty comment, which every Comentario contains. Refused rows
    // match on a fragment of the comment only.
    void authentication_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("lowerCase");
        QTest::addColumn<int>("timeWindow");
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QString>("comment");

        QTest::newRow("accepted") << QByteArray("demo") << QByteArray("demo") << 0LL << false << -1
                                  << "1"
                                  << "";
        QTest::newRow("wrong password")
            << QByteArray("demo") << QByteArray("otra") << 0LL << false << -1 << "0"
            << "Usuario o clave incorrectos";
        QTest::newRow("unknown user")
            << QByteArray("nadie") << QByteArray("demo") << 0LL << false << -1 << "0"
            << "Usuario o clave incorrectos";
        QTest::newRow("hash in lower case")
            << QByteArray("demo") << QByteArray("demo") << 0LL << true << -1 << "0"
            << "Usuario o clave incorrectos";
        // The digest is taken over Windows-1252 bytes: ñ is F1, the euro sign 80.
        QTest::newRow("code page bytes") << QByteArray("pe\xF1"
                                                       "a")
                                         << QByteArray("clave\x80") << 0LL << false << -1 << "1"
                                         << "";
        // Here the password ends in the low byte of the euro's code point instead of its code-page
        // byte, so the digest differs and authentication must fail.
        QTest::newRow("euro as Latin-1 low byte")
            << QByteArray("pe\xF1"
                          "a")
            << QByteArray("clave\xAC") << 0LL << false << -1 << "0"
            << "Usuario o clave incorrectos";
        QTest::newRow("inactive account")
            << QByteArray("inactivo") << QByteArray("x") << 0LL << false << -1 << "0"
            << "su cuenta esté Activa";
        QTest::newRow("time inside window")
            << QByteArray("demo") << QByteArray("demo") << -300LL << false << 600 << "1"
            << "";
        QTest::newRow("time outside window")
            << QByteArray("demo") << QByteArray("demo") << -3600LL << false << 600 << "0"
            << "Hora de la petición no válida";
    }

    // Each row sends one message. A refused authentication must bring back no Mensaje results and
    // an accepted one exactly one, checked through the final count.
    void authentication()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        QFETCH(qint64, offset);
        QFETCH(bool, lowerCase);
        QFETCH(int, timeWindow);
        QFETCH(QString, resultado);
        QFETCH(QString, comment);

        // Set on every row, so a window set by an earlier row never carries over to the next.
        QVERIFY(sim->setConfig({{"timeWindow", timeWindow}}));
        Auth auth = as(user, password);
        auth.time = timeText(offset);
        auth.lowerCaseHash = lowerCase;
        const Http h =
            post(sim->messageUrl(), messageRequest(auth, {{"1", "0034600000001", "hola"}}));
        QCOMPARE(h.status, 200);
        const Parsed p = parse(h.body);
        QVERIFY(p.ok);
        QCOMPARE(p.field("Resultado"), resultado);
        // The reply echoes the user as plain text, decoded from the hex it was sent as. The
        // accented row therefore compares against the Latin-1 reading of its bytes.
        QCOMPARE(p.field("Usuario"), QString::fromLatin1(user));
        QCOMPARE(p.field("Time"), QString::fromLatin1(auth.time));
        QVERIFY2(p.field("Comentario").contains(comment), qPrintable(p.field("Comentario")));
        QCOMPARE(p.results().size(), resultado == "1" ? 1 : 0);
    }

    // A user name whose bytes XML cannot hold (the NUL an emoji's low byte gave) is refused,
    // and the reply that echoes it stays XML.
    void echoedUserStaysXml()
    {
        // The explicit length of 7 keeps the trailing NUL, which the literal alone would drop.
        const Http h = post(sim->messageUrl(), messageRequest(as(QByteArray("Hola =\0", 7), "demo"),
                                                              {{"1", "0034600000001", "hola"}}));
        QCOMPARE(h.status, 200);
        const Parsed p = parse(h.body);
        QVERIFY(p.ok);
        QCOMPARE(p.field("Resultado"), QStringLiteral("0"));
        // The NUL comes back as '?', so the reply still parses.
        QCOMPARE(p.field("Usuario"), QStringLiteral("Hola =?"));
        QVERIFY(sim->messages().isEmpty());
    }

    // Pins the exact byte layout of a reply. Saldo reads 99 because the one message has already
    // been paid for out of demo's 100, and the Mensaje block follows the closed Autentificacion.
    void replyFormat()
    {
        const Http h =
            post(sim->messageUrl(), messageRequest(Auth{}, {{"7", "0034600000001", "x"}}));
        QVERIFY(h.body.startsWith(kDeclaration + "<RXEnvio><Autentificacion><Usuario>demo</Usuario>"
                                                 "<Time>"));
        QVERIFY(h.body.contains("</Time><Resultado>1</Resultado><Comentario>"));
        QVERIFY(h.body.contains("<Saldo>99</Saldo><Movil>0034600000000</Movil><Version>325"
                                "</Version></Autentificacion><Dadovezo><Mensaje><Id>7</Id>"
                                "<Resultado>True</Resultado><Comentario>"));
        QVERIFY(h.body.endsWith("</Mensaje></Dadovezo></RXEnvio>"));
    }

    // The library may send its request in Base64, in lines of 76 characters.
    void base64Body()
    {
        // Only the XML between "xml=" and the CRLF is encoded. Each CRLF pair takes two bytes, so
        // the breaks fall at 76, 154, 232 and so on, every 76 characters of Base64 text.
        const QByteArray plain = messageRequest(Auth{}, {{"1", "0034600000001", "a"}});
        QByteArray encoded = plain.mid(4, plain.size() - 6).toBase64();
        for (qsizetype at = 76; at < encoded.size(); at += 78)
            encoded.insert(at, "\r\n");
        const Parsed p = parse(post(sim->messageUrl(), "xml=" + encoded + "\r\n").body);
        // The decoded request must be handled exactly like its plain form.
        QCOMPARE(p.results(), QStringList{"1|True|Mensaje enviado"});
    }

    // A message whose text is getsaldo, sent to "xxx" with Id 0, is a balance query. It is
    // answered with Consulta de saldo, costs nothing and leaves no message behind.
    void balanceQuery()
    {
        const Http h = post(sim->messageUrl(), messageRequest(Auth{}, {{"0", "xxx", "getsaldo"}}));
        const Parsed p = parse(h.body);
        QVERIFY(p.ok);
        QCOMPARE(p.field("Resultado"), "1");
        QCOMPARE(p.field("Saldo"), "100");
        QCOMPARE(p.field("Movil"), "0034600000000");
        QCOMPARE(p.field("Version"), "325");
        QCOMPARE(p.results(), QStringList{"0|True|Consulta de saldo"});
        QCOMPARE(balanceOf(*sim, "demo"), 100);
        QVERIFY(sim->messages().isEmpty());

        // With an empty version setting the reply leaves the Version element out instead of
        // sending it empty.
        QVERIFY(sim->setConfig({{"version", ""}}));
        QVERIFY(
            !parse(post(sim->messageUrl(), messageRequest(Auth{}, {{"0", "xxx", "getsaldo"}})).body)
                 .has("Version"));
    }

    // poco's balance of 2 pays for messages 1 and 2. Message 3 fails for lack of balance, and
    // message 4, whose number has no country prefix, fails as an invalid destination. The X2X4 /
    // ENVIO_SIMULADO pair is reported as a simulated send, and the balance still ends at 0.
    void messageResultsAndBalance()
    {
        const Auth poor = as("poco", "x");
        const Http h =
            post(sim->messageUrl(), messageRequest(poor, {{"1", "0034600000001", "uno"},
                                                          {"2", "0034600000002", "dos \xF1"},
                                                          {"3", "0034600000003", "tres"},
                                                          {"4", "612345678", "cuatro"},
                                                          {"X2X4", "ENVIO_SIMULADO", "cinco"}}));
        const Parsed p = parse(h.body);
        QCOMPARE(p.field("Resultado"), "1");
        QCOMPARE(p.field("Saldo"), "0");
        QCOMPARE(p.results(),
                 QStringList({"1|True|Mensaje enviado", "2|True|Mensaje enviado",
                              "3|False|Saldo insuficiente", "4|False|Destino no válido",
                              "X2X4|True|Envío simulado"}));
        QCOMPARE(balanceOf(*sim, "poco"), 0);

        // Every message is recorded, failed ones included, with its text decoded from Latin-1 hex:
        // the byte F1 comes back as ñ.
        const QJsonArray sent = sim->messages();
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent[1]["texto"].toString(), "dos ñ");
        QCOMPARE(sent[1]["destino"].toString(), "0034600000002");
        QCOMPARE(sent[1]["app"].toString(), "DLLv2-1-0");
        QCOMPARE(sent[2]["resultado"].toBool(), false);

        // A Total that does not match the messages is refused as a whole.
        QByteArray wrongTotal = messageRequest(Auth{}, {{"1", "0034600000001", "a"}});
        wrongTotal.replace("<Total>1</Total>", "<Total>2</Total>");
        QCOMPARE(parse(post(sim->messageUrl(), wrongTotal).body).field("Resultado"), "0");
        // A batch refused as a whole debits nothing: demo still holds its 100.
        QCOMPARE(balanceOf(*sim, "demo"), 100);

        // A comma-separated list of numbers to block. Only the first message's destination is on
        // it, so the second still goes out.
        QVERIFY(sim->setConfig({{"refuseDestinations", "0034600000002,0034600000003"}}));
        QCOMPARE(
            parse(post(sim->messageUrl(), messageRequest(Auth{}, {{"1", "0034600000002", "a"},
                                                                  {"2", "0034600000004", "b"}}))
                      .body)
                .results(),
            QStringList({"1|False|Destino bloqueado", "2|True|Mensaje enviado"}));
    }

    // A remitente the account may not use does not fail the request: authentication reads 1, the
    // comment carries a notice and the message is sent. Clearing the remitente removes the notice.
    void senderNotAccepted()
    {
        Auth withSender = as("remite", "x", "MiEmpresa");
        Parsed p =
            parse(post(sim->messageUrl(), messageRequest(withSender, {{"1", "0034600000001", "a"}}))
                      .body);
        QCOMPARE(p.field("Resultado"), "1");
        QVERIFY(p.field("Comentario").contains("Remitente NO Aceptado"));
        QCOMPARE(p.results(), QStringList{"1|True|Mensaje enviado"});

        withSender.remitente.clear();
        p = parse(post(sim->messageUrl(), messageRequest(withSender, {{"2", "0034600000001", "a"}}))
                      .body);
        QVERIFY(!p.field("Comentario").contains("Remitente NO Aceptado"));
    }

    // A full batch is far beyond the 8 KiB that HTTP servers often allow form bodies.
    void largeBatch()
    {
        // The balance is raised to 1000 so that all 500 messages can be paid for. 500 debits then
        // leave a Saldo of 500.
        QVERIFY(sim->setAccount("demo", {{"balance", 1000}}));
        QList<Msg> batch;
        // Each text of 160 bytes becomes 320 hex characters, so the whole body easily passes
        // 150000 bytes.
        for (int i = 0; i < 500; ++i)
            batch.append({QString::number(i), "0034600000001", QByteArray(160, 'a')});
        const QByteArray body = messageRequest(Auth{}, batch);
        QVERIFY(body.size() > 150000);
        const Parsed p = parse(post(sim->messageUrl(), body).body);
        QCOMPARE(p.field("Resultado"), "1");
        QCOMPARE(p.results().size(), 500);
        QCOMPARE(p.results().filter("|True|").size(), 500);
        QCOMPARE(p.field("Saldo"), "500");
    }

    // The first four modes give replies that cannot be read as RXEnvio. The others give readable
    // replies whose check column names what differs: a special marker, or the single result line
    // expected.
    void replyFaults_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("check");

        QTest::newRow("status500") << "status500" << 500 << false << "";
        QTest::newRow("malformed") << "malformed" << 200 << false << "";
        QTest::newRow("partial") << "partial" << 200 << false << "";
        QTest::newRow("empty") << "empty" << 200 << false << "";
        QTest::newRow("nosaldo") << "nosaldo" << 200 << true << "no Saldo";
        QTest::newRow("missingid") << "missingid" << 200 << true << "<none>|True|Mensaje enviado";
        QTest::newRow("unknownid")
            << "unknownid" << 200 << true << "999999999|True|Mensaje enviado";
        QTest::newRow("badresult") << "badresult" << 200 << true << "5|Quizás|Mensaje enviado";
        QTest::newRow("nodadovezo") << "nodadovezo" << 200 << true << "no Dadovezo";
    }

    // Every mode, readable or not, must leave the balance and the message record untouched. The
    // same request sent again then goes through normally and costs one credit.
    void replyFaults()
    {
        QFETCH(QString, mode);
        QFETCH(int, status);
        QFETCH(bool, readable);
        QFETCH(QString, check);

        QVERIFY(sim->setFault(mode));
        const QByteArray request = messageRequest(Auth{}, {{"5", "0034600000001", "a"}});
        const Http h = post(sim->messageUrl(), request);
        QCOMPARE(h.status, status);
        const Parsed p = parse(h.body);
        QCOMPARE(p.ok, readable);
        // A partial reply begins like a real one and is cut short, so it fails to parse even
        // though its start looks right.
        if (mode == "partial")
            QVERIFY(h.body.startsWith(kDeclaration + "<RXEnvio>"));
        if (check == "no Saldo")
            QVERIFY(!p.has("Saldo") && p.has("Movil"));
        else if (check == "no Dadovezo")
            QVERIFY(p.root.firstChildElement("Dadovezo").isNull() && p.has("Saldo"));
        else if (!check.isEmpty())
            QCOMPARE(p.results(), QStringList{check});

        // A failed reply leaves the platform as if the request never arrived.
        QCOMPARE(balanceOf(*sim, "demo"), 100);
        QVERIFY(sim->messages().isEmpty());

        // The fault was for one request only.
        const Http next = post(sim->messageUrl(), request);
        QCOMPARE(parse(next.body).results(), QStringList{"5|True|Mensaje enviado"});
        QCOMPARE(balanceOf(*sim, "demo"), 99);
    }

    // Unusual but valid replies: the request takes effect.
    void replyVariants_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QStringList>("results");

        QTest::newRow("noversion")
            << "noversion"
            << "1" << QStringList{"5|True|Mensaje enviado", "6|False|Destino no válido"};
        QTest::newRow("numericresult")
            << "numericresult"
            << "1" << QStringList{"5|-1|Mensaje enviado", "6|0|Destino no válido"};
        QTest::newRow("spacedresult")
            << "spacedresult"
            << " 1 " << QStringList{"5|True|Mensaje enviado", "6|False|Destino no válido"};
        QTest::newRow("upperdecl")
            << "upperdecl"
            << "1" << QStringList{"5|True|Mensaje enviado", "6|False|Destino no válido"};
        QTest::newRow("duplicateid")
            << "duplicateid"
            << "1"
            << QStringList{"5|True|Mensaje enviado", "5|False|Duplicado",
                           "6|False|Destino no válido", "6|True|Duplicado"};
    }

    // Two messages go out: 5 to a valid number and 6 to "abc". Only 5 is paid for, so demo ends at
    // 99 in every row.
    void replyVariants()
    {
        QFETCH(QString, mode);
        QFETCH(QString, resultado);
        QFETCH(QStringList, results);

        QVERIFY(sim->setFault(mode));
        const Http h =
            post(sim->messageUrl(),
                 messageRequest(Auth{}, {{"5", "0034600000001", "a"}, {"6", "abc", "b"}}));
        // An XML reader refuses that declaration; the program's reader cuts it off first.
        const Parsed p =
            mode == "upperdecl" ? parse(QString::fromLatin1(h.body.mid(43))) : parse(h.body);
        // For upperdecl the 43 bytes cut off are exactly the upper-case declaration checked below:
        // 5 for "<?XML", 1 for the space, 13 for the version, 1 more space, 21 for the encoding,
        // and 2 for "?>".
        QVERIFY(p.ok);
        // A spaced Resultado keeps its spaces, because field returns the element's text untrimmed.
        QCOMPARE(p.field("Resultado"), resultado);
        QCOMPARE(p.results(), results);
        QCOMPARE(p.has("Version"), mode != "noversion");
        QCOMPARE(h.body.startsWith("<?XML VERSION=\"1.0\" ENCODING=\"iso-8859-1\"?><RXEnvio>"),
                 mode == "upperdecl");
        QCOMPARE(balanceOf(*sim, "demo"), 99);
    }

    // Each step checks one transport failure. A closed connection without apply debits nothing.
    // With apply the message is paid for though no reply arrives, so the balance falls to 99.
    void transportFaults()
    {
        const QByteArray request = messageRequest(Auth{}, {{"1", "0034600000001", "a"}});

        QVERIFY(sim->setFault("close"));
        QVERIFY(post(sim->messageUrl(), request).error != QNetworkReply::NoError);
        QCOMPARE(balanceOf(*sim, "demo"), 100);

        // The lost reply of a request that did take effect.
        QVERIFY(sim->setFault("close", 1, {{"apply", true}}));
        QVERIFY(post(sim->messageUrl(), request).error != QNetworkReply::NoError);
        QCOMPARE(balanceOf(*sim, "demo"), 99);

        // A 300 ms delay is checked against 250, which leaves room for timer granularity.
        QVERIFY(sim->setFault("slow", 1, {{"ms", 300}}));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(parse(post(sim->messageUrl(), request).body).field("Resultado"), "1");
        QVERIFY(timer.elapsed() >= 250);

        // A fault named in the query string applies to that request alone; the next one is a
        // normal 200.
        QCOMPARE(post(sim->messageUrl() + "?fault=status500", request).status, 500);
        // A fault set on the account holds for every request until it is set to none, so two
        // requests in a row get empty replies.
        QVERIFY(sim->setAccount("demo", {{"fault", "empty"}}));
        QVERIFY(post(sim->messageUrl(), request).body.isEmpty());
        QVERIFY(post(sim->messageUrl(), request).body.isEmpty());
        QVERIFY(sim->setAccount("demo", {{"fault", "none"}}));
        QCOMPARE(post(sim->messageUrl(), request).status, 200);

        // With scope pages the fault strikes the next page request only, then pages answer
        // normally again.
        QVERIFY(sim->setFault("status500", 1, {{"scope", "pages"}}));
        QCOMPARE(get(sim->url("/indexZQ.html")).status, 500);
        QCOMPARE(get(sim->url("/indexZQ.html")).status, 200);

        // An unknown mode is refused instead of being accepted silently.
        QVERIFY(!sim->setFault("nonsense"));
    }

    // Fault-injection tests replay the same failures from the same seed.
    void randomFaultsAreSeeded()
    {
        // Encodes 30 outcomes as one character each: S for a 500, E for an empty body and a dot
        // for any other reply.
        auto run = [&] {
            QString pattern;
            for (int i = 0; i < 30; ++i) {
                const Http h =
                    post(sim->messageUrl(),
                         messageRequest(Auth{}, {{QString::number(i), "0034600000001", "a"}}));
                pattern += h.status == 500 ? 'S' : h.body.isEmpty() ? 'E' : '.';
            }
            return pattern;
        };
        // A rate of 0.5 over 30 requests should hit both modes and also let some through; the
        // check below requires all three outcomes.
        QVERIFY(
            sim->setFault("random", 0, {{"seed", 7}, {"rate", 0.5}, {"modes", "status500,empty"}}));
        const QString first = run();
        QVERIFY(sim->reset());
        QVERIFY(
            sim->setFault("random", 0, {{"seed", 7}, {"rate", 0.5}, {"modes", "status500,empty"}}));
        // After the reset the same seed, rate and modes must give the same pattern again.
        QCOMPARE(run(), first);
        QVERIFY2(first.contains('S') && first.contains('E') && first.contains('.'),
                 qPrintable(first));
        // The reset cleared the first run's messages, so only the second run's successes are
        // recorded, one per dot.
        QCOMPARE(sim->messages().size(), first.count('.'));
    }

    void recordAndReset()
    {
        // The ampersand in the text is hex-encoded, so the body is recorded byte for byte as sent.
        const QByteArray request = messageRequest(Auth{}, {{"1", "0034600000001", "a&b"}});
        post(sim->messageUrl(), request);
        get(sim->url("/informacion/recarga_sms.php?u=demo"));

        // Every request is recorded in arrival order with its method, its path, its query kept
        // apart from the path, its headers and its body. messageRequests counts only the send
        // requests, here one of the two.
        const QList<cvm::test::SimRequest> seen = sim->requests();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].method, "POST");
        QCOMPARE(seen[0].path, "/servlet/corvaneMessage.servlet.Servlet");
        QCOMPARE(seen[0].header("content-type"), "application/x-www-form-urlencoded");
        QCOMPARE(seen[0].header("Accept"), "*/*");
        QCOMPARE(seen[0].body, request);
        QCOMPARE(seen[1].method, "GET");
        QCOMPARE(seen[1].path, "/informacion/recarga_sms.php");
        QCOMPARE(seen[1].query, "u=demo");
        QCOMPARE(sim->messageRequests().size(), 1);
        QCOMPARE(balanceOf(*sim, "demo"), 99);

        QVERIFY(sim->reset());
        QVERIFY(sim->requests().isEmpty());
        QVERIFY(sim->messages().isEmpty());
        QCOMPARE(balanceOf(*sim, "demo"), 100);
    }

    // Contacts are matched by movil, not by LCID. In the second sync, LCID 1 carries Luis's number
    // and counts as one update, and Eva counts as one addition, giving "110". The first sync gives
    // "201": two added and "abc" refused.
    void listSynchronisation()
    {
        Parsed p = parse(post(sim->messageUrl(), listRequest("U", "0",
                                                             {{"1", "0034600000001", "Ana"},
                                                              {"2", "0034600000002", "Luis"},
                                                              {"3", "abc", "Mal"}}))
                             .body);
        QCOMPARE(p.field("Resultado"), "1");
        QCOMPARE(p.lcs("CADD") + p.lcs("CUP") + p.lcs("CERR"), "201");

        p = parse(post(sim->messageUrl(), listRequest("U", "0",
                                                      {{"1", "0034600000002", "Luis B"},
                                                       {"2", "0034600000003", "Eva"}}))
                      .body);
        QCOMPARE(p.lcs("CADD") + p.lcs("CUP") + p.lcs("CERR"), "110");
        // Three contacts remain, in the order they were added, and Luis's entry now holds the new
        // name.
        const QJsonArray list = sim->lists().value("demo").toObject().value("clientes").toArray();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[1]["name"].toString(), "Luis B");

        // Emptying the web list first counts every contact as new.
        p = parse(
            post(sim->messageUrl(), listRequest("U", "1", {{"1", "0034600000009", "Zoe"}})).body);
        QCOMPARE(p.lcs("CADD") + p.lcs("CUP") + p.lcs("CERR"), "100");

        // An "S" request with no contacts returns the stored list; after the emptying it holds
        // only Zoe, her name in hex.
        p = parse(post(sim->messageUrl(), listRequest("S", "0", {})).body);
        const QDomElement lc = p.root.firstChildElement("LCS").firstChildElement("LC");
        QCOMPARE(lc.firstChildElement("LCM").text(), "0034600000009");
        QCOMPARE(lc.firstChildElement("LCN").text(), QString::fromLatin1(hex("Zoe")));

        // An ltotal of 2 with only one contact sent makes the whole request fail.
        p = parse(
            post(sim->messageUrl(), listRequest("U", "0", {{"1", "0034600000001", "A"}}, 2)).body);
        QCOMPARE(p.field("Resultado"), "0");
    }

    // The start page shows the registration form and no result form. Registering creates an
    // account with a balance of 10 and the given mobile number, usable at once for a balance
    // query. Registering the same user again brings back the result form with error.
    void signUp()
    {
        const QString start = sim->url("/servlet/admin.AdminQuadrel?action=ZQstartRegistration");
        Http h = get(start);
        QCOMPARE(h.status, 200);
        QVERIFY(h.body.contains("<form name=\"frmregistro\""));
        QVERIFY(!h.body.contains("frmregwok"));

        const QByteArray form = "action=ZQregister&usuario=nuevo&clave=secreto&movil=0034611111111";
        h = post(sim->url("/servlet/admin.AdminQuadrel"), form);
        QVERIFY(h.body.contains("<form name=\"frmregwok\""));
        QVERIFY(h.body.contains("name=\"result\" id=\"result\" value=\"ok\""));
        QVERIFY(h.body.contains("name=\"username\" id=\"username\" value=\"nuevo\""));
        QVERIFY(h.body.contains("name=\"passwd\" id=\"passwd\" value=\"secreto\""));
        QCOMPARE(balanceOf(*sim, "nuevo"), 10);
        const Parsed p = parse(post(sim->messageUrl(), messageRequest(as("nuevo", "secreto"),
                                                                      {{"0", "xxx", "getsaldo"}}))
                                   .body);
        QCOMPARE(p.field("Saldo"), "10");
        QCOMPARE(p.field("Movil"), "0034611111111");

        // The same user again: a result form without success.
        h = post(sim->url("/servlet/admin.AdminQuadrel"), form);
        QVERIFY(h.body.contains("name=\"result\" id=\"result\" value=\"error\""));
    }

    // Each option is given either to the simulator through setSignup or on the start page's query
    // string; expected holds the result value, or "no form".
    void signUpOptions_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QString>("startQuery");
        QTest::addColumn<QString>("expected"); // value of "result", or "no form"

        QTest::newRow("capitals") << QVariantMap{{"result", "OK"}} << ""
                                  << "OK";
        QTest::newRow("no form") << QVariantMap{{"noform", true}} << ""
                                 << "no form";
        QTest::newRow("capitals by query") << QVariantMap{} << "&result=OK"
                                           << "OK";
        QTest::newRow("no form by query") << QVariantMap{} << "&noform=1"
                                          << "no form";
    }

    // The regular expression's back-reference requires the id to match the name. Each such hidden
    // field found on the start page is copied into the register form as name=value, so the options
    // reach the result page however they were given.
    void signUpOptions()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(QString, startQuery);
        QFETCH(QString, expected);

        QVERIFY(sim->setSignup(settings));
        const Http start =
            get(sim->url("/servlet/admin.AdminQuadrel?action=ZQstartRegistration" + startQuery));
        // The start page carries the options on to the result page.
        const QRegularExpression hiddenOption(
            "name=\"(simresult|simnoform)\" id=\"\\1\" value=\"([^\"]*)\"");
        QByteArray form = "action=ZQregister&usuario=otro&clave=c";
        for (auto it = hiddenOption.globalMatch(QString::fromUtf8(start.body)); it.hasNext();) {
            const auto m = it.next();
            form += "&" + m.captured(1).toLatin1() + "=" + m.captured(2).toLatin1();
        }
        const Http result = post(sim->url("/servlet/admin.AdminQuadrel"), form);
        QVERIFY(result.body.contains("id=\"done\""));
        if (expected == "no form")
            QVERIFY(!result.body.contains("frmregwok"));
        else
            QVERIFY(result.body.contains("name=\"result\" id=\"result\" value=\"" +
                                         expected.toLatin1() + "\""));
    }

    // With a user and password set in advance, the start page registers the account itself and
    // shows the result form at once.
    void signUpAtOnce()
    {
        QVERIFY(sim->setSignup({{"user", "rapido"}, {"password", "p"}}));
        const Http h = get(sim->url("/servlet/admin.AdminQuadrel?action=ZQstartRegistration"));
        QVERIFY(h.body.contains("name=\"username\" id=\"username\" value=\"rapido\""));
        QCOMPARE(balanceOf(*sim, "rapido"), 10);
    }

    // Each path must answer with its status and contain its fragment. The download is checked by
    // its first bytes, given with an explicit length. The top-up row's escaped query decodes to
    // a<b&c, which the page must show HTML-escaped.
    void pages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("fragment");

        QTest::newRow("home with principal") << "/indexZQ.html" << 200 << QByteArray("id=\"home\"");
        QTest::newRow("home without principal")
            << "/indexZQ1.html" << 200 << QByteArray("action=ZQstartRegistration");
        QTest::newRow("contact") << "/paginas_de_programas/contactzq.php" << 200
                                 << QByteArray("id=\"contact\"");
        QTest::newRow("news") << "/novedadeszq.php" << 200 << QByteArray("id=\"news\"");
        QTest::newRow("conditions")
            << "/condiciones_particulares.html" << 200 << QByteArray("id=\"conditions\"");
        QTest::newRow("product") << "/corvane_sms.php" << 200 << QByteArray("id=\"product\"");
        QTest::newRow("download") << "/download/Corvane_Mensajes_SMS.zip" << 200
                                  << QByteArray("PK\x05\x06", 4);
        QTest::newRow("top-up") << "/informacion/recarga_sms.php?u=demo" << 200
                                << QByteArray("<span id=\"balance\">100</span>");
        QTest::newRow("top-up escapes the user")
            << "/informacion/recarga_sms.php?u=a%3Cb%26c" << 200 << QByteArray("a&lt;b&amp;c");
        QTest::newRow("unknown") << "/no/existe" << 404 << QByteArray("404");
    }

    // On failure the body is printed, so a missing fragment shows what came back instead.
    void pages()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, fragment);

        const Http h = get(sim->url(path));
        QCOMPARE(h.status, status);
        QVERIFY2(h.body.contains(fragment), h.body.constData());
    }
};

CVM_TEST_GUILESS_MAIN(tst_PlatformSim)
#include "tst_platformsim.moc"
