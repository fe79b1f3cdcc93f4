#include "runtime/db_p.h"

#include "runtime/DurableFile.h"
#include "runtime/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>

#include <cstring>

namespace db {

using namespace detail;

namespace {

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
        *why = QStringLiteral("No se puede leer el fichero: ") + path;
        return false;
    }
    sqlite3_int64 size = 0;
    uchar h[100] = {};
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK ||
        (size >= 100 && file->pMethods->xRead(file, h, sizeof h, 0) != SQLITE_OK)) {
        *why = QStringLiteral("No se puede leer el fichero: ") + path;
        return false;
    }
    if (size < 100 || memcmp(h, "SQLite format 3\0", 16) != 0) {
        *kind = OpenFailure::NotDatabase;
        *why = QStringLiteral("El fichero no es una base de datos: ") + path;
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
        *why = QStringLiteral("El fichero de base de datos está incompleto o dañado: ") + path;
        return false;
    }
    return true;
}

} // namespace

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
    const QFileInfo dado(path);
    if (path.isEmpty() || !dado.exists() || !dado.isFile()) {
        kind = OpenFailure::Missing;
        return fail(QStringLiteral("No se encuentra el fichero: ") + path);
    }
    const bool readOnly = (mode & kModeReadWrite) == kModeRead;
    // Under the name SQLite's log lies beside, whatever name reaches the file.
    const NombreDeTrabajo nombre = nombreDeTrabajo(dado.absoluteFilePath(), !readOnly);
    if (!nombre.refusal.isEmpty()) {
        kind = OpenFailure::OtherName;
        return fail(nombre.refusal);
    }
    const QFileInfo info(nombre.file);
    if (!readOnly && !runtime::isWritable(info)) {
        kind = OpenFailure::ReadOnlyFile;
        return fail(QStringLiteral("El fichero es de solo lectura: ") + path);
    }
    // Every write keeps its journal next to the file.
    if (!readOnly && !runtime::isWritable(QFileInfo(info.absolutePath()))) {
        kind = OpenFailure::ReadOnlyFolder;
        return fail(QStringLiteral("La carpeta del fichero es de solo lectura: ") +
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
    // Serialized: the main thread copies the log of a connection a worker may be using.
    const int flags = (handleReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_FULLMUTEX | (immutable ? SQLITE_OPEN_URI : 0);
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
            return abandon(QStringLiteral("El fichero está bloqueado por otro programa: ") + path);
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            kind = OpenFailure::Damaged;
            return abandon(
                QStringLiteral("El fichero de base de datos está incompleto o dañado: ") + path);
        case SQLITE_READONLY:
            kind = OpenFailure::ReadOnlyFile;
            return abandon(QStringLiteral("El fichero es de solo lectura: ") + path);
        default:
            return abandon(describe(code, QString::fromUtf8(sqlite3_errmsg(handle))) +
                           QStringLiteral(": ") + path);
        }
    };
    if (rc != SQLITE_OK)
        return abandon(describe(rc) + QStringLiteral(": ") + path);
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

    // A kill leaves them behind: they are to be the database's other users' to open then.
    for (const char *side : {"-wal", "-shm"})
        runtime::followDatabase(file + QLatin1String(side), file);

    registrarAbierto(file);
    m_state->db = handle;
    m_state->path = file;
    m_state->mode = mode;
    copyCommitsToFile(*m_state);
    waitWhenBusy(*m_state);
    return true;
}

bool createDatabase(const QString &path, const QString &script, QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("El fichero ya existe: ") + path);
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
            const QString message = describe(sqlite3_extended_errcode(handle),
                                             QString::fromUtf8(err ? err : sqlite3_errstr(rc)));
            sqlite3_free(err);
            sqlite3_close_v2(handle);
            QFile::remove(path);
            return fail(message);
        }
    }
    const QString message = handle ? describe(sqlite3_extended_errcode(handle),
                                              QString::fromUtf8(sqlite3_errmsg(handle)))
                                   : describe(SQLITE_NOMEM);
    sqlite3_close_v2(handle);
    if (rc != SQLITE_OK) {
        QFile::remove(path);
        return fail(message);
    }
    return true;
}

} // namespace db
