#pragma once

#include "../tests/support/EntornoBase.h"
#include "sending/Outbox.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

// A program folder, settings and a database made from the shipped schema, for one benchmark.
struct BenchEnv : EntornoBase
{
    BenchEnv() : EntornoBase(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)))
    {
#ifdef CVM_XMLSEND_LIBRARY
        // Benchmarks live in their own folder, not beside the library.
        automation::registry::add(QStringLiteral("cvXMLSend.XMLSendClass"),
                                  QStringLiteral(CVM_XMLSEND_LIBRARY));
#endif
        freshDatabase();
    }

    void freshDatabase()
    {
        cnBaseDatos().close();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(rutaBase() + QLatin1String(suffix));
        crearBase(QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"));
    }
};

// The number of contact i of a generated book.
inline QByteArray codigoContacto(int i)
{
    return "0034" + QByteArray::number(600000000 + i);
}

// A generated book of `total` contacts, spread over the accounts 1..cuentas, inside the caller's
// transaction: names repeat, with accents, and come in no order, as a real book's do; every
// fourth contact has a comment.
inline void insertarContactos(sqlite3 *db, int total, int cuentas)
{
    static const char *const nombres[] = {"Ana",    "Luis",  "María", "José",
                                          "Carmen", "Pedro", "Lucía", "Álvaro"};
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into Abonados (Codigo, Alias, Comentario, Canal) values (?,?,?,?)",
                       -1, &st, nullptr);
    for (int i = 0; i < total; ++i) {
        const QByteArray codigo = codigoContacto(i);
        const QByteArray alias =
            QByteArray(nombres[(i * 7) % 8]) + ' ' + QByteArray::number((i * 7919) % total);
        sqlite3_bind_text(st, 1, codigo.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, alias.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, i % 4 == 0 ? "cliente habitual" : "", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 4, 1 + i % cuentas);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// Heap bytes in use; freed memory that the allocator keeps does not count.
inline double heapBytes()
{
    return double(mallinfo2().uordblks);
}

// The longest the event loop keeps a 5 ms timer waiting, over every stretch between empezar()
// and parar().
class PausaMasLarga
{
public:
    PausaMasLarga()
    {
        m_tic.setInterval(5);
        QObject::connect(&m_tic, &QTimer::timeout, [this] {
            const qint64 ahora = m_reloj.elapsed();
            if (m_anterior >= 0)
                m_peor = qMax(m_peor, ahora - m_anterior);
            m_anterior = ahora;
        });
    }
    void empezar()
    {
        m_anterior = -1;
        m_reloj.start();
        m_tic.start();
    }
    void parar() { m_tic.stop(); }
    qint64 ms() const { return m_peor; }

private:
    QElapsedTimer m_reloj;
    QTimer m_tic;
    qint64 m_anterior = -1;
    qint64 m_peor = 0;
};

// A message saved by the windows every `intervalo` ms, between empezar() and parar(): the
// longest any save waits for the database, and how many go in or are refused.
class GuardadosDeFondo
{
public:
    explicit GuardadosDeFondo(int intervalo)
    {
        m_tic.setInterval(intervalo);
        QObject::connect(&m_tic, &QTimer::timeout, [this] {
            QElapsedTimer reloj;
            reloj.start();
            try {
                outbox::Encolar(cnBaseDatos(), QStringLiteral("0034699000001"),
                                QStringLiteral("guardado"), 1);
                ++m_guardados;
            } catch (const db::Error &) {
                ++m_rechazados;
            }
            m_peor = qMax(m_peor, reloj.elapsed());
        });
    }
    void empezar() { m_tic.start(); }
    void parar() { m_tic.stop(); }
    qint64 peorMs() const { return m_peor; }
    int guardados() const { return m_guardados; }
    int rechazados() const { return m_rechazados; }

private:
    QTimer m_tic;
    qint64 m_peor = 0;
    int m_guardados = 0;
    int m_rechazados = 0;
};

// The whole of a benchmark program's main that wants Qt's core but no windows.
inline int runBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole of a benchmark program's main that opens windows: offscreen unless told otherwise,
// one program folder and database for all its benchmarks, filled once by `preparar`. The
// application class comes from the program, so that this header needs no widgets.
template <class App, class Preparar>
int runWindowBenchmarks(int argc, char **argv, Preparar preparar)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    BenchEnv env;
    preparar();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
