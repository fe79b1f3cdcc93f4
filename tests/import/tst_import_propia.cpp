#include "Entorno.h"

#include "accounts/mdoCanales.h"
#include "addressbook/Agenda.h"
#include "runtime/DatabaseLock.h"
#include "sending/Outbox.h"
#include "shell/Opciones.h"
#include "shell/mdoImport.h"
#include "support/Ciclo.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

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
    // save is said done and stays; the import stores none of its lines.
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
        QTest::qWait(50);
        QVERIFY2(tarea, "the import ended before the save");
        if (guardado == QLatin1String("opciones")) {
            opciones::Guardar(cnBaseDatos(), 77, true, QStringLiteral("fondo.png"));
        } else if (guardado == QLatin1String("alta")) {
            QVERIFY(Canales::AltaRegistroWeb(QStringLiteral("ana"), QStringLiteral("pw")) ==
                    Canales::Alta::Guardada);
        } else if (guardado == QLatin1String("contacto")) {
            agenda::Contacto k;
            k.codigo = QStringLiteral("0034699000001");
            k.alias = QStringLiteral("Guardado");
            k.canal = 1;
            const agenda::Guardado g = agenda::GuardarContacto(cnBaseDatos(), k, true, {});
            QVERIFY2(g.fallo == agenda::FalloGuardar::Ninguno, qPrintable(g.descripcion));
        } else {
            QCOMPARE(outbox::Encolar(cnBaseDatos(), QStringLiteral("0034699000001"),
                                     QStringLiteral("guardado"), 1),
                     1);
        }
        QVERIFY(QTest::qWaitFor([&] { return !tarea; }, 120000));

        QCOMPARE(Entorno::log().last(),
                 "Error importando el fichero " + f +
                     " :: El disco de la base de datos está lleno (no se ha importado ninguna "
                     "línea)");
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios where mensaje <> "
                                                "'guardado'"))
                     .toInt(),
                 0);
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
            QCOMPARE(Entorno::rows(QStringLiteral("select abonado, mensaje from envios")),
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

    // A program that ends under an import stops it: its transaction is undone, its working copy
    // goes and the gate opens; the next import stores every line once.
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
        QVERIFY2(guardadas == 0 || guardadas == 60000, qPrintable(QString::number(guardadas)));
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
        importacionEntera(f, false, true, QStringLiteral("-1"), false);
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(distinct mensaje) from envios")).toInt(),
            60000);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 60000);
        QVERIFY(!QFileInfo::exists(f));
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
