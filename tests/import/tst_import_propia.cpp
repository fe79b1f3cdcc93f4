#include "Entorno.h"

#include "accounts/mdoCanales.h"
#include "addressbook/Agenda.h"
#include "runtime/DatabaseLock.h"
#include "sending/Outbox.h"
#include "shell/Opciones.h"
#include "shell/Rutinas.h"
#include "shell/mdoImport.h"
#include "support/Ciclo.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <thread>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

// An import works on its own: on a connection of its own, into the database it started on,
// beside whatever the program saves meanwhile, and never through the database's own files.

// This process's locks on a file, as the system lists them: its classic POSIX ones and every
// open-file-description lock, each without its place in the list.
QStringList bloqueos(const QString &fichero)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(fichero).constData(), &st) != 0)
        return {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    const QString pid = QString::number(::getpid());
    const QString inodo = QLatin1Char(':') + QString::number(st.st_ino);
    QStringList out;
    for (const QByteArray &linea : locks.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(linea).simplified().split(QLatin1Char(' '));
        if (f.size() < 8 || f.at(1) == QLatin1String("->") || !f.at(5).endsWith(inodo))
            continue;
        if (f.at(1) == QLatin1String("OFDLCK") || f.at(4) == pid)
            out << f.mid(1).join(QLatin1Char(' '));
    }
    out.sort();
    return out;
}

class tst_import_propia final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Entorno> env;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<Entorno>();
        // Accounts 1 (principal) and 3.
        Entorno::exec(QStringLiteral("insert into canales (canal, nombre, principal) values "
                                     "(1, 'Uno', 1), (3, 'Tres', 0)"));
    }
    void cleanup() { env.reset(); }

    // Something of the user's saved while an import runs that then fails for a full disk: the
    // save is said done and stays; the import says truthfully how many of its lines it stored
    // before the disk filled, and its undone log gives the space back.
    void saveDuringAFailedImportIsKept_data()
    {
        QTest::addColumn<QString>("guardado");
        QTest::newRow("options") << "opciones";
        QTest::newRow("web sign-up") << "alta";
        QTest::newRow("contact editor") << "contacto";
        QTest::newRow("message queued") << "mensaje";
    }
    void saveDuringAFailedImportIsKept()
    {
        QFETCH(QString, guardado);
        QByteArray lineas;
        for (int i = 0; i < 60000; ++i)
            lineas += "612" + QByteArray::number(100000 + i) + ";linea " + QByteArray::number(i) +
                      " con bastante texto para llenar paginas\r\n";
        const QString f = env->writeFile(QStringLiteral("entrada.txt"), lineas);
        // A disk that holds about half of what the lines need.
        ObservarConexionImportacion([](db::Connection &c) {
            const qint64 paginas = c.scalar(QStringLiteral("pragma page_count")).toLongLong();
            c.scalar(QStringLiteral("pragma max_page_count = %1").arg(paginas + 400));
        });
        const auto sinLimite = qScopeGuard([] { ObservarConexionImportacion(nullptr); });
        QPointer<TareaImportacion> tarea = msImportar(f, false, false, QStringLiteral("-1"), false);
        QVERIFY(tarea);
        // The saves of one statement are made while the import stores its lines; those of
        // several, which a refusal between two of them would leave half made, as it starts.
        const bool deUnaVez =
            guardado == QLatin1String("opciones") || guardado == QLatin1String("mensaje");
        if (deUnaVez)
            QTest::qWait(50);
        QVERIFY2(tarea, "the import ended before the save");
        // A save the import cannot let in at once is refused with the import's own message,
        // changing nothing, and goes through when tried again.
        const QString motivo = MotivoRutina(Rutina::Importacion);
        const auto intentar = [&]() -> bool {
            try {
                if (guardado == QLatin1String("opciones")) {
                    opciones::Guardar(cnBaseDatos(), 77, true, QStringLiteral("fondo.png"));
                } else if (guardado == QLatin1String("alta")) {
                    if (Canales::AltaRegistroWeb(QStringLiteral("ana"), QStringLiteral("pw")) !=
                        Canales::Alta::Guardada)
                        throw db::Error(db::ErrorKind::Other, QStringLiteral("no guardada"));
                } else if (guardado == QLatin1String("contacto")) {
                    agenda::Contacto k;
                    k.codigo = QStringLiteral("0034699000001");
                    k.alias = QStringLiteral("Guardado");
                    k.canal = 1;
                    const agenda::Guardado g = agenda::GuardarContacto(cnBaseDatos(), k, true, {});
                    if (g.fallo != agenda::FalloGuardar::Ninguno)
                        throw db::Error(db::ErrorKind::Other, g.descripcion);
                } else if (outbox::Encolar(cnBaseDatos(), QStringLiteral("0034699000001"),
                                           QStringLiteral("guardado"), 1) != 1) {
                    throw db::Error(db::ErrorKind::Other, QStringLiteral("no encolado"));
                }
                return true;
            } catch (const db::Error &e) {
                if (!e.description().contains(motivo))
                    throw;
                return false;
            }
        };
        bool hecho = false;
        QTRY_VERIFY_WITH_TIMEOUT(hecho || (hecho = intentar()), 60000);
        QVERIFY(QTest::qWaitFor([&] { return !tarea; }, 120000));

        const int guardadas = Entorno::scalar(QStringLiteral("select count(*) from envios where "
                                                             "mensaje <> 'guardado'"))
                                  .toInt();
        QVERIFY2(guardadas > 0 && guardadas < 60000, qPrintable(QString::number(guardadas)));
        const QStringList log = Entorno::log();
        QCOMPARE(log.mid(log.size() - 2),
                 QStringList({"Error importando el fichero " + f +
                                  " :: El disco de la base de datos está lleno (no se ha "
                                  "importado ninguna línea más)",
                              QStringLiteral("Importados %1 Dadovezo de 60000").arg(guardadas)}));
        QCOMPARE(log.filter(QStringLiteral("Mensaje Importado para el Destino")).size(), guardadas);
        QCOMPARE(QFileInfo(cnBaseDatos().path() + QStringLiteral("-wal")).size(), 0);
        // The lines it did not store are not stored later either.
        importacionEntera(env->path(QStringLiteral("no-esta.txt")), false, false,
                          QStringLiteral("-1"), false);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios where mensaje <> "
                                                "'guardado'"))
                     .toInt(),
                 guardadas);
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
        if (guardado == QLatin1String("opciones")) {
            const std::optional<opciones::Valores> v = opciones::Leer(cnBaseDatos());
            QVERIFY(v);
            QCOMPARE(v->maxlote, QStringLiteral("77"));
            QCOMPARE(v->imgfondo, QStringLiteral("fondo.png"));
        } else if (guardado == QLatin1String("alta")) {
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from canales where usuario "
                                                    "= 'ana'"))
                         .toInt(),
                     1);
        } else if (guardado == QLatin1String("contacto")) {
            QCOMPARE(Entorno::rows(QStringLiteral("select codigo, alias from abonados")),
                     QStringList{"0034699000001|Guardado"});
        } else {
            QCOMPARE(Entorno::rows(QStringLiteral("select abonado, mensaje from envios where "
                                                  "mensaje = 'guardado'")),
                     QStringList{"0034699000001|guardado"});
        }
    }

    // The import's own connection, opened, written through and closed beside the program's:
    // the program's locks on the database and its shared memory stay as they were, and so does
    // its hold of the database against other programs.
    void aSecondConnectionLeavesTheLocks()
    {
        const QString base = cnBaseDatos().path();
        runtime::DatabaseLock candado(base);
        Entorno::scalar(QStringLiteral("select count(*) from envios"));
        const QStringList antes = bloqueos(base) + bloqueos(base + QStringLiteral("-shm"));
        QVERIFY2(!bloqueos(base + QStringLiteral("-shm")).isEmpty(), qPrintable(antes.join('\n')));
        QVERIFY2(!antes.filter(QStringLiteral("OFDLCK")).isEmpty(), qPrintable(antes.join('\n')));
        {
            db::Connection otra;
            QVERIFY(otra.open(base));
            otra.execute(QStringLiteral("insert into envios (Registro, Canal, Abonado, Mensaje, "
                                        "intento) values (?, 1, '0034612345678', 'otra', 2)"),
                         {env->clock.now()});
            QCOMPARE(otra.scalar(QStringLiteral("select count(*) from envios")).toInt(), 1);
        }
        QCOMPARE(bloqueos(base) + bloqueos(base + QStringLiteral("-shm")), antes);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 1);
        QVERIFY(cnBaseDatos().checkpoint());
    }

    // The open database's own files chosen as the file to import: the import never opens them
    // (closing a descriptor of its own would drop SQLite's locks on them), and says why.
    void theOpenDatabaseIsNoImportFile_data()
    {
        QTest::addColumn<QString>("sufijo");
        QTest::addColumn<bool>("intercambio");
        QTest::newRow("the database, by hand") << QString() << false;
        QTest::newRow("its shared memory, by hand") << QStringLiteral("-shm") << false;
        QTest::newRow("its log, as the exchange file") << QStringLiteral("-wal") << true;
    }
    void theOpenDatabaseIsNoImportFile()
    {
        QFETCH(QString, sufijo);
        QFETCH(bool, intercambio);
        const QString base = cnBaseDatos().path();
        Entorno::scalar(QStringLiteral("select count(*) from envios"));
        const QString f = base + sufijo;
        QVERIFY(QFileInfo::exists(f));
        const QStringList antes = bloqueos(base) + bloqueos(base + QStringLiteral("-shm"));
        QVERIFY(!bloqueos(base + QStringLiteral("-shm")).isEmpty());
        importacionEntera(f, false, intercambio, QStringLiteral("-1"), false);
        QCOMPARE(bloqueos(base) + bloqueos(base + QStringLiteral("-shm")), antes);
        QVERIFY2(Entorno::log().last().startsWith(QStringLiteral("Error importando el fichero ") +
                                                  f + QStringLiteral(" :: ")),
                 qPrintable(Entorno::log().join('\n')));
        QVERIFY(QFileInfo::exists(f));
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
    }

    // A program that ends under an import stops it between two of its transactions: the gate
    // opens, and the next import goes on where it stopped, storing every line once.
    void stoppedImportStoresEachLineOnce()
    {
        QByteArray lineas;
        for (int i = 0; i < 60000; ++i)
            lineas +=
                "612" + QByteArray::number(100000 + i) + ";linea " + QByteArray::number(i) + "\r\n";
        const QString f = env->writeFile(QStringLiteral("entrada.txt"), lineas);
        TareaImportacion *tarea = msImportar(f, false, true, QStringLiteral("-1"), false);
        QVERIFY(tarea);
        QTest::qWait(30);
        delete tarea;
        QVERIFY(!TareaImportacion::actual());
        const int guardadas =
            Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt();
        QVERIFY2(guardadas >= 0 && guardadas <= 60000, qPrintable(QString::number(guardadas)));
        importacionEntera(f, false, true, QStringLiteral("-1"), false);
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(distinct mensaje) from envios")).toInt(),
            60000);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 60000);
        QVERIFY(!QFileInfo::exists(f));
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
    }

    // Messages and options saved, again and again, while an import of many lines stores them:
    // they go through between two of the import's transactions, none kept waiting for the
    // import's end; one the import could not let in soon enough is refused with the import's own
    // message, never blamed on another program.
    void savesGoThroughWhileAnImportStores()
    {
        constexpr int kLineas = 150000;
        QByteArray lineas;
        for (int i = 0; i < kLineas; ++i)
            lineas +=
                "612" + QByteArray::number(100000 + i) + ";linea " + QByteArray::number(i) + "\r\n";
        const QString f = env->writeFile(QStringLiteral("entrada.txt"), lineas);
        QPointer<TareaImportacion> tarea = msImportar(f, false, false, QStringLiteral("-1"), false);
        QVERIFY(tarea);
        QStringList fallos;
        qint64 esperaMasLarga = 0;
        int guardados = 0;
        QTimer guardar;
        guardar.setInterval(5);
        connect(&guardar, &QTimer::timeout, [&] {
            QElapsedTimer reloj;
            reloj.start();
            // Each save is the user's own: one refused leaves the other as it went.
            const auto intentar = [&](const auto &accion) {
                try {
                    accion();
                    return true;
                } catch (const db::Error &e) {
                    if (e.description() != MotivoRutina(Rutina::Importacion))
                        fallos << e.description();
                    return false;
                }
            };
            if (intentar([] {
                    outbox::Encolar(cnBaseDatos(), QStringLiteral("0034699000001"),
                                    QStringLiteral("guardado"), 1);
                }))
                ++guardados;
            intentar(
                [&] { opciones::Guardar(cnBaseDatos(), 30 + guardados % 10, true, QString()); });
            esperaMasLarga = qMax(esperaMasLarga, reloj.elapsed());
        });
        guardar.start();
        QVERIFY(QTest::qWaitFor([&] { return !tarea; }, 300000));
        guardar.stop();
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QLatin1Char('\n'))));
        // The import's own end, not a save's wait, is what took long.
        QVERIFY2(esperaMasLarga < 1000, qPrintable(QString::number(esperaMasLarga)));
        QCOMPARE(Entorno::log().last(),
                 QStringLiteral("Importados %1 Dadovezo de %1").arg(kLineas));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios where mensaje = "
                                                "'guardado'"))
                     .toInt(),
                 guardados);
        // Saves got in between the import's lines, not only before or after them.
        QVERIFY(Entorno::scalar(QStringLiteral("select count(*) from envios where mensaje = "
                                               "'guardado' and Id > (select min(Id) from envios "
                                               "where mensaje <> 'guardado') and Id < (select "
                                               "max(Id) from envios where mensaje <> 'guardado')"))
                    .toInt() > 0);
    }

    // A producer appends lines to the exchange file one at a time (open for appending, write,
    // close, as a script's ">>" does) while the send loop's imports take it: every line is
    // imported once, none lost between the import's reading and the file's removal.
    void linesAppendedWhileImportsTakeTheFile()
    {
        constexpr int kLineas = 4000;
        const QString f = env->path(QStringLiteral("intercambio.txt"));
        std::atomic<bool> escrito = false;
        std::thread productor([&] {
            for (int i = 0; i < kLineas; ++i) {
                const QByteArray linea =
                    "612" + QByteArray::number(100000 + i) + ";p" + QByteArray::number(i) + "\r\n";
                const int fd = ::open(QFile::encodeName(f).constData(),
                                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    (void)!::write(fd, linea.constData(), size_t(linea.size()));
                    ::close(fd);
                }
            }
            escrito = true;
        });
        const auto esperar = qScopeGuard([&] { productor.join(); });
        while (!escrito) {
            logModel().clear();
            importacionEntera(f, false, true, QStringLiteral("-1"), false);
        }
        importacionEntera(f, false, true, QStringLiteral("-1"), false);
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(distinct mensaje) from envios")).toInt(),
            kLineas);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), kLineas);
        QVERIFY(!QFileInfo::exists(f));
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
    }

    // Another database open before the import's worker begins: the lines go into the one the
    // import started on, and none into the other.
    void importWritesIntoTheDatabaseItStartedOn()
    {
        const QString a = cnBaseDatos().path();
        QVERIFY(cnBaseDatos().checkpoint());
        const QString b = env->path(QStringLiteral("otra.mdb"));
        QVERIFY(QFile::copy(a, b));
        const QString f = env->writeFile(QStringLiteral("entrada.txt"), "612345678;uno\r\n");
        QPointer<TareaImportacion> tarea = msImportar(f, false, false, QStringLiteral("-1"), false);
        QVERIFY(cnBaseDatos().open(b));
        QVERIFY(QTest::qWaitFor([&] { return !tarea; }, 60000));
        QCOMPARE(Entorno::log().last(), QStringLiteral("Importados 1 Dadovezo de 1"));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        db::Connection original;
        QVERIFY(original.open(a));
        QCOMPARE(original.scalar(QStringLiteral("select mensaje from envios")).toString(),
                 QStringLiteral("uno"));
    }
};

CVM_TEST_GUILESS_MAIN(tst_import_propia)
#include "tst_import_propia.moc"
