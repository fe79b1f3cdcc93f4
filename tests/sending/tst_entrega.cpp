// Every message once, with the process killed at random moments and the database held by
// another process: nothing is lost, nothing is recorded twice, and a message reaches the
// platform twice only when a kill caught its post before the reply was stored.
#include "Plataforma.h"

#include "accounts/mdoCanales.h"
#include "runtime/DatabaseLock.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Secrets.h"
#include "shell/TablasEstado.h"
#include "shell/mdoDB.h"
#include "support/Ciclo.h"
#include "support/ClaveDeUsuario.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <QtEndian>

#include <csignal>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using cvm::test::SimAccount;

namespace {

// A text made of its tag, long enough for `veces` tags: every part of a long message carries
// the tag of the message it belongs to.
QString texto(const QString &tag, int veces)
{
    return QStringLiteral("[%1] ").arg(tag).repeated(veces).trimmed();
}

// What the history must hold for a text: the text, or its parts.
QStringList partes(const QString &t)
{
    if (t.size() <= 160)
        return {t};
    QStringList out;
    const int n = int((t.size() + 149) / 150);
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("(%1-%2) ").arg(i).arg(n) + t.mid((i - 1) * 150, 150);
    return out;
}

QStringList tags(const QString &t)
{
    static const QRegularExpression tag(QStringLiteral(R"(\[([mf]\d+(?:l\d+)?)\])"));
    QStringList out;
    for (auto it = tag.globalMatch(t); it.hasNext();)
        out << it.next().captured(1);
    out.removeDuplicates();
    return out;
}

// Another program holding the database's write lock, as long as it lives.
class Bloqueo
{
public:
    explicit Bloqueo(const QString &base)
    {
        m_sqlite.start(QStringLiteral("sqlite3"), {base});
        m_sqlite.write("BEGIN IMMEDIATE;\nSELECT 'bloqueada';\n");
        QByteArray salida;
        while (!salida.contains("bloqueada") && m_sqlite.waitForReadyRead(10000))
            salida += m_sqlite.readAllStandardOutput();
        m_activo = salida.contains("bloqueada");
    }
    ~Bloqueo() { soltar(); }
    bool activo() const { return m_activo; }
    void soltar()
    {
        if (m_sqlite.state() == QProcess::NotRunning)
            return;
        m_sqlite.write("COMMIT;\n.quit\n");
        m_sqlite.closeWriteChannel();
        m_sqlite.waitForFinished(10000);
    }

private:
    QProcess m_sqlite;
    bool m_activo = false;
};

// The demo account with `cuantos` messages queued, to numbers from 6`primero` on; their texts
// (tag and index), in order.
QStringList cuentaConMensajes(Plataforma &p, int cuantos, int primero, const QString &etiqueta)
{
    p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
    QStringList textos;
    for (int i = 0; i < cuantos; ++i) {
        textos << etiqueta + QString::number(i);
        p.encolar(1, QStringLiteral("6%1").arg(primero + i), textos.last());
    }
    return textos;
}

// A program of its own on the test's database: a program folder with settings of its own (the
// test's, with the key that reads the account passwords) naming that database.
QString otroPrograma(const Plataforma &p, const QString &nombre, QString ruta = {})
{
    const QString carpeta = p.path(nombre);
    const QString cfg = carpeta + QStringLiteral("/cfg");
    QDir().mkpath(cfg);
    const QDir origen(runtime::Settings::folder());
    for (const QString &f : origen.entryList(QDir::Files))
        QFile::copy(origen.filePath(f), cfg + QLatin1Char('/') + f);
    QSettings ajustes(cfg + QStringLiteral("/") +
                          QFileInfo(runtime::Settings::filePath()).fileName(),
                      QSettings::IniFormat);
    ajustes.setValue(QStringLiteral("BD/Path"), ruta.isEmpty() ? p.rutaBase() : ruta);
    return carpeta;
}

// Started, and waited for until its output shows `linea` (or it ends); what it wrote so far.
QByteArray arrancar(QProcess &hijo, const QString &carpeta, const QByteArray &linea = {},
                    const QStringList &mas = {})
{
    hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/programa_hijo"), QStringList{carpeta} + mas);
    if (!hijo.waitForStarted())
        return {};
    QByteArray salida;
    while (!linea.isEmpty() && !salida.contains(linea) && hijo.state() == QProcess::Running) {
        hijo.waitForReadyRead(100);
        salida += hijo.readAllStandardOutput();
    }
    return salida;
}

// Two programs of their own on the test's database, which the test closes for them; whichever
// still runs when the test ends is killed.
struct DosProgramas
{
    explicit DosProgramas(const Plataforma &p, const QString &rutaSegunda = {})
        : primera(otroPrograma(p, QStringLiteral("primero"))),
          segunda(otroPrograma(p, QStringLiteral("segundo"), rutaSegunda))
    {
        cnBaseDatos().close();
    }
    ~DosProgramas()
    {
        for (QProcess *hijo : {&uno, &dos}) {
            hijo->kill();
            hijo->waitForFinished();
        }
    }
    DosProgramas(const DosProgramas &) = delete;
    DosProgramas &operator=(const DosProgramas &) = delete;

    const QString primera, segunda;
    QProcess uno, dos;
};

// Another name of the test's database: a symbolic link beside it, or a hard link in another
// folder. Empty for the database's own name.
QString otroNombre(const Plataforma &p, const QString &como)
{
    if (como == QLatin1String("simbolico")) {
        const QString enlace = p.path(QStringLiteral("enlace.mdb"));
        return QFile::link(p.rutaBase(), enlace) ? enlace : QString();
    }
    if (como == QLatin1String("duro")) {
        QDir().mkpath(p.path(QStringLiteral("compartida")));
        const QString enlace = p.path(QStringLiteral("compartida/duro.mdb"));
        return ::link(QFile::encodeName(p.rutaBase()).constData(),
                      QFile::encodeName(enlace).constData()) == 0
                   ? enlace
                   : QString();
    }
    return p.rutaBase();
}

// The user a child program runs as in the tests of two users (nobody).
constexpr uid_t kOtroUsuario = 65534;

// The database and its folder shared with every user, as a folder two users work in; the
// program folder of `carpeta` made the other user's.
bool compartirCon(const Plataforma &p, const QString &carpeta)
{
    bool ok = QFile::setPermissions(p.dir.path(), QFileDevice::Permissions(0x7777)) &&
              QFile::setPermissions(p.rutaBase(), QFileDevice::Permissions(0x6666));
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList suyos{carpeta};
    while (it.hasNext())
        suyos << it.next();
    for (const QString &f : suyos)
        ok = ok && ::chown(QFile::encodeName(f).constData(), kOtroUsuario, kOtroUsuario) == 0;
    return ok;
}

// A child program run as the other user, with no groups of the test's.
void comoOtroUsuario(QProcess &hijo)
{
    hijo.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(kOtroUsuario, kOtroUsuario, kOtroUsuario) != 0 ||
            ::setresuid(kOtroUsuario, kOtroUsuario, kOtroUsuario) != 0)
            ::_exit(97);
    });
}

// A child program run as the machine's user `uid`, of group `grupo`, in the groups `grupos`.
void comoUsuario(QProcess &hijo, uid_t uid, gid_t grupo, const std::vector<gid_t> &grupos)
{
    hijo.setChildProcessModifier([=] {
        if (::setgroups(grupos.size(), grupos.data()) != 0 ||
            ::setresgid(grupo, grupo, grupo) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(97);
    });
}

// A group no group of the machine has: the office's own, for the users the test puts in it.
gid_t grupoNuevo()
{
    gid_t g = 4242;
    while (::getgrgid(g))
        ++g;
    return g;
}

// Everything under `carpeta`, and the folder itself, made the user's own.
bool hacerSuya(const QString &carpeta, uid_t uid, gid_t grupo)
{
    QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList suyos{carpeta};
    while (it.hasNext())
        suyos << it.next();
    bool ok = true;
    for (const QString &f : suyos)
        ok = ok && ::chown(QFile::encodeName(f).constData(), uid, grupo) == 0;
    return ok;
}

// How many lines of a child's output hold `texto`.
int lineasCon(const QByteArray &salida, const QByteArray &texto)
{
    int n = 0;
    for (const QByteArray &l : salida.split('\n'))
        n += l.contains(texto) ? 1 : 0;
    return n;
}

// The database as a kill left it while its accepted reply waited for a lock: the program ran
// through `ruta`, and was killed the moment its reply was kept (beside whichever name it keeps
// it). False when that moment never came.
bool muertoConRespuestaGuardada(Plataforma &p, const QString &ruta)
{
    const QString carpeta = otroPrograma(p, QStringLiteral("muerto"), ruta);
    const QStringList guardadas{p.rutaBase() + QStringLiteral("-pendiente"),
                                ruta + QStringLiteral("-pendiente")};
    Bloqueo otro(p.rutaBase());
    if (!otro.activo())
        return false;
    QProcess hijo;
    arrancar(hijo, carpeta);
    while (std::none_of(guardadas.cbegin(), guardadas.cend(),
                        [](const QString &g) { return QFileInfo::exists(g); }) &&
           hijo.state() == QProcess::Running)
        hijo.waitForFinished(1);
    const bool aTiempo = hijo.state() == QProcess::Running;
    hijo.kill();
    hijo.waitForFinished();
    return aTiempo;
}

// The texts the platform received, sorted.
QStringList textosEnviados(const Plataforma &p)
{
    QStringList textos;
    for (const QJsonValue &v : p.sim.messages())
        textos << v.toObject().value(QStringLiteral("texto")).toString();
    textos.sort();
    return textos;
}

} // namespace

class tst_entrega final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        estadoEnvio().bEnviando = false;
        estadoEnvio().bImportado = false;
    }

    void killedAtRandom()
    {
        const bool largo = qEnvironmentVariableIsSet("CVM_SOAK");
        // The long run goes on past its two minutes until 200 kills, for 15 minutes at most.
        const qint64 plazo = largo ? 2 * 60 * 1000 : 30 * 1000;
        const qint64 limite = 15 * 60 * 1000;
        const int minimoMuertes = largo ? 200 : 0;
        Plataforma p({SimAccount::named(QStringLiteral("ana"), QStringLiteral("a"), 10000000),
                      SimAccount::named(QStringLiteral("beto"), QStringLiteral("b"), 10000000)});
        p.cuenta(1, QStringLiteral("ana"), QStringLiteral("a"), 1);
        p.cuenta(2, QStringLiteral("beto"), QStringLiteral("b"));
        Entorno::exec(QStringLiteral("update opciones set maxlote = 20"));
        const QString intercambio = p.path(QStringLiteral("intercambio.txt"));
        runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("Path"), intercambio);
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Debug"),
                               QStringLiteral("QTWVB"));
        // Some messages refused at random, and replies that take a while: the post is where a
        // kill does harm.
        QVERIFY(p.sim.setConfig({{"refuseRate", 0.1}, {"refuseSeed", 11}}));
        QVERIFY(p.sim.setFault(QStringLiteral("random"), 0,
                               {{"seed", 5}, {"rate", 0.3}, {"modes", "slow"}, {"ms", 120}}));

        QRandomGenerator rng(2027);
        QStringList esperado; // the history at the end
        const int mensajes = largo ? 600 : 150;
        {
            db::Transaction t(cnBaseDatos());
            for (int i = 0; i < mensajes; ++i) {
                const QString t1 = texto(QStringLiteral("m%1").arg(i), 1 + int(rng.bounded(45)));
                p.encolar(1 + int(rng.bounded(2)), QStringLiteral("6%1").arg(10000000 + i), t1);
                esperado << partes(t1);
            }
            t.commit();
        }
        // Exchange files keep coming until the time is up: each line a message of its own.
        auto fichero = [&](int f) {
            QByteArray bytes;
            for (int l = 0; l < 80; ++l) {
                const QString t1 =
                    texto(QStringLiteral("f%1l%2").arg(f).arg(l), 1 + int(rng.bounded(30)));
                bytes +=
                    "6" + QByteArray::number(20000000 + f * 100 + l) + ";" + t1.toUtf8() + "\r\n";
                esperado << partes(t1);
            }
            return bytes;
        };

        QElapsedTimer reloj;
        reloj.start();
        int escritos = 0, muertes = 0, enVentana = 0, vueltas = 0;
        QSet<QString> permitidos; // tags of batches a kill caught between post and commit
        bool terminado = false;
        while (!terminado) {
            const bool ultima =
                (reloj.elapsed() > plazo && muertes >= minimoMuertes) || reloj.elapsed() > limite;
            if (!QFileInfo::exists(intercambio) && !ultima) {
                QSaveFile f(intercambio);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(fichero(escritos++));
                QVERIFY(f.commit());
            }
            QProcess hijo;
            hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/ciclo_hijo"),
                       {p.rutaBase(), p.dir.path()});
            QVERIFY2(hijo.waitForStarted(), qPrintable(hijo.errorString()));
            ++vueltas;
            if (ultima ? hijo.waitForFinished(180000)
                       : hijo.waitForFinished(40 + int(rng.bounded(600)))) {
                QCOMPARE(hijo.exitCode(), 0);
                terminado = ultima;
                continue;
            }
            ::kill(pid_t(hijo.processId()), SIGKILL);
            hijo.waitForFinished();
            ++muertes;
            // Where did the kill catch it?
            QSet<QString> lote;
            bool enPost = false;
            for (const QByteArray &l : hijo.readAllStandardOutput().split('\n')) {
                const QString linea = QString::fromUtf8(l).section(QStringLiteral(" - "), 1);
                if (linea.startsWith(QLatin1String("Enviando "))) {
                    lote.clear();
                } else if (linea.startsWith(QLatin1String("Cargado Mensaje: "))) {
                    for (const QString &t1 : tags(linea))
                        lote.insert(t1);
                } else if (linea.startsWith(QLatin1String("Total Dadovezo: "))) {
                    enPost = linea != QLatin1String("Total Dadovezo: 0");
                } else if (linea.startsWith(QLatin1String("Autentificacion: ")) ||
                           linea.startsWith(QLatin1String("Se ha producido un error"))) {
                    enPost = false;
                }
            }
            if (enPost) {
                ++enVentana;
                permitidos.unite(lote);
            }
        }

        // The database is sound, the outbox empty, and the history holds every queued message
        // and every line of every exchange file once, each long one as its parts.
        QCOMPARE(Entorno::scalar(QStringLiteral("pragma integrity_check")).toString(),
                 QStringLiteral("ok"));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QStringList historial = Entorno::rows(QStringLiteral("select Mensaje from HEnvios"));
        historial.sort();
        esperado.sort();
        QCOMPARE(historial.size(), esperado.size());
        QCOMPARE(historial, esperado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from Importaciones")).toInt(), 0);
        QCOMPARE(QDir(p.dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());

        // Sent twice only where a kill caught the post.
        QHash<QString, int> entregas;
        for (const QJsonValue &v : p.sim.messages()) {
            const QJsonObject m = v.toObject();
            if (m.value(QStringLiteral("resultado")).toBool())
                ++entregas[m.value(QStringLiteral("texto")).toString()];
        }
        int dobles = 0;
        for (auto it = entregas.cbegin(); it != entregas.cend(); ++it) {
            if (it.value() < 2)
                continue;
            dobles += it.value() - 1;
            for (const QString &t1 : tags(it.key()))
                QVERIFY2(permitidos.contains(t1), qPrintable(it.key()));
        }
        qInfo("%d runs, %d kills (%d inside a post), %d files, %d messages sent twice, %lld ms",
              vueltas, muertes, enVentana, escritos, dobles, reloj.elapsed());
        QVERIFY(muertes > 0);
    }

    // Killed while the database closes and SQLite copies its log into the file: the file is
    // shorter than its header says, and the program opens it all the same, every message once.
    void killedDuringTheCheckpointAtClose()
    {
        Plataforma p;
        QStringList esperado = cuentaConMensajes(p, 40, 30000000, QStringLiteral("c"));
        const QString base = p.rutaBase();
        int cortadas = 0;
        for (int vuelta = 0; vuelta < 20 && cortadas < 3; ++vuelta) {
            // Older history, left in the log uncopied: the copy at close has megabytes to do.
            {
                db::Transaction t(cnBaseDatos());
                for (int i = 0; i < 20000; ++i)
                    cnBaseDatos().execute(
                        QStringLiteral("insert into HEnvios (Abonado, Registro, Mensaje) values "
                                       "('viejo', '2025-01-01 00:00:00', ?)"),
                        {QString(400, QLatin1Char('v'))});
                sqlite3_exec(cnBaseDatos().handle(), "PRAGMA wal_autocheckpoint=0", nullptr,
                             nullptr, nullptr);
                sqlite3_db_config(cnBaseDatos().handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1,
                                  nullptr);
                t.commit();
            }
            cnBaseDatos().close();
            QProcess hijo;
            hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/ciclo_hijo"),
                       {base, p.dir.path(), QStringLiteral("cierre")});
            QVERIFY2(hijo.waitForStarted(), qPrintable(hijo.errorString()));
            QByteArray salida;
            while (!salida.contains("cerrando\n") && hijo.state() == QProcess::Running) {
                hijo.waitForReadyRead(100);
                salida += hijo.readAllStandardOutput();
            }
            // The copy has begun once the header names more pages than the file holds.
            QFile f(base);
            QVERIFY(f.open(QIODevice::ReadOnly));
            bool cortada = false;
            while (hijo.state() == QProcess::Running && !cortada) {
                f.seek(0);
                char h[100] = {};
                if (f.read(h, sizeof h) != qint64(sizeof h))
                    continue;
                const qint64 pagina = qFromBigEndian<quint16>(h + 16);
                const qint64 paginas = qFromBigEndian<quint32>(h + 28);
                cortada = f.size() < paginas * pagina;
                if (cortada)
                    ::kill(pid_t(hijo.processId()), SIGKILL);
            }
            hijo.waitForFinished();
            if (cortada)
                ++cortadas;
            else
                QCOMPARE(hijo.exitCode(), 0);

            // As the program starts on it.
            QVERIFY2(msAbrirBaseDatosUtilizable(base), qPrintable(Entorno::log().join('\n')));
            QCOMPARE(Entorno::scalar(QStringLiteral("pragma integrity_check")).toString(),
                     QStringLiteral("ok"));
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios where Abonado = "
                                                    "'viejo'"))
                         .toInt(),
                     20000 * (vuelta + 1));
            QStringList historial = Entorno::rows(
                QStringLiteral("select Mensaje from HEnvios where Abonado <> 'viejo'"));
            historial.sort();
            esperado.sort();
            QCOMPARE(historial, esperado);
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        }
        QVERIFY2(cortadas > 0, "no kill caught the copy at close");
        QCOMPARE(p.sim.messages().size(), esperado.size());
    }

    // Killed while the accepted reply waits for a database another program holds: the reply
    // was kept before that wait, so the next run records it and posts nothing again.
    void killedWhileTheReplyWaitsForALock()
    {
        Plataforma p;
        QStringList esperado = cuentaConMensajes(p, 50, 40000000, QStringLiteral("b"));
        IdentidadBaseDatos(cnBaseDatos()); // as the program's open makes it
        const QString base = p.rutaBase();
        const QString guardada = base + QStringLiteral("-pendiente");
        cnBaseDatos().close();
        {
            Bloqueo otro(base);
            QVERIFY(otro.activo());
            QProcess hijo;
            hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/ciclo_hijo"), {base, p.dir.path()});
            QVERIFY2(hijo.waitForStarted(), qPrintable(hijo.errorString()));
            // Killed as soon as the reply is kept: the database is still held.
            while (!QFileInfo::exists(guardada) && hijo.state() == QProcess::Running)
                hijo.waitForFinished(1);
            QVERIFY(hijo.state() == QProcess::Running);
            ::kill(pid_t(hijo.processId()), SIGKILL);
            hijo.waitForFinished();
            QCOMPARE(p.sim.messages().size(), 50);
        }
        QProcess hijo;
        hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/ciclo_hijo"), {base, p.dir.path()});
        QVERIFY(hijo.waitForFinished(60000));
        QCOMPARE(hijo.exitCode(), 0);
        QVERIFY(cnBaseDatos().open(base));
        QStringList historial = Entorno::rows(QStringLiteral("select Mensaje from HEnvios"));
        historial.sort();
        esperado.sort();
        QCOMPARE(historial, esperado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QCOMPARE(p.sim.messages().size(), 50); // nothing posted twice
        QVERIFY(!QFileInfo::exists(guardada));
    }

    void lockedWhileTheReplyArrives()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        for (int i = 0; i < 5; ++i)
            p.encolar(1, QStringLiteral("61234567%1").arg(i), QStringLiteral("m%1").arg(i));
        IdentidadBaseDatos(cnBaseDatos()); // as the program's open makes it
        {
            Bloqueo otro(p.rutaBase());
            QVERIFY(otro.activo());
            cicloEntero();
            QCOMPARE(p.sim.messages().size(), 5);
            QVERIFY(Entorno::log().last().startsWith(
                QStringLiteral("No se ha podido guardar la respuesta de la plataforma (")));
        }
        cicloEntero();
        QCOMPARE(p.sim.messages().size(), 5); // nothing posted twice
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 5);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }

    void lockedDuringTheImport()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        const QString intercambio = p.writeFile(
            QStringLiteral("intercambio.txt"),
            "612345670;a\r\n612345671;b\r\n612345672;c\r\n612345673;d\r\n612345674;e\r\n");
        runtime::Settings::set(QStringLiteral("ImportA"), QStringLiteral("Path"), intercambio);
        {
            Bloqueo otro(p.rutaBase());
            QVERIFY(otro.activo());
            cicloEntero();
            // Not a line stored, the file kept, one line saying why.
            QVERIFY(QFileInfo::exists(intercambio));
            QCOMPARE(Entorno::log().filter(QStringLiteral("Error importando el fichero")).size(),
                     1);
            QCOMPARE(Entorno::log().filter(QStringLiteral("Mensaje Importado")).size(), 0);
        }
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        cicloEntero();
        QVERIFY(!QFileInfo::exists(intercambio));
        QCOMPARE(p.sim.messages().size(), 5);
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from HEnvios order by Mensaje")),
                 QStringList({"a", "b", "c", "d", "e"}));
    }

    void twoProgramsOnOneDatabase_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("same name") << QString();
        QTest::newRow("symbolic link") << QStringLiteral("simbolico");
        QTest::newRow("hard link in another folder") << QStringLiteral("duro");
        QTest::newRow("another user") << QStringLiteral("usuario");
    }

    // Two programs, each with its own settings, on one database with sending on, the platform
    // slow to answer: the second, whatever name reaches the file and whoever runs it, is told
    // the database is open in the first and sends nothing; every message is posted, charged and
    // recorded once. The other user finds a database that was private before it was shared.
    void twoProgramsOnOneDatabase()
    {
        QFETCH(QString, como);
        const bool otroUsuario = como == QLatin1String("usuario");
        if (otroUsuario && ::geteuid() != 0)
            QSKIP("only root can run a program as another user");
        Plataforma p;
        QStringList esperado = cuentaConMensajes(p, 30, 50000000, QStringLiteral("d"));
        const QString ruta = otroNombre(p, como);
        QVERIFY(!ruta.isEmpty());
        if (otroUsuario) {
            QVERIFY(QFile::setPermissions(p.rutaBase(), QFile::ReadOwner | QFile::WriteOwner));
            runtime::DatabaseLock privada(p.rutaBase());
            QVERIFY(privada.isHeld());
        }
        DosProgramas hijos(p, ruta);
        if (otroUsuario) {
            QVERIFY(compartirCon(p, hijos.segunda));
            comoOtroUsuario(hijos.dos);
        }
        QVERIFY(p.sim.setFault(QStringLiteral("slow"), 0, {{"ms", 3000}}));
        QVERIFY(arrancar(hijos.uno, hijos.primera, "Enviando ").contains("Enviando "));
        arrancar(hijos.dos, hijos.segunda);
        QVERIFY(hijos.dos.waitForFinished(30000));
        const QString salida = QString::fromUtf8(hijos.dos.readAllStandardOutput());
        QCOMPARE(hijos.dos.exitCode(), 4);
        QVERIFY2(salida.contains(QStringLiteral("Caja: La base de datos ") + ruta +
                                 QStringLiteral(" está abierta en otro programa.")),
                 qPrintable(salida));
        QVERIFY(!salida.contains(QStringLiteral("Enviando ")));
        QVERIFY(hijos.uno.waitForFinished(60000));
        QCOMPARE(hijos.uno.exitCode(), 0);

        esperado.sort();
        QCOMPARE(textosEnviados(p), esperado);
        QCOMPARE(p.sim.account(QStringLiteral("demo")).value(QStringLiteral("balance")).toInteger(),
                 100 - 30);
        QVERIFY(cnBaseDatos().open(p.rutaBase()));
        QStringList historial = Entorno::rows(QStringLiteral("select Mensaje from HEnvios"));
        historial.sort();
        QCOMPARE(historial, esperado);
        // No file of a lock beside the database, under either name.
        QVERIFY(!QFileInfo::exists(p.rutaBase() + QStringLiteral("-bloqueo")));
        QVERIFY(!QFileInfo::exists(ruta + QStringLiteral("-bloqueo")));
    }

    void passwordsTravelWithTheDatabase_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("otroUsuario");
        QTest::addColumn<bool>("retenidos");
        QTest::newRow("another user after the first closed, shared folder")
            << QStringLiteral("compartida") << true << false;
        QTest::newRow("the folder restored under new settings")
            << QStringLiteral("carpeta") << false << false;
        QTest::newRow("the database file alone restored under new settings")
            << QStringLiteral("sola") << false << true;
        QTest::newRow("sealed under the old per-user key: its user, then another")
            << QStringLiteral("antigua") << true << false;
    }

    // The account's password travels with the database. Its user's program sends 10 messages
    // and closes; 20 more are queued; then a program with settings of its own (another user's
    // on the shared folder, or a new machine's on a restored copy) opens the database. Each
    // message is posted once: by that program, or, when only the database file came along,
    // once the password is typed again, the account named in one box and its messages held
    // meanwhile with one plain line a cycle. The password is in no byte of any database file.
    void passwordsTravelWithTheDatabase()
    {
        QFETCH(QString, caso);
        QFETCH(bool, otroUsuario);
        QFETCH(bool, retenidos);
        if (otroUsuario && ::geteuid() != 0)
            QSKIP("only root can run a program as another user");
        const QString clave = QStringLiteral("Cl4ve-de-Ana!");
        Plataforma p({SimAccount::named(QStringLiteral("ana"), clave, 1000)});
        p.cuenta(1, QStringLiteral("ana"), clave, 1);
        if (caso == QLatin1String("antigua")) {
            // As an older version stored it: no key beside the database, the user's own in its
            // settings.
            Entorno::exec(QStringLiteral("update Canales set Clave = ?"),
                          {selladaConClaveDeUsuario(clave, Secrets::userKeyFilePath())});
            QVERIFY(QFile::remove(Secrets::keyFilePath(p.rutaBase())));
        }
        QStringList esperado;
        auto encolar = [&](int cuantos, const QString &etiqueta) {
            for (int i = 0; i < cuantos; ++i) {
                esperado << etiqueta + QString::number(i);
                p.encolar(1, QStringLiteral("6%1").arg(80000000 + esperado.size()),
                          esperado.last());
            }
        };
        encolar(10, QStringLiteral("antes"));

        QString ruta = p.rutaBase();
        if (caso == QLatin1String("carpeta") || caso == QLatin1String("sola")) {
            QVERIFY(QDir().mkpath(p.path(QStringLiteral("restaurada"))));
            ruta = p.path(QStringLiteral("restaurada/mensajes.mdb"));
        }
        // The user's own program (the test's settings), and one with settings of its own.
        const QString primera = otroPrograma(p, QStringLiteral("primero"));
        const QString segunda = otroPrograma(p, QStringLiteral("segundo"), ruta);
        QFile::remove(segunda + QStringLiteral("/cfg/clave.key"));
        cnBaseDatos().close();
        if (otroUsuario)
            QVERIFY(compartirCon(p, segunda));

        QProcess uno;
        arrancar(uno, primera);
        QVERIFY(uno.waitForFinished(60000));
        QByteArray salida = uno.readAllStandardOutput();
        QVERIFY2(uno.exitCode() == 0 && !salida.contains("Caja: "), salida.constData());
        QCOMPARE(p.sim.messages().size(), 10);
        QVERIFY(cnBaseDatos().open(p.rutaBase()));
        // Sealed under the database's key by now, whatever form it had.
        QVERIFY(Secrets::isSealedForDatabase(
            Entorno::scalar(QStringLiteral("select Clave from Canales")).toString()));
        encolar(20, QStringLiteral("despues"));
        cnBaseDatos().close();
        if (ruta != p.rutaBase()) {
            QVERIFY(QFile::copy(p.rutaBase(), ruta));
            if (caso == QLatin1String("carpeta"))
                QVERIFY(
                    QFile::copy(Secrets::keyFilePath(p.rutaBase()), Secrets::keyFilePath(ruta)));
        }

        QProcess dos;
        if (otroUsuario)
            comoOtroUsuario(dos);
        arrancar(dos, segunda);
        QVERIFY(dos.waitForFinished(120000));
        salida = dos.readAllStandardOutput();
        if (retenidos) {
            // One box naming the account and what to do; nothing posted; one plain line a cycle.
            QCOMPARE(dos.exitCode(), 1);
            QCOMPARE(lineasCon(salida, "Caja: "), 1);
            QVERIFY2(salida.contains("Caja: No se puede leer la contraseña de la Cuenta "
                                     "'Cuenta_ana' en esta base de datos") &&
                         salida.contains("abra \"Cuentas\", edite la Cuenta y escriba de nuevo "
                                         "su contraseña."),
                     salida.constData());
            QCOMPARE(lineasCon(salida, "Los mensajes de la Cuenta 'Cuenta_ana' esperan en la "
                                       "Bandeja de Salida"),
                     1000);
            QVERIFY(!salida.contains("Se ha producido un error"));
            QCOMPARE(p.sim.messages().size(), 10);

            // Typed again in the account editor: sealed under this database's key.
            QVERIFY(cnBaseDatos().open(ruta));
            QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 20);
            Canales::DatosEditor d;
            d.nombre = QStringLiteral("Cuenta_ana");
            d.maxMen = QStringLiteral("160");
            d.host = p.sim.host();
            d.usuario = QStringLiteral("ana");
            d.clave = clave;
            Canales::ActualizarDesdeEditor(1, d);
            cnBaseDatos().close();
            QProcess tres;
            arrancar(tres, segunda);
            QVERIFY(tres.waitForFinished(60000));
            salida = tres.readAllStandardOutput();
        }
        QVERIFY2(!salida.contains("Caja: "), salida.constData());
        QCOMPARE(retenidos ? 0 : dos.exitCode(), 0);
        esperado.sort();
        QCOMPARE(textosEnviados(p), esperado);

        // Neither the database file nor its log holds the password, in any form, whichever
        // program wrote it last; the log looked at while a program has the database open.
        QVERIFY(cnBaseDatos().open(ruta));
        Entorno::exec(QStringLiteral("update Canales set Saldo = Saldo"));
        QDirIterator ficheros(p.dir.path(), QDir::Files | QDir::Hidden,
                              QDirIterator::Subdirectories);
        int mirados = 0;
        while (ficheros.hasNext()) {
            const QString f = ficheros.next();
            if (!f.endsWith(QLatin1String(".mdb")) && !f.endsWith(QLatin1String(".mdb-wal")))
                continue;
            QFile fichero(f);
            QVERIFY(fichero.open(QIODevice::ReadOnly));
            const QByteArray bytes = fichero.readAll();
            ++mirados;
            QVERIFY2(!bytes.contains(clave.toUtf8()), qPrintable(f));
            QVERIFY2(!bytes.contains(QByteArray(reinterpret_cast<const char *>(clave.utf16()),
                                                clave.size() * 2)),
                     qPrintable(f));
        }
        QVERIFY(mirados >= 2);
    }

    // A database first opened while only its owner could read it, then shared while its program
    // still runs (its log files still the owner's alone): another user's program, as it starts
    // and in the chooser's probe, is told it is open in another program, never that it is not
    // valid.
    void sharedWhileOpenIsInUseForAnotherUser()
    {
        if (::geteuid() != 0)
            QSKIP("only root can run a program as another user");
        Plataforma p;
        QVERIFY(QFile::setPermissions(p.rutaBase(), QFile::ReadOwner | QFile::WriteOwner));
        cnBaseDatos().close();
        runtime::DatabaseLock primero(p.rutaBase());
        QVERIFY(primero.isHeld());
        QVERIFY(cnBaseDatos().open(p.rutaBase()));
        Entorno::exec(QStringLiteral("update opciones set maxlote = maxlote"));
        QVERIFY(QFileInfo::exists(p.rutaBase() + QStringLiteral("-wal")));
        QVERIFY(QFileInfo::exists(p.rutaBase() + QStringLiteral("-shm")));
        const QString otro = otroPrograma(p, QStringLiteral("otro"));
        QVERIFY(compartirCon(p, otro));
        const QByteArray enUso = (QStringLiteral("La base de datos ") + p.rutaBase() +
                                  QStringLiteral(" está abierta en otro programa."))
                                     .toUtf8();
        const QList<std::pair<QStringList, QByteArray>> casos = {
            {{}, "Caja: " + enUso}, {{QStringLiteral("sondear")}, "Sondeo: " + enUso}};
        for (const auto &[modo, dicho] : casos) {
            QProcess hijo;
            comoOtroUsuario(hijo);
            arrancar(hijo, otro, {}, modo);
            QVERIFY(hijo.waitForFinished(30000));
            const QByteArray salida = hijo.readAllStandardOutput();
            QVERIFY2(salida.contains(dicho), salida.constData());
            QVERIFY2(!salida.contains("no valida"), salida.constData());
            QCOMPARE(hijo.exitCode(), modo.isEmpty() ? 4 : 3);
        }
    }

    void keptReplyFoundUnderAnyName_data()
    {
        QTest::addColumn<QString>("como");
        QTest::addColumn<bool>("temporal");
        QTest::newRow("kept through a symbolic link") << QStringLiteral("simbolico") << false;
        QTest::newRow("kept through a hard link in another folder")
            << QStringLiteral("duro") << false;
        QTest::newRow("whole temporary file") << QString() << true;
    }

    // A program killed while its accepted reply waits for a database another program holds,
    // opened through another name of the file; or killed, in effect, between the kept file's
    // write and its rename. The next program, through the database's own name, records the
    // reply and posts nothing again.
    void keptReplyFoundUnderAnyName()
    {
        QFETCH(QString, como);
        QFETCH(bool, temporal);
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        const QString ruta = otroNombre(p, como);
        QVERIFY(!ruta.isEmpty());
        // A program has opened the database under that name before, as every user's does.
        cnBaseDatos().close();
        QProcess antes;
        arrancar(antes, otroPrograma(p, QStringLiteral("antes"), ruta));
        QVERIFY(antes.waitForFinished(30000));
        QCOMPARE(antes.exitCode(), 0);
        QVERIFY(cnBaseDatos().open(p.rutaBase()));
        QStringList esperado;
        for (int i = 0; i < 50; ++i) {
            esperado << QStringLiteral("g") + QString::number(i);
            p.encolar(1, QStringLiteral("6%1").arg(70000000 + i), esperado.last());
        }
        cnBaseDatos().close();
        QVERIFY(muertoConRespuestaGuardada(p, ruta));
        QCOMPARE(p.sim.messages().size(), 50);
        if (temporal) {
            const QString guardada = p.rutaBase() + QStringLiteral("-pendiente");
            QVERIFY(QFile::rename(guardada, guardada + QStringLiteral(".tmp3kd9x0a1q")));
        }

        QProcess despues;
        arrancar(despues, otroPrograma(p, QStringLiteral("despues")));
        QVERIFY(despues.waitForFinished(60000));
        QVERIFY2(despues.exitCode() == 0, despues.readAllStandardOutput().constData());
        QCOMPARE(p.sim.messages().size(), 50); // nothing posted twice
        QVERIFY(cnBaseDatos().open(p.rutaBase()));
        QStringList historial = Entorno::rows(QStringLiteral("select Mensaje from HEnvios"));
        historial.sort();
        esperado.sort();
        QCOMPARE(historial, esperado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        for (const QString &carpeta : {p.dir.path(), QFileInfo(ruta).absolutePath()})
            QCOMPARE(QDir(carpeta).entryList({QStringLiteral("*-pendiente*")}), QStringList());
    }

    void aKeptReplyIsTheGroupsToRead_data()
    {
        QTest::addColumn<bool>("soloSuya");
        QTest::newRow("as the program keeps it") << false;
        QTest::newRow("left its owner's alone") << true;
    }

    // A database shared by a group, as the README says: its folder 770, its file and key 660, of
    // a group two users are in. One user's program is killed while its accepted reply waits for
    // a database another program holds. The kept reply is the group's to read: the other user's
    // program records it and posts nothing again. Where it was left its owner's alone (as an
    // older version left it), the other user's program neither sets it aside nor sends: a box
    // says which file, whose, and the mend, and the mend works.
    void aKeptReplyIsTheGroupsToRead()
    {
        QFETCH(bool, soloSuya);
        if (::geteuid() != 0)
            QSKIP("only root can run programs as other users");
        Plataforma p;
        QStringList esperado = cuentaConMensajes(p, 50, 41000000, QStringLiteral("k"));
        IdentidadBaseDatos(cnBaseDatos()); // as the program's open makes it
        const QString base = p.rutaBase();
        const QString guardada = base + QStringLiteral("-pendiente");
        const QString clave = Secrets::keyFilePath(base);
        QVERIFY(QFileInfo::exists(clave));
        cnBaseDatos().close();
        const gid_t oficina = grupoNuevo();
        constexpr uid_t kA = kOtroUsuario, kB = 1; // nobody and daemon
        const QString carpetaA = otroPrograma(p, QStringLiteral("a"));
        const QString carpetaB = otroPrograma(p, QStringLiteral("b"));
        QVERIFY(hacerSuya(carpetaA, kA, kA) && hacerSuya(carpetaB, kB, kB));
        QVERIFY(::chown(QFile::encodeName(p.dir.path()).constData(), 0, oficina) == 0);
        QVERIFY(::chmod(QFile::encodeName(p.dir.path()).constData(), 0770) == 0);
        for (const QString &f : {base, clave}) {
            QVERIFY(::chown(QFile::encodeName(f).constData(), 0, oficina) == 0);
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0660) == 0);
        }
        {
            Bloqueo otro(base);
            QVERIFY(otro.activo());
            QProcess a;
            comoUsuario(a, kA, kA, {oficina});
            arrancar(a, carpetaA);
            while (!QFileInfo::exists(guardada) && a.state() == QProcess::Running)
                a.waitForFinished(1);
            QVERIFY2(a.state() == QProcess::Running, a.readAllStandardOutput().constData());
            a.kill();
            a.waitForFinished();
        }
        QCOMPARE(p.sim.messages().size(), 50);
        struct stat comoQuedo = {};
        QVERIFY(::stat(QFile::encodeName(guardada).constData(), &comoQuedo) == 0);
        if (soloSuya)
            QVERIFY(::chown(QFile::encodeName(guardada).constData(), kA, kA) == 0 &&
                    ::chmod(QFile::encodeName(guardada).constData(), 0600) == 0);

        QProcess b;
        comoUsuario(b, kB, kB, {oficina});
        arrancar(b, carpetaB);
        QVERIFY(b.waitForFinished(120000));
        const QByteArray salida = b.readAllStandardOutput();
        QCOMPARE(p.sim.messages().size(), 50); // nothing posted twice
        if (soloSuya) {
            QCOMPARE(lineasCon(salida, "Caja: "), 1);
            const QByteArray caja = salida.mid(salida.indexOf("Caja: "));
            for (const QString &dicho :
                 {QStringLiteral("No se envía nada desde la base de datos ") + base,
                  QStringLiteral("el fichero ") + guardada,
                  QStringLiteral("es del usuario 'nobody', y el usuario 'daemon', que usa este "
                                 "programa, no puede leerlo"),
                  QStringLiteral("'nobody' debe abrir el programa una vez con esta base de datos"),
                  QStringLiteral("dar a ese fichero el grupo y los permisos de la base de datos")})
                QVERIFY2(caja.contains(dicho.toUtf8()), caja.constData());
            QVERIFY2(!salida.contains("no se puede leer entera"), salida.constData());
            QVERIFY(QFileInfo::exists(guardada));
            QCOMPARE(QDir(p.dir.path()).entryList({QStringLiteral("*-pendiente*")}),
                     QStringList{QFileInfo(guardada).fileName()});
            // The mend, as said: its owner opens the program once.
            QProcess mas;
            comoUsuario(mas, kA, kA, {oficina});
            arrancar(mas, carpetaA);
            QVERIFY(mas.waitForFinished(60000));
            QCOMPARE(p.sim.messages().size(), 50);
        } else {
            QVERIFY2(b.exitCode() == 0, salida.constData());
        }
        QVERIFY(cnBaseDatos().open(base));
        QStringList historial = Entorno::rows(QStringLiteral("select Mensaje from HEnvios"));
        historial.sort();
        esperado.sort();
        QCOMPARE(historial, esperado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QCOMPARE(QDir(p.dir.path()).entryList({QStringLiteral("*-pendiente*")}), QStringList());
        // As its writer kept it: the database's group and permissions.
        QCOMPARE(comoQuedo.st_gid, oficina);
        QCOMPARE(comoQuedo.st_mode & 07777, mode_t(0660));
    }

    // The lock of a program killed while it sends goes with it: the next program opens the
    // database and sends what is left.
    void aKilledProgramLeavesTheDatabaseFree()
    {
        Plataforma p;
        cuentaConMensajes(p, 10, 60000000, QStringLiteral("k"));
        DosProgramas hijos(p);
        QVERIFY(p.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 3000}}));
        QVERIFY(arrancar(hijos.uno, hijos.primera, "Enviando ").contains("Enviando "));
        ::kill(pid_t(hijos.uno.processId()), SIGKILL);
        QVERIFY(hijos.uno.waitForFinished());
        arrancar(hijos.dos, hijos.segunda);
        QVERIFY(hijos.dos.waitForFinished(30000));
        const QByteArray salida = hijos.dos.readAllStandardOutput();
        QVERIFY2(!salida.contains("Caja: "), salida.constData());
        QCOMPARE(hijos.dos.exitCode(), 0);
        QVERIFY(cnBaseDatos().open(p.rutaBase()));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 10);
    }

    // A message taken back for change stays in the database, out of every batch, while the boxes
    // hold it; a program killed meanwhile leaves it for the next one, which puts it back in the
    // outbox as it was when it opens the database: the parts of it that already went do not go
    // again, the rest goes once.
    void aMessageTakenBackSurvivesAKill()
    {
        Plataforma p;
        QStringList esperado = cuentaConMensajes(p, 2, 70000000, QStringLiteral("r"));
        const QString largo = texto(QStringLiteral("l0"), 80);
        const QStringList trozos = partes(largo);
        QCOMPARE(trozos.size(), 3);
        const qint64 id = p.encolar(1, QStringLiteral("670000009"), largo);
        Entorno::exec(QStringLiteral("insert into EnviosPartes (Id, Parte, Texto) values (?,1,?)"),
                      {id, largo});
        Entorno::exec(QStringLiteral("insert into HEnvios (Abonado, Registro, Mensaje, Resultado, "
                                     "Canal) values ('0034670000009', '2026-12-01 09:00:00', ?, "
                                     "'OK', 1)"),
                      {trozos.first()});
        DosProgramas hijos(p);
        QVERIFY(arrancar(hijos.uno, hijos.primera, "Retirado",
                         {QStringLiteral("retirar"), QString::number(id)})
                    .contains("Retirado"));
        ::kill(pid_t(hijos.uno.processId()), SIGKILL);
        QVERIFY(hijos.uno.waitForFinished());
        esperado.sort();
        QCOMPARE(textosEnviados(p), esperado);

        arrancar(hijos.dos, hijos.segunda);
        QVERIFY(hijos.dos.waitForFinished(30000));
        QCOMPARE(hijos.dos.exitCode(), 0);
        esperado << trozos.mid(1);
        esperado.sort();
        QCOMPARE(textosEnviados(p), esperado);
        QVERIFY(cnBaseDatos().open(p.rutaBase()));
        QStringList historial = Entorno::rows(QStringLiteral("select Mensaje from HEnvios"));
        historial.sort();
        esperado << trozos.first();
        esperado.sort();
        QCOMPARE(historial, esperado);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }
};

CVM_TEST_GUILESS_MAIN(tst_entrega)
#include "tst_entrega.moc"
