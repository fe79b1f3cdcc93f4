#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <random>

namespace sim {

struct Account
{
    QString user;
    QString password;
    qint64 balance = 0;
    QString mobile;
    bool active = true;
    bool senderAccepted = true;
    qint64 cost = 1; // credits per message
    QString fault;   // fault mode for every request of this account
    int faultMs = 2000;

    static std::optional<Account> fromJson(const QJsonObject &o, QString *error);
    QJsonObject toJson() const;
};

// One way of failing, applied to one request.
struct Fault
{
    QString mode;
    int ms = 2000;
    bool apply = false; // let the request take effect although its reply fails
};

bool isFaultMode(const QString &mode);

// A plan set from the control endpoint: the next `remaining` requests (all when 0) fail with
// `mode`, or, for "random", a seeded draw decides for each request.
struct FaultPlan
{
    QString mode;
    int remaining = 0;
    int ms = 2000;
    bool apply = false;
    QString scope = QStringLiteral("servlet");
    double rate = 0.5;
    QStringList randomModes;
    std::mt19937 rng;
};

struct ListEntry
{
    QString id;
    QString movil;
    QString nameHex;
    QString commentHex;
};

struct SignupOptions
{
    QString result = QStringLiteral("ok");
    bool noForm = false;
    QString instantUser; // when set, the start page itself is the result page
    QString instantPassword;
};

struct Reply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    std::optional<Fault> fault; // transport faults left for the HTTP layer (close, slow)
};

struct RecordedRequest
{
    QString method;
    QString path;
    QString query;
    QList<std::pair<QString, QString>> headers;
    QByteArray body;
};

class Platform
{
public:
    bool loadAccounts(const QString &path, QString *error);
    void setTimeWindow(qint64 seconds) { timeWindow_ = startTimeWindow_ = seconds; }
    bool setRecordFile(const QString &path, QString *error);

    void record(const RecordedRequest &request);

    // The message service: body as posted, `queryFault` the servlet address's own fault option.
    Reply servlet(const QByteArray &body, const QString &queryFault, int queryMs);

    // Web pages. Empty optional: no such page.
    std::optional<Reply> page(const QString &path, const QMap<QString, QString> &params);
    std::optional<Fault> takePageFault();

    // Control endpoints.
    QJsonArray requests() const;
    QJsonArray messages() const;
    QJsonArray accounts() const;
    QJsonObject lists() const;
    void reset();
    QString setFault(const QMap<QString, QString> &params);
    QString setAccount(const QMap<QString, QString> &params);
    QString setConfig(const QMap<QString, QString> &params);
    QString setSignup(const QMap<QString, QString> &params);

private:
    struct Request;
    Reply servletLocked(const Request &request, const QString &queryFault, int queryMs);
    std::optional<Fault> takeFault(const QString &scope, const Account *account);
    Reply signupPage(const QMap<QString, QString> &params);
    Reply registerPage(const QMap<QString, QString> &params);
    Account *findByHex(const QString &userHex);
    Account *findByName(const QString &user);
    QString web(const QString &title, const QString &body) const;

    mutable std::mutex mutex_;
    QString accountsPath_;
    QList<Account> accounts_;
    QString version_ = QStringLiteral("325");
    QStringList refusedDestinations_; // valid numbers the platform refuses to send to
    QStringList refusedIds_;          // message ids refused whatever they carry
    double refuseRate_ = 0;           // chance of refusing any one message
    std::mt19937 refuseRng_;
    qint64 timeWindow_ = 86400;
    qint64 startTimeWindow_ = 86400;
    FaultPlan plan_;
    SignupOptions signup_;
    QJsonArray requests_;
    QJsonArray messages_;
    QMap<QString, QMap<QString, QList<ListEntry>>> lists_; // user -> tag -> entries
    QFile recordFile_;
};

} // namespace sim
