#pragma once

#include "runtime/Clock.h"
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "shell/LogModel.h"
#include "shell/mdoMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <malloc.h>

// A program folder, settings and a database made from the shipped schema, for one benchmark.
struct BenchEnv
{
    QTemporaryDir dir;
    runtime::ScriptedDialogs dialogs;
    runtime::FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0))};
    runtime::ScopedClock scoped{clock};

    BenchEnv()
    {
        runtime::setProgramFolder(dir.path());
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
        automation::registry::setPath(dir.filePath(QStringLiteral("cfg/classes.ini")));
#ifdef CVM_XMLSEND_LIBRARY
        // Benchmarks live in their own folder, not beside the library.
        automation::registry::add(QStringLiteral("cvXMLSend.XMLSendClass"),
                                  QStringLiteral(CVM_XMLSEND_LIBRARY));
#endif
        freshDatabase();
    }
    ~BenchEnv() { cnBaseDatos().close(); }

    void freshDatabase()
    {
        cnBaseDatos().close();
        const QString path = dir.filePath(QStringLiteral("mensajes.mdb"));
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        QFile schema(QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"));
        schema.open(QIODevice::ReadOnly);
        if (!db::createDatabase(path, QString::fromUtf8(schema.readAll())) ||
            !cnBaseDatos().open(path))
            qFatal("cannot make the benchmark database");
        logModel().clear();
    }
};

// Heap bytes in use; freed memory that the allocator keeps does not count.
inline double heapBytes()
{
    return double(mallinfo2().uordblks);
}
