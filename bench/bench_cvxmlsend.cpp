// The library's costs for a 500-message batch: building the request, parsing and applying the
// reply, and the whole exchange against platform-sim next to a plain libcurl POST of the same
// bytes to the same server.
#include "cvXMLSend/XMLSendClass.h"
#include "runtime/automation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>

namespace {

// Messages per batch in every benchmark here; reply() returns one result for each id that fill()
// gives.
constexpr int kMessages = 500;

// The day number cycles from 1 to 28: i = 30 gives day 3. The text includes accented characters
// and º.
QString messageText(int i)
{
    return QStringLiteral("Recordatorio: su cita del día %1 es a las 10:30 en la consulta nº 4 de "
                          "la calle Mayor. Si no puede acudir, responda a este mensaje. Gracias!")
        .arg(i % 28 + 1);
}

// Fills the object directly, without the registry: credentials, sender, the xml= field prefix,
// then 500 messages with ids 100000 to 100499 and numbers from 0034610000000. These match what
// batchObject sets through automation.
void fill(cvxml::XMLSendClass &o)
{
    o.Usuario = QStringLiteral("demo");
    o.Clave = QStringLiteral("demo");
    o.Remitente = QStringLiteral("Clínica");
    o.SendParam = QStringLiteral("xml=");
    for (int i = 0; i < kMessages; ++i)
        o.mensajes()->Add(QString::number(100000 + i), QStringLiteral("00346%1").arg(10000000 + i),
                          messageText(i));
}

// A reply that accepts the batch: Resultado 1 in the authentication part and one accepted Mensaje
// for each id from 100000, so every message added by fill has a result.
QString reply()
{
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><RXEnvio>"
                               "<Autentificacion><Usuario>demo</Usuario><Time>20240101120000"
                               "</Time><Resultado>1</Resultado><Comentario>Envio aceptado"
                               "</Comentario><Saldo>4500</Saldo><Movil>0034600000000</Movil>"
                               "<Version>325</Version></Autentificacion><Dadovezo>");
    for (int i = 0; i < kMessages; ++i)
        x += QStringLiteral("<Mensaje><Id>%1</Id><Resultado>True</Resultado><Comentario>Mensaje "
                            "aceptado</Comentario></Mensaje>")
                 .arg(100000 + i);
    return x + QStringLiteral("</Dadovezo></RXEnvio>");
}

// Times BuildXML alone; DoNotOptimize keeps the unused result from being discarded. The byte
// counter comes from one extra build after timing.
void BM_BuildRequest500(benchmark::State &state)
{
    cvxml::XMLSendClass o;
    fill(o);
    for (auto _ : state)
        benchmark::DoNotOptimize(o.BuildXML());
    state.counters["bytes"] = double(o.BuildXML().size());
}
BENCHMARK(BM_BuildRequest500)->Unit(benchmark::kMillisecond);

// The same reply is parsed and applied to the same object each iteration; the result check runs
// once, after timing.
void BM_ParseApplyReply500(benchmark::State &state)
{
    cvxml::XMLSendClass o;
    fill(o);
    const QString text = reply();
    for (auto _ : state)
        o.ReadXMLResponse(text);
    if (!o.mensajes()->list.at(kMessages)->Resultado)
        state.SkipWithError("the reply was not applied");
}
BENCHMARK(BM_ParseApplyReply500)->Unit(benchmark::kMillisecond);

// platform-sim on a free loopback port, with an account that never runs out of credit.
struct Sim
{
    // Each failure (no temporary folder, no file, no start) returns early with port still 0. The
    // send benchmark reads that as a simulator that did not start.
    Sim()
    {
        if (!dir.isValid())
            return;
        const QString accounts = dir.filePath(QStringLiteral("accounts.json"));
        QFile f(accounts);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(R"({"version": "325", "accounts": [{"user": "demo", "password": "demo",
                    "balance": 1000000000000, "mobile": "0034600000000"}]})");
        f.close();
        // Port 0 lets the simulator choose a free port, which it then reports on its output.
        process.start(QStringLiteral(CVM_PLATFORM_SIM_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--accounts"),
                       accounts, QStringLiteral("--time-window"), QStringLiteral("-1"),
                       QStringLiteral("--exit-with-parent")});
        if (!process.waitForStarted(5000))
            return;
        // Reads output lines until one starts with LISTENING; mid(10) skips that word and its
        // space, so "LISTENING 40123" gives 40123. If no line arrives within 5 s, the loop ends
        // with port 0.
        while (process.waitForReadyRead(5000)) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("LISTENING ")) {
                port = line.mid(10).toInt();
                break;
            }
        }
    }
    ~Sim()
    {
        // Stops the simulator and waits up to 3 s for it to exit.
        process.terminate();
        process.waitForFinished(3000);
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/servlet/corvaneMessage.servlet.Servlet")
            .arg(port);
    }
    // The simulator keeps every request; forgetting them keeps its cost flat over a long run.
    void reset() const
    {
        // The reply bytes are thrown away, but the write callback must still report them all taken
        // or curl counts the transfer as failed. The + turns the lambda into a plain function
        // pointer for the variadic curl_easy_setopt. The transfer's result is not checked.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
        const QByteArray address =
            QStringLiteral("http://127.0.0.1:%1/_sim/reset").arg(port).toLatin1();
        curl_easy_setopt(c.get(), CURLOPT_URL, address.constData());
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(
            c.get(), CURLOPT_WRITEFUNCTION,
            +[](char *, size_t s, size_t n, void *) { return s * n; });
        curl_easy_perform(c.get());
    }

    // Holds accounts.json for as long as the simulator runs.
    QTemporaryDir dir;
    QProcess process;
    // Stays 0 until a LISTENING line is read.
    int port = 0;
};

// Started on the first call and shared by every later one, so benchmarks that never call it start
// no simulator.
Sim &sim()
{
    static Sim s;
    return s;
}

// Appends each chunk to the QByteArray passed as write data, and returns the full count so curl
// continues.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    return size * count;
}

// What the library's exchange is measured against: the same body, the same headers, one easy
// handle per post as the library uses, and the reply read to the end.
bool plainPost(const QString &url, const QByteArray &body)
{
    // Returns true only when the transfer succeeds and the reply carries an authentication result
    // of 1.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Accept: */*");
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    // An empty Expect header stops curl from sending Expect: 100-continue, so the body goes at
    // once instead of waiting for the server.
    headers = curl_slist_append(headers, "Expect:");
    const QByteArray address = url.toLatin1();
    QByteArray received;
    curl_easy_setopt(c.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers);
    // The size is set explicitly so curl does not measure the body with strlen; curl reads
    // straight from body, which outlives the transfer.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &received);
    const bool ok = curl_easy_perform(c.get()) == CURLE_OK;
    curl_slist_free_all(headers);
    return ok && received.contains("<Resultado>1</Resultado>");
}

automation::Object batchObject(const QString &url)
{
    // Created by class name through automation, so the library registered in main is the one
    // loaded.
    automation::Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
    o.set(QStringLiteral("Usuario"), QStringLiteral("demo"));
    o.set(QStringLiteral("Clave"), QStringLiteral("demo"));
    o.set(QStringLiteral("URL"), url);
    o.set(QStringLiteral("SendParam"), QStringLiteral("xml="));
    o.set(QStringLiteral("Remitente"), QStringLiteral("Clínica"));
    // Each Add on the message list takes an id, a number and a text, as in fill.
    const automation::Object list = o.getObject(QStringLiteral("XMLMensajes"));
    for (int i = 0; i < kMessages; ++i)
        list.call(QStringLiteral("Add"),
                  {QString::number(100000 + i), QStringLiteral("00346%1").arg(10000000 + i),
                   messageText(i)});
    return o;
}

// Both exchanges within each iteration, so the ratio is taken under the same load. The batch
// object is filled outside the timing, as the program fills it before it sends.
void BM_SendXML500VsPlainPost(benchmark::State &state)
{
    // Port 0 means Sim's constructor gave up.
    if (sim().port == 0) {
        state.SkipWithError("platform-sim did not start");
        return;
    }
    const QString url = sim().url();
    double sendSeconds = 0, plainSeconds = 0;
    int round = 0;
    QByteArray lastBody;
    for (auto _ : state) {
        state.PauseTiming();
        // Every 50th round, the simulator's stored requests are dropped with timing paused, so its
        // cost does not grow over the run.
        if (++round % 50 == 0)
            sim().reset();
        // Rebuilt each round with timing paused, because SendXML runs on an already filled object.
        const automation::Object o = batchObject(url);
        state.ResumeTiming();

        // Each exchange goes first every other round; when the plain post goes first it sends
        // the previous round's request.
        QElapsedTimer t;
        qint64 plainNs = 0;
        // Even rounds post first, using last round's request. Round 1 is odd, and the empty check
        // covers any round before a body has been captured.
        if (round % 2 == 0 && !lastBody.isEmpty()) {
            t.start();
            if (!plainPost(url, lastBody)) {
                state.SkipWithError("the plain post failed");
                break;
            }
            plainNs = t.nsecsElapsed();
        }
        t.start();
        // Two in/out arguments; afterwards args[0] is taken as the request text that becomes the
        // plain post's body.
        QVariantList args{QString(), QString()};
        o.callInOut(QStringLiteral("SendXML"), args);
        const qint64 sendNs = t.nsecsElapsed();
        if (o.getObject(QStringLiteral("RXAutentificacion")).get(QStringLiteral("Resultado")) !=
            QVariant(QStringLiteral("1"))) {
            state.SkipWithError("the platform refused the batch");
            break;
        }
        // Rebuilt as the form body, in Latin-1: the xml= prefix, the request, then CRLF.
        lastBody =
            (QStringLiteral("xml=") + args[0].toString() + QStringLiteral("\r\n")).toLatin1();
        // Odd rounds post afterwards, using this round's own request.
        if (round % 2 == 1) {
            t.restart();
            if (!plainPost(url, lastBody)) {
                state.SkipWithError("the plain post failed");
                break;
            }
            plainNs = t.nsecsElapsed();
        }
        // A round that ends in a break adds neither time.
        sendSeconds += double(sendNs) / 1e9;
        plainSeconds += double(plainNs) / 1e9;
    }
    // kAvgIterations divides by the iteration count: 6 s of SendXML over 300 rounds reports 20 ms.
    state.counters["sendxml_ms"] =
        benchmark::Counter(sendSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["plain_post_ms"] =
        benchmark::Counter(plainSeconds * 1e3, benchmark::Counter::kAvgIterations);
    // SendXML time divided by plain-post time; 0 when no plain post was timed.
    state.counters["ratio"] = plainSeconds > 0 ? sendSeconds / plainSeconds : 0;
}
// Runs for at least 3 s of measured time rather than a fixed number of rounds.
BENCHMARK(BM_SendXML500VsPlainPost)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The library under test is the one this build made, found through a private registry.
    QTemporaryDir registry;
    // The registry file sits in a temporary folder that exists until main returns, after every
    // benchmark has run.
    automation::registry::setPath(registry.filePath(QStringLiteral("classes.ini")));
    automation::registry::add(QStringLiteral("cvXMLSend.XMLSendClass"),
                              QStringLiteral(CVM_XMLSEND_LIBRARY));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
