// makedb SCHEMA.sql OUT.mdb: a fresh database file from a schema script.
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        QTextStream(stderr) << "usage: makedb SCHEMA.sql OUT.mdb\n";
        return 2;
    }
    QFile schema(QString::fromLocal8Bit(argv[1]));
    if (!schema.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const QByteArray sql = schema.readAll();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QFile::remove(out);
    sqlite3 *db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) {
        QTextStream(stderr) << "cannot create " << argv[2] << "\n";
        return 1;
    }
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QTextStream(stderr) << "schema error: " << (err ? err : "") << "\n";
        sqlite3_free(err);
        sqlite3_close(db);
        QFile::remove(out);
        return 1;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
