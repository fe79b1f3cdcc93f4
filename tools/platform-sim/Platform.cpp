/*
 * Simulates the messaging platform's servlet. It parses an XML request, which may carry an xml=
 * prefix or be base64, then checks the user, request time, hash and active flag. It then sends
 * messages, answers a balance query or syncs a contact list, and writes a Latin-1 reply. Accounts,
 * lists, the message log and recorded requests are shared state guarded by mutex_. servletLocked
 * edits copies and writes them back only when the chosen fault lets the request take effect.
 * Setters and JSON getters let a driver configure and inspect this state, and reset returns it to
 * the start by reloading the accounts file.
 */
#include "Platform.h"

#include "Wire.h"

#include <QDateTime>
#include <QDomDocument>
#include <QJsonDocument>

namespace sim {

namespace {

// Every reply begins with this declaration unless upperdecl swaps in an uppercase one. It names
// the same Latin-1 encoding that serialize() produces.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");

// Replies the program cannot use: the request takes no effect unless asked to.
const QStringList kFailures = {
    QStringLiteral("status500"),  QStringLiteral("close"),        QStringLiteral("malformed"),
    QStringLiteral("partial"),    QStringLiteral("empty"),        QStringLiteral("nosaldo"),
    QStringLiteral("missingid"),  QStringLiteral("unknownid"),    QStringLiteral("badresult"),
    QStringLiteral("nodadovezo"), QStringLiteral("missingidone"), QStringLiteral("badresultone")};
// Replies that are late or unusual in form but valid: the request takes effect.
const QStringList kVariants = {QStringLiteral("slow"),          QStringLiteral("noversion"),
                               QStringLiteral("numericresult"), QStringLiteral("spacedresult"),
                               QStringLiteral("upperdecl"),     QStringLiteral("duplicateid")};

// Refusal texts the program looks for in a reply's comment.
const QString kBadCredentials = QStringLiteral("Usuario o clave incorrectos");
const QString kInactive =
    QStringLiteral("Acceso denegado, compruebe que su cuenta esté Activa en la plataforma");
const QString kSenderRefused =
    QStringLiteral("Remitente NO Aceptado, se usará el remitente por defecto");

// One message's outcome in the reply. Fault modes clear withId to drop the Id element or set
// forced to replace this message's result text.
struct MessageResult
{
    QString id;
    bool withId = true;
    // Written as True or False, as -1 or 0 in numericresult mode, or replaced by forcedResult or
    // forced.
    bool ok = false;
    QString comment;
    QString forced; // this message's Resultado, when set
};

// Everything the reply can contain. servletLocked fills it, fault modes reshape it, and
// serialize() writes it; the with and has flags switch the optional elements and blocks on or off.
struct ReplyDoc
{
    QString declaration = kDeclaration;
    QString usuario, time, resultado, comentario, saldo, movil, version;
    bool withSaldo = true;
    bool withVersion = true;
    bool hasDadovezo = false;
    QList<MessageResult> results;
    bool numericResults = false;
    QString forcedResult;      // every message's Resultado, when set
    bool duplicateIds = false; // each Mensaje followed by a contradicting one with its Id
    bool hasLcs = false;
    QString cadd, cup, cerr;
    QList<ListEntry> entries;

    // Builds the XML by string concatenation in a fixed order: the authentication block first,
    // then the optional message block, then the optional list block. Values are escaped through
    // xmlEscape but the declaration is written raw. toLatin1 turns characters outside Latin-1 into
    // question marks.
    QByteArray serialize() const
    {
        auto el = [](const QString &name, const QString &value) {
            return QLatin1Char('<') + name + QLatin1Char('>') + xmlEscape(value) +
                   QLatin1String("</") + name + QLatin1Char('>');
        };
        // Precedence is forcedResult for all messages, then numeric mode, then words. Example:
        // ok=true in numericresult mode gives -1, and ok=false gives 0.
        auto resultText = [&](bool ok) -> QString {
            if (!forcedResult.isEmpty())
                return forcedResult;
            if (numericResults)
                return ok ? QStringLiteral("-1") : QStringLiteral("0");
            return ok ? QStringLiteral("True") : QStringLiteral("False");
        };
        QString x = declaration + QLatin1String("<RXEnvio><Autentificacion>");
        x += el(QStringLiteral("Usuario"), usuario) + el(QStringLiteral("Time"), time) +
             el(QStringLiteral("Resultado"), resultado) +
             el(QStringLiteral("Comentario"), comentario);
        if (withSaldo)
            x += el(QStringLiteral("Saldo"), saldo);
        x += el(QStringLiteral("Movil"), movil);
        if (withVersion)
            x += el(QStringLiteral("Version"), version);
        x += QLatin1String("</Autentificacion>");
        if (hasDadovezo) {
            x += QLatin1String("<Dadovezo>");
            for (const MessageResult &r : results) {
                x += QLatin1String("<Mensaje>");
                if (r.withId)
                    x += el(QStringLiteral("Id"), r.id);
                // A per-message forced value beats both forcedResult and numeric mode.
                x += el(QStringLiteral("Resultado"),
                        r.forced.isEmpty() ? resultText(r.ok) : r.forced) +
                     el(QStringLiteral("Comentario"), r.comment) + QLatin1String("</Mensaje>");
                if (duplicateIds) {
                    x += QLatin1String("<Mensaje>") + el(QStringLiteral("Id"), r.id) +
                         el(QStringLiteral("Resultado"), resultText(!r.ok)) +
                         el(QStringLiteral("Comentario"), QStringLiteral("Duplicado")) +
                         QLatin1String("</Mensaje>");
                }
            }
            x += QLatin1String("</Dadovezo>");
        }
        if (hasLcs) {
            x += QLatin1String("<LCS>") + el(QStringLiteral("CADD"), cadd) +
                 el(QStringLiteral("CUP"), cup) + el(QStringLiteral("CERR"), cerr);
            for (const ListEntry &e : entries) {
                // Names and comments go back still hex-encoded, exactly as they were stored from
                // the request.
                x += QLatin1String("<LC>") + el(QStringLiteral("LCID"), e.id) +
                     el(QStringLiteral("LCM"), e.movil) + el(QStringLiteral("LCN"), e.nameHex) +
                     el(QStringLiteral("LCC"), e.commentHex) + QLatin1String("</LC>");
            }
            x += QLatin1String("</LCS>");
        }
        x += QLatin1String("</RXEnvio>");
        return x.toLatin1();
    }
};

// A missing child gives nullopt while an empty one gives an empty string. List parsing relies on
// this difference to spot incomplete entries.
std::optional<QString> childText(const QDomElement &parent, const QString &name)
{
    const QDomElement e = parent.firstChildElement(name);
    if (e.isNull())
        return std::nullopt;
    return e.text();
}

// Accepts only numbers that start with 00, are all digits and are 11 to 17 characters long.
// Example: 0034600000000 (13 characters) passes, while +34600000000 and 00346 fail.
bool validDestination(const QString &destino)
{
    if (!destino.startsWith(QLatin1String("00")) || destino.size() < 11 || destino.size() > 17)
        return false;
    for (QChar c : destino) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The check ignores case and surrounding spaces. Anything other than 1, true or yes counts as
// false, including an empty value.
bool truthy(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

// Accepts a string or a number, and numbers are written back as integer text. Example: "user": 42
// becomes "42". A missing key or any other JSON type yields the fallback.
QString jsonText(const QJsonObject &o, const char *key, const QString &fallback = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return fallback;
}

} // namespace

// The parsed form of one incoming request. readable is set only when the payload parses and has a
// TXEnvio root with an Autentificacion child. Missing authentication fields become empty strings.
struct Platform::Request
{
    bool readable = false;
    QString usuarioHex, remitenteHex, appHex, time, hash;
    bool hasDadovezo = false;
    bool hasSyncLista = false;
    QString total;
    struct Message
    {
        // Kept optional so a message without an Id can be told apart from one with an empty Id,
        // although servletLocked refuses both.
        std::optional<QString> id;
        QString destino;
        QString textoHex;
    };
    QList<Message> messages;
    QMap<QString, QString> sync;
    QList<ListEntry> entries;
    // Becomes false when any list entry lacks one of its four child elements; servletLocked then
    // refuses the whole list request.
    bool entriesComplete = true;

    // Strips an optional xml= prefix and surrounding whitespace. Base64 text is decoded and used
    // only when the result looks like XML; otherwise the original bytes go to the parser, fail,
    // and leave the request unreadable.
    static Request parse(const QByteArray &body)
    {
        Request r;
        QByteArray payload = body;
        if (payload.startsWith("xml="))
            payload.remove(0, 4);
        payload = payload.trimmed();
        if (!payload.startsWith('<')) {
            const QByteArray decoded = QByteArray::fromBase64(payload);
            if (decoded.trimmed().startsWith('<'))
                payload = decoded.trimmed();
        }
        QDomDocument doc;
        if (!doc.setContent(payload))
            return r;
        const QDomElement root = doc.documentElement();
        const QDomElement auth = root.firstChildElement(QStringLiteral("Autentificacion"));
        if (root.tagName() != QLatin1String("TXEnvio") || auth.isNull())
            return r;
        r.readable = true;
        r.usuarioHex = childText(auth, QStringLiteral("Usuario")).value_or(QString());
        r.remitenteHex = childText(auth, QStringLiteral("Remitente")).value_or(QString());
        r.appHex = childText(auth, QStringLiteral("App")).value_or(QString());
        r.time = childText(auth, QStringLiteral("Time")).value_or(QString());
        r.hash = childText(auth, QStringLiteral("Hash")).value_or(QString());

        const QDomElement dadovezo = root.firstChildElement(QStringLiteral("Dadovezo"));
        const QDomElement sync = root.firstChildElement(QStringLiteral("SyncLista"));
        // The message block wins; a SyncLista is read only when no message block is present.
        if (!dadovezo.isNull()) {
            r.hasDadovezo = true;
            r.total = childText(dadovezo, QStringLiteral("Total")).value_or(QString());
            for (QDomElement m = dadovezo.firstChildElement(QStringLiteral("Mensaje")); !m.isNull();
                 m = m.nextSiblingElement(QStringLiteral("Mensaje"))) {
                r.messages.append({childText(m, QStringLiteral("Id")),
                                   childText(m, QStringLiteral("Destino")).value_or(QString()),
                                   childText(m, QStringLiteral("Texto")).value_or(QString())});
            }
        } else if (!sync.isNull()) {
            r.hasSyncLista = true;
            // Every sync field is stored, as an empty string when absent, so later lookups never
            // need a presence check.
            for (const char *name :
                 {"lacc", "lborrar", "nborrar", "lpass", "ltag", "lresp", "lpri", "ltotal"}) {
                r.sync.insert(QLatin1String(name),
                              childText(sync, QLatin1String(name)).value_or(QString()));
            }
            const QDomElement lcs = sync.firstChildElement(QStringLiteral("LCS"));
            for (QDomElement lc = lcs.firstChildElement(QStringLiteral("LC")); !lc.isNull();
                 lc = lc.nextSiblingElement(QStringLiteral("LC"))) {
                const auto id = childText(lc, QStringLiteral("LCID"));
                const auto movil = childText(lc, QStringLiteral("LCM"));
                const auto name = childText(lc, QStringLiteral("LCN"));
                const auto comment = childText(lc, QStringLiteral("LCC"));
                if (!id || !movil || !name || !comment)
                    r.entriesComplete = false;
                r.entries.append({id.value_or(QString()), movil.value_or(QString()),
                                  name.value_or(QString()), comment.value_or(QString())});
            }
        }
        return r;
    }
};

// error must point to a string. user is required and may be a string or a number. balance, cost
// and faultMs default to 0, 1 and 2000, and active and senderAccepted default to true. An unknown
// fault name rejects the account.
std::optional<Account> Account::fromJson(const QJsonObject &o, QString *error)
{
    Account a;
    a.user = jsonText(o, "user");
    if (a.user.isEmpty()) {
        *error = QStringLiteral("account without \"user\"");
        return std::nullopt;
    }
    a.password = jsonText(o, "password");
    a.balance = o.value(QLatin1String("balance")).toInteger(0);
    a.mobile = jsonText(o, "mobile");
    a.active = o.value(QLatin1String("active")).toBool(true);
    a.senderAccepted = o.value(QLatin1String("senderAccepted")).toBool(true);
    a.cost = o.value(QLatin1String("cost")).toInteger(1);
    a.fault = jsonText(o, "fault");
    a.faultMs = o.value(QLatin1String("faultMs")).toInt(2000);
    if (!a.fault.isEmpty() && !isFaultMode(a.fault)) {
        *error = QStringLiteral("unknown fault mode \"%1\"").arg(a.fault);
        return std::nullopt;
    }
    return a;
}

QJsonObject Account::toJson() const
{
    return {
        {QStringLiteral("user"), user},       {QStringLiteral("password"), password},
        {QStringLiteral("balance"), balance}, {QStringLiteral("mobile"), mobile},
        {QStringLiteral("active"), active},   {QStringLiteral("senderAccepted"), senderAccepted},
        {QStringLiteral("cost"), cost},       {QStringLiteral("fault"), fault},
        {QStringLiteral("faultMs"), faultMs}};
}

// random is in neither list, so it is accepted only by setFault and never as an account fault or a
// query fault.
bool isFaultMode(const QString &mode)
{
    return kFailures.contains(mode) || kVariants.contains(mode);
}

// The file may be a bare array of accounts or an object holding an accounts array plus optional
// version and refuseDestinations. One bad account fails the whole load. Shared state is replaced
// only after every account has parsed, so a failed load leaves the previous accounts in place. A
// bare array gets version 325 and no refused destinations.
bool Platform::loadAccounts(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (doc.isNull()) {
        *error = QStringLiteral("%1: %2").arg(path, parseError.errorString());
        return false;
    }
    const QJsonArray list =
        doc.isArray() ? doc.array() : doc.object().value(QLatin1String("accounts")).toArray();
    QList<Account> accounts;
    for (const QJsonValue &v : list) {
        auto account = Account::fromJson(v.toObject(), error);
        if (!account) {
            *error = path + QStringLiteral(": ") + *error;
            return false;
        }
        accounts.append(*account);
    }
    std::lock_guard lock(mutex_);
    accountsPath_ = path;
    accounts_ = accounts;
    version_ = doc.isObject() ? jsonText(doc.object(), "version", QStringLiteral("325"))
                              : QStringLiteral("325");
    refusedDestinations_.clear();
    for (const QJsonValue &v : doc.object().value(QLatin1String("refuseDestinations")).toArray())
        refusedDestinations_.append(v.toString());
    return true;
}

// Opens in append mode, so repeated runs add to one log; record() writes one compact JSON line for
// each request.
bool Platform::setRecordFile(const QString &path, QString *error)
{
    recordFile_.setFileName(path);
    if (!recordFile_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, recordFile_.errorString());
        return false;
    }
    return true;
}

// Repeated header names are joined with a comma and a space, so two Accept headers a and b become
// "a, b". The body is stored both as Latin-1 text and as base64, so binary bytes survive. When a
// record file is open, each entry is also written and flushed straight away.
void Platform::record(const RecordedRequest &request)
{
    QJsonObject headers;
    for (const auto &[name, value] : request.headers) {
        const QString existing = headers.value(name).toString();
        headers.insert(name, existing.isEmpty() ? value : existing + QStringLiteral(", ") + value);
    }
    const QJsonObject entry{
        {QStringLiteral("method"), request.method},
        {QStringLiteral("path"), request.path},
        {QStringLiteral("query"), request.query},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("body"), QString::fromLatin1(request.body)},
        {QStringLiteral("bodyBase64"), QString::fromLatin1(request.body.toBase64())}};
    std::lock_guard lock(mutex_);
    requests_.append(entry);
    if (recordFile_.isOpen()) {
        recordFile_.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        recordFile_.flush();
    }
}

// The caller holds mutex_. The returned pointer points into accounts_ and becomes invalid once
// accounts_ grows or is replaced.
Account *Platform::findByHex(const QString &userHex)
{
    // The name as the request carried it: an account whose name it cannot carry is never found.
    const std::optional<QString> user = hexToText(userHex);
    if (!user)
        return nullptr;
    for (Account &a : accounts_) {
        if (a.user == *user)
            return &a;
    }
    return nullptr;
}

// An exact, case-sensitive match. The caller holds mutex_, and the pointer is invalid once
// accounts_ changes.
Account *Platform::findByName(const QString &user)
{
    for (Account &a : accounts_) {
        if (a.user == user)
            return &a;
    }
    return nullptr;
}

// The caller holds mutex_. A plan whose scope matches wins over the account's fault, even when a
// random plan draws nothing this time. Each matching call uses up one of remaining, and the plan
// clears when it reaches zero; a plan that starts at 0 never runs out. Example: count=2 faults the
// next two servlet calls and none after. Account faults are never used up and never apply.
std::optional<Fault> Platform::takeFault(const QString &scope, const Account *account)
{
    if (!plan_.mode.isEmpty() && (plan_.scope == scope || plan_.scope == QLatin1String("all"))) {
        Fault fault{plan_.mode, plan_.ms, plan_.apply};
        if (plan_.mode == QLatin1String("random")) {
            fault.mode.clear();
            std::uniform_real_distribution<double> draw(0.0, 1.0);
            if (draw(plan_.rng) < plan_.rate && !plan_.randomModes.isEmpty()) {
                std::uniform_int_distribution<qsizetype> pick(0, plan_.randomModes.size() - 1);
                fault.mode = plan_.randomModes.at(pick(plan_.rng));
            }
        }
        if (plan_.remaining > 0 && --plan_.remaining == 0)
            plan_.mode.clear();
        if (!fault.mode.isEmpty())
            return fault;
        return std::nullopt;
    }
    if (account && !account->fault.isEmpty())
        return Fault{account->fault, account->faultMs, false};
    return std::nullopt;
}

// Pages have no account, so only a plan scoped to pages or all can fault them.
std::optional<Fault> Platform::takePageFault()
{
    std::lock_guard lock(mutex_);
    return takeFault(QStringLiteral("pages"), nullptr);
}

// Parsing touches no shared state, so it runs before the lock is taken.
Reply Platform::servlet(const QByteArray &body, const QString &queryFault, int queryMs)
{
    const Request request = Request::parse(body);
    std::lock_guard lock(mutex_);
    return servletLocked(request, queryFault, queryMs);
}

// Picks a fault, then builds the reply document from copies of the account and its lists. Refusals
// set Resultado to 0 and leave Saldo at 0. Shared state is updated only when the request takes
// effect. Fault modes then reshape the document, or replace or cut the serialized bytes.
Reply Platform::servletLocked(const Request &req, const QString &queryFault, int queryMs)
{
    Account *stored = req.readable ? findByHex(req.usuarioHex) : nullptr;
    std::optional<Fault> fault;
    // A valid mode named in the query replaces any plan or account fault and never sets apply, so
    // only variant modes named this way take effect.
    if (isFaultMode(queryFault))
        fault = Fault{queryFault, queryMs, false};
    else
        fault = takeFault(QStringLiteral("servlet"), stored);

    // Work on copies; a failing reply normally leaves the platform as it was, as when the
    // request never got through.
    Account account = stored ? *stored : Account{};
    // The copies are edited below, so a refused or failing request never touches stored state
    // until the write-back decision.
    QMap<QString, QList<ListEntry>> userLists =
        stored ? lists_.value(stored->user) : QMap<QString, QList<ListEntry>>{};
    QJsonArray newMessages;

    ReplyDoc doc;
    doc.usuario = hexToText(req.usuarioHex).value_or(QString());
    doc.time = req.time;
    doc.version = version_;
    doc.withVersion = !version_.isEmpty();
    doc.saldo = QStringLiteral("0");

    auto refuse = [&](const QString &comment) {
        doc.resultado = QStringLiteral("0");
        doc.comentario = comment;
    };

    // The lambda runs at once, so each check can stop processing with return refuse(...).
    [&] {
        if (!req.readable)
            return refuse(QStringLiteral("Petición no válida"));
        if (!stored)
            return refuse(kBadCredentials);
        // A negative timeWindow_ disables the check. Otherwise Time, read as local yyyyMMddHHmmss,
        // must be within that many seconds of now in either direction. Example: a window of 300
        // refuses a request stamped ten minutes ago or ten minutes ahead.
        if (timeWindow_ >= 0) {
            const QDateTime sent =
                QDateTime::fromString(req.time, QStringLiteral("yyyyMMddHHmmss"));
            if (!sent.isValid() || qAbs(sent.secsTo(QDateTime::currentDateTime())) > timeWindow_)
                return refuse(QStringLiteral("Hora de la petición no válida"));
        }
        // The hash covers the raw user bytes, the time and the stored password. A mismatch gets
        // the same comment as an unknown user.
        if (req.hash !=
            authHash(hexToBytes(req.usuarioHex).value_or(QByteArray()), req.time, account.password))
            return refuse(kBadCredentials);
        if (!account.active)
            return refuse(kInactive);

        const QString remitente = hexToText(req.remitenteHex).value_or(QString());
        const QString app = hexToText(req.appHex).value_or(QString());

        if (req.hasDadovezo) {
            // Total must equal the message count written as plain decimal. Example: "02" for two
            // messages is refused.
            if (req.total != QString::number(req.messages.size()))
                return refuse(QStringLiteral("Total de mensajes incorrecto"));
            doc.hasDadovezo = true;
            doc.resultado = QStringLiteral("1");
            // A balance query is exactly one message with destination xxx in any case and the text
            // getsaldo. It charges nothing, logs nothing and always reports ok.
            const bool balanceQuery =
                req.messages.size() == 1 &&
                req.messages[0].destino.compare(QLatin1String("xxx"), Qt::CaseInsensitive) == 0 &&
                hexToText(req.messages[0].textoHex) == QLatin1String("getsaldo");
            if (balanceQuery) {
                doc.comentario = QStringLiteral("Usuario validado");
                doc.results.append({req.messages[0].id.value_or(QString()),
                                    true,
                                    true,
                                    QStringLiteral("Consulta de saldo"),
                                    {}});
            } else {
                // A refused sender changes only the top comment, and the messages are still
                // processed.
                const bool senderRefused =
                    !account.senderAccepted && !remitente.trimmed().isEmpty();
                doc.comentario = senderRefused ? kSenderRefused : QStringLiteral("Envío procesado");
                // The checks run in order and the first failing one sets the comment; only the
                // last branch charges the account. Example: with balance 1, cost 1 and three valid
                // messages, the first is sent and the other two get Saldo insuficiente.
                for (const Request::Message &m : req.messages) {
                    MessageResult r{m.id.value_or(QString()), true, false, {}, {}};
                    const auto texto = hexToText(m.textoHex);
                    if (!m.id || m.id->isEmpty()) {
                        r.comment = QStringLiteral("Identificador no válido");
                    } else if (!texto) {
                        r.comment = QStringLiteral("Texto no válido");
                    } else if (m.destino == QLatin1String("ENVIO_SIMULADO")) {
                        r.ok = true;
                        r.comment = QStringLiteral("Envío simulado");
                    } else if (!validDestination(m.destino)) {
                        r.comment = QStringLiteral("Destino no válido");
                    } else if (refusedDestinations_.contains(m.destino)) {
                        r.comment = QStringLiteral("Destino bloqueado");
                    } else if (refusedIds_.contains(r.id) ||
                               (refuseRate_ > 0 && std::uniform_real_distribution<double>(0, 1)(
                                                       refuseRng_) < refuseRate_)) {
                        r.comment = QStringLiteral("Mensaje rechazado");
                    } else if (account.balance < account.cost) {
                        r.comment = QStringLiteral("Saldo insuficiente");
                    } else {
                        account.balance -= account.cost;
                        r.ok = true;
                        r.comment = QStringLiteral("Mensaje enviado");
                    }
                    doc.results.append(r);
                    // Every message is logged with its outcome, sent or not, but the log is kept
                    // only if the request takes effect.
                    newMessages.append(
                        QJsonObject{{QStringLiteral("user"), account.user},
                                    {QStringLiteral("id"), r.id},
                                    {QStringLiteral("destino"), m.destino},
                                    {QStringLiteral("texto"), texto.value_or(QString())},
                                    {QStringLiteral("remitente"), remitente},
                                    {QStringLiteral("app"), app},
                                    {QStringLiteral("resultado"), r.ok},
                                    {QStringLiteral("comentario"), r.comment}});
                }
            }
        } else if (req.hasSyncLista) {
            const QString lacc = req.sync.value(QStringLiteral("lacc"));
            const QString tag = req.sync.value(QStringLiteral("ltag"));
            // ltotal must match the entry count and every entry must be complete; otherwise the
            // list is left unchanged.
            if (req.sync.value(QStringLiteral("ltotal")) != QString::number(req.entries.size()) ||
                !req.entriesComplete)
                return refuse(QStringLiteral("Total de contactos incorrecto"));
            if (tag.isEmpty())
                return refuse(QStringLiteral("Falta el nombre de la lista"));
            int added = 0, updated = 0, errors = 0;
            // operator[] creates an empty list for a new tag, so a query on an unknown tag answers
            // with no entries.
            QList<ListEntry> &list = userLists[tag];
            // When nborrar is 1 the list is emptied first. An entry with an invalid number, or a
            // name or comment that won't decode, counts as an error and is skipped. Any other
            // entry replaces the existing entry with the same mobile number, or is appended.
            if (lacc == QLatin1String("U")) {
                if (req.sync.value(QStringLiteral("nborrar")) == QLatin1String("1"))
                    list.clear();
                for (const ListEntry &e : req.entries) {
                    if (!validDestination(e.movil) || !hexToText(e.nameHex) ||
                        !hexToText(e.commentHex)) {
                        ++errors;
                        continue;
                    }
                    auto same = std::find_if(list.begin(), list.end(), [&](const ListEntry &x) {
                        return x.movil == e.movil;
                    });
                    if (same != list.end()) {
                        *same = e;
                        ++updated;
                    } else {
                        list.append(e);
                        ++added;
                    }
                }
                doc.comentario = QStringLiteral("Lista actualizada");
            } else if (lacc == QLatin1String("S")) {
                doc.entries = list;
                doc.comentario = QStringLiteral("Lista consultada");
            } else if (lacc == QLatin1String("D")) {
                // Deletion drops the whole tag, and the added, updated and error counts all stay
                // 0.
                userLists.remove(tag);
                doc.comentario = QStringLiteral("Lista borrada");
            } else {
                return refuse(QStringLiteral("Acción de lista no válida"));
            }
            doc.resultado = QStringLiteral("1");
            doc.hasLcs = true;
            doc.cadd = QString::number(added);
            doc.cup = QString::number(updated);
            doc.cerr = QString::number(errors);
        } else {
            return refuse(QStringLiteral("Petición no válida"));
        }
        // Reached only on success, so the reply shows the balance after charging.
        doc.saldo = QString::number(account.balance);
        doc.movil = account.mobile;
    }();

    // A request takes effect when there is no fault, when the plan set apply, or when the mode is
    // a variant. For failure modes the reply is still built from the attempted changes, but none
    // of them are stored.
    const bool takesEffect = !fault || fault->apply || kVariants.contains(fault->mode);
    if (stored && takesEffect) {
        *stored = account;
        lists_[account.user] = userLists;
        for (const QJsonValue &m : newMessages)
            messages_.append(m);
    }

    Reply reply;
    reply.contentType = "text/xml; charset=ISO-8859-1";
    const QString mode = fault ? fault->mode : QString();
    // Only one of these edits runs, since a fault carries a single mode. The nodadovezo mode drops
    // both the message block and the list block.
    if (mode == QLatin1String("nosaldo"))
        doc.withSaldo = false;
    else if (mode == QLatin1String("noversion"))
        doc.withVersion = false;
    else if (mode == QLatin1String("missingid"))
        for (MessageResult &r : doc.results)
            r.withId = false;
    else if (mode == QLatin1String("unknownid"))
        for (MessageResult &r : doc.results)
            r.id = QStringLiteral("999999999");
    else if (mode == QLatin1String("badresult"))
        doc.forcedResult = QStringLiteral("Quizás");
    else if (mode == QLatin1String("missingidone") && !doc.results.isEmpty())
        doc.results.first().withId = false;
    else if (mode == QLatin1String("badresultone") && !doc.results.isEmpty())
        doc.results.first().forced = QStringLiteral("Quizás");
    else if (mode == QLatin1String("nodadovezo"))
        doc.hasDadovezo = doc.hasLcs = false;
    else if (mode == QLatin1String("numericresult"))
        doc.numericResults = true;
    else if (mode == QLatin1String("spacedresult"))
        doc.resultado = QLatin1Char(' ') + doc.resultado + QLatin1Char(' ');
    else if (mode == QLatin1String("upperdecl"))
        doc.declaration = QStringLiteral("<?XML VERSION=\"1.0\" ENCODING=\"iso-8859-1\"?>");
    else if (mode == QLatin1String("duplicateid"))
        doc.duplicateIds = true;
    reply.body = doc.serialize();

    // These modes replace or cut the serialized bytes. close and slow keep the body and pass the
    // fault out in the reply instead.
    if (mode == QLatin1String("status500")) {
        reply.status = 500;
        reply.contentType = "text/html; charset=ISO-8859-1";
        reply.body = "<html><body>Error interno del servidor</body></html>";
    } else if (mode == QLatin1String("malformed")) {
        reply.body = "<html><body><p>Servicio no disponible<RXEnvio>&</body>";
    } else if (mode == QLatin1String("partial")) {
        // Keeps the first half of the bytes; a 200-byte reply becomes 100 bytes, cut partway
        // through the XML.
        reply.body.truncate(reply.body.size() / 2);
    } else if (mode == QLatin1String("empty")) {
        reply.body.clear();
    } else if (mode == QLatin1String("close") || mode == QLatin1String("slow")) {
        reply.fault = fault;
    }
    return reply;
}

// Each getter copies its state while holding the lock.
QJsonArray Platform::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

QJsonArray Platform::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

QJsonArray Platform::accounts() const
{
    std::lock_guard lock(mutex_);
    QJsonArray out;
    for (const Account &a : accounts_)
        out.append(a.toJson());
    return out;
}

// Maps each user to its tags and each tag to its entries. Names and comments are decoded from hex
// here, and ones that don't decode show as empty strings.
QJsonObject Platform::lists() const
{
    std::lock_guard lock(mutex_);
    QJsonObject out;
    for (auto user = lists_.begin(); user != lists_.end(); ++user) {
        QJsonObject tags;
        for (auto tag = user->begin(); tag != user->end(); ++tag) {
            QJsonArray entries;
            for (const ListEntry &e : *tag) {
                entries.append(QJsonObject{
                    {QStringLiteral("id"), e.id},
                    {QStringLiteral("movil"), e.movil},
                    {QStringLiteral("name"), hexToText(e.nameHex).value_or(QString())},
                    {QStringLiteral("comment"), hexToText(e.commentHex).value_or(QString())}});
            }
            tags.insert(tag.key(), entries);
        }
        out.insert(user.key(), tags);
    }
    return out;
}

// Clears the run state and restores the starting time window, then reloads the accounts file after
// releasing the lock, because loadAccounts takes mutex_ itself. A reload error is ignored and
// keeps the current accounts. The version and refused destinations are reset only by that reload.
void Platform::reset()
{
    QString path;
    {
        std::lock_guard lock(mutex_);
        requests_ = {};
        messages_ = {};
        lists_.clear();
        plan_ = FaultPlan{};
        signup_ = SignupOptions{};
        timeWindow_ = startTimeWindow_;
        refusedIds_.clear();
        refuseRate_ = 0;
        path = accountsPath_;
    }
    QString error;
    if (!path.isEmpty())
        loadAccounts(path, &error);
}

// Returns an error text, or an empty string on success, and keeps the old plan on any error. An
// empty mode or none clears the plan. Defaults are count 1, ms 2000, scope servlet and apply
// false. A count that isn't a number parses as 0, which means no limit.
QString Platform::setFault(const QMap<QString, QString> &params)
{
    const QString mode = params.value(QStringLiteral("mode"));
    FaultPlan plan;
    if (mode.isEmpty() || mode == QLatin1String("none")) {
        std::lock_guard lock(mutex_);
        plan_ = plan;
        return {};
    }
    if (mode != QLatin1String("random") && !isFaultMode(mode))
        return QStringLiteral("unknown fault mode \"%1\"").arg(mode);
    plan.mode = mode;
    plan.remaining = params.value(QStringLiteral("count"), QStringLiteral("1")).toInt();
    plan.ms = params.value(QStringLiteral("ms"), QStringLiteral("2000")).toInt();
    plan.apply = truthy(params.value(QStringLiteral("apply")));
    plan.scope = params.value(QStringLiteral("scope"), QStringLiteral("servlet"));
    if (plan.scope != QLatin1String("servlet") && plan.scope != QLatin1String("pages") &&
        plan.scope != QLatin1String("all"))
        return QStringLiteral("unknown scope \"%1\"").arg(plan.scope);
    // Random plans default to rate 0.5, seed 1, every mode, ms 100 and no count limit. A modes
    // list replaces the full set but must name only known modes.
    if (mode == QLatin1String("random")) {
        plan.rate = params.value(QStringLiteral("rate"), QStringLiteral("0.5")).toDouble();
        plan.rng.seed(params.value(QStringLiteral("seed"), QStringLiteral("1")).toUInt());
        plan.randomModes = params.contains(QStringLiteral("modes"))
                               ? params.value(QStringLiteral("modes")).split(QLatin1Char(','))
                               : kFailures + kVariants;
        for (const QString &m : plan.randomModes) {
            if (!isFaultMode(m))
                return QStringLiteral("unknown fault mode \"%1\"").arg(m);
        }
        if (!params.contains(QStringLiteral("ms")))
            plan.ms = 100;
        if (!params.contains(QStringLiteral("count")))
            plan.remaining = 0;
    }
    std::lock_guard lock(mutex_);
    plan_ = plan;
    return {};
}

// Creates the account when the name is new, then applies only the keys present. sender is an alias
// for senderAccepted, and fault=none clears the fault. A balance or cost that isn't a number
// becomes 0. Appending can move accounts_, so no Account pointer should be held across this call.
QString Platform::setAccount(const QMap<QString, QString> &params)
{
    const QString user = params.value(QStringLiteral("user"));
    if (user.isEmpty())
        return QStringLiteral("missing user");
    const QString fault = params.value(QStringLiteral("fault"));
    if (!fault.isEmpty() && fault != QLatin1String("none") && !isFaultMode(fault))
        return QStringLiteral("unknown fault mode \"%1\"").arg(fault);
    std::lock_guard lock(mutex_);
    Account *account = findByName(user);
    if (!account) {
        accounts_.append(Account{});
        account = &accounts_.last();
        account->user = user;
    }
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("password"))
            account->password = *it;
        else if (key == QLatin1String("balance"))
            account->balance = it->toLongLong();
        else if (key == QLatin1String("mobile"))
            account->mobile = *it;
        else if (key == QLatin1String("active"))
            account->active = truthy(*it);
        else if (key == QLatin1String("senderAccepted") || key == QLatin1String("sender"))
            account->senderAccepted = truthy(*it);
        else if (key == QLatin1String("cost"))
            account->cost = it->toLongLong();
        else if (key == QLatin1String("fault"))
            account->fault = *it == QLatin1String("none") ? QString() : *it;
        else if (key == QLatin1String("faultMs"))
            account->faultMs = it->toInt();
    }
    return {};
}

// Only the keys present change. The refused lists are replaced by their comma-separated values,
// with empty items dropped. Setting refuseRate also reseeds from refuseSeed, or 0 when absent, so
// the same seed gives the same refusals. reset later restores timeWindow_ to its start value.
QString Platform::setConfig(const QMap<QString, QString> &params)
{
    std::lock_guard lock(mutex_);
    if (params.contains(QStringLiteral("version")))
        version_ = params.value(QStringLiteral("version"));
    if (params.contains(QStringLiteral("timeWindow")))
        timeWindow_ = params.value(QStringLiteral("timeWindow")).toLongLong();
    if (params.contains(QStringLiteral("refuseDestinations"))) {
        refusedDestinations_ = params.value(QStringLiteral("refuseDestinations"))
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    if (params.contains(QStringLiteral("refuseIds")))
        refusedIds_ =
            params.value(QStringLiteral("refuseIds")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (params.contains(QStringLiteral("refuseRate"))) {
        refuseRate_ = params.value(QStringLiteral("refuseRate")).toDouble();
        refuseRng_.seed(params.value(QStringLiteral("refuseSeed")).toUInt());
    }
    return {};
}

// Replaces every sign-up setting, so keys not given return to SignupOptions defaults. A non-empty
// user makes the sign-up page register instantly.
QString Platform::setSignup(const QMap<QString, QString> &params)
{
    std::lock_guard lock(mutex_);
    signup_ = SignupOptions{};
    if (params.contains(QStringLiteral("result")))
        signup_.result = params.value(QStringLiteral("result"));
    signup_.noForm = truthy(params.value(QStringLiteral("noform")));
    signup_.instantUser = params.value(QStringLiteral("user"));
    signup_.instantPassword = params.value(QStringLiteral("password"));
    return {};
}

} // namespace sim
