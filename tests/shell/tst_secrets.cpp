#include "AbrirConClave.h"
#include "ShellFixture.h"

#include "runtime/DurableFile.h"
#include "shell/Secrets.h"
#include "support/ClaveDeUsuario.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user the other side of a shared database runs as (nobody).
constexpr uid_t kOtroUsuario = 65534;

// What stands at a place: its kind, permissions and bytes, or where a link points.
QString loQueHay(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nada");
    QString out = QString::number(st.st_mode, 8);
    if (S_ISLNK(st.st_mode))
        out += QFile::symLinkTarget(path);
    QFile f(path);
    if (S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly))
        out += QString::fromLatin1(f.readAll().toHex());
    return out;
}

QByteArray leer(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool escribir(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The passwords as stored, by Canal.
QStringList guardadas(const QString &base)
{
    db::Connection c;
    if (!c.open(base))
        return {};
    return rowsOf(c, QStringLiteral("select Canal, Clave from Canales order by Canal"));
}

// Whatever stands at `path`, gone.
void quitar(const QString &path)
{
    if (!QDir(path).removeRecursively() || QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        QFile::remove(path);
}

// A user of the machine as a program runs: its user, its own group and the groups it is in.
struct Usuario
{
    uid_t uid;
    gid_t grupo;
    std::vector<gid_t> grupos;
};
// Nobody, and daemon: two users of the machine besides root, neither in the other's group.
const Usuario kNadie{kOtroUsuario, kOtroUsuario, {}};
const Usuario kDemonio{1, 1, {}};

// Starts the database's program, `clave_hijo`, as `u`, with settings of its own in `carpeta`;
// `modo` as the program takes it.
bool lanzar(QProcess &hijo, const Usuario &u, const QString &carpeta, const QString &base,
            const QString &modo = {})
{
    QDir().mkpath(carpeta);
    if (::chown(QFile::encodeName(carpeta).constData(), u.uid, u.grupo) != 0)
        return false;
    hijo.setChildProcessModifier([u] {
        if (::setgroups(u.grupos.size(), u.grupos.data()) != 0 ||
            ::setresgid(u.grupo, u.grupo, u.grupo) != 0 || ::setresuid(u.uid, u.uid, u.uid) != 0)
            ::_exit(97);
    });
    QStringList argumentos{carpeta, base};
    if (!modo.isEmpty())
        argumentos << modo;
    hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/clave_hijo"), argumentos);
    return hijo.waitForStarted();
}

// What the program run as `u` saw, once it has ended.
VistoAlAbrir comoUsuario(const Usuario &u, const QString &carpeta, const QString &base,
                         const QString &modo = {})
{
    QProcess hijo;
    if (!lanzar(hijo, u, carpeta, base, modo) || !hijo.waitForFinished(60000) ||
        hijo.exitCode() != 0)
        return {};
    return VistoAlAbrir::desde(QJsonDocument::fromJson(hijo.readAllStandardOutput()).object());
}

// The database's program, run by `clave_hijo` as the other user with settings of its own.
VistoAlAbrir comoOtroUsuario(const QString &carpeta, const QString &base,
                             const QStringList &mas = {})
{
    return comoUsuario(kNadie, carpeta, base, mas.value(0));
}

// The database's program, run by `clave_hijo` as this same user with settings of its own: a
// session of the program that ended before this one began.
VistoAlAbrir enOtraSesion(const QString &carpeta, const QString &base)
{
    QDir().mkpath(carpeta);
    QProcess hijo;
    hijo.start(QStringLiteral(CVM_BINARY_DIR "/bin/clave_hijo"), {carpeta, base});
    if (!hijo.waitForFinished(60000) || hijo.exitCode() != 0)
        return {};
    return VistoAlAbrir::desde(QJsonDocument::fromJson(hijo.readAllStandardOutput()).object());
}

// A group no group of the machine has: the office's own, for the users the test puts in it.
gid_t grupoNuevo()
{
    gid_t g = 4242;
    while (::getgrgid(g))
        ++g;
    return g;
}

struct stat estado(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

class tst_secrets final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sealedValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << "clave";
        QTest::newRow("accents, quotes, 中") << "Añó'\"中 ;<>";
    }
    void sealedValuesRoundTrip()
    {
        QFETCH(QString, plain);
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        const QString sealed = Secrets::encrypt(plain, base);
        QVERIFY(Secrets::isSealedForDatabase(sealed));
        if (!plain.isEmpty())
            QVERIFY(!sealed.contains(plain));
        // A fresh nonce each time: equal passwords do not give equal values.
        QVERIFY(Secrets::encrypt(plain, base) != sealed);
        QCOMPARE(Secrets::decrypt(sealed, base), std::optional<QString>(plain));
        // The open database's key is the one used without a path.
        QVERIFY(cnBaseDatos().open(base));
        QCOMPARE(Secrets::decrypt(sealed), std::optional<QString>(plain));
        QCOMPARE(Secrets::decrypt(Secrets::encrypt(plain), base), std::optional<QString>(plain));
    }

    // The key goes beside the database's own file, with its owner and, for whoever may write
    // the database, its permissions; the database widened later takes the key along, unless
    // the key has another name, which may be another database's.
    void keyFileTravelsWithTheDatabase_data()
    {
        QTest::addColumn<int>("modoBase");
        QTest::addColumn<int>("modoClave");
        QTest::addColumn<bool>("enlace");
        QTest::addColumn<bool>("otroNombre");
        QTest::newRow("owner only") << 0600 << 0600 << false << false;
        QTest::newRow("group writes") << 0660 << 0660 << false << false;
        QTest::newRow("everyone writes") << 0666 << 0666 << false << false;
        QTest::newRow("others only read: not for them") << 0644 << 0600 << false << false;
        QTest::newRow("through a symbolic link") << 0600 << 0600 << true << false;
        QTest::newRow("a key of two names: never widened") << 0600 << 0600 << false << true;
    }
    void keyFileTravelsWithTheDatabase()
    {
        QFETCH(int, modoBase);
        QFETCH(int, modoClave);
        QFETCH(bool, enlace);
        QFETCH(bool, otroNombre);
        ShellFixture f;
        QDir().mkpath(f.path(QStringLiteral("datos")));
        const QString base = f.makeDatabase(QStringLiteral("datos/mensajes.mdb"),
                                            QStringLiteral("resources/schema.sql"));
        QVERIFY(::chmod(QFile::encodeName(base).constData(), mode_t(modoBase)) == 0);
        QString ruta = base;
        if (enlace) {
            ruta = f.path(QStringLiteral("enlace.mdb"));
            QVERIFY(QFile::link(base, ruta));
        }
        const QString clave = base + QStringLiteral("-clave");
        QCOMPARE(Secrets::keyFilePath(ruta), clave);
        QVERIFY(!QFile::exists(clave));
        const QString sealed = Secrets::encrypt(QStringLiteral("x"), ruta);
        auto modo = [](const QString &p) {
            struct stat st = {};
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
        };
        QCOMPARE(modo(clave), modoClave);
        // Written whole through a file of its own, which is gone: nothing else beside it.
        QCOMPARE(QFileInfo(clave).size(), 32);
        QCOMPARE(QDir(f.path(QStringLiteral("datos"))).entryList({QStringLiteral("*-clave*")}),
                 QStringList{QStringLiteral("mensajes.mdb-clave")});
        QVERIFY(!QFile::exists(ruta + QStringLiteral("-clave")) || !enlace);
        // Nothing in the settings folder.
        QVERIFY(!QFile::exists(Secrets::userKeyFilePath()));

        if (otroNombre)
            QVERIFY(::link(QFile::encodeName(clave).constData(),
                           QFile::encodeName(f.path(QStringLiteral("otra-clave"))).constData()) ==
                    0);
        // Shared after its first use: the next reading brings the key to the database.
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0666) == 0);
        QCOMPARE(Secrets::decrypt(sealed, ruta), std::optional<QString>(QStringLiteral("x")));
        QCOMPARE(modo(clave), otroNombre ? modoClave : 0666);
    }

    // A key made meanwhile (the database under another name) is the one in use: never replaced.
    void keyFileMadeMeanwhileIsKept()
    {
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        const QString sealed = Secrets::encrypt(QStringLiteral("x"), base);
        QFile key(Secrets::keyFilePath(base));
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray bytes = key.readAll();
        key.close();
        QVERIFY(runtime::writeFileDurably(Secrets::keyFilePath(base), QByteArray(32, 'k'), false) ==
                false);
        QCOMPARE(Secrets::decrypt(sealed, base), std::optional<QString>(QStringLiteral("x")));
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), bytes);
    }

    // What older versions stored: shifted values, and values sealed under the user's own key.
    void olderFormsAreStillRead()
    {
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        const QString stored = DesplazarTexto(QStringLiteral("clave ñ"), true);
        QVERIFY(!Secrets::isSealed(stored));
        QCOMPARE(Secrets::decrypt(stored, base), std::optional<QString>(QStringLiteral("clave ñ")));
        QCOMPARE(Secrets::decrypt(QString(), base), std::optional<QString>(QString()));
        // A value that cannot have come from the shift.
        QCOMPARE(Secrets::decrypt(QString(QChar(3)), base), std::nullopt);
        const QString delUsuario =
            selladaConClaveDeUsuario(QStringLiteral("añ"), Secrets::userKeyFilePath());
        QVERIFY(Secrets::isSealed(delUsuario) && !Secrets::isSealedForDatabase(delUsuario));
        QCOMPARE(Secrets::decrypt(delUsuario, base), std::optional<QString>(QStringLiteral("añ")));
        // Reading makes no key.
        QVERIFY(!QFile::exists(Secrets::keyFilePath(base)));
        // Another user's (another settings folder) is not theirs to read.
        runtime::Settings::setFolder(f.path(QStringLiteral("otro")));
        QCOMPARE(Secrets::decrypt(delUsuario, base), std::nullopt);
    }

    void valuesThatDoNotOpenGiveNothing()
    {
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        const QString sealed = Secrets::encrypt(QStringLiteral("clave"), base);
        QString damaged = sealed;
        damaged[damaged.size() - 3] = damaged.at(damaged.size() - 3) == QLatin1Char('A')
                                          ? QLatin1Char('B')
                                          : QLatin1Char('A');
        QCOMPARE(Secrets::decrypt(damaged, base), std::nullopt);
        QCOMPARE(Secrets::decrypt(QStringLiteral("sb2:"), base), std::nullopt);
        QCOMPARE(Secrets::decrypt(QStringLiteral("sb2:%%%"), base), std::nullopt);
        // The database file alone, copied elsewhere: its passwords do not open there, and a key
        // made there does not open them either.
        QDir().mkpath(f.path(QStringLiteral("copia")));
        const QString copia = f.path(QStringLiteral("copia/mensajes.mdb"));
        QVERIFY(QFile::copy(base, copia));
        QCOMPARE(Secrets::decrypt(sealed, copia), std::nullopt);
        Secrets::encrypt(QStringLiteral("y"), copia);
        QCOMPARE(Secrets::decrypt(sealed, copia), std::nullopt);
        // A damaged key file.
        QFile key(Secrets::keyFilePath(base));
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("corta");
        key.close();
        QCOMPARE(Secrets::decrypt(sealed, base), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Secrets::encrypt(QStringLiteral("z"), base));
    }

    // Opening the database seals again, under its own key, what is read here in an older form;
    // what no key here opens is named, and stays as it was for the user whose key opens it.
    void openingSealsOlderFormsAgain()
    {
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        QVERIFY(cnBaseDatos().open(base));
        const QString ajena = selladaConClaveDeUsuario(QStringLiteral("ajena"),
                                                       f.path(QStringLiteral("otro/clave.key")));
        const QList<std::pair<QString, QVariant>> cuentas = {
            {QStringLiteral("Desplazada"), DesplazarTexto(QStringLiteral("d€splazada"), true)},
            {QStringLiteral("De usuario"),
             selladaConClaveDeUsuario(QStringLiteral("usuario"), Secrets::userKeyFilePath())},
            {QStringLiteral("De la base"), Secrets::encrypt(QStringLiteral("base"), base)},
            {QStringLiteral("Ajena"), ajena},
            {QStringLiteral("Vacía"), QString()},
            {QStringLiteral("Sin clave"), QVariant()}};
        for (int i = 0; i < cuentas.size(); ++i)
            cnBaseDatos().execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, "
                                                 "Principal) values (?, ?, ?, 0)"),
                                  {i, cuentas.at(i).first, cuentas.at(i).second});
        QCOMPARE(Secrets::resealAccounts(cnBaseDatos()).accounts,
                 QStringList{QStringLiteral("Ajena")});
        const QStringList claves = {QStringLiteral("d€splazada"), QStringLiteral("usuario"),
                                    QStringLiteral("base")};
        for (int i = 0; i < 3; ++i) {
            const QString ahora =
                cnBaseDatos()
                    .scalar(QStringLiteral("select Clave from Canales where Canal = ?"), {i})
                    .toString();
            QVERIFY2(Secrets::isSealedForDatabase(ahora), qPrintable(cuentas.at(i).first));
            QCOMPARE(Secrets::decrypt(ahora, base), std::optional<QString>(claves.at(i)));
        }
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select Clave from Canales where Canal = 3")),
                 QVariant(ajena));
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select Clave from Canales where Canal = 4")),
                 QVariant(QString()));
        QVERIFY(cnBaseDatos()
                    .scalar(QStringLiteral("select Clave from Canales where Canal = 5"))
                    .isNull());
        // Once sealed under the database's key, nothing more changes.
        auto guardadas = [] {
            const db::Recordset rs =
                cnBaseDatos().query(QStringLiteral("select Clave from Canales"));
            QStringList out;
            for (const QVariantList &r : rs.rows())
                out << r.at(0).toString();
            return out;
        };
        const QStringList antes = guardadas();
        QCOMPARE(Secrets::resealAccounts(cnBaseDatos()).accounts,
                 QStringList{QStringLiteral("Ajena")});
        const QStringList despues = guardadas();
        QCOMPARE(despues, antes);
    }

    // The key file's edges, through the program's own open and the account editor's store. Two
    // accounts sealed under the database's key, one in the shifted form of older versions; the
    // key's place is then disturbed as each case says. Where the key cannot serve, one box names
    // the two sealed accounts and says why, in Spanish; the store is refused with the same
    // cause; nothing is sealed under a key that opens nothing of the database's, and what stands
    // at the key's place stays as it is. After the case's own mend every password reads again,
    // under every name the database is opened by.
    void keyFileEdges_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("causa");
        const QString danada = QStringLiteral("está dañado o no es un fichero");
        QTest::newRow("a second name first, then the first") << "segundo nombre" << QString();
        QTest::newRow("another database's key")
            << "ajena"
            << "no es el suyo, pues no abre ninguna de sus contraseñas";
        QTest::newRow("another database's key under a second name of it")
            << "enlazada"
            << "no es el suyo, pues no abre ninguna de sus contraseñas";
        QTest::newRow("a pipe") << "tuberia" << danada;
        QTest::newRow("a folder") << "carpeta" << danada;
        QTest::newRow("cut short") << "cortada" << danada;
        QTest::newRow("a dangling link") << "enlace roto" << danada;
        const QString ajena = QStringLiteral("es del usuario 'root', y el usuario 'nobody', que "
                                             "usa este programa, no puede leerlo");
        QTest::newRow("another user's") << "otro usuario" << ajena;
        QTest::newRow("another user's, of two names") << "otro usuario, dos nombres" << ajena;
        QTest::newRow("another user's, a second name of another database's key")
            << "otro usuario, dos nombres, de otra base" << ajena;
        QTest::newRow("a user who may only read, no key")
            << "solo lectura"
            << "un usuario que pueda escribir en la base de datos";
        QTest::newRow("temporary keys a kill left") << "temporal" << QString();
        QTest::newRow("removed while the program runs") << "borrada" << QString();
    }
    void keyFileEdges()
    {
        QFETCH(QString, caso);
        QFETCH(QString, causa);
        const bool otro = caso.startsWith(QLatin1String("otro usuario"));
        const bool dosNombres = caso.contains(QLatin1String("dos nombres"));
        const bool deOtraBase = caso.endsWith(QLatin1String("de otra base"));
        if (otro && ::geteuid() != 0)
            QSKIP("only root can run a program as another user");
        ShellFixture f;
        QDir().mkpath(f.path(QStringLiteral("datos")));
        const QString base = f.makeDatabase(QStringLiteral("datos/mensajes.mdb"),
                                            QStringLiteral("resources/schema.sql"));
        const QString clave = Secrets::keyFilePath(base);
        const bool antigua = caso == QLatin1String("segundo nombre");
        {
            db::Connection c;
            QVERIFY(c.open(base));
            for (const CuentaDeClave &k : kCuentasDeClave)
                c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, Principal) "
                                         "values (?, ?, ?, 0)"),
                          {k.canal, k.nombre,
                           k.canal == 3 || antigua ? DesplazarTexto(k.clave, true)
                                                   : Secrets::encrypt(k.clave, base)});
        }
        const QByteArray suya = leer(clave);
        QCOMPARE(suya.size(), antigua ? 0 : 32);
        QStringList todas;
        for (const CuentaDeClave &k : kCuentasDeClave)
            todas << k.nombre + QLatin1Char('=') + k.clave;

        QString ruta = base;
        QString otraClave;
        std::function<void()> entre;
        if (antigua) {
            QDir().mkpath(f.path(QStringLiteral("otra")));
            ruta = f.path(QStringLiteral("otra/duro.mdb"));
            QVERIFY(::link(QFile::encodeName(base).constData(),
                           QFile::encodeName(ruta).constData()) == 0);
        } else if (caso == QLatin1String("ajena")) {
            QByteArray otra(32, Qt::Uninitialized);
            randombytes_buf(otra.data(), size_t(otra.size()));
            QVERIFY(escribir(clave, otra));
            QVERIFY(::chmod(QFile::encodeName(clave).constData(), 0644) == 0);
        } else if (caso == QLatin1String("enlazada") || deOtraBase) {
            // The database shared with every user; the other database's key is its owner's.
            QDir().mkpath(f.path(QStringLiteral("otra")));
            const QString otra = f.makeDatabase(QStringLiteral("otra/otra.mdb"),
                                                QStringLiteral("resources/schema.sql"));
            Secrets::encrypt(QStringLiteral("otra"), otra);
            otraClave = Secrets::keyFilePath(otra);
            QCOMPARE(estado(otraClave).st_mode & 07777, mode_t(0600));
            quitar(clave);
            QVERIFY(::link(QFile::encodeName(otraClave).constData(),
                           QFile::encodeName(clave).constData()) == 0);
            QVERIFY(::chmod(QFile::encodeName(base).constData(), 0666) == 0);
            if (deOtraBase) {
                QVERIFY(::chmod(QFile::encodeName(f.dir.path()).constData(), 0755) == 0);
                QVERIFY(::chmod(QFile::encodeName(f.path(QStringLiteral("datos"))).constData(),
                                0777) == 0);
            }
        } else if (caso == QLatin1String("tuberia")) {
            quitar(clave);
            QVERIFY(::mkfifo(QFile::encodeName(clave).constData(), 0644) == 0);
        } else if (caso == QLatin1String("carpeta")) {
            quitar(clave);
            QVERIFY(QDir().mkdir(clave));
            QVERIFY(::chmod(QFile::encodeName(clave).constData(), 0755) == 0);
        } else if (caso == QLatin1String("cortada")) {
            QVERIFY(escribir(clave, suya.left(5)));
            QVERIFY(::chmod(QFile::encodeName(clave).constData(), 0644) == 0);
        } else if (caso == QLatin1String("enlace roto")) {
            quitar(clave);
            QVERIFY(QFile::link(f.path(QStringLiteral("no-existe")), clave));
        } else if (otro) {
            // Shared after its first use: the key still its owner's alone.
            QVERIFY(::chmod(QFile::encodeName(f.dir.path()).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(f.path(QStringLiteral("datos"))).constData(), 0777) ==
                    0);
            QVERIFY(::chmod(QFile::encodeName(base).constData(), 0666) == 0);
            if (dosNombres && !deOtraBase)
                QVERIFY(::link(QFile::encodeName(clave).constData(),
                               QFile::encodeName(f.path(QStringLiteral("segunda-clave")))
                                   .constData()) == 0);
        } else if (caso == QLatin1String("solo lectura")) {
            quitar(clave);
            runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Mode"),
                                   QString::number(db::kModeRead));
        } else if (caso == QLatin1String("temporal")) {
            QVERIFY(escribir(clave + QStringLiteral(".tmp3k9x0q"), QByteArray(32, 'k')));
            QVERIFY(escribir(clave + QStringLiteral(".tmpab"), "cor"));
            QVERIFY(QDir().mkdir(clave + QStringLiteral(".tmpdir")));
            QVERIFY(escribir(f.path(QStringLiteral("datos/otra.mdb-clave.tmpzz")), "otra"));
        } else if (caso == QLatin1String("borrada")) {
            entre = [&] { QVERIFY(QFile::remove(clave)); };
        }
        const QStringList antes = guardadas(base);
        const QString enSuSitio = loQueHay(clave);
        const QString laOtra = otraClave.isEmpty() ? QString() : loQueHay(otraClave);

        // A pipe at the key's place is never opened: a reader would wait for a writer for good.
        std::atomic<bool> hecho = false, esperando = false;
        std::thread vigia([&] {
            while (caso == QLatin1String("tuberia") && !hecho) {
                const int fd =
                    ::open(QFile::encodeName(clave).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    esperando = true;
                    ::close(fd);
                }
                std::this_thread::yield();
            }
        });
        const VistoAlAbrir visto = otro ? comoOtroUsuario(f.path(QStringLiteral("otro")), base)
                                        : abrirYGuardar(ruta, f.dialogs, entre, !antigua);
        hecho = true;
        vigia.join();
        QVERIFY(!esperando);
        QVERIFY(visto.abierta);
        for (const QString &linea : visto.registro)
            QVERIFY2(!linea.contains(QLatin1String("key")), qPrintable(linea));
        if (causa.isEmpty()) {
            QCOMPARE(visto.cajas, QStringList());
            QCOMPARE(visto.claves, todas);
            QCOMPARE(visto.guardado, QString());
        } else {
            QCOMPARE(visto.cajas.size(), 1);
            QVERIFY2(visto.cajas.first().startsWith(
                         QStringLiteral("No se pueden leer las contraseñas de las Cuentas "
                                        "'Cuenta_uno', 'Cuenta_dos' en esta base de datos: ")) &&
                         visto.cajas.first().contains(causa) && visto.cajas.first().contains(clave),
                     qPrintable(visto.cajas.first()));
            QCOMPARE(visto.claves, (QStringList{QStringLiteral("Cuenta_uno"),
                                                QStringLiteral("Cuenta_dos"), todas.last()}));
            QVERIFY2(visto.guardado.startsWith(QStringLiteral("La contraseña no se puede "
                                                              "guardar: ")) &&
                         visto.guardado.contains(causa),
                     qPrintable(visto.guardado));
            // Nothing sealed anew, not even the shifted password; the key's place as it was,
            // and whatever other name it has.
            QCOMPARE(guardadas(base), antes);
            QCOMPARE(loQueHay(clave), enSuSitio);
            if (S_ISREG(estado(clave).st_mode))
                QCOMPARE(estado(clave).st_nlink,
                         nlink_t(otraClave.isEmpty() && !dosNombres ? 1 : 2));
            if (!otraClave.isEmpty())
                QCOMPARE(loQueHay(otraClave), laOtra);
            // Whatever is no file is never given the database's access.
            struct stat st = {};
            if (::lstat(QFile::encodeName(clave).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
                QVERIFY(!runtime::matchAccess(clave, base));
                QCOMPARE(loQueHay(clave), enSuSitio);
            }
        }
        if (caso == QLatin1String("otro usuario"))
            QVERIFY(visto.cajas.first().contains(
                QStringLiteral("'root' debe abrir el programa una vez con esta base de datos")));
        // A key this user cannot read may be any database's: nobody is told to widen it, and
        // one of more than one name is said to be what it may be. Its owner's program tells.
        if (otro) {
            for (const QString &texto : {visto.cajas.first(), visto.guardado}) {
                QVERIFY2(texto.contains(QStringLiteral("'root' debe abrir el programa una vez con "
                                                       "esta base de datos, después de cerrarla "
                                                       "en este programa")) &&
                             !texto.contains(QLatin1String("permisos que a la base de datos")) &&
                             !texto.contains(QLatin1String("su clave")) &&
                             !texto.contains(QLatin1String("chmod")),
                         qPrintable(texto));
                if (dosNombres)
                    QVERIFY2(texto.contains(QStringLiteral("tiene más de un nombre, y puede ser "
                                                           "también la clave de otra base de "
                                                           "datos")) &&
                                 texto.contains(QStringLiteral("su programa dirá qué clave es "
                                                               "ese fichero")),
                             qPrintable(texto));
            }
        }
        if (caso == QLatin1String("temporal")) {
            QCOMPARE(QDir(f.path(QStringLiteral("datos")))
                         .entryList({QStringLiteral("*.tmp*")}, QDir::AllEntries | QDir::System),
                     (QStringList{QStringLiteral("mensajes.mdb-clave.tmpdir"),
                                  QStringLiteral("otra.mdb-clave.tmpzz")}));
        }
        if (caso == QLatin1String("borrada"))
            QCOMPARE(leer(clave), suya);

        // Each case's mend; then every password reads, under every name, and stores again.
        QStringList nombres{base};
        if (antigua) {
            QCOMPARE(leer(Secrets::keyFilePath(ruta)).size(), 32);
            nombres << ruta;
        } else if (deOtraBase) {
            // Its owner opens the program once, which says the key is not this database's, and
            // puts the database's own key back from the backup.
            const VistoAlAbrir suyo = abrirYGuardar(base, f.dialogs, {}, false);
            QCOMPARE(suyo.cajas.size(), 1);
            QVERIFY2(suyo.cajas.first().contains(QStringLiteral("no es el suyo")),
                     qPrintable(suyo.cajas.first()));
            QCOMPARE(loQueHay(otraClave), laOtra);
            quitar(clave);
            QVERIFY(escribir(clave, suya));
            QVERIFY(AbrirBaseDatos(f.makeDatabase(QStringLiteral("suelta.mdb"),
                                                  QStringLiteral("resources/schema.sql"))));
        } else if (otro) {
            // Its owner opens the program once; the other user's program then has the key. A
            // second name its owner finds is his to take away first.
            if (dosNombres)
                QVERIFY(QFile::remove(f.path(QStringLiteral("segunda-clave"))));
            QCOMPARE(abrirYGuardar(base, f.dialogs).claves, todas);
            QVERIFY(AbrirBaseDatos(f.makeDatabase(QStringLiteral("suelta.mdb"),
                                                  QStringLiteral("resources/schema.sql"))));
        } else if (!causa.isEmpty()) {
            quitar(clave);
            QVERIFY(escribir(clave, suya));
            runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Mode"), QString());
        }
        for (const QString &nombre : nombres) {
            const VistoAlAbrir despues = otro
                                             ? comoOtroUsuario(f.path(QStringLiteral("otro")), base)
                                             : abrirYGuardar(nombre, f.dialogs);
            QVERIFY(despues.abierta);
            QCOMPARE(despues.cajas, QStringList());
            QCOMPARE(despues.claves, todas);
            QCOMPARE(despues.guardado, QString());
        }
        // One key, under whichever name: every password is sealed under it.
        const QByteArray laClave = leer(clave);
        if (!antigua)
            QCOMPARE(laClave, suya);
        for (const QString &nombre : nombres)
            QCOMPARE(leer(Secrets::keyFilePath(nombre)), laClave);
        cnBaseDatos().close();
        for (const QString &g : guardadas(base))
            QVERIFY2(g.section(QLatin1Char('|'), 1).startsWith(QLatin1String("sb2:")),
                     qPrintable(g));
    }

    // A key of another user's, who may not reach the database's folder: that user can neither
    // open the program with it nor change the key, so the box says first what lets him.
    void aKeyOwnerKeptOutOfTheFolderIsToldTheWayIn()
    {
        if (::geteuid() != 0)
            QSKIP("only root can run a program as another user");
        ShellFixture f;
        const QString carpeta = f.path(QStringLiteral("datos"));
        QDir().mkpath(carpeta);
        const QString base = f.makeDatabase(QStringLiteral("datos/mensajes.mdb"),
                                            QStringLiteral("resources/schema.sql"));
        {
            db::Connection c;
            QVERIFY(c.open(base));
            for (const CuentaDeClave &k : kCuentasDeClave)
                c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, Principal) "
                                         "values (?, ?, ?, 0)"),
                          {k.canal, k.nombre, Secrets::encrypt(k.clave, base)});
        }
        const QString clave = Secrets::keyFilePath(base);
        // The folder is nobody's group's (nogroup, which daemon is not in); the key daemon's.
        QVERIFY(::chmod(QFile::encodeName(f.dir.path()).constData(), 0755) == 0);
        for (const auto &[ruta, modo] : {std::pair{carpeta, 0770}, std::pair{base, 0660}})
            QVERIFY(::chown(QFile::encodeName(ruta).constData(), 0, kOtroUsuario) == 0 &&
                    ::chmod(QFile::encodeName(ruta).constData(), mode_t(modo)) == 0);
        QVERIFY(::chown(QFile::encodeName(clave).constData(), kDemonio.uid, kDemonio.grupo) == 0);
        QVERIFY(::chmod(QFile::encodeName(clave).constData(), 0600) == 0);

        const VistoAlAbrir visto = comoOtroUsuario(f.path(QStringLiteral("otro")), base);
        QVERIFY(visto.abierta);
        QCOMPARE(visto.cajas.size(), 1);
        for (const QString &texto : {visto.cajas.first(), visto.guardado})
            QVERIFY2(texto.contains(QStringLiteral("es del usuario 'daemon'")) &&
                         texto.contains(QStringLiteral("'daemon' no puede entrar en la carpeta ") +
                                        carpeta +
                                        QStringLiteral(", donde está la base de datos: un "
                                                       "administrador del equipo debe darle "
                                                       "acceso a esa carpeta. Después, 'daemon' "
                                                       "debe abrir el programa una vez")),
                     qPrintable(texto));
        // The same for a file SQLite keeps beside a database: its owner is shown the way in.
        QVERIFY(Secrets::sideFileMend(kDemonio.uid, carpeta)
                    .startsWith(QStringLiteral("'daemon' no puede entrar en la carpeta ") +
                                carpeta + QStringLiteral(": un administrador del equipo")));
        QVERIFY(Secrets::sideFileMend(kOtroUsuario, carpeta)
                    .startsWith(QStringLiteral("'nobody' debe abrir el programa una vez")));
    }

    // A running program that has read a database's key, and a copy of that database's file alone
    // (a backup without its key) chosen in it: the copy gets no key from what the program knew.
    // It opens as in a program just started: the box says its key is missing, its passwords do
    // not read, and nothing is written beside it. The original, chosen again after its key went
    // missing, still gets its own key back.
    void aCopyOfTheFileAloneGetsNoKeyFromMemory()
    {
        ShellFixture f;
        QDir().mkpath(f.path(QStringLiteral("a")));
        QDir().mkpath(f.path(QStringLiteral("copia")));
        const QString base = f.makeDatabase(QStringLiteral("a/mensajes.mdb"),
                                            QStringLiteral("resources/schema.sql"));
        QStringList todas, nombres;
        {
            db::Connection c;
            QVERIFY(c.open(base));
            for (const CuentaDeClave &k : kCuentasDeClave) {
                c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, Principal) "
                                         "values (?, ?, ?, 0)"),
                          {k.canal, k.nombre, Secrets::encrypt(k.clave, base)});
                todas << k.nombre + QLatin1Char('=') + k.clave;
                nombres << k.nombre;
            }
        }
        const QString clave = Secrets::keyFilePath(base);
        const QByteArray suya = leer(clave);
        QCOMPARE(abrirYGuardar(base, f.dialogs, {}, false).claves, todas);
        cnBaseDatos().close();
        const QString copia = f.path(QStringLiteral("copia/mensajes.mdb"));
        QVERIFY(QFile::copy(base, copia));

        const VistoAlAbrir visto = abrirYGuardar(copia, f.dialogs, {}, false);
        QVERIFY(visto.abierta);
        QCOMPARE(loQueHay(Secrets::keyFilePath(copia)), QStringLiteral("nada"));
        QCOMPARE(visto.claves, nombres);
        QCOMPARE(visto.cajas.size(), 1);
        QVERIFY2(visto.cajas.first().contains(QStringLiteral("falta la clave con la que se "
                                                             "guardaron")),
                 qPrintable(visto.cajas.first()));
        for (const QString &linea : visto.registro)
            QVERIFY2(!linea.contains(QLatin1String("Se ha escrito de nuevo")), qPrintable(linea));
        cnBaseDatos().close();

        // The original's own file, its key gone while this program knew it.
        QVERIFY(QFile::remove(clave));
        const VistoAlAbrir original = abrirYGuardar(base, f.dialogs, {}, false);
        QCOMPARE(original.cajas, QStringList());
        QCOMPARE(original.claves, todas);
        QCOMPARE(leer(clave), suya);
        QCOMPARE(loQueHay(Secrets::keyFilePath(copia)), QStringLiteral("nada"));
    }

    // A folder restored with its key, and a hard link to its database in another folder, opened
    // first under that second name: the database's key is the one beside the name it records,
    // the same file or the folder it was made in. Its passwords read, one typed there is sealed
    // under that key and no second key is made; under the first name every password reads
    // after. What stands beside the second name and is no key of the database's stays as it is,
    // and so does a key the program only reads beside another file. Where no key can be found,
    // a key made under the second name leaves the restored one the key of what it opens.
    // Opened by a second name whose place holds a key of another database, the database's own
    // key is the one beside its first name: what is said of a password sealed under yet another
    // key names that one, at opening and from the cycle, never the stranger beside this name.
    void theKeyNamedIsTheOneInUse()
    {
        ShellFixture f;
        for (const char *carpeta : {"c", "d", "e"})
            QDir().mkpath(f.path(QLatin1String(carpeta)));
        const QString base = f.makeDatabase(QStringLiteral("c/mensajes.mdb"),
                                            QStringLiteral("resources/schema.sql"));
        const QString otraBase = f.makeDatabase(QStringLiteral("e/mensajes.mdb"),
                                                QStringLiteral("resources/schema.sql"));
        const QString ajena = Secrets::encrypt(QStringLiteral("Otra-clave"), otraBase);
        {
            db::Connection c;
            QVERIFY(c.open(base));
            for (const CuentaDeClave &k : kCuentasDeClave)
                c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, Principal) "
                                         "values (?, ?, ?, 0)"),
                          {k.canal, k.nombre, Secrets::encrypt(k.clave, base)});
            c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, Principal) "
                                     "values (4, 'Ajena', ?, 0)"),
                      {ajena});
        }
        // Used under its first name: that is the place it records for its key.
        QVERIFY(abrirYGuardar(base, f.dialogs, {}, false).abierta);
        cnBaseDatos().close();

        const QString segundo = f.path(QStringLiteral("d/mensajes.mdb"));
        QVERIFY(::link(QFile::encodeName(base).constData(),
                       QFile::encodeName(segundo).constData()) == 0);
        const QString alLado = Secrets::keyFilePath(segundo);
        QByteArray otra(32, Qt::Uninitialized);
        randombytes_buf(otra.data(), size_t(otra.size()));
        QVERIFY(escribir(alLado, otra));

        QString delCiclo;
        const VistoAlAbrir enD = abrirYGuardar(
            segundo, f.dialogs,
            [&] {
                const Secrets::Unreadable u =
                    Secrets::whyUnreadable(cnBaseDatos(), QStringLiteral("Ajena"), ajena);
                delCiclo = Secrets::unreadablePasswordText(u, cnBaseDatos().path(),
                                                           QStringLiteral("enviar"));
            },
            false);
        cnBaseDatos().close();
        QVERIFY(enD.abierta);
        QCOMPARE(enD.claves.mid(0, 3),
                 (QStringList{"Cuenta_uno=Un0-clave", "Cuenta_dos=D0s-clave ñ",
                              "Cuenta_tres=Tr3s-clave"}));
        QCOMPARE(enD.cajas.size(), 1);
        const QString suya = Secrets::keyFilePath(base);
        for (const QString &texto : {enD.cajas.first(), delCiclo}) {
            QVERIFY2(texto.contains(QStringLiteral("'Ajena'")), qPrintable(texto));
            QVERIFY2(
                texto.contains(QStringLiteral("con otra clave, no con la del fichero ") + suya),
                qPrintable(texto));
            QVERIFY2(!texto.contains(alLado), qPrintable(texto));
        }
        QCOMPARE(leer(alLado), otra);
    }

    void aSecondNameOpenedFirstHasTheDatabasesKey_data()
    {
        QTest::addColumn<bool>("otraAlLado");
        QTest::addColumn<bool>("hechaEnOtra");
        QTest::addColumn<bool>("otraIda");
        QTest::newRow("nothing beside the second name") << false << false << false;
        QTest::newRow("another database's key beside it") << true << false << false;
        QTest::newRow("recorded place is the folder it was made in") << false << true << false;
        QTest::newRow("the folder it was made in is gone") << false << true << true;
    }
    void aSecondNameOpenedFirstHasTheDatabasesKey()
    {
        QFETCH(bool, otraAlLado);
        QFETCH(bool, hechaEnOtra);
        QFETCH(bool, otraIda);
        ShellFixture f;
        for (const char *carpeta : {"a", "c", "d"})
            QDir().mkpath(f.path(QLatin1String(carpeta)));
        const QString base = f.path(QStringLiteral("c/mensajes.mdb"));
        const QString hecha = f.makeDatabase(hechaEnOtra ? QStringLiteral("a/mensajes.mdb")
                                                         : QStringLiteral("c/mensajes.mdb"),
                                             QStringLiteral("resources/schema.sql"));
        QStringList todas;
        {
            db::Connection c;
            QVERIFY(c.open(hecha));
            for (const CuentaDeClave &k : kCuentasDeClave) {
                c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, Principal) "
                                         "values (?, ?, ?, 0)"),
                          {k.canal, k.nombre,
                           k.canal == 3 ? DesplazarTexto(k.clave, true)
                                        : Secrets::encrypt(k.clave, hecha)});
                todas << k.nombre + QLatin1Char('=') + k.clave;
            }
        }
        // Used where it was made: that is the place it records for its key. Made elsewhere, in a
        // session that ended before this one, and its folder restored here with its key.
        if (hechaEnOtra) {
            QCOMPARE(enOtraSesion(f.path(QStringLiteral("programa")), hecha).claves, todas);
            for (const QString &fichero : {hecha, Secrets::keyFilePath(hecha)})
                QVERIFY(QFile::copy(fichero,
                                    f.path(QStringLiteral("c/")) + QFileInfo(fichero).fileName()));
            // Restored for a group: a key it takes as its own would be widened with it.
            QVERIFY(::chmod(QFile::encodeName(base).constData(), 0660) == 0);
            if (otraIda)
                quitar(f.path(QStringLiteral("a")));
        } else {
            QCOMPARE(abrirYGuardar(base, f.dialogs, {}, false).claves, todas);
            cnBaseDatos().close();
        }
        const QByteArray suya = leer(Secrets::keyFilePath(base));
        QCOMPARE(suya.size(), 32);
        const QString enA = loQueHay(Secrets::keyFilePath(hecha));

        const QString segundo = f.path(QStringLiteral("d/mensajes.mdb"));
        QVERIFY(::link(QFile::encodeName(base).constData(),
                       QFile::encodeName(segundo).constData()) == 0);
        const QString alLado = Secrets::keyFilePath(segundo);
        QVERIFY(alLado != Secrets::keyFilePath(base));
        if (otraAlLado) {
            QByteArray otra(32, Qt::Uninitialized);
            randombytes_buf(otra.data(), size_t(otra.size()));
            QVERIFY(escribir(alLado, otra));
        }
        const QString antes = loQueHay(alLado);

        const VistoAlAbrir enD = abrirYGuardar(segundo, f.dialogs);
        QVERIFY(enD.abierta);
        QCOMPARE(enD.guardado, QString());
        cnBaseDatos().close();
        if (otraIda) {
            // No key anywhere: the box names every account, and the one typed again takes a
            // key of its own beside this name.
            QCOMPARE(enD.cajas.size(), 1);
            for (const CuentaDeClave &k : kCuentasDeClave)
                QVERIFY2(enD.cajas.first().contains(k.nombre), qPrintable(enD.cajas.first()));
            QVERIFY2(enD.cajas.first().contains(QStringLiteral("falta la clave")),
                     qPrintable(enD.cajas.first()));
        } else {
            QCOMPARE(enD.cajas, QStringList());
            QCOMPARE(enD.claves, todas);
            if (otraAlLado)
                QCOMPARE(loQueHay(alLado), antes);
            else if (hechaEnOtra)
                QVERIFY(loQueHay(alLado) == antes || leer(alLado) == suya);
            else
                QCOMPARE(leer(alLado), suya);
        }
        // Only read there: the same bytes, permissions and owner.
        if (hechaEnOtra && !otraIda)
            QCOMPARE(loQueHay(Secrets::keyFilePath(hecha)), enA);

        const VistoAlAbrir enC = abrirYGuardar(base, f.dialogs, {}, false);
        cnBaseDatos().close();
        QCOMPARE(leer(Secrets::keyFilePath(base)), suya);
        if (otraIda) {
            // What was not typed again under the other name reads here as before.
            QCOMPARE(enC.claves.mid(1), todas.mid(1));
            for (const QString &caja : enC.cajas)
                QVERIFY2(!caja.contains(QStringLiteral("no es el suyo")), qPrintable(caja));
            return;
        }
        QCOMPARE(enC.cajas, QStringList());
        QCOMPARE(enC.claves, todas);
        for (const QString &g : guardadas(base)) {
            const QString guardada = g.section(QLatin1Char('|'), 1);
            QVERIFY2(Secrets::isSealedForDatabase(guardada), qPrintable(g));
        }
    }

    // A database shared by a group, as the README says: its folder 770 and its file 660, of a
    // group two users are in. One user's program is killed with the database open (a crash, a
    // power cut, a logout): what it leaves beside the database is the group's to open, and the
    // other user's program opens it. Where the files left were made so that the other user
    // cannot open them (by a version that did not give them the database's group), start-up
    // says which file, whose, and the mend, which works: no program has it open.
    void whatAKillLeavesTheGroupOpens_data()
    {
        QTest::addColumn<bool>("dejadosAntes");
        QTest::newRow("as the program leaves them") << false;
        QTest::newRow("left the owner's alone before") << true;
    }
    void whatAKillLeavesTheGroupOpens()
    {
        QFETCH(bool, dejadosAntes);
        if (::geteuid() != 0)
            QSKIP("only root can run programs as other users");
        ShellFixture f;
        const gid_t oficina = grupoNuevo();
        Usuario a = kNadie, b = kDemonio;
        a.grupos = b.grupos = {oficina};
        const QString datos = f.path(QStringLiteral("datos"));
        QDir().mkpath(datos);
        const QString base = f.makeDatabase(QStringLiteral("datos/mensajes.mdb"),
                                            QStringLiteral("resources/schema.sql"));
        QVERIFY(::chmod(QFile::encodeName(f.dir.path()).constData(), 0755) == 0);
        QVERIFY(::chown(QFile::encodeName(datos).constData(), 0, oficina) == 0);
        QVERIFY(::chmod(QFile::encodeName(datos).constData(), 0770) == 0);
        QVERIFY(::chown(QFile::encodeName(base).constData(), 0, oficina) == 0);
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0660) == 0);
        QStringList todas;
        {
            db::Connection c;
            QVERIFY(c.open(base));
            for (const CuentaDeClave &k : kCuentasDeClave) {
                c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, Principal) "
                                         "values (?, ?, ?, 0)"),
                          {k.canal, k.nombre, Secrets::encrypt(k.clave, base)});
                todas << k.nombre + QLatin1Char('=') + k.clave;
            }
        }
        const QString wal = base + QStringLiteral("-wal");
        const QString shm = base + QStringLiteral("-shm");
        QVERIFY(!QFile::exists(wal) && !QFile::exists(shm));

        QProcess hijo;
        QVERIFY(lanzar(hijo, a, f.path(QStringLiteral("a")), base, QStringLiteral("esperar")));
        QByteArray salida;
        while (!salida.contains('\n') && hijo.waitForReadyRead(60000))
            salida += hijo.readAllStandardOutput();
        const VistoAlAbrir enA = VistoAlAbrir::desde(QJsonDocument::fromJson(salida).object());
        QVERIFY(enA.abierta);
        QCOMPARE(enA.cajas, QStringList());
        QCOMPARE(enA.claves, todas);
        hijo.kill();
        QVERIFY(hijo.waitForFinished());
        QVERIFY(QFile::exists(wal) && QFile::exists(shm));
        for (const QString &lado : {wal, shm, Secrets::keyFilePath(base)}) {
            if (lado != Secrets::keyFilePath(base))
                QCOMPARE(estado(lado).st_uid, a.uid);
            QVERIFY2(estado(lado).st_gid == oficina, qPrintable(lado));
            QCOMPARE(estado(lado).st_mode & 07777, mode_t(0660));
        }
        if (dejadosAntes) {
            for (const QString &lado : {wal, shm}) {
                QVERIFY(::chown(QFile::encodeName(lado).constData(), a.uid, a.grupo) == 0);
                QVERIFY(::chmod(QFile::encodeName(lado).constData(), 0600) == 0);
            }
            const VistoAlAbrir enB =
                comoUsuario(b, f.path(QStringLiteral("b")), base, QStringLiteral("inicio"));
            QVERIFY(!enB.abierta);
            QCOMPARE(enB.cajas.size(), 1);
            const QString caja = enB.cajas.first();
            QVERIFY2(
                (caja.contains(wal) || caja.contains(shm)) &&
                    caja.contains(QLatin1String("es del usuario 'nobody'")) &&
                    caja.contains(QLatin1String("'nobody' debe abrir el programa una vez")) &&
                    caja.contains(QLatin1String("el grupo y los permisos de la base de datos")) &&
                    !caja.contains(QLatin1String("abierta en otro programa")),
                qPrintable(caja));
            // The mend followed: its owner opens the program once.
            const VistoAlAbrir mendado = comoUsuario(a, f.path(QStringLiteral("a")), base);
            QVERIFY(mendado.abierta);
            QCOMPARE(mendado.cajas, QStringList());
        }
        const VistoAlAbrir enB =
            comoUsuario(b, f.path(QStringLiteral("b")), base, QStringLiteral("inicio"));
        QVERIFY(enB.abierta);
        QCOMPARE(enB.cajas, QStringList());
        QCOMPARE(enB.claves, todas);
        QCOMPARE(enB.guardado, QString());
    }

    // A key no program of this user's can read: another user's, who has not opened the program
    // since the database was shared, or this user's own without its read permission. The box at
    // opening, the account editor's store and the log line of each batch say the same cause,
    // and a mend that the one it names can carry out: never "type it again" where the store is
    // refused, never "open the program once" to the key's owner himself. Followed, it mends.
    void unreadableKeysNameWhoMendsThem_data()
    {
        QTest::addColumn<bool>("propia");
        QTest::newRow("another user's key") << false;
        QTest::newRow("one's own key, without read permission") << true;
    }
    void unreadableKeysNameWhoMendsThem()
    {
        QFETCH(bool, propia);
        if (::geteuid() != 0)
            QSKIP("only root can run a program as another user");
        ShellFixture f;
        const QString carpeta = f.path(QStringLiteral("datos"));
        QDir().mkpath(carpeta);
        const QString base = f.makeDatabase(QStringLiteral("datos/mensajes.mdb"),
                                            QStringLiteral("resources/schema.sql"));
        const QString clave = Secrets::keyFilePath(base);
        {
            db::Connection c;
            QVERIFY(c.open(base));
            for (const CuentaDeClave &k : kCuentasDeClave)
                c.execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, Principal) "
                                         "values (?, ?, ?, 0)"),
                          {k.canal, k.nombre, Secrets::encrypt(k.clave, base)});
            c.execute(QStringLiteral("insert into envios (Registro, Canal, Abonado, Mensaje, "
                                     "intento) values ('2026-01-01 10:00:00', ?, "
                                     "'0034600000001', 'hola', 0)"),
                      {kCuentasDeClave.first().canal});
        }
        QCOMPARE(leer(clave).size(), 32);
        QVERIFY(::chmod(QFile::encodeName(f.dir.path()).constData(), 0755) == 0);
        if (propia) {
            // The other user's database, and its key, whose read permission its owner took away.
            for (const QString &suyo : {carpeta, base, clave})
                QVERIFY(::chown(QFile::encodeName(suyo).constData(), kOtroUsuario, kOtroUsuario) ==
                        0);
            QVERIFY(::chmod(QFile::encodeName(clave).constData(), 0) == 0);
        } else {
            // Shared after its first use: the key still its owner's alone.
            QVERIFY(::chmod(QFile::encodeName(carpeta).constData(), 0777) == 0);
            QVERIFY(::chmod(QFile::encodeName(base).constData(), 0666) == 0);
        }
        const QString otro = f.path(QStringLiteral("otro"));
        const VistoAlAbrir visto = comoOtroUsuario(otro, base, {QStringLiteral("lote")});
        QVERIFY(visto.abierta);
        const VistoAlAbrir guardado = comoOtroUsuario(otro, base);
        const QStringList lineas = visto.registro.filter(
            QStringLiteral("Los mensajes de la Cuenta 'Cuenta_uno' esperan en la Bandeja de "
                           "Salida: su contraseña no se puede leer en esta base de datos"));
        QCOMPARE(lineas.size(), 1);
        QCOMPARE(visto.cajas.size(), 1);
        const QString causa =
            propia ? QStringLiteral("(%1) es de este mismo usuario, que no tiene permiso para "
                                    "leerlo")
                         .arg(clave)
                   : QStringLiteral("(%1) es del usuario 'root', y el usuario 'nobody', que usa "
                                    "este programa, no puede leerlo")
                         .arg(clave);
        const QString arreglo =
            propia ? QStringLiteral("chmod 600 ") + clave
                   : QStringLiteral("'root' debe abrir el programa una vez con esta base de datos");
        for (const QString &texto : {lineas.first(), visto.cajas.first(), guardado.guardado}) {
            QVERIFY2(texto.contains(causa) && texto.contains(arreglo), qPrintable(texto));
            // Typing it again is refused while the key cannot be read; its owner opening the
            // program mends nothing he cannot read himself.
            QVERIFY2(!texto.contains(QLatin1String("scríbala de nuevo")) &&
                         !texto.contains(QLatin1String("escriba de nuevo")),
                     qPrintable(texto));
            if (propia)
                QVERIFY2(!texto.contains(QLatin1String("abrir el programa")), qPrintable(texto));
        }
        QCOMPARE(guardadas(base).size(), kCuentasDeClave.size());

        // The mend, as said.
        if (propia)
            QVERIFY(::chmod(QFile::encodeName(clave).constData(), 0600) == 0);
        else
            QCOMPARE(abrirYGuardar(base, f.dialogs).cajas, QStringList());
        // This program lets go of the database (and its lock) by opening another one.
        QVERIFY(AbrirBaseDatos(
            f.makeDatabase(QStringLiteral("suelta.mdb"), QStringLiteral("resources/schema.sql"))));
        const VistoAlAbrir despues = comoOtroUsuario(otro, base);
        QVERIFY(despues.abierta);
        QCOMPARE(despues.cajas, QStringList());
        QCOMPARE(despues.claves.size(), kCuentasDeClave.size());
        for (int i = 0; i < kCuentasDeClave.size(); ++i)
            QCOMPARE(despues.claves.at(i),
                     kCuentasDeClave.at(i).nombre + QLatin1Char('=') + kCuentasDeClave.at(i).clave);
        QCOMPARE(despues.guardado, QString());
    }

    void accessPasswordIsHashed()
    {
        const QString hash = AccessPassword::hash(QStringLiteral("secreto"));
        QVERIFY(AccessPassword::isHash(hash));
        QVERIFY(!hash.contains(QStringLiteral("secreto")));
        QVERIFY(hash != AccessPassword::hash(QStringLiteral("secreto")));
        QVERIFY(AccessPassword::verify(hash, QStringLiteral("secreto")));
        QVERIFY(!AccessPassword::verify(hash, QStringLiteral("Secreto")));
        QVERIFY(!AccessPassword::verify(hash, QString()));
        // Only a hash verifies; a stored plain text or the no-password marker never does.
        QVERIFY(!AccessPassword::isHash(QStringLiteral("secreto")));
        QVERIFY(!AccessPassword::verify(QStringLiteral("secreto"), QStringLiteral("secreto")));
        QVERIFY(!AccessPassword::verify(QLatin1String(kSinClaveAcceso),
                                        QLatin1String(kSinClaveAcceso)));
        QVERIFY(AccessPassword::verify(AccessPassword::hash(QStringLiteral("añ中")),
                                       QStringLiteral("añ中")));
    }
};

CVM_TEST_GUILESS_MAIN(tst_secrets)
#include "tst_secrets.moc"
