#include "ShellFixture.h"

#include "runtime/DatabaseLock.h"
#include "sending/Outbox.h"
#include "shell/Secrets.h"
#include "shell/mdoDB.h"
#include "shell/mdoMain.h"
#include "support/Restaurar.h"
#include "support/TestMain.h"

#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>

#include <sqlite3.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>
#include <vector>

namespace {

const QString kOldSchema = QStringLiteral("tests/fixtures/old-schema.sql");
const QString kSchema = QStringLiteral("resources/schema.sql");

// The rows of the tables as a database of the older schema holds them, in its columns.
const QStringList kBaseQueries = {
    QStringLiteral("SELECT Canal,Nombre,MaxMen,Host,Puerto,Usuario,Clave,Saldo,Principal FROM "
                   "Canales ORDER BY Canal"),
    QStringLiteral("SELECT Codigo,Alias,Comentario,Canal FROM Abonados ORDER BY Codigo"),
    QStringLiteral("SELECT Grupo,Nombre FROM Grupos ORDER BY Grupo"),
    QStringLiteral("SELECT Abonado,Grupo FROM AboGrup ORDER BY Abonado,Grupo"),
    QStringLiteral("SELECT Id,Registro,Canal,Abonado,Mensaje,intento FROM envios ORDER BY Id"),
    QStringLiteral("SELECT Abonado,Registro,Mensaje,Resultado,Canal FROM HEnvios ORDER BY rowid"),
    QStringLiteral("SELECT Mensaje,Texto FROM MenPro ORDER BY Mensaje"),
    QStringLiteral("SELECT Codigo,Nombre FROM Automaticos ORDER BY Codigo"),
    QStringLiteral("SELECT Automatico,Abonado,Mensaje FROM AboAuto ORDER BY rowid"),
};

QStringList contents(const QString &path)
{
    db::Connection c;
    if (!c.open(path))
        return {QStringLiteral("cannot open")};
    QStringList out;
    for (const QString &sql : kBaseQueries)
        out << rowsOf(c, sql).join(QLatin1Char('\n'));
    return out;
}

QStringList schemaOf(const QString &path)
{
    db::Connection c;
    if (!c.open(path))
        return {};
    return rowsOf(c, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
}

QString abiertaEnOtro(const QString &path)
{
    return QStringLiteral("La base de datos ") + path +
           QStringLiteral(" está abierta en otro programa.\r\n\r\nSolo un programa puede "
                          "trabajar con ella a la vez: ciérrela en el otro programa o seleccione "
                          "otra base de datos.");
}

// Whether another program could take the database's lock now.
bool libre(const QString &path)
{
    return runtime::DatabaseLock(path).isHeld();
}

} // namespace

class tst_mdoDB final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedModeIsUsedAndWrittenBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("writable");
        QTest::newRow("missing") << QString() << "16" << true;
        QTest::newRow("not numeric") << "abc"
                                     << "16" << true;
        QTest::newRow("read and write") << "3"
                                        << "3" << true;
        QTest::newRow("read only") << " 1 "
                                   << "1" << false;
        QTest::newRow("decimal") << "2.0"
                                 << "2" << true;
    }
    void storedModeIsUsedAndWrittenBack()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QFETCH(bool, writable);
        ShellFixture f;
        const QString path = f.makeDatabase(QStringLiteral("mensajes.mdb"), kSchema);
        if (!stored.isNull())
            runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Mode"), stored);
        QVERIFY(AbrirBaseDatos(path));
        QCOMPARE(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Mode")), written);
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("SELECT maxlote FROM opciones")).toInt(), 50);
        bool wrote = true;
        try {
            cnBaseDatos().execute(QStringLiteral("UPDATE opciones SET maxlote = 40"));
        } catch (const db::Error &) {
            wrote = false;
        }
        QCOMPARE(wrote, writable);
    }

    // Files that are no usable database: no open, no probe, no upgrade, and not a byte changed.
    // The database open until then stays open, held and written to, and the caller hears why.
    void unusableFilesAreRefusedWithoutChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not a database") << "text";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("read-only") << "readonly";
    }
    void unusableFilesAreRefusedWithoutChange()
    {
        QFETCH(QString, kind);
        ShellFixture f;
        const QString good = f.makeDatabase(QStringLiteral("bueno.mdb"), kSchema);
        const QString path = f.makeDatabase(QStringLiteral("viejo.mdb"), kOldSchema);
        QFile file(path);
        if (kind == QLatin1String("missing")) {
            QVERIFY(file.remove());
        } else if (kind == QLatin1String("text")) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("0034600000001;Hola\r\n");
            file.close();
        } else if (kind == QLatin1String("truncated")) {
            QVERIFY(file.resize(file.size() - 4096));
        } else {
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup));
        }
        QVERIFY(AbrirBaseDatos(good));
        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Mode"), QStringLiteral("abc"));
        const auto before = f.snapshot(QStringLiteral("viejo"));

        QString motivo;
        QVERIFY(!AbrirBaseDatos(path, nullptr, &motivo));
        QVERIFY2(motivo.endsWith(path), qPrintable(motivo));
        QVERIFY(EsBaseDatosAbierta(good));
        QVERIFY(!libre(good));
        cnBaseDatos().execute(QStringLiteral("insert into Grupos values (1, 'Sigue')"));
        QCOMPARE(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Mode")),
                 QStringLiteral("abc"));
        QVERIFY(!EsBaseDatosValida(path));
        msActualizarBaseDatos(path);
        QCOMPARE(ShellFixture::log(),
                 QStringList{QStringLiteral("Error Actualizando Base de Datos")});
        QCOMPARE(f.snapshot(QStringLiteral("viejo")), before);
        QCOMPARE(CuentaPrincipal(), qint16(0));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    void probeChecksTheColumnsTheUpgradeAdds_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("valid");
        QTest::newRow("current") << QString() << true;
        QTest::newRow("no options table") << "DROP TABLE opciones;" << true;
        QTest::newRow("empty tables") << "DELETE FROM opciones;" << true;
        QTest::newRow("no movil") << "ALTER TABLE Canales DROP COLUMN Movil;" << false;
        QTest::newRow("no remopc") << "ALTER TABLE Canales DROP COLUMN remopc;" << false;
        QTest::newRow("no schedule")
            << "ALTER TABLE Automaticos DROP COLUMN TareaProgramada;" << false;
        QTest::newRow("no crem") << "ALTER TABLE HEnvios DROP COLUMN crem;" << false;
        QTest::newRow("no HEnvios") << "DROP TABLE HEnvios;" << false;
    }
    void probeChecksTheColumnsTheUpgradeAdds()
    {
        QFETCH(QString, change);
        QFETCH(bool, valid);
        ShellFixture f;
        const QString path = f.makeDatabase(QStringLiteral("m.mdb"), kSchema, change);
        const auto before = f.snapshot();
        QCOMPARE(EsBaseDatosValida(path), valid);
        QCOMPARE(f.snapshot(), before);
    }

    void upgradeBringsAnOldFileUpToDateAndKeepsEveryRow()
    {
        ShellFixture f;
        const QString path = f.makeDatabase(QStringLiteral("viejo.mdb"), kOldSchema);
        const QStringList rows = contents(path);
        QVERIFY(!EsBaseDatosValida(path));

        msActualizarBaseDatos(path);
        QVERIFY(EsBaseDatosValida(path));
        QCOMPARE(contents(path), rows);
        QVERIFY(ShellFixture::log().isEmpty());

        db::Connection c;
        QVERIFY(c.open(path));
        QCOMPARE(
            rowsOf(c, QStringLiteral("SELECT id,maxlote,solocontactos,imgfondo FROM opciones")),
            QStringList{QStringLiteral("1|50|0|")});
        // The recipients of programmed sends are numbered in the order they were stored.
        QCOMPARE(
            rowsOf(c, QStringLiteral("SELECT id_AboAuto,Abonado FROM AboAuto ORDER BY "
                                     "id_AboAuto")),
            (QStringList{QStringLiteral("1|0034600000001"), QStringLiteral("2|0034600000002")}));
        // The key is the number now: the same pair may come twice, and a new row gets the next
        // number.
        c.execute(QStringLiteral("INSERT INTO AboAuto (Automatico,Abonado,Mensaje) VALUES "
                                 "(1,'0034600000001','otra vez')"));
        QCOMPARE(c.lastInsertId(), 3);
        // The added columns take their defaults.
        c.execute(QStringLiteral("INSERT INTO Canales (Canal,Nombre) VALUES (7,'Nueva')"));
        QCOMPARE(
            rowsOf(c, QStringLiteral("SELECT remopc,imptextos,Movil FROM Canales WHERE Canal=7")),
            QStringList{QStringLiteral("0|0|NULL")});
        // A second options row would take the number 1 again, which the key refuses.
        QVERIFY_THROWS_EXCEPTION(
            db::Error, c.execute(QStringLiteral("INSERT INTO opciones (imgfondo) VALUES ('y')")));
    }

    void upgradeCanRunAnyNumberOfTimes()
    {
        ShellFixture f;
        const QString path = f.makeDatabase(QStringLiteral("viejo.mdb"), kOldSchema);
        msActualizarBaseDatos(path);
        const QStringList schema = schemaOf(path);
        const QStringList rows = contents(path);
        msActualizarBaseDatos(path);
        msActualizarBaseDatos(path);
        QCOMPARE(schemaOf(path), schema);
        QCOMPARE(contents(path), rows);
        db::Connection c;
        QVERIFY(c.open(path));
        QCOMPARE(
            rowsOf(c, QStringLiteral("SELECT id,maxlote,solocontactos,imgfondo FROM opciones")),
            QStringList{QStringLiteral("1|50|0|")});
        QCOMPARE(c.scalar(QStringLiteral("SELECT max(id_AboAuto) FROM AboAuto")).toInt(), 2);
    }

    // The shipped file is current: the upgrade finds nothing to do in it.
    void shippedDatabaseIsCurrent()
    {
        ShellFixture f;
        const QString path = f.path(QStringLiteral("mensajes.mdb"));
        QVERIFY(QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), path));
        QVERIFY(EsBaseDatosValida(path));
        const QStringList schema = schemaOf(path);
        msActualizarBaseDatos(path);
        QCOMPARE(schemaOf(path), schema);
        db::Connection c;
        QVERIFY(c.open(path));
        QCOMPARE(
            rowsOf(c, QStringLiteral("SELECT id,maxlote,solocontactos,imgfondo FROM opciones")),
            QStringList{QStringLiteral("1|50|0|")});
    }

    // Start-up upgrades the file the shared connection already has open.
    void upgradeUnderTheOpenSharedConnection()
    {
        ShellFixture f;
        const QString path = f.makeDatabase(QStringLiteral("viejo.mdb"), kOldSchema);
        QVERIFY(AbrirBaseDatos(path));
        QVERIFY(!EsBaseDatosValida(path));
        msActualizarBaseDatos(path);
        QVERIFY(EsBaseDatosValida(path));
        QCOMPARE(rowsOf(cnBaseDatos(), QStringLiteral("SELECT Canal,Remitente,remopc FROM Canales "
                                                      "WHERE Principal=1")),
                 QStringList{QStringLiteral("0|NULL|0")});
        QCOMPARE(CuentaPrincipal(), qint16(0));
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("SELECT count(*) FROM AboAuto")).toInt(), 2);
    }

    // A file another program has open is refused with a word naming it, and the one open here
    // stays open and held; the probe reads it all the same and takes no lock. Once free, it
    // opens, and its lock goes with the program from one file to the next.
    void aDatabaseAnotherProgramHasIsRefused()
    {
        ShellFixture f;
        const QString actual = f.makeDatabase(QStringLiteral("actual.mdb"), kSchema);
        const QString ajena = f.makeDatabase(QStringLiteral("ajena.mdb"), kSchema);
        const QString vieja = f.makeDatabase(QStringLiteral("vieja.mdb"), kOldSchema);
        QVERIFY(AbrirBaseDatos(actual));
        QVERIFY(!libre(actual));
        {
            runtime::DatabaseLock otro(ajena);
            runtime::DatabaseLock otroViejo(vieja);
            QVERIFY(otro.isHeld() && otroViejo.isHeld());
            QCOMPARE(msSondearBaseDatos(ajena).estado, EstadoBaseDatos::Valida);
            const auto antes = f.snapshot(QStringLiteral("vieja"));
            QVERIFY(!msActualizarBaseDatos(vieja));
            QCOMPARE(f.snapshot(QStringLiteral("vieja")), antes);

            bool avisado = false;
            QVERIFY(!AbrirBaseDatos(ajena, &avisado));
            QVERIFY(avisado);
            QCOMPARE(f.dialogs.texts(), QStringList{abiertaEnOtro(ajena)});
            QCOMPARE(f.dialogs.messages.first().icon, runtime::Icon::Exclamation);
            QVERIFY(cnBaseDatos().isOpen());
            QCOMPARE(cnBaseDatos().path(), actual);
            QVERIFY(!libre(actual));
        }
        QVERIFY(libre(vieja)); // the probe took nothing
        QVERIFY(AbrirBaseDatos(ajena));
        QVERIFY(libre(actual));
        QVERIFY(!libre(ajena));
        QVERIFY(AbrirBaseDatos(ajena)); // its own lock is no other program's
        QVERIFY(!libre(ajena));
        QCOMPARE(f.dialogs.messages.size(), 1);
    }

    // At start-up a file another program has open is not opened. It is not broken either: the
    // settings keep naming it, and the user picks what to open now rather than finding the
    // default one in its place, at this start and every later one. With none named, the
    // default one is the held one, and the user picks too.
    void startUpPassesOverADatabaseAnotherProgramHas_data()
    {
        QTest::addColumn<QString>("nombrada"); // what the settings name; "-" for nothing
        QTest::addColumn<bool>("hayDefecto");
        QTest::newRow("a default there: the user picks all the same") << "otra.mdb" << true;
        QTest::newRow("no default: the user picks") << "otra.mdb" << false;
        QTest::newRow("the default is the held one") << "mensajes.mdb" << true;
        QTest::newRow("none named, default held") << "-" << true;
        QTest::newRow("an older one held: not brought up to date") << "vieja.mdb" << true;
    }
    void startUpPassesOverADatabaseAnotherProgramHas()
    {
        QFETCH(QString, nombrada);
        QFETCH(bool, hayDefecto);
        ShellFixture f;
        const QString defecto = f.path(QStringLiteral("mensajes.mdb"));
        if (hayDefecto)
            f.makeDatabase(QStringLiteral("mensajes.mdb"), kSchema);
        const QString ajena = nombrada == QLatin1String("-") ? defecto : f.path(nombrada);
        const bool antigua = nombrada.startsWith(QLatin1String("vieja"));
        if (!QFile::exists(ajena))
            f.makeDatabase(QFileInfo(ajena).fileName(), antigua ? kOldSchema : kSchema);
        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"),
                               nombrada == QLatin1String("-") ? QString() : ajena);
        runtime::DatabaseLock otro(ajena);
        QVERIFY(otro.isHeld());
        const auto antes = f.snapshot(QFileInfo(ajena).baseName());

        int elecciones = 0;
        QVERIFY(!AbrirBaseDatosDeInicio([&] {
            ++elecciones;
            return false;
        }));
        QCOMPARE(elecciones, 1);
        QCOMPARE(f.dialogs.texts(), QStringList{abiertaEnOtro(ajena)});
        QVERIFY(!cnBaseDatos().isOpen());
        QCOMPARE(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path")),
                 nombrada == QLatin1String("-") ? QString() : ajena);
        QCOMPARE(f.snapshot(QFileInfo(ajena).baseName()), antes);
    }

    // At start-up a database this user may only read is said in a box, as one another program
    // has open is. The settings keep naming it: no private copy takes its place, at this start
    // or a later one once its permissions are mended.
    void startUpSaysADatabaseItMayOnlyRead()
    {
        ShellFixture f;
        f.makeDatabase(QStringLiteral("mensajes.mdb"), kSchema);
        const QString compartida = f.makeDatabase(QStringLiteral("oficina.mdb"), kSchema);
        QVERIFY(QFile::setPermissions(compartida,
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"), compartida);

        int elecciones = 0;
        QVERIFY(!AbrirBaseDatosDeInicio([&] {
            ++elecciones;
            return false;
        }));
        QCOMPARE(elecciones, 1);
        QCOMPARE(f.dialogs.texts().size(), 1);
        QVERIFY(f.dialogs.texts().first().startsWith(
            QStringLiteral("La base de datos es de solo lectura: ") + compartida +
            QStringLiteral("\r\n\r\nEste usuario no puede escribir en el fichero ")));
        QVERIFY(!cnBaseDatos().isOpen());
        QCOMPARE(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path")), compartida);

        QVERIFY(QFile::setPermissions(compartida, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(AbrirBaseDatosDeInicio([] { return false; }));
        QVERIFY(EsBaseDatosAbierta(compartida));
    }

    // At start-up a database the settings name that cannot be opened (its folder gone, as a
    // share not mounted yet; damaged; not this program's; one this user may not read) is said in
    // a box naming it and why, and the user picks what to open. The settings go on naming it,
    // the default database does not take its place, and no private copy of the shipped one is
    // made for this user. Once the share is back, the program opens it again.
    void startUpSaysADatabaseItCannotOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("porque");
        QTest::newRow("folder gone") << "folder"
                                     << "No se encuentra el fichero";
        QTest::newRow("damaged") << "truncated"
                                 << "está incompleto o dañado";
        QTest::newRow("not a database") << "text"
                                        << "no es una base de datos";
        QTest::newRow("not readable") << "unreadable"
                                      << "no puede leer el fichero";
    }
    void startUpSaysADatabaseItCannotOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, porque);
        const bool comoOtro = kind == QLatin1String("unreadable");
        if (comoOtro && ::geteuid() != 0)
            QSKIP("only root can act as another user");
        ShellFixture f;
        QTemporaryDir datos;
        cvm::test::VariableEntorno xdg("XDG_DATA_HOME", datos.path().toUtf8());
        // As installed: the shipped database in a folder no user writes.
        const QString programa = f.path(QStringLiteral("programa"));
        QVERIFY(QDir().mkpath(programa));
        f.makeDatabase(QStringLiteral("programa/mensajes.mdb"), kSchema);
        runtime::setProgramFolder(programa);
        const QString privada =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
            QStringLiteral("/mensajes.mdb");
        QVERIFY(privada.startsWith(datos.path()));
        QVERIFY(QFile::setPermissions(programa, QFile::ReadOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
        const auto devolver = qScopeGuard([&] {
            QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("share"))));
        const QString mia = f.makeDatabase(QStringLiteral("share/mio.mdb"), kSchema);
        QVERIFY(AbrirBaseDatos(mia));
        cnBaseDatos().close();
        QFile fichero(mia);
        if (kind == QLatin1String("folder")) {
            QVERIFY(
                QDir().rename(f.path(QStringLiteral("share")), f.path(QStringLiteral("aparte"))));
        } else if (kind == QLatin1String("truncated")) {
            QVERIFY(fichero.resize(fichero.size() - 4096));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(fichero.open(QIODevice::WriteOnly | QIODevice::Truncate));
            fichero.write("0034600000001;Hola\r\n");
            fichero.close();
        } else {
            // root's, shut to the others, in a folder everybody writes.
            for (const auto &[ruta, modo] :
                 {std::pair{f.dir.path(), 0777}, std::pair{f.path(QStringLiteral("share")), 0777},
                  std::pair{mia, 0600}, std::pair{datos.path(), 0777}})
                QVERIFY(::chmod(QFile::encodeName(ruta).constData(), mode_t(modo)) == 0);
        }
        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"), mia);

        int elecciones = 0;
        bool abierta = true;
        // As daemon, another user of the machine, for the file shut to it.
        if (comoOtro)
            QVERIFY(::setresgid(1, 1, 0) == 0 && ::setresuid(1, 1, 0) == 0);
        abierta = AbrirBaseDatosDeInicio([&] {
            ++elecciones;
            return false;
        });
        if (comoOtro)
            QVERIFY(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0);
        QVERIFY(!abierta);
        QCOMPARE(elecciones, 1);
        QCOMPARE(f.dialogs.texts().size(), 1);
        const QString caja = f.dialogs.texts().first();
        QVERIFY2(caja.startsWith(QStringLiteral("No se puede abrir la base de datos ") + mia) &&
                     caja.contains(porque),
                 qPrintable(caja));
        QCOMPARE(f.dialogs.messages.first().icon, runtime::Icon::Exclamation);
        QVERIFY(!cnBaseDatos().isOpen());
        QCOMPARE(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path")), mia);
        QVERIFY(!QFileInfo::exists(privada));

        if (kind == QLatin1String("folder")) {
            QVERIFY(
                QDir().rename(f.path(QStringLiteral("aparte")), f.path(QStringLiteral("share"))));
            QVERIFY(AbrirBaseDatosDeInicio([] { return false; }));
            QVERIFY(EsBaseDatosAbierta(mia));
            QCOMPARE(f.dialogs.texts().size(), 1);
        }
    }

    // A database in a folder of another user's that this user may not enter: start-up says so
    // in a box (which folder, whose, the mend), never that the file is missing; the settings go
    // on naming it, and the program's own default database does not take its place. The
    // chooser's probe says the same. As daemon, another user of the machine.
    void startUpSaysAFolderItMayNotEnter_data()
    {
        QTest::addColumn<bool>("suCarpeta"); // the database's own folder is the one shut
        QTest::newRow("its own folder") << true;
        QTest::newRow("a folder above it") << false;
    }
    void startUpSaysAFolderItMayNotEnter()
    {
        QFETCH(bool, suCarpeta);
        if (::geteuid() != 0)
            QSKIP("only root can act as another user");
        ShellFixture f;
        const QByteArray raiz = QFile::encodeName(f.dir.path());
        QVERIFY(::chmod(raiz.constData(), 0711) == 0);
        // The program's folder and settings are daemon's.
        const QString programa = f.path(QStringLiteral("programa"));
        QVERIFY(QDir().mkpath(programa + QStringLiteral("/cfg")));
        f.makeDatabase(QStringLiteral("programa/mensajes.mdb"), kSchema);
        for (const QString &p : {programa, programa + QStringLiteral("/cfg"),
                                 programa + QStringLiteral("/mensajes.mdb")})
            QVERIFY(::chown(QFile::encodeName(p).constData(), 1, 1) == 0);
        runtime::setProgramFolder(programa);
        runtime::Settings::setFolder(programa + QStringLiteral("/cfg"));
        // root's folder, shut to everyone else; the database itself open to all.
        const QString privada = f.path(QStringLiteral("privada"));
        QVERIFY(QDir().mkpath(privada + QStringLiteral("/oficina")));
        const QString base =
            f.makeDatabase(QStringLiteral("privada/oficina/compartida.mdb"), kSchema);
        const QString cerrada = suCarpeta ? privada + QStringLiteral("/oficina") : privada;
        for (const QString &p : {privada, privada + QStringLiteral("/oficina")})
            QVERIFY(::chmod(QFile::encodeName(p).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(cerrada).constData(), 0700) == 0);

        QVERIFY(::setresgid(1, 1, 0) == 0 && ::setresuid(1, 1, 0) == 0);
        const auto vuelta =
            qScopeGuard([] { QVERIFY(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0); });
        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"), base);
        int elecciones = 0;
        QVERIFY(!AbrirBaseDatosDeInicio([&] {
            ++elecciones;
            return false;
        }));
        QCOMPARE(elecciones, 1);
        QCOMPARE(f.dialogs.texts().size(), 1);
        const QString caja = f.dialogs.texts().first();
        QVERIFY2(caja.startsWith(QStringLiteral("La base de datos ") + base +
                                 QStringLiteral(" no se puede abrir: este usuario no puede entrar "
                                                "en la carpeta ") +
                                 cerrada + QStringLiteral(", que es del usuario 'root'.")),
                 qPrintable(caja));
        const QString arreglo =
            suCarpeta ? QStringLiteral("chmod 770 ") : QStringLiteral("chmod g+x ");
        QVERIFY2(caja.contains(arreglo + cerrada), qPrintable(caja));
        QCOMPARE(f.dialogs.messages.first().icon, runtime::Icon::Exclamation);
        QVERIFY(!cnBaseDatos().isOpen());
        QCOMPARE(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path")), base);
        for (const QString &linea : f.log())
            QVERIFY2(!linea.contains(QLatin1String("No se encuentra")), qPrintable(linea));
        const SondeoBaseDatos sondeo = msSondearBaseDatos(base);
        QCOMPARE(sondeo.estado, EstadoBaseDatos::LadoCerrado);
        QCOMPARE(sondeo.motivo, caja);
    }

    // A shared database this user may only read (the file, or its folder where SQLite keeps
    // its log): the box says which of the two this user lacks and the mend that keeps one
    // database, that permission. A copy of it is another database: never advised while it holds
    // queued messages, which would go a second time from it; the chooser says the same.
    void aDatabaseItMayOnlyReadSaysWhatItLacks_data()
    {
        QTest::addColumn<bool>("carpeta");
        QTest::addColumn<int>("mensajes");
        QTest::newRow("file, messages queued") << false << 4;
        QTest::newRow("file, outbox empty") << false << 0;
        QTest::newRow("folder, messages queued") << true << 4;
        QTest::newRow("folder, outbox empty") << true << 0;
    }
    void aDatabaseItMayOnlyReadSaysWhatItLacks()
    {
        QFETCH(bool, carpeta);
        QFETCH(int, mensajes);
        ShellFixture f;
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("oficina")));
        const QString dir = f.path(QStringLiteral("oficina"));
        QString filas;
        for (int i = 0; i < mensajes; ++i)
            filas += QStringLiteral("INSERT INTO envios (Registro, Canal, Abonado, Mensaje, "
                                    "intento) VALUES ('2026-01-01 10:00:00', 0, '00346000000%1', "
                                    "'m%1', 0);")
                         .arg(10 + i);
        const QString base = f.makeDatabase(QStringLiteral("oficina/mensajes.mdb"), kSchema, filas);
        auto restaurar = [&] {
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
        };
        const auto permisos = qScopeGuard(restaurar);
        if (carpeta)
            QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther));
        else
            QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ReadOther));
        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"), base);
        QVERIFY(!AbrirBaseDatosDeInicio([] { return false; }));
        QCOMPARE(f.dialogs.texts().size(), 1);
        const QString caja = f.dialogs.texts().first();
        // The chooser's box is the same text.
        QCOMPARE(TextoSoloLectura(msSondearBaseDatos(base)), caja);

        const QString falta = carpeta ? QStringLiteral("no puede escribir en la carpeta ") + dir
                                      : QStringLiteral("no puede escribir en el fichero ") + base;
        const QString mismo = carpeta ? dir : base;
        const QStringList arreglo = carpeta ? QStringList{QStringLiteral("chmod 777 ") + mismo,
                                                          QStringLiteral("chmod 770 ") + mismo}
                                            : QStringList{QStringLiteral("chmod 666 ") + mismo,
                                                          QStringLiteral("chmod 660 ") + mismo};
        QVERIFY2(caja.contains(falta), qPrintable(caja));
        for (const QString &a : arreglo)
            QVERIFY2(caja.contains(a), qPrintable(caja));
        QVERIFY2(!caja.contains(carpeta ? QStringLiteral("no puede escribir en el fichero")
                                        : QStringLiteral("no puede escribir en la carpeta")),
                 qPrintable(caja));
        // A copy, where named, is said to be another database.
        QVERIFY2(!caja.contains(QLatin1String("copia")) ||
                     caja.contains(QLatin1String("otra base de datos")),
                 qPrintable(caja));
        if (mensajes > 0) {
            QVERIFY2(!caja.contains(QLatin1String("Copie el fichero")) &&
                         !caja.contains(QLatin1String("copie el fichero")),
                     qPrintable(caja));
            QVERIFY2(caja.contains(QStringLiteral("%1 mensajes").arg(mensajes)) &&
                         caja.contains(QLatin1String("una segunda vez")),
                     qPrintable(caja));
        }
        QVERIFY(!cnBaseDatos().isOpen());

        // The mend it names keeps the one database: it opens, every message still queued once.
        restaurar();
        QVERIFY(AbrirBaseDatosDeInicio([] { return false; }));
        QVERIFY(EsBaseDatosAbierta(base));
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select count(*) from envios")).toInt(),
                 mensajes);
    }

    // A database another user's program works on, that this user may only read (an office's:
    // the file 640 and its folder 2750, of a group; the key the group's to read), its outbox
    // empty as the box is shown: the box advises no copy, which would send what the original's
    // outbox comes to hold, and its mend goes through the group the database has: this user added
    // to it where he is not in it, the group given write where it lacks it; never another group,
    // nor a permission for every user. Only a database of this user's own that nobody else may
    // write may be copied. As daemon, another user of the machine.
    void theReadOnlyBoxAdviceFitsTheDatabase_data()
    {
        QTest::addColumn<bool>("propia");
        QTest::addColumn<bool>("miembro");
        QTest::addColumn<int>("modoCarpeta");
        QTest::addColumn<int>("modoBase");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("dicho"); // %1 the file, %2 its folder, %3 the group
        QTest::addColumn<QStringList>("nunca");
        const QStringList sinCopia = {
            QStringLiteral("copie el fichero"), QStringLiteral("No le serviría una copia"),
            QStringLiteral("chgrp"), QStringLiteral("chmod 666"), QStringLiteral("chmod 777")};
        QTest::newRow("another user's, this user in its group")
            << false << true << 02750 << 0640 << int(EstadoBaseDatos::SoloLectura)
            << QStringList{QStringLiteral(
                               "al grupo '%3' permiso de escritura en él (chmod g+rw %1)"),
                           QStringLiteral("(chmod g+rwx %2)")}
            << sinCopia + QStringList{QStringLiteral("usermod")};
        QTest::newRow("another user's, this user not in its group")
            << false << false << 02755 << 0644 << int(EstadoBaseDatos::SoloLectura)
            << QStringList{QStringLiteral("añadir a este usuario ('daemon') al grupo '%3' "
                                          "(usermod -a -G %3 daemon)"),
                           QStringLiteral("(chmod g+rw %1)"), QStringLiteral("(chmod g+rwx %2)")}
            << sinCopia;
        // Its folder is the group's alone: not even entered.
        QTest::newRow("another user's, this user not in its group, its folder shut")
            << false << false << 02750 << 0640 << int(EstadoBaseDatos::LadoCerrado)
            << QStringList{QStringLiteral("añadir a este usuario ('daemon') al grupo '%3' "
                                          "(usermod -a -G %3 daemon)"),
                           QStringLiteral("(chmod g+rwx %2)")}
            << sinCopia;
        QTest::newRow("this user's own, nobody else writes")
            << true << true << 02750 << 0440 << int(EstadoBaseDatos::SoloLectura)
            << QStringList{QStringLiteral("copie el fichero junto con su fichero de clave")}
            << QStringList{QStringLiteral("chmod 666"), QStringLiteral("chgrp")};
    }
    void theReadOnlyBoxAdviceFitsTheDatabase()
    {
        QFETCH(bool, propia);
        QFETCH(bool, miembro);
        QFETCH(int, modoCarpeta);
        QFETCH(int, modoBase);
        QFETCH(int, estado);
        QFETCH(QStringList, dicho);
        QFETCH(QStringList, nunca);
        if (::geteuid() != 0)
            QSKIP("only root can act as another user");
        ShellFixture f;
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("oficina")));
        const QString carpeta = f.path(QStringLiteral("oficina"));
        const QString base = f.makeDatabase(QStringLiteral("oficina/mensajes.mdb"), kSchema);
        {
            db::Connection c;
            QVERIFY(c.open(base));
            c.execute(QStringLiteral("INSERT INTO Canales (Canal, Nombre, Clave, Principal) VALUES "
                                     "(1, 'Cuenta_uno', ?, 1)"),
                      {Secrets::encrypt(QStringLiteral("clave"), base)});
        }
        // A group no group of the machine has: the office's own.
        gid_t grupo = 4242;
        while (::getgrgid(grupo))
            ++grupo;
        const QString clave = Secrets::keyFilePath(base);
        for (const auto &[ruta, dueno, modo] :
             {std::tuple{f.dir.path(), uid_t(0), 0755}, std::tuple{carpeta, uid_t(0), modoCarpeta},
              std::tuple{base, uid_t(propia ? 1 : 0), modoBase},
              std::tuple{clave, uid_t(0), 0640}}) {
            QVERIFY(::chown(QFile::encodeName(ruta).constData(), dueno, grupo) == 0);
            QVERIFY(::chmod(QFile::encodeName(ruta).constData(), mode_t(modo)) == 0);
        }
        QString caja;
        {
            std::vector<gid_t> suyos(size_t(::getgroups(0, nullptr)));
            suyos.resize(size_t(std::max(::getgroups(int(suyos.size()), suyos.data()), 0)));
            const std::vector<gid_t> deDaemon =
                miembro ? std::vector<gid_t>{grupo} : std::vector<gid_t>{};
            QVERIFY(::setgroups(deDaemon.size(), deDaemon.data()) == 0);
            QVERIFY(::setresgid(1, 1, 0) == 0 && ::setresuid(1, 1, 0) == 0);
            const auto vuelta = qScopeGuard([&] {
                QVERIFY(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0 &&
                        ::setgroups(suyos.size(), suyos.data()) == 0);
            });
            const SondeoBaseDatos sondeo = msSondearBaseDatos(base);
            QCOMPARE(int(sondeo.estado), estado);
            if (sondeo.estado == EstadoBaseDatos::SoloLectura) {
                QCOMPARE(sondeo.enBandeja, 0);
                caja = TextoSoloLectura(sondeo);
            } else {
                caja = sondeo.motivo;
            }
        }
        const QString nombreGrupo = QString::number(grupo);
        for (QString texto : dicho) {
            texto.replace(QLatin1String("%1"), base)
                .replace(QLatin1String("%2"), carpeta)
                .replace(QLatin1String("%3"), nombreGrupo);
            QVERIFY2(caja.contains(texto), qPrintable(caja));
        }
        for (const QString &texto : nunca)
            QVERIFY2(!caja.contains(texto), qPrintable(caja));
    }

    // SQLite's own words never reach the user: another program (one that takes no lock of
    // ours, as the sqlite3 tool) writing to the database while a password of an older form
    // waits to be sealed again, the log says why in Spanish.
    void aBusyDatabaseIsSaidInSpanish()
    {
        ShellFixture f;
        const QString base = f.makeDatabase(
            QStringLiteral("mensajes.mdb"), kSchema,
            QStringLiteral("INSERT INTO Canales (Canal, Nombre, Clave, Principal) VALUES (1, "
                           "'Cuenta_uno', '%1', 1);")
                .arg(DesplazarTexto(QStringLiteral("clave"), true)));
        sqlite3 *otro = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(base).constData(), &otro), SQLITE_OK);
        const auto cerrar = qScopeGuard([otro] { sqlite3_close(otro); });
        QCOMPARE(sqlite3_exec(otro, "BEGIN IMMEDIATE; CREATE TABLE de_otro_programa (x)", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        QVERIFY(AbrirBaseDatos(base));
        const QStringList lineas = ShellFixture::log().filter(
            QStringLiteral("No se han podido guardar de nuevo las contraseñas de las Cuentas: "));
        QCOMPARE(lineas.size(), 1);
        QVERIFY2(lineas.first().contains(QLatin1String("ocupada por otro programa")),
                 qPrintable(lineas.first()));
        for (const char *ingles : {"database", "locked", "busy"})
            QVERIFY2(!lineas.first().contains(QLatin1String(ingles), Qt::CaseInsensitive),
                     qPrintable(lineas.first()));
    }

    // A message taken back for change that a program never let go of (it was killed) is back in
    // the outbox, as it was, once the database opens again; an older file gets what that needs
    // from the upgrade. Opening it again while it is open is no new start: what this program
    // holds taken back stays so.
    void aMessageTakenBackGoesBackWhenTheDatabaseOpens_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("current") << kSchema;
        QTest::newRow("older") << kOldSchema;
    }
    void aMessageTakenBackGoesBackWhenTheDatabaseOpens()
    {
        QFETCH(QString, script);
        ShellFixture f;
        const QString path = f.makeDatabase(
            QStringLiteral("m.mdb"), script,
            QStringLiteral("INSERT INTO envios (Registro, Canal, Abonado, Mensaje, intento) VALUES "
                           "('2026-01-03 11:00:00', 0, '0034600000002', 'Adiós', 1);"));
        QVERIFY(msAbrirBaseDatosUtilizable(path));
        const QString filas =
            QStringLiteral("SELECT Id,Registro,Canal,Abonado,Mensaje,intento FROM "
                           "envios ORDER BY Id");
        const QStringList antes = rowsOf(cnBaseDatos(), filas);
        const qint64 id =
            cnBaseDatos().scalar(QStringLiteral("SELECT max(Id) FROM envios")).toLongLong();
        QVERIFY(outbox::Retirar(cnBaseDatos(), id));
        QCOMPARE(rowsOf(cnBaseDatos(), filas), antes.mid(0, antes.size() - 1));
        QVERIFY(AbrirBaseDatos(path));
        QCOMPARE(rowsOf(cnBaseDatos(), filas), antes.mid(0, antes.size() - 1));

        const QString linea = QStringLiteral(
            "Mensaje retirado para modificar devuelto a la Bandeja de Salida --> 0034600000002");
        cnBaseDatos().close();
        QVERIFY(AbrirBaseDatos(path));
        QCOMPARE(rowsOf(cnBaseDatos(), filas), antes);
        QCOMPARE(ShellFixture::log().count(linea), 1);
        cnBaseDatos().close();
        QVERIFY(AbrirBaseDatos(path));
        QCOMPARE(rowsOf(cnBaseDatos(), filas), antes);
        QCOMPARE(ShellFixture::log().count(linea), 1);
    }

    // The statement routines report whether their statement ran.
    void statementRoutinesReportTheirResult()
    {
        ShellFixture f;
        // Outside an upgrade there is no connection to run on.
        QVERIFY(!msAgregarCampo(QStringLiteral("Canales"), QStringLiteral("x"),
                                QStringLiteral("Text(5)"), {}));
        QVERIFY(!msCrearTabla(QStringLiteral("opciones")));
        QVERIFY(!msBorrarIndice(QStringLiteral("AboAuto")));
        QVERIFY(!msCrearIndice(QStringLiteral("AboAuto"), QStringLiteral("id_AboAuto")));
    }
};

CVM_TEST_GUILESS_MAIN(tst_mdoDB)
#include "tst_mdoDB.moc"
