/*
 * Runs cvXMLSend objects against live HTTP peers. A PlatformSim plays the messaging platform, and
 * a CannedServer on loopback gives replies the platform never does. Each test gets a configured
 * object from account(), queues messages or contacts, calls SendXML or SendXMLLista through
 * exchange(), and then checks the return value, the in-out texts, RXAutentificacion, each item's
 * Resultado and the requests the simulator recorded. initTestCase fixes the registry and requires
 * the simulator to be running. init resets the simulator before every test, so recorded requests
 * and set faults do not carry over between tests.
 */
#include "ErrorOf.h"
#include "runtime/automation.h"
#include "support/PlatformSim.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

using automation::Object;
using cvm::test::PlatformSim;

namespace {

// A loopback server that answers every connection with whatever respond() writes, for the
// replies the platform never gives: redirects, odd charsets, endless bodies.
class CannedServer
{
public:
    // Binds to port 0 on loopback so the kernel picks a free port, reads that port back with
    // getsockname, and only then starts the serving thread, so url() is valid as soon as
    // construction ends.
    explicit CannedServer(std::function<void(int)> respond) : m_respond(std::move(respond))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), len);
        ::listen(m_listener, 8);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // Raising m_stop is seen within one 50 ms poll timeout, so join returns promptly. The listener
    // is closed only after the thread has ended, so run never polls a closed descriptor.
    ~CannedServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/servlet").arg(m_port); }
    int connections() const { return m_connections; }

    // Loops until every byte is written, since send may write only part of the buffer.
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and any error ends the
    // loop quietly, which stops an endless body once the client hangs up.
    static void write(int fd, const QByteArray &bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n =
                ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }

private:
    // Serves one connection at a time: it reads the whole request, lets the callback answer, then
    // closes the socket.
    void run()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            readRequest(fd);
            m_respond(fd);
            ::close(fd);
        }
    }
    // Reads until the headers end and Content-Length more bytes have arrived. For example, with
    // the blank line at offset 200 and Content-Length 50, need = 200 + 4 + 50 = 254. The search is
    // done on a lower-cased copy so any header case matches, and 15 skips "content-length:".
    // Without that header, need ends at the blank line. EOF or an error stops reading early.
    static void readRequest(int fd)
    {
        QByteArray in;
        char buf[4096];
        qsizetype need = -1;
        while (need < 0 || in.size() < need) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            in.append(buf, n);
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (need < 0 && end >= 0) {
                const qsizetype at = in.toLower().indexOf("content-length:");
                need = end + 4 +
                       (at >= 0
                            ? in.mid(at + 15, in.indexOf('\r', at) - at - 15).trimmed().toLongLong()
                            : 0);
            }
        }
    }

    std::function<void(int)> m_respond;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Counted on the server thread and read from the test thread, hence atomic.
    std::atomic<int> m_connections{0};
};

// Sets Content-Length from the body and always adds Connection: close. Each extra header must end
// with its own CRLF.
QByteArray httpReply(const QByteArray &statusLine, const QByteArray &contentType,
                     const QByteArray &body, const QByteArray &extra = {})
{
    return statusLine + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra +
           "Connection: close\r\n\r\n" + body;
}

struct Exchange
{
    bool result = false;
    QString sBuffer;
    QString response;
    // The error number the call raised, or 0 when it completed.
    int error = 0;
};

Exchange exchange(const Object &o, const QString &member = QStringLiteral("SendXML"))
{
    QVariantList args{QString(), QString()};
    Exchange x;
    // errorOf catches the raised error, and args are still read afterwards, so a test sees what
    // was sent and received even when applying the reply failed.
    x.error = errorOf([&] { x.result = o.callInOut(member, args).toBool(); });
    x.sBuffer = args[0].toString();
    x.response = args[1].toString();
    return x;
}

QString rx(const Object &o, const char *field)
{
    return o.getObject(QStringLiteral("RXAutentificacion")).get(QLatin1String(field)).toString();
}

// Positions start at 1, as in the collection itself.
Object item(const Object &o, int position)
{
    return o.getObject(QStringLiteral("XMLMensajes")).getObject(QStringLiteral("Item"), {position});
}

} // namespace

class tst_cvxmlsend_platform final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        automation::registry::setPath(m_dir.filePath(QStringLiteral("classes.ini")));
        QVERIFY2(m_sim.isRunning(), qPrintable(m_sim.errorString()));
    }
    void init() { QVERIFY(m_sim.reset()); }

    void batchIsPostedAndApplied()
    {
        const Object o = account();
        const Object list = o.getObject(QStringLiteral("XMLMensajes"));
        list.call(QStringLiteral("Add"), {QStringLiteral("m1"), QStringLiteral("0034600000001"),
                                          QStringLiteral("Hola, qué tal ñ")});
        list.call(QStringLiteral("Add"),
                  {QStringLiteral("M2"), QStringLiteral("0034600000002"), QStringLiteral("x")});
        // "12" is too short to be a number the simulator accepts, so the third message must come
        // back with Resultado false and a Comentario.
        list.call(QStringLiteral("Add"),
                  {QStringLiteral("m3"), QStringLiteral("12"), QStringLiteral("mal")});
        const Exchange x = exchange(o);
        QCOMPARE(x.error, 0);
        QVERIFY(x.result);
        QCOMPARE(o.get(QStringLiteral("RXXML")).toString(), x.response);
        QCOMPARE(rx(o, "Resultado"), QStringLiteral("1"));
        // A fresh account reports Saldo 100 in balanceQueryAndRefusal; here two messages were
        // accepted and it reads 98.
        QCOMPARE(rx(o, "Saldo"), QStringLiteral("98"));
        QCOMPARE(rx(o, "Movil"), QStringLiteral("0034600000000"));
        QCOMPARE(rx(o, "Version"), QStringLiteral("325"));
        QVERIFY(rx(o, "AuTrace").startsWith(QLatin1String("Ok -> (01) (rootXML = XML[")));
        QVERIFY(rx(o, "AuTrace").endsWith(QLatin1String("(98)(0034600000000)(325)")));
        QCOMPARE(item(o, 1).get(QStringLiteral("Resultado")), QVariant(true));
        QCOMPARE(item(o, 2).get(QStringLiteral("Resultado")), QVariant(true));
        QCOMPARE(item(o, 3).get(QStringLiteral("Resultado")), QVariant(false));
        QVERIFY(!item(o, 3).get(QStringLiteral("Comentario")).toString().isEmpty());

        // On the wire: the two headers in order, the body as built, nothing URL-encoded.
        const auto requests = m_sim.messageRequests();
        QCOMPARE(requests.size(), 1);
        const cvm::test::SimRequest &r = requests.first();
        QCOMPARE(r.method, QStringLiteral("POST"));
        QCOMPARE(r.header(QStringLiteral("Accept")), QStringLiteral("*/*"));
        QCOMPARE(r.header(QStringLiteral("Content-Type")),
                 QStringLiteral("application/x-www-form-urlencoded"));
        // Header names are compared case-insensitively, and Accept must come before Content-Type
        // in the request.
        int accept = -1, type = -1;
        for (int i = 0; i < r.headers.size(); ++i) {
            if (r.headers[i].first.compare(QLatin1String("Accept"), Qt::CaseInsensitive) == 0)
                accept = i;
            if (r.headers[i].first.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
                type = i;
        }
        QVERIFY(accept >= 0 && accept < type);
        // The body is SendParam, then the raw request, then CRLF, with nothing URL-encoded even
        // though Content-Type says form-urlencoded; the stored message text keeps its accents.
        QCOMPARE(r.body, (QStringLiteral("xml=") + x.sBuffer + QStringLiteral("\r\n")).toLatin1());
        QCOMPARE(m_sim.messages().at(0).toObject().value(QLatin1String("texto")).toString(),
                 QStringLiteral("Hola, qué tal ñ"));
    }

    // An empty or one-character SendParam is left out, so the body is just the request and a CRLF.
    void shortSendParamIsLeftOut_data()
    {
        QTest::addColumn<QString>("sendParam");
        QTest::newRow("empty") << QString();
        QTest::newRow("one character") << QStringLiteral("x");
    }
    void shortSendParamIsLeftOut()
    {
        QFETCH(QString, sendParam);
        const Object o = account();
        o.set(QStringLiteral("SendParam"), sendParam);
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        const Exchange x = exchange(o);
        const auto requests = m_sim.messageRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().body, (x.sBuffer + QStringLiteral("\r\n")).toLatin1());
    }

    void balanceQueryAndRefusal()
    {
        const Object o = account();
        o.getObject(QStringLiteral("XMLMensajes"))
            .call(QStringLiteral("Add"),
                  {QStringLiteral("1"), QStringLiteral("xxx"), QStringLiteral("getsaldo")});
        QVERIFY(exchange(o).result);
        QCOMPARE(rx(o, "Resultado"), QStringLiteral("1"));
        QCOMPARE(rx(o, "Saldo"), QStringLiteral("100"));

        // A wrong password still gets a parsed reply, so the call returns true while Resultado,
        // AuTrace and the item all show the refusal.
        const Object wrong = account(QStringLiteral("otra"));
        wrong.getObject(QStringLiteral("XMLMensajes"))
            .call(QStringLiteral("Add"),
                  {QStringLiteral("1"), QStringLiteral("0034600000001"), QStringLiteral("x")});
        const Exchange x = exchange(wrong);
        QVERIFY(x.result); // the platform answered, and refused
        QVERIFY(rx(wrong, "Resultado") != QLatin1String("1"));
        QVERIFY(!rx(wrong, "Comentario").isEmpty());
        QVERIFY(rx(wrong, "AuTrace").startsWith(QLatin1String("Ko -> ")));
        QCOMPARE(item(wrong, 1).get(QStringLiteral("Resultado")), QVariant(false));
    }

    // Each row names a simulator fault and the expected return, raised error, AuTrace prefix and
    // first item's Resultado. Transport failures return false; replies that cannot be read return
    // true with Ko; replies that were read but lack parts give Ok, and the message counts as
    // accepted only where the reply gives it a result that can be read.
    void platformFaults_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<bool>("firstAccepted");
        QTest::newRow("status500") << "status500" << false << 0 << "Ko -> " << false;
        QTest::newRow("close") << "close" << false << 0 << "Ko -> " << false;
        QTest::newRow("malformed") << "malformed" << true << 0 << "Ko -> " << false;
        QTest::newRow("partial") << "partial" << true << 0 << "Ko -> " << false;
        QTest::newRow("empty") << "empty" << true << 0 << "Ko -> " << false;
        QTest::newRow("unknownid") << "unknownid" << true << 0 << "Ok -> " << false;
        // Accepted, whatever the reply lacks: the messages it gives a readable result have it.
        QTest::newRow("nosaldo") << "nosaldo" << true << 0 << "Ok -> " << true;
        QTest::newRow("missingid") << "missingid" << true << 0 << "Ok -> " << false;
        QTest::newRow("nodadovezo") << "nodadovezo" << true << 0 << "Ok -> " << false;
        QTest::newRow("badresult") << "badresult" << true << 0 << "Ok -> " << false;
        QTest::newRow("noversion") << "noversion" << true << 0 << "Ok -> " << true;
        QTest::newRow("numericresult") << "numericresult" << true << 0 << "Ok -> " << true;
        QTest::newRow("spacedresult") << "spacedresult" << true << 0 << "Ok -> " << true;
        QTest::newRow("upperdecl") << "upperdecl" << true << 0 << "Ok -> " << true;
        QTest::newRow("duplicateid") << "duplicateid" << true << 0 << "Ok -> " << true;
    }
    void platformFaults()
    {
        QFETCH(QString, mode);
        QFETCH(bool, result);
        QFETCH(int, error);
        QFETCH(QString, trace);
        QFETCH(bool, firstAccepted);
        QVERIFY(m_sim.setFault(mode));
        const Object o = account();
        o.getObject(QStringLiteral("XMLMensajes"))
            .call(QStringLiteral("Add"),
                  {QStringLiteral("a"), QStringLiteral("0034600000001"), QStringLiteral("x")});
        const Exchange x = exchange(o);
        QCOMPARE(x.error, error);
        // The return can only be true when nothing was raised.
        QCOMPARE(x.result, error == 0 && result);
        // Even when applying the reply raises, the caller's variables hold what was sent and got.
        QVERIFY(x.sBuffer.startsWith(QLatin1String("<?xml")));
        QCOMPARE(o.get(QStringLiteral("RXXML")).toString(), x.response);
        QVERIFY2(rx(o, "AuTrace").startsWith(trace), qPrintable(rx(o, "AuTrace")));
        QCOMPARE(item(o, 1).get(QStringLiteral("Resultado")), QVariant(firstAccepted));
        if (mode == QLatin1String("status500"))
            QCOMPARE(x.response, QStringLiteral("Fallo el envio, Error: 500 Internal Server Error "
                                                "Respuesta: <html><body>Error interno del "
                                                "servidor</body></html>"));
        if (mode == QLatin1String("close"))
            QVERIFY(x.response.startsWith(QLatin1String("Error ENVXML : ")));
        // Resultado keeps its surrounding spaces as the reply gave them.
        if (mode == QLatin1String("spacedresult"))
            QCOMPARE(rx(o, "Resultado"), QStringLiteral(" 1 "));
    }

    // Lacc U publishes two contacts under tag amigos; CADD 2 and CERR 0 show that both were added
    // without error.
    void listIsPublishedAndRead()
    {
        const Object o = account();
        o.set(QStringLiteral("Lacc"), QStringLiteral("U"));
        o.set(QStringLiteral("Ltag"), QStringLiteral("amigos"));
        o.set(QStringLiteral("Nborrar"), QStringLiteral("1"));
        const Object list = o.getObject(QStringLiteral("XMLMensajes"));
        list.call(QStringLiteral("AddContacto"),
                  {QStringLiteral("1"), QStringLiteral("0034600000001"), QStringLiteral("Ana"),
                   QString()});
        list.call(QStringLiteral("AddContacto"),
                  {QStringLiteral("2"), QStringLiteral("0034600000002"), QStringLiteral("Íñigo"),
                   QStringLiteral("jefe")});
        QVERIFY(exchange(o, QStringLiteral("SendXMLLista")).result);
        QCOMPARE(rx(o, "Resultado"), QStringLiteral("1"));
        QCOMPARE(rx(o, "CADD"), QStringLiteral("2"));
        QCOMPARE(rx(o, "CERR"), QStringLiteral("0"));

        // Reading the list back without contacts; a second read appends behind the first.
        const Object reader = account();
        // Lacc S with the same tag reads the list into XMLListas; each read appends, so Count goes
        // from 2 to 4.
        reader.set(QStringLiteral("Lacc"), QStringLiteral("S"));
        reader.set(QStringLiteral("Ltag"), QStringLiteral("amigos"));
        QCOMPARE(exchange(reader, QStringLiteral("SendXMLLista")).error, 0);
        const Object listas = reader.getObject(QStringLiteral("XMLListas"));
        QCOMPARE(listas.get(QStringLiteral("Count")).toInt(), 2);
        QCOMPARE(listas.getObject(QStringLiteral("Item"), {2}).get(QStringLiteral("Movil")),
                 QVariant(QStringLiteral("0034600000002")));
        QCOMPARE(exchange(reader, QStringLiteral("SendXMLLista")).error, 0);
        QCOMPARE(listas.get(QStringLiteral("Count")).toInt(), 4);
    }

    // A 302 is reported as a failure that quotes its status line and body. One connection means
    // the Location was not followed.
    void redirectIsNotFollowed()
    {
        CannedServer server([](int fd) {
            CannedServer::write(fd, httpReply("HTTP/1.1 302 Found", "text/plain", "moved",
                                              "Location: http://127.0.0.1:1/elsewhere\r\n"));
        });
        const Object o = account();
        o.set(QStringLiteral("URL"), server.url());
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        const Exchange x = exchange(o);
        QVERIFY(!x.result);
        QCOMPARE(x.response, QStringLiteral("Fallo el envio, Error: 302 Found Respuesta: moved"));
        QCOMPARE(server.connections(), 1);
    }

    // Three bodies carry the same XML: UTF-8 named in Content-Type, Latin-1 declared in the XML,
    // and UTF-8 with neither a charset nor an encoding.
    void replyTextFollowsItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><RXEnvio><Autentificacion><Usuario>u"
            "</Usuario><Time>t</Time><Resultado>1</Resultado><Comentario>Señal €</Comentario>"
            "<Saldo>1</Saldo><Movil>m</Movil></Autentificacion><Dadovezo/></RXEnvio>");
        QByteArray latin = xml.toLatin1();
        // toLatin1 turns "€" into "?", so every "?" becomes byte 0x80 and the two inside the
        // declaration are put back, leaving only the comment's character changed.
        latin.replace("?", "\x80").replace("\x80xml", "?xml").replace("\"\x80>", "\"?>");
        QTest::newRow("named utf-8") << QByteArray("text/xml; charset=utf-8") << xml.toUtf8();
        QTest::newRow("declared latin1") << QByteArray("text/xml") << latin;
        QTest::newRow("unnamed utf-8")
            << QByteArray("text/xml")
            << QString(xml).remove(QLatin1String(" encoding=\"ISO-8859-1\"")).toUtf8();
    }
    void replyTextFollowsItsCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        // The callback captures contentType and body by reference; they outlive the server, which
        // is destroyed at the end of this scope.
        CannedServer server([&](int fd) {
            CannedServer::write(fd, httpReply("HTTP/1.1 200 OK", contentType, body));
        });
        const Object o = account();
        o.set(QStringLiteral("URL"), server.url());
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        QVERIFY(exchange(o).result);
        QCOMPARE(rx(o, "Comentario"), QStringLiteral("Señal €"));
    }

    // The server streams 80 chunks of 1 MiB after headers with no Content-Length. The client stops
    // past 64 MB and reports the body as too large instead of reading on.
    void endlessReplyIsCutOff()
    {
        CannedServer server([](int fd) {
            CannedServer::write(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                                    "Connection: close\r\n\r\n");
            const QByteArray chunk(1 << 20, 'a');
            for (int i = 0; i < 80; ++i)
                CannedServer::write(fd, chunk);
        });
        const Object o = account();
        o.set(QStringLiteral("URL"), server.url());
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        const Exchange x = exchange(o);
        QVERIFY(!x.result);
        QCOMPARE(x.response, QStringLiteral("Error ENVXML : La respuesta del servidor es "
                                            "demasiado grande (más de 64 MB)"));
    }

    // A file URL and text that is not an address are refused before any connection, while the
    // closed port fails at connect. Either way AuTrace shows an empty root.
    void onlyWebAddressesArePosted_data()
    {
        QTest::addColumn<QString>("url");
        // The failure's cause, in Spanish whatever the HTTP client's language.
        QTest::addColumn<QString>("cause");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd")
                              << "URL sin protocolo: file:///etc/passwd";
        QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:1/servlet")
                                     << "No se puede conectar con el servidor";
        QTest::newRow("not an address")
            << QStringLiteral("::nada::") << "URL sin protocolo: ::nada::";
    }
    void onlyWebAddressesArePosted()
    {
        QFETCH(QString, url);
        QFETCH(QString, cause);
        const Object o = account();
        o.set(QStringLiteral("URL"), url);
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        const Exchange x = exchange(o);
        QVERIFY(!x.result);
        QCOMPARE(x.response, QStringLiteral("Error ENVXML : ") + cause);
        QVERIFY(rx(o, "AuTrace").startsWith(QLatin1String("Ko -> (01) (rootXML = XML[])")));
    }

private:
    // Builds an object with user demo, the given password, the simulator's message URL, SendParam
    // "xml=" and EnviarTodo false. Passing another password gives the refused account.
    Object account(const QString &password = QStringLiteral("demo")) const
    {
        Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        o.set(QStringLiteral("Usuario"), QStringLiteral("demo"));
        o.set(QStringLiteral("Clave"), password);
        o.set(QStringLiteral("URL"), m_sim.messageUrl());
        o.set(QStringLiteral("SendParam"), QStringLiteral("xml="));
        o.set(QStringLiteral("EnviarTodo"), false);
        return o;
    }

    QTemporaryDir m_dir;
    // Started with the test object; initTestCase checks that it runs, and init resets it before
    // each test.
    PlatformSim m_sim;
};

CVM_TEST_GUILESS_MAIN(tst_cvxmlsend_platform)
#include "tst_cvxmlsend_platform.moc"
