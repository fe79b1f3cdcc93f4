#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace cvm::test {

// One platform account of the simulator.
struct SimAccount
{
    QString user = QStringLiteral("demo");
    QString password = QStringLiteral("demo");
    qint64 balance = 100;
    QString mobile = QStringLiteral("0034600000000");
    bool active = true;         // false: every request is refused as an inactive account
    bool senderAccepted = true; // false: a request with a sender gets "Remitente NO Aceptado"
    qint64 cost = 1;            // credits per message
    QString fault;              // fault mode for every request of this account (see setFault)

    static SimAccount named(const QString &user, const QString &password, qint64 balance = 100)
    {
        SimAccount a;
        a.user = user;
        a.password = password;
        a.balance = balance;
        return a;
    }
};

// One HTTP request the simulator received (control requests excluded).
struct SimRequest
{
    QString method;
    QString path;
    QString query;                              // raw, without "?"
    QList<std::pair<QString, QString>> headers; // as received, in order
    QByteArray body;                            // exact bytes

    QString header(const QString &name) const; // case-insensitive; empty when absent
};

// Runs tools/platform-sim on a free loopback port for one test (or one test case) and talks
// to its control endpoints. Start it, point the code under test at host() or messageUrl(), and
// read back what arrived with requests() or messages().
//
//     cvm::test::PlatformSim sim;                 // account demo/demo, balance 100
//     QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
//     sim.setFault("status500");                  // the next message request fails
//     ... code under test posts to sim.messageUrl() ...
//     QCOMPARE(sim.requests().size(), 1);
//
// Control calls are plain blocking socket exchanges: they run no event loop, so they are safe
// between the steps of code that blocks on its own HTTP post.
class PlatformSim
{
public:
    struct Options
    {
        // Seconds a request's Time may lie from the machine's clock; negative: no check (for
        // tests that build requests with a fixed clock).
        qint64 timeWindow = -1;
        QString version = QStringLiteral("325"); // announced newest version; empty: no Version
    };

    PlatformSim();
    explicit PlatformSim(const QList<SimAccount> &accounts);
    PlatformSim(const QList<SimAccount> &accounts, const Options &options);
    ~PlatformSim(); // stops the simulator

    PlatformSim(const PlatformSim &) = delete;
    PlatformSim &operator=(const PlatformSim &) = delete;

    bool isRunning() const;
    QString errorString() const;

    quint16 port() const;
    QString host() const;                        // "127.0.0.1:PORT"
    QString url(const QString &path = {}) const; // "http://127.0.0.1:PORT" + path
    QString messageUrl() const;                  // url("/servlet/corvaneMessage.servlet.Servlet")

    // Everything received, in order; messages() only the messages of message requests as the
    // platform read them: user, id, destino, texto (decoded), remitente, app, resultado,
    // comentario.
    QList<SimRequest> requests() const;
    QList<SimRequest> messageRequests() const; // requests() to the message servlet only
    QJsonArray messages() const;
    QJsonObject account(const QString &user) const; // current state; empty when unknown
    QJsonObject lists() const; // user -> list tag -> [{id, movil, name, comment}]

    // Failing replies: "status500", "close" (connection dropped mid-reply), "malformed" (not
    // XML), "partial" (reply cut in half), "empty", "nosaldo", "missingid", "unknownid",
    // "badresult", "missingidone", "badresultone" (the first message alone), "nodadovezo"; such a
    // request takes no effect on the platform unless params
    // holds apply=1. Valid but unusual replies, which take effect: "slow" (reply after `ms`),
    // "noversion", "numericresult", "spacedresult", "upperdecl", "duplicateid". And "random"
    // with params seed, rate (0..1), modes ("a,b,c"). The next `count` message requests get
    // it (0: all until setFault("none")). params may also hold scope ("servlet", "pages",
    // "all"). tools/platform-sim/README.md describes each mode.
    bool setFault(const QString &mode, int count = 1, const QVariantMap &params = {});
    // Creates or changes an account: keys password, balance, mobile, active, senderAccepted,
    // cost, fault.
    bool setAccount(const QString &user, const QVariantMap &values);
    // version, timeWindow, refuseDestinations ("N1,N2": refused per message), refuseIds
    // ("K1,K2": messages of these ids refused), refuseRate and refuseSeed (random refusals).
    bool setConfig(const QVariantMap &values);
    // How the sign-up pages end: result ("ok", "OK", ...), noform (true: no result form),
    // user and password (the start page itself completes the sign-up with them).
    bool setSignup(const QVariantMap &values);
    // Forgets requests, messages, lists, fault and sign-up settings; accounts as started.
    bool reset();

private:
    bool start(const QList<SimAccount> &accounts, const Options &options);
    QByteArray call(const QByteArray &method, const QString &pathAndQuery, bool *ok) const;
    bool post(const QString &path, const QVariantMap &params) const;

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace cvm::test
