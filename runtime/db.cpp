#include "runtime/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>

#include "runtime/ProgramFolder.h"

#include <cstring>
#include <memory>

#include <sqlite3.h>

namespace db {

struct ConnectionState
{
    ::sqlite3 *db = nullptr;
    QString path;
    int mode = kModeShareDenyNone;
    // Prepared statements kept for the next run of the same text: the program runs the same
    // few statements over and over.
    QHash<QString, sqlite3_stmt *> statements;

    void finalizeStatements()
    {
        for (sqlite3_stmt *stmt : std::as_const(statements))
            sqlite3_finalize(stmt);
        statements.clear();
    }
};

namespace {

constexpr int kBusyTimeoutMs = 3000;

ErrorKind classify(int code, const QString &message)
{
    const int primary = code & 0xFF;
    if (primary == SQLITE_CONSTRAINT)
        return ErrorKind::Constraint;
    if (message.contains(QLatin1String("no such column")) ||
        message.contains(QLatin1String("has no column named")))
        return ErrorKind::MissingField;
    if (primary == SQLITE_ERROR)
        return ErrorKind::Command;
    return ErrorKind::Other;
}

[[noreturn]] void raise(sqlite3 *db, int code)
{
    const QString message =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw Error(classify(code, message), message, code);
}

// Text comparisons ignore case, accented letters included, as the program expects of its data.
int compareNoCase(void *, int lenA, const void *a, int lenB, const void *b)
{
    // Keys are mostly plain ASCII (numbers, most names): those are compared in place, with the
    // same order as the full comparison below, which only text beyond ASCII needs.
    const auto *pa = static_cast<const unsigned char *>(a);
    const auto *pb = static_cast<const unsigned char *>(b);
    const int n = std::min(lenA, lenB);
    bool ascii = true;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = pa[i];
        unsigned char cb = pb[i];
        if ((ca | cb) & 0x80) {
            ascii = false;
            break;
        }
        if (ca == cb)
            continue;
        if (ca >= 'A' && ca <= 'Z')
            ca = ca - 'A' + 'a';
        if (cb >= 'A' && cb <= 'Z')
            cb = cb - 'A' + 'a';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (ascii)
        return lenA < lenB ? -1 : (lenA > lenB ? 1 : 0);
    const QString sa = QString::fromUtf8(static_cast<const char *>(a), lenA);
    const QString sb = QString::fromUtf8(static_cast<const char *>(b), lenB);
    return sa.compare(sb, Qt::CaseInsensitive);
}

void upperCase(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray upper = QString::fromUtf8(text).toUpper().toUtf8();
    sqlite3_result_text(ctx, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

void lowerCase(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray lower = QString::fromUtf8(text).toLower().toUtf8();
    sqlite3_result_text(ctx, lower.constData(), int(lower.size()), SQLITE_TRANSIENT);
}

// LIKE as the program's statements expect it: "%" and "_" wildcards, case ignored for every
// letter (SQLite's own LIKE only folds ASCII). The pattern may come from a file, so the match
// goes back only to the latest "%" when a run fails: time grows with pattern times text, never
// exponentially with the number of "%".
struct LikePattern
{
    struct Token
    {
        enum { Literal, One, Any } kind;
        uint ch;
    };
    QList<Token> tokens;
    qsizetype patternBytes = 0;
    QByteArray escape; // as SQLite handed it, before folding
};

LikePattern compileLike(const QList<uint> &pattern, uint escape)
{
    LikePattern compiled;
    QList<LikePattern::Token> &tokens = compiled.tokens;
    tokens.reserve(pattern.size());
    for (qsizetype p = 0; p < pattern.size(); ++p) {
        const uint c = pattern.at(p);
        if (escape != 0 && c == escape && p + 1 < pattern.size())
            tokens.append({LikePattern::Token::Literal, pattern.at(++p)});
        else if (c == '%') {
            if (tokens.isEmpty() || tokens.last().kind != LikePattern::Token::Any)
                tokens.append({LikePattern::Token::Any, 0});
        } else if (c == '_')
            tokens.append({LikePattern::Token::One, 0});
        else
            tokens.append({LikePattern::Token::Literal, c});
    }
    return compiled;
}

bool likeMatch(const LikePattern &pattern, const QList<uint> &text)
{
    using Token = LikePattern::Token;
    const QList<Token> &tokens = pattern.tokens;
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype anyAt = -1; // the latest "%" met, and where in the text its run started
    qsizetype anyFrom = 0;
    while (t < text.size()) {
        if (p < tokens.size() && tokens.at(p).kind == Token::Any) {
            anyAt = p++;
            anyFrom = t;
        } else if (p < tokens.size() &&
                   (tokens.at(p).kind == Token::One || tokens.at(p).ch == text.at(t))) {
            ++p;
            ++t;
        } else if (anyAt >= 0) {
            p = anyAt + 1;
            t = ++anyFrom;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens.at(p).kind == Token::Any)
        ++p;
    return p == tokens.size();
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    auto bytesOf = [&](int i) {
        return QByteArray::fromRawData(reinterpret_cast<const char *>(sqlite3_value_text(argv[i])),
                                       sqlite3_value_bytes(argv[i]));
    };
    // Whole characters, so that "_" stands for one letter also beyond the basic plane.
    auto folded = [](const QByteArray &bytes) {
        return QString::fromUtf8(bytes).toCaseFolded().toUcs4();
    };
    // A pattern that stays the same over the rows of a statement (a bound name, say) is folded
    // and read once: a long one would otherwise cost its length again for every row. SQLite
    // keeps what is handed to it only while the argument stays the same.
    const QByteArray escapeBytes = argc == 3 ? bytesOf(2) : QByteArray();
    auto *kept = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!kept || kept->patternBytes != sqlite3_value_bytes(argv[0]) ||
        kept->escape != escapeBytes) {
        uint escape = 0;
        if (argc == 3) {
            const QList<uint> e = folded(escapeBytes);
            if (e.size() != 1) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = e.at(0);
        }
        auto compiled = std::make_unique<LikePattern>(compileLike(folded(bytesOf(0)), escape));
        compiled->patternBytes = sqlite3_value_bytes(argv[0]);
        compiled->escape = QByteArray(escapeBytes.constData(), escapeBytes.size());
        const bool matched = likeMatch(*compiled, folded(bytesOf(1)));
        // SQLite may drop what it is handed at once, so the match above came first.
        sqlite3_set_auxdata(ctx, 0, compiled.release(),
                            [](void *p) { delete static_cast<LikePattern *>(p); });
        sqlite3_result_int(ctx, matched ? 1 : 0);
        return;
    }
    sqlite3_result_int(ctx, likeMatch(*kept, folded(bytesOf(1))) ? 1 : 0);
}

// What tells a database from any other file, checked before SQLite reads a page: SQLite takes
// an empty file for an empty database and writes to it, and it reads a truncated one until it
// meets the missing pages. The header is read through the connection's own file handle: on Linux
// closing any other descriptor of the file would drop every lock this process holds on it, and
// another program could then take the running program's journal away.
bool looksLikeDatabase(sqlite3 *handle, const QString &path, QString *why, OpenFailure *kind)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods) {
        *why = QStringLiteral("No se puede leer el archivo: ") + path;
        return false;
    }
    sqlite3_int64 size = 0;
    uchar h[100] = {};
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK ||
        (size >= 100 && file->pMethods->xRead(file, h, sizeof h, 0) != SQLITE_OK)) {
        *why = QStringLiteral("No se puede leer el archivo: ") + path;
        return false;
    }
    if (size < 100 || memcmp(h, "SQLite format 3\0", 16) != 0) {
        *kind = OpenFailure::NotDatabase;
        *why = QStringLiteral("El archivo no es una base de datos: ") + path;
        return false;
    }
    qint64 pageSize = qFromBigEndian<quint16>(h + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = qFromBigEndian<quint32>(h + 28);
    const bool pagesValid = qFromBigEndian<quint32>(h + 24) == qFromBigEndian<quint32>(h + 92);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || size % pageSize != 0 ||
        (pagesValid && size < qint64(pages) * pageSize)) {
        *kind = OpenFailure::Damaged;
        *why = QStringLiteral("El archivo de base de datos está incompleto o dañado: ") + path;
        return false;
    }
    return true;
}

// The collation and functions every statement of the program relies on: a connection without
// them would compare, upper-case or match differently, so a failure here fails the open.
int configure(sqlite3 *handle)
{
    sqlite3_extended_result_codes(handle, 1);
    int rc = sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(handle, "NOCASE", SQLITE_UTF8, nullptr, compareNoCase,
                                         nullptr);
    using Fn = void (*)(sqlite3_context *, int, sqlite3_value **);
    const struct
    {
        const char *name;
        int arguments;
        Fn fn;
    } functions[] = {{"UCASE", 1, upperCase}, {"UPPER", 1, upperCase},   {"LCASE", 1, lowerCase},
                     {"LOWER", 1, lowerCase}, {"LIKE", 2, likeFunction}, {"LIKE", 3, likeFunction}};
    const int fnFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    for (const auto &f : functions) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(handle, f.name, f.arguments, fnFlags, nullptr, f.fn,
                                            nullptr, nullptr, nullptr);
    }
    return rc;
}

void bind(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        const int n = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt, n);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt, n, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::UChar:
            case QMetaType::SChar:
                rc = sqlite3_bind_int64(stmt, n, v.toLongLong());
                break;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                rc = sqlite3_bind_int64(stmt, n, qint64(v.toULongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, n, v.toDouble());
                break;
            case QMetaType::QDateTime: {
                const QByteArray t = dateTimeText(v.toDateTime()).toUtf8();
                rc = sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: {
                const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
                rc = sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(stmt, n, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            raise(db, rc);
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                              sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}

constexpr qsizetype kCachedStatements = 64;

// A statement taken from the connection's cache (or prepared), given back reset when done.
struct Statement
{
    Statement(ConnectionState &state, const QString &sql) : state(state), sql(sql)
    {
        stmt = state.statements.take(sql);
        if (stmt)
            return;
        const QByteArray utf8 = sql.toUtf8();
        const int rc =
            sqlite3_prepare_v2(state.db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            raise(state.db, rc);
        }
    }
    ~Statement()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (stmt && state.statements.size() < kCachedStatements && !state.statements.contains(sql))
            state.statements.insert(sql, stmt);
        else
            sqlite3_finalize(stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    ConnectionState &state;
    QString sql;
    sqlite3_stmt *stmt = nullptr;
};

sqlite3 *requireOpen(const std::shared_ptr<ConnectionState> &state)
{
    if (!state || !state->db)
        throw Error(ErrorKind::NotOpen, QStringLiteral("La conexión no está abierta"));
    return state->db;
}

void fill(ConnectionState &state, const QString &sql, const QVariantList &params, Recordset &rs,
          QStringList &names, QStringList &tables, QStringList &origins, QList<QVariantList> &rows)
{
    sqlite3 *db = state.db;
    Statement s(state, sql);
    bind(db, s.stmt, params);
    // The columns are read after the first step: a kept statement is prepared again there when
    // the schema has changed since, and "*" may then stand for other columns.
    int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(db, rc);
    const int columns = sqlite3_column_count(s.stmt);
    names.clear();
    tables.clear();
    origins.clear();
    rows.clear();
    for (int i = 0; i < columns; ++i) {
        names << QString::fromUtf8(sqlite3_column_name(s.stmt, i));
        const char *table = sqlite3_column_table_name(s.stmt, i);
        const char *origin = sqlite3_column_origin_name(s.stmt, i);
        tables << (table ? QString::fromUtf8(table) : QString());
        origins << (origin ? QString::fromUtf8(origin) : QString());
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s.stmt)) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << columnValue(s.stmt, i);
        rows << std::move(row);
    }
    if (rc != SQLITE_DONE)
        raise(db, rc);
    Q_UNUSED(rs);
}

} // namespace

Error::Error(ErrorKind kind, QString description, int engineCode)
    : m_kind(kind), m_description(std::move(description)), m_engineCode(engineCode),
      m_what(m_description.toUtf8())
{}

int Error::number() const
{
    switch (m_kind) {
    case ErrorKind::MissingField:
        return kMissingFieldNumber;
    case ErrorKind::Command:
        return kCommandErrorNumber;
    case ErrorKind::Constraint:
        return kConstraintNumber;
    case ErrorKind::NotOpen:
        return 3704; // operation not allowed when the object is closed
    case ErrorKind::Other:
        break;
    }
    return m_engineCode ? m_engineCode : -1;
}

QString dateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime toDateTime(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

Connection::Connection() : m_state(std::make_shared<ConnectionState>()) {}

Connection::~Connection()
{
    close();
}

bool Connection::open(const QString &path, int mode, QString *reason, OpenFailure *failure)
{
    close();
    OpenFailure kind = OpenFailure::Other;
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        if (failure)
            *failure = kind;
        return false;
    };
    if (failure)
        *failure = OpenFailure::None;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile()) {
        kind = OpenFailure::Missing;
        return fail(QStringLiteral("No se encuentra el archivo: ") + path);
    }
    const bool readOnly = (mode & kModeReadWrite) == kModeRead;
    if (!readOnly && !runtime::isWritable(info)) {
        kind = OpenFailure::ReadOnlyFile;
        return fail(QStringLiteral("El archivo es de solo lectura: ") + path);
    }
    // Every write keeps its journal next to the file.
    if (!readOnly && !runtime::isWritable(QFileInfo(info.absolutePath()))) {
        kind = OpenFailure::ReadOnlyFolder;
        return fail(QStringLiteral("La carpeta del archivo es de solo lectura: ") +
                    info.absolutePath());
    }
    // A read-only SQLite connection cannot tidy up a WAL file's companions when it closes, so a
    // file we may write is opened for writing and the connection itself refuses writes. Where
    // nobody may write (the file, or the folder its journal would go to) and no journal is
    // there, the file cannot change while we read it: it is read as it stands, and nothing is
    // created beside it.
    const QString file = info.absoluteFilePath();
    const bool handleReadOnly = readOnly && (!runtime::isWritable(info) ||
                                             !runtime::isWritable(QFileInfo(info.absolutePath())));
    const bool immutable = handleReadOnly && !QFileInfo::exists(file + QStringLiteral("-wal")) &&
                           !QFileInfo::exists(file + QStringLiteral("-journal"));
    const QByteArray name =
        immutable ? QUrl::fromLocalFile(file).toEncoded() + "?immutable=1" : file.toUtf8();
    sqlite3 *handle = nullptr;
    const int flags = (handleReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0);
    int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    auto abandon = [&](const QString &why) {
        sqlite3_close_v2(handle);
        return fail(why);
    };
    // What SQLite says when it cannot go on, as the caller tells it to the user.
    auto refused = [&](int code) {
        switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            kind = OpenFailure::Locked;
            return abandon(QStringLiteral("El archivo está bloqueado por otro programa: ") + path);
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            kind = OpenFailure::Damaged;
            return abandon(
                QStringLiteral("El archivo de base de datos está incompleto o dañado: ") + path);
        case SQLITE_READONLY:
            kind = OpenFailure::ReadOnlyFile;
            return abandon(QStringLiteral("El archivo es de solo lectura: ") + path);
        default:
            return abandon(QString::fromUtf8(sqlite3_errmsg(handle)));
        }
    };
    if (rc != SQLITE_OK)
        return abandon(QString::fromUtf8(sqlite3_errstr(rc)));
    QString why;
    // A kill while SQLite copies its write-ahead log into the file (a checkpoint) leaves the file
    // shorter than its header says until SQLite finishes the copy: the pages it lacks are still
    // in the log beside it. SQLite recovers such a file, so it is read through SQLite first and
    // judged by what SQLite reads. Until the file is taken, closing must not checkpoint: a file
    // that is refused keeps its bytes.
    const bool withLog = QFileInfo(file + QStringLiteral("-wal")).size() > 0;
    rc = configure(handle);
    if (rc != SQLITE_OK)
        return refused(rc);
    if (!looksLikeDatabase(handle, path, &why, &kind)) {
        if (!withLog || kind != OpenFailure::Damaged)
            return abandon(why);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        char *check = nullptr;
        QByteArray verdict;
        rc = sqlite3_exec(
            handle, "PRAGMA quick_check(1)",
            [](void *out, int, char **values, char **) {
                *static_cast<QByteArray *>(out) = values[0] ? values[0] : "";
                return 0;
            },
            &verdict, &check);
        sqlite3_free(check);
        if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_CORRUPT && (rc & 0xFF) != SQLITE_NOTADB)
            return refused(rc);
        if (rc != SQLITE_OK || verdict != "ok")
            return abandon(why);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        // The copy the kill interrupted is finished now, when nobody else is reading.
        if (!readOnly)
            sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return refused(rc);
    if (!readOnly && sqlite3_db_readonly(handle, "main") == 1)
        return refused(SQLITE_READONLY);
    if (!readOnly) {
        rc = sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return refused(rc);
    }
    // query_only is what makes a connection opened for reading refuse writes.
    for (const char *pragma : {readOnly ? "PRAGMA query_only=ON" : nullptr,
                               "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=OFF"}) {
        if (pragma && (rc = sqlite3_exec(handle, pragma, nullptr, nullptr, nullptr)) != SQLITE_OK)
            return refused(rc);
    }

    m_state->db = handle;
    m_state->path = file;
    m_state->mode = mode;
    return true;
}

QString likeLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

bool createDatabase(const QString &path, const QString &script, QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("El archivo ya existe: ") + path);
    sqlite3 *handle = nullptr;
    int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        rc = configure(handle);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        char *err = nullptr;
        rc = sqlite3_exec(handle, script.toUtf8().constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
            sqlite3_free(err);
            sqlite3_close_v2(handle);
            QFile::remove(path);
            return fail(message);
        }
    }
    const QString message = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : "out of memory");
    sqlite3_close_v2(handle);
    if (rc != SQLITE_OK) {
        QFile::remove(path);
        return fail(message);
    }
    return true;
}

void Connection::close()
{
    if (m_state && m_state->db) {
        m_state->finalizeStatements();
        sqlite3_close_v2(m_state->db);
        m_state->db = nullptr;
    }
    // Record sets still holding the old state must not reach a new file through it.
    m_state = std::make_shared<ConnectionState>();
}

bool Connection::isOpen() const
{
    return m_state->db != nullptr;
}

QString Connection::path() const
{
    return m_state->path;
}

int Connection::mode() const
{
    return m_state->mode;
}

sqlite3 *Connection::handle() const
{
    return m_state->db;
}

int Connection::execute(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = requireOpen(m_state);
    Statement s(*m_state, sql);
    bind(db, s.stmt, params);
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raise(db, rc);
    return sqlite3_changes(db);
}

Recordset Connection::query(const QString &sql, const QVariantList &params) const
{
    Recordset rs;
    rs.m_connection = m_state;
    rs.m_sql = sql;
    rs.m_params = params;
    requireOpen(m_state);
    fill(*m_state, sql, params, rs, rs.m_names, rs.m_tables, rs.m_origins, rs.m_rows);
    rs.m_pos = 0;
    return rs;
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params) const
{
    sqlite3 *db = requireOpen(m_state);
    Statement s(*m_state, sql);
    bind(db, s.stmt, params);
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_ROW)
        return sqlite3_column_count(s.stmt) > 0 ? columnValue(s.stmt, 0) : QVariant();
    if (rc != SQLITE_DONE)
        raise(db, rc);
    return {};
}

qint64 Connection::lastInsertId() const
{
    return m_state->db ? sqlite3_last_insert_rowid(m_state->db) : 0;
}

void Connection::beginTransaction()
{
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void Connection::commit()
{
    execute(QStringLiteral("COMMIT"));
}

void Connection::rollback()
{
    if (inTransaction())
        execute(QStringLiteral("ROLLBACK"));
}

bool Connection::inTransaction() const
{
    return m_state->db && sqlite3_get_autocommit(m_state->db) == 0;
}

void Connection::executeScript(const QString &sql)
{
    sqlite3 *db = requireOpen(m_state);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw Error(classify(rc, message), message, rc);
    }
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    m_connection.beginTransaction();
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_connection.rollback();
        } catch (const Error &) {
            // The connection is gone; there is nothing left to undo.
        }
    }
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}

void Recordset::MoveNext()
{
    if (m_pos < m_rows.size())
        ++m_pos;
}

void Recordset::MovePrevious()
{
    if (m_pos >= 0)
        --m_pos;
}

int Recordset::indexOf(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Recordset::field(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw Error(ErrorKind::MissingField,
                    QStringLiteral("No se encontró el elemento en la colección: ") + name);
    return field(i);
}

QVariant Recordset::field(int index) const
{
    if (index < 0 || index >= m_names.size())
        throw Error(ErrorKind::MissingField,
                    QStringLiteral("No se encontró el elemento en la colección: %1").arg(index));
    if (Bof() || Eof())
        throw Error(ErrorKind::Other,
                    QStringLiteral("BOF o EOF es True, o el registro actual se eliminó"));
    return m_rows.at(m_pos).at(index);
}

QString Recordset::text(const QString &name) const
{
    const QVariant v = field(name);
    return v.isNull() ? QString() : v.toString();
}

qint64 Recordset::integer(const QString &name) const
{
    const QVariant v = field(name);
    return v.isNull() ? 0 : v.toLongLong();
}

void Recordset::Requery()
{
    auto state = m_connection.lock();
    requireOpen(state);
    fill(*state, m_sql, m_params, *this, m_names, m_tables, m_origins, m_rows);
    m_pos = 0;
}

void Recordset::Delete()
{
    if (Bof() || Eof())
        throw Error(ErrorKind::Other,
                    QStringLiteral("BOF o EOF es True, o el registro actual se eliminó"));
    auto state = m_connection.lock();
    sqlite3 *db = requireOpen(state);
    QString table;
    QStringList conditions;
    QVariantList values;
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_tables.at(i).isEmpty())
            continue;
        if (table.isEmpty())
            table = m_tables.at(i);
        else if (table != m_tables.at(i))
            throw Error(ErrorKind::Command,
                        QStringLiteral("No se puede eliminar una fila de varias tablas"));
        conditions << QLatin1Char('"') + m_origins.at(i) + QStringLiteral("\" IS ?");
        values << m_rows.at(m_pos).at(i);
    }
    if (table.isEmpty())
        throw Error(ErrorKind::Command, QStringLiteral("La fila no pertenece a ninguna tabla"));
    const QString sql = QStringLiteral("DELETE FROM \"%1\" WHERE rowid = (SELECT rowid FROM \"%1\" "
                                       "WHERE %2 LIMIT 1)")
                            .arg(table, conditions.join(QStringLiteral(" AND ")));
    Statement s(*state, sql);
    bind(db, s.stmt, values);
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_DONE)
        raise(db, rc);
    m_rows.removeAt(m_pos);
    // As with a client cursor, MoveNext after a delete reaches the row that followed it.
    --m_pos;
}

} // namespace db

namespace db {

Cursor::Cursor(const Connection &connection, const QString &sql, const QVariantList &params)
    : m_db(connection.handle())
{
    if (!m_db)
        throw Error(ErrorKind::NotOpen, QStringLiteral("La conexión no está abierta"));
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        raise(m_db, rc);
    }
    try {
        bind(m_db, m_stmt, params);
    } catch (...) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw;
    }
}

Cursor::~Cursor()
{
    sqlite3_finalize(m_stmt);
}

bool Cursor::next()
{
    // Stepping a finished statement would start it again.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc != SQLITE_DONE)
        raise(m_db, rc);
    return false;
}

QByteArrayView Cursor::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return QByteArrayView("", 0);
    return QByteArrayView(p, sqlite3_column_bytes(m_stmt, column));
}

bool Cursor::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Cursor::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

} // namespace db
