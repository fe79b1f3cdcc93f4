/*
 * Starts the platform simulator as a child process and talks to its HTTP control endpoints over
 * blocking loopback sockets. start writes the accounts and options to a JSON file in a temporary
 * folder, launches the simulator on port 0 and learns the real port from the first line it prints.
 * Every reader and setter ends in call, which sends one HTTP/1.1 request with Connection: close
 * and returns the body after the blank line. Setters send their values as a percent-encoded query
 * through post, and readers parse the body as JSON. port_ stays 0 after a failed start, and error_
 * holds the reason.
 */
#include "PlatformSim.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

namespace cvm::test {

namespace {

const char kServletPath[] = "/servlet/corvaneMessage.servlet.Servlet";

// Joins entries as key=value pairs separated by "&", in the map's key order, with both sides
// percent-encoded. Booleans become "1" or "0" instead of "true" or "false", so {count: 2, apply:
// true} gives "apply=1&count=2". An empty map gives an empty array.
QByteArray encodeParams(const QVariantMap &params)
{
    QByteArray query;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!query.isEmpty())
            query += '&';
        QString value = it->toString();
        if (it->typeId() == QMetaType::Bool)
            value = it->toBool() ? QStringLiteral("1") : QStringLiteral("0");
        query += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(value);
    }
    return query;
}

} // namespace

QString SimRequest::header(const QString &name) const
{
    // The name is compared without regard to case. The first matching header wins when a name
    // repeats.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Uses one default account and default Options. Constructors report no failure, so callers check
// isRunning() and errorString().
PlatformSim::PlatformSim() : PlatformSim(QList<SimAccount>{SimAccount{}}) {}

PlatformSim::PlatformSim(const QList<SimAccount> &accounts) : PlatformSim(accounts, Options{}) {}

PlatformSim::PlatformSim(const QList<SimAccount> &accounts, const Options &options)
{
    start(accounts, options);
}

PlatformSim::~PlatformSim()
{
    // Asks the process to stop, waits 3 s, then kills it. Nothing runs if start failed before the
    // process was created.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
}

bool PlatformSim::start(const QList<SimAccount> &accounts, const Options &options)
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return false;
    }
    QJsonArray list;
    for (const SimAccount &a : accounts) {
        list.append(QJsonObject{{QStringLiteral("user"), a.user},
                                {QStringLiteral("password"), a.password},
                                {QStringLiteral("balance"), a.balance},
                                {QStringLiteral("mobile"), a.mobile},
                                {QStringLiteral("active"), a.active},
                                {QStringLiteral("senderAccepted"), a.senderAccepted},
                                {QStringLiteral("cost"), a.cost},
                                {QStringLiteral("fault"), a.fault}});
    }
    const QString accountsPath = dir_.filePath(QStringLiteral("accounts.json"));
    QFile file(accountsPath);
    const QJsonObject root{{QStringLiteral("version"), options.version},
                           {QStringLiteral("accounts"), list}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0) {
        error_ = QStringLiteral("cannot write ") + accountsPath;
        return false;
    }
    file.close();

    process_ = std::make_unique<QProcess>();
    // The simulator's stderr goes to the test's own stderr, while stdout stays readable for the
    // port line.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QStringLiteral(CVM_PLATFORM_SIM_PATH),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--accounts"),
                     accountsPath, QStringLiteral("--time-window"),
                     QString::number(options.timeWindow), QStringLiteral("--exit-with-parent")});
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("platform-sim did not start: ") + process_->errorString();
        return false;
    }
    // One 10 s deadline covers the whole wait for the first line. The wait is at least 1 ms
    // because 0 would not wait and a negative value would wait forever.
    QDeadlineTimer deadline(10000);
    while (!process_->canReadLine()) {
        if (deadline.hasExpired() || process_->state() != QProcess::Running ||
            !process_->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // The line may arrive together with the exit or the timeout, so it is checked once
            // more before failing.
            if (process_->canReadLine())
                break;
            error_ = QStringLiteral("platform-sim gave no port");
            return false;
        }
    }
    const QByteArray line = process_->readLine().trimmed();
    if (!line.startsWith("LISTENING ")) {
        error_ = QStringLiteral("platform-sim said: ") + QString::fromUtf8(line);
        return false;
    }
    // "LISTENING " is 10 characters, so "LISTENING 41873" gives 41873. A non-number gives 0, and
    // start then fails.
    port_ = quint16(line.mid(10).toUInt());
    return port_ != 0;
}

bool PlatformSim::isRunning() const
{
    // Needs both a port learned from the simulator and a process still running.
    return port_ != 0 && process_ && process_->state() == QProcess::Running;
}

QString PlatformSim::errorString() const
{
    return error_;
}

quint16 PlatformSim::port() const
{
    return port_;
}

QString PlatformSim::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString PlatformSim::url(const QString &path) const
{
    return QStringLiteral("http://") + host() + path;
}

QString PlatformSim::messageUrl() const
{
    return url(QLatin1String(kServletPath));
}

QByteArray PlatformSim::call(const QByteArray &method, const QString &pathAndQuery, bool *ok) const
{
    *ok = false;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForConnected(5000))
        return {};
    // Connection: close makes the simulator end the exchange, and that end is what the read loop
    // below waits for.
    socket.write(method + ' ' + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: " + host().toUtf8() +
                 "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    QByteArray reply;
    QDeadlineTimer deadline(10000);
    // Reads in 100 ms slices until the peer closes or 10 s pass. The final readAll picks up bytes
    // that came with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    reply += socket.readAll();
    const qsizetype split = reply.indexOf("\r\n\r\n");
    if (split < 0)
        return {};
    // "HTTP/1.1 200 OK" splits into three words, and only a second word of exactly "200" sets ok.
    // The body is returned for any status. A failed connection or a reply without a header end
    // gives an empty array with ok false.
    const QList<QByteArray> status = reply.left(reply.indexOf("\r\n")).split(' ');
    *ok = status.size() >= 2 && status[1] == "200";
    return reply.mid(split + 4);
}

bool PlatformSim::post(const QString &path, const QVariantMap &params) const
{
    bool ok = false;
    const QByteArray query = encodeParams(params);
    // Parameters travel in the query string, and the body stays empty.
    call("POST", query.isEmpty() ? path : path + QLatin1Char('?') + QString::fromLatin1(query),
         &ok);
    return ok;
}

QList<SimRequest> PlatformSim::requests() const
{
    bool ok = false;
    // ok is not checked. A failed call parses to an empty array, so the result is an empty list.
    const QJsonArray list =
        QJsonDocument::fromJson(call("GET", QStringLiteral("/_sim/requests"), &ok)).array();
    QList<SimRequest> out;
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        SimRequest r;
        r.method = o.value(QLatin1String("method")).toString();
        r.path = o.value(QLatin1String("path")).toString();
        r.query = o.value(QLatin1String("query")).toString();
        const QJsonObject headers = o.value(QLatin1String("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            r.headers.append({it.key(), it->toString()});
        r.body = QByteArray::fromBase64(o.value(QLatin1String("bodyBase64")).toString().toLatin1());
        out.append(r);
    }
    return out;
}

QList<SimRequest> PlatformSim::messageRequests() const
{
    QList<SimRequest> out;
    for (const SimRequest &r : requests()) {
        // Only the path is compared, so any query string still matches.
        if (r.path == QLatin1String(kServletPath))
            out.append(r);
    }
    return out;
}

QJsonArray PlatformSim::messages() const
{
    bool ok = false;
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/_sim/messages"), &ok)).array();
}

QJsonObject PlatformSim::account(const QString &user) const
{
    bool ok = false;
    const QJsonArray list =
        QJsonDocument::fromJson(call("GET", QStringLiteral("/_sim/accounts"), &ok)).array();
    // Returns the first entry whose user matches. An unknown user or a failed call gives an empty
    // object.
    for (const QJsonValue &v : list) {
        if (v.toObject().value(QLatin1String("user")).toString() == user)
            return v.toObject();
    }
    return {};
}

QJsonObject PlatformSim::lists() const
{
    bool ok = false;
    return QJsonDocument::fromJson(call("GET", QStringLiteral("/_sim/lists"), &ok)).object();
}

bool PlatformSim::setFault(const QString &mode, int count, const QVariantMap &params)
{
    // mode and count overwrite any keys of the same name in params.
    QVariantMap all = params;
    all.insert(QStringLiteral("mode"), mode);
    all.insert(QStringLiteral("count"), count);
    return post(QStringLiteral("/_sim/fault"), all);
}

bool PlatformSim::setAccount(const QString &user, const QVariantMap &values)
{
    QVariantMap all = values;
    // user overwrites a "user" key in values.
    all.insert(QStringLiteral("user"), user);
    return post(QStringLiteral("/_sim/account"), all);
}

bool PlatformSim::setConfig(const QVariantMap &values)
{
    return post(QStringLiteral("/_sim/config"), values);
}

bool PlatformSim::setSignup(const QVariantMap &values)
{
    return post(QStringLiteral("/_sim/signup"), values);
}

bool PlatformSim::reset()
{
    // An empty map posts the bare path with no "?".
    return post(QStringLiteral("/_sim/reset"), {});
}

} // namespace cvm::test
