// makedb SCHEMA.sql OUT.mdb: a fresh database file from a schema script.
#include "runtime/db.h"

#include <QFile>
#include <QTextStream>

// Returns 2 when the argument count is wrong, 1 when the schema can't be read or the database
// can't be built (printing the reason), and 0 on success.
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
    const QString out = QString::fromLocal8Bit(argv[2]);
    // An existing output file is deleted first so each run starts from nothing; whether the
    // removal succeeded is not checked.
    QFile::remove(out);
    QString reason;
    if (!db::createDatabase(out, QString::fromUtf8(schema.readAll()), &reason)) {
        QTextStream(stderr) << "cannot build " << out << ": " << reason << "\n";
        return 1;
    }
    return 0;
}
