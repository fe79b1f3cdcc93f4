// One database file reached by two names, as an office shares one: a hard link in another
// folder. SQLite keeps its log beside the name it opens, so the program works on the file through
// the name its log lies beside, whichever name it is given.
#include "ShellFixture.h"

#include "shell/mdoDB.h"
#include "support/TestMain.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>

#include <sqlite3.h>

#include <unistd.h>

namespace {

const QString kSchema = QStringLiteral("resources/schema.sql");

// Another program's reader (a backup, another user's look) that holds what it read until it
// goes: commits made meanwhile stay in the log, out of the file. It leaves the log as it finds
// it.
class Lector
{
public:
    explicit Lector(const QString &base)
    {
        if (sqlite3_open_v2(QFile::encodeName(base).constData(), &m_db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            return;
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        m_leyendo = sqlite3_exec(m_db, "BEGIN; SELECT count(*) FROM envios", nullptr, nullptr,
                                 nullptr) == SQLITE_OK;
    }
    ~Lector()
    {
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    Lector(const Lector &) = delete;
    Lector &operator=(const Lector &) = delete;
    bool leyendo() const { return m_leyendo; }

private:
    sqlite3 *m_db = nullptr;
    bool m_leyendo = false;
};

// The other program, `nombre_hijo`, on `base`, once it has it open.
bool arrancar(QProcess &hijo, const QString &carpeta, const QString &base)
{
    QDir().mkpath(carpeta + QStringLiteral("/cfg"));
    hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/nombre_hijo"), {carpeta, base});
    while (hijo.waitForReadyRead(30000)) {
        if (hijo.canReadLine() && hijo.readLine() == "abierta\n")
            return true;
    }
    return false;
}

bool guardar(QProcess &hijo, const QByteArray &texto)
{
    hijo.write(texto + '\n');
    while (hijo.waitForReadyRead(30000)) {
        if (hijo.canReadLine() && hijo.readLine() == "guardado\n")
            return true;
    }
    return false;
}

QStringList enBandeja()
{
    return rowsOf(cnBaseDatos(), QStringLiteral("select Mensaje from envios order by Id"));
}

QStringList junto(const QString &carpeta)
{
    return QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class tst_un_nombre final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A program queues a message and is killed while a reader holds that commit in the log
    // beside the name it opened. Another program, given the hard link in another folder, sees
    // the message and queues its own; opened again under its own name the file has both:
    // nothing is hidden by a name, nor undone by an old log. Nothing is made beside the link.
    void aLogBesideAnotherNameIsFoundThroughALink()
    {
        ShellFixture f;
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("shared3")));
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("shared")));
        const QString base = f.makeDatabase(QStringLiteral("shared3/mensajes.mdb"), kSchema);
        const QString enlace = f.path(QStringLiteral("shared/otro3.mdb"));
        QVERIFY(::link(QFile::encodeName(base).constData(),
                       QFile::encodeName(enlace).constData()) == 0);

        QProcess b;
        const auto matar = qScopeGuard([&] {
            b.kill();
            b.waitForFinished();
        });
        QVERIFY(arrancar(b, f.path(QStringLiteral("b")), base));
        {
            Lector lector(base);
            QVERIFY(lector.leyendo());
            QVERIFY(guardar(b, "Cola de B"));
            b.kill();
            QVERIFY(b.waitForFinished());
        }
        QVERIFY(QFileInfo(base + QStringLiteral("-wal")).size() > 0);

        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"), enlace);
        QVERIFY(AbrirBaseDatosDeInicio([] { return false; }));
        QVERIFY(f.dialogs.texts().isEmpty());
        QCOMPARE(enBandeja(), QStringList{QStringLiteral("Cola de B")});
        cnBaseDatos().execute(
            QStringLiteral("INSERT INTO envios (Registro, Canal, Abonado, Mensaje, intento) VALUES "
                           "('2026-01-01 11:00:00', 0, '0034600000002', 'Cola de A', 2)"));
        cnBaseDatos().close();
        QCOMPARE(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path")), enlace);
        QCOMPARE(junto(f.path(QStringLiteral("shared"))), QStringList{QStringLiteral("otro3.mdb")});

        QVERIFY(AbrirBaseDatos(base));
        QCOMPARE(enBandeja(),
                 (QStringList{QStringLiteral("Cola de B"), QStringLiteral("Cola de A")}));
    }

    // Another program has the database open under its own name: a start under the link is
    // refused as one another program has open, and leaves nothing beside the link.
    void aStartUnderTheLinkRefusedLeavesNothingBesideIt()
    {
        ShellFixture f;
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("shared3")));
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("shared")));
        const QString base = f.makeDatabase(QStringLiteral("shared3/mensajes.mdb"), kSchema);
        const QString enlace = f.path(QStringLiteral("shared/otro3.mdb"));
        QVERIFY(::link(QFile::encodeName(base).constData(),
                       QFile::encodeName(enlace).constData()) == 0);
        QProcess b;
        const auto matar = qScopeGuard([&] {
            b.kill();
            b.waitForFinished();
        });
        QVERIFY(arrancar(b, f.path(QStringLiteral("b")), base));

        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"), enlace);
        int elecciones = 0;
        QVERIFY(!AbrirBaseDatosDeInicio([&] {
            ++elecciones;
            return false;
        }));
        QCOMPARE(elecciones, 1);
        QCOMPARE(f.dialogs.texts(), QStringList{TextoAbiertaEnOtroPrograma(enlace)});
        QCOMPARE(junto(f.path(QStringLiteral("shared"))), QStringList{QStringLiteral("otro3.mdb")});
    }
};

CVM_TEST_GUILESS_MAIN(tst_un_nombre)
#include "tst_un_nombre.moc"
