// The one name a database file is worked on through. SQLite keeps the log and the shared memory
// of a database beside the name it opens: a second name of the same file (a hard link in another
// folder) has none beside it, so a program opening that name would not see the commits another
// program left in the log, and those would later be copied over the commits made through the
// second name. The database records the name it was last opened under for writing; a program
// given another name of the same file opens the recorded one while a log lies beside it.
#include "runtime/db_p.h"

#include "runtime/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QUrl>

#include <sys/stat.h>

namespace db::detail {

namespace {

// Where the name is kept: a table of its own, which older versions of the program leave alone.
const char kLeer[] = "SELECT Ruta FROM NombreEnUso WHERE id = 1";
const char kCrear[] = "CREATE TABLE IF NOT EXISTS NombreEnUso (id INTEGER PRIMARY KEY CHECK "
                      "(id = 1), Ruta TEXT NOT NULL)";
const char kAnotar[] = "INSERT OR REPLACE INTO NombreEnUso (id, Ruta) VALUES (1, ?)";

struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId &) const = default;
};
size_t qHash(const FileId &id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}

std::optional<FileId> fileId(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

// The files this process has open in SQLite, with the name they are open under and how many
// connections use it: another connection of the process takes the same name, and never reads
// the file through a descriptor of its own.
struct EnUso
{
    QString nombre;
    int conexiones = 0;
};
// Never destroyed: a connection that lives in a static (the program's shared one) closes at
// exit, after statics made later than it are gone.
QMutex &abiertosLock()
{
    static auto *m = new QMutex;
    return *m;
}
QHash<FileId, EnUso> &abiertos()
{
    static auto *a = new QHash<FileId, EnUso>;
    return *a;
}

bool hay(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The name the file records, read as the file stands: nothing is made beside it, and no lock is
// taken. A read that meets a page another program is copying into the file is tried again.
QString nombreAnotado(const QString &file)
{
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded() + "?immutable=1";
    for (int intento = 0; intento < 3; ++intento) {
        sqlite3 *h = nullptr;
        sqlite3_stmt *st = nullptr;
        QString nombre;
        int rc =
            sqlite3_open_v2(uri.constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(h, kLeer, -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                nombre =
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            if (rc == SQLITE_ROW || rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
        sqlite3_close_v2(h);
        // No such table: a database no program of this version has written to.
        if (rc == SQLITE_OK || (rc & 0xFF) == SQLITE_ERROR)
            return nombre;
    }
    return {};
}

} // namespace

NombreDeTrabajo nombreDeTrabajo(const QString &file, bool writing)
{
    // SQLite follows symbolic links to the file, and keeps its log beside where they lead.
    const QString propia = QFileInfo(file).canonicalFilePath();
    const std::optional<FileId> id = fileId(file);
    if (propia.isEmpty() || !id)
        return {file, {}};
    {
        QMutexLocker lock(&abiertosLock());
        const auto it = abiertos().constFind(*id);
        if (it != abiertos().constEnd())
            return {it->nombre, {}};
    }
    if (hay(propia + QStringLiteral("-wal")))
        return {file, {}};
    const QString anotado = nombreAnotado(propia);
    if (anotado.isEmpty() || anotado == propia || !hay(anotado + QStringLiteral("-wal")) ||
        fileId(anotado) != id)
        return {file, {}};
    const QFileInfo otro(anotado);
    if (writing && (!runtime::isWritable(otro) || !runtime::isWritable(QFileInfo(otro.path()))))
        return {file,
                QStringLiteral("La base de datos %1 es el mismo fichero que %2, y los últimos "
                               "cambios guardados en ella están junto a ese nombre, en el fichero "
                               "%2-wal; abierta como %1 no se verían, y se perderían después. "
                               "Este usuario no puede escribir en %2 o en su carpeta: ábrala como "
                               "%2 un usuario que pueda hacerlo.")
                    .arg(file, anotado)};
    return {anotado, {}};
}

void anotarNombre(sqlite3 *handle, const QString &file)
{
    const QString propia = QFileInfo(file).canonicalFilePath();
    if (propia.isEmpty())
        return;
    sqlite3_stmt *st = nullptr;
    bool igual = false;
    if (sqlite3_prepare_v2(handle, kLeer, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        igual =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) == propia;
    sqlite3_finalize(st);
    if (igual)
        return;
    // A failure (another program writing just now) leaves the name of before: the next opening
    // writes it.
    if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    const QByteArray nombre = propia.toUtf8();
    bool hecho = sqlite3_exec(handle, kCrear, nullptr, nullptr, nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(handle, kAnotar, -1, &st, nullptr) == SQLITE_OK &&
                 sqlite3_bind_text(st, 1, nombre.constData(), int(nombre.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK &&
                 sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    hecho = hecho && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!hecho) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    // Into the file itself at once: a program given another name reads it from there, without
    // the log.
    sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void registrarAbierto(const QString &file)
{
    if (const std::optional<FileId> id = fileId(file)) {
        QMutexLocker lock(&abiertosLock());
        EnUso &uso = abiertos()[*id];
        if (uso.conexiones++ == 0)
            uso.nombre = file;
    }
}

void olvidarAbierto(const QString &file)
{
    QMutexLocker lock(&abiertosLock());
    const std::optional<FileId> id = fileId(file);
    auto it = id ? abiertos().find(*id) : abiertos().end();
    if (it == abiertos().end()) {
        // The file is gone or renamed: found by the name it was open under.
        for (it = abiertos().begin(); it != abiertos().end() && it->nombre != file; ++it) {
        }
    }
    if (it != abiertos().end() && --it->conexiones <= 0)
        abiertos().erase(it);
}

} // namespace db::detail

void db::Connection::recordName()
{
    if (m_state->db)
        detail::anotarNombre(m_state->db, m_state->path);
}
