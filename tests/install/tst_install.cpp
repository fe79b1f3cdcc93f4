/*
 * Installs the build with CMake into a temporary prefix, makes the shipped data folder read-only,
 * then checks where the files landed and runs the installed program under a home made of another
 * temporary folder. Small helpers give paths inside the prefix and the home, the environment a
 * started program gets, and values from the settings file it writes. initTestCase must run before
 * every other slot, since all of them read the installed tree; cleanupTestCase gives write
 * permission back so the temporary prefix can be removed. The last test answers the program
 * through a PlatformSim, whose host reaches the program as CVM_MESSAGE_HOST.
 */
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "shell/Secrets.h"
#include "support/PlatformSim.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The build installed into a temporary prefix, as a package would lay it out, and the installed
// program run by a user whose home is another temporary folder.
class tst_install final : public QObject
{
    Q_OBJECT

    QTemporaryDir prefix;
    QTemporaryDir home;

    QString installed(const QString &relative) const { return prefix.filePath(relative); }
    QString configFolder() const
    {
        // Lies under the config folder that userEnvironment sets as XDG_CONFIG_HOME, so the
        // program's settings land here and nowhere in the real home.
        return home.filePath(QStringLiteral("config/Corvane Dadovezo SMS"));
    }
    QString userDatabase() const
    {
        // Lies under the folder set as XDG_DATA_HOME; the first start is expected to copy the
        // shipped database to exactly this path.
        return home.filePath(QStringLiteral("data/cvmensms/mensajes.mdb"));
    }

    QProcessEnvironment userEnvironment(const QString &messageHost) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // Whatever the test runner's own environment sets for these is removed, so the installed
        // program finds its config and class registry the way an installed copy would.
        for (const char *name : {"CVM_CONFIG_DIR", "CVM_CLASS_REGISTRY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("CVM_NO_WEBENGINE"), QStringLiteral("1"));
        env.insert(QStringLiteral("CVM_MESSAGE_HOST"), messageHost);
        // Both web hosts point at a local port nothing is expected to answer, so only the message
        // host leads to the simulator.
        for (const char *host : {"CVM_WEB_HOST", "CVM_SECURE_WEB_HOST"})
            env.insert(QLatin1String(host), QStringLiteral("http://127.0.0.1:9"));
        return env;
    }

    QString settingsValue(const QString &key) const
    {
        // Same file the program writes under configFolder; the test reads BD/Path from it to see
        // which database the program chose.
        QSettings s(configFolder() + QStringLiteral("/Corvane Dadovezo SMS.ini"),
                    QSettings::IniFormat);
        return s.value(key).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(prefix.isValid() && home.isValid());
        QProcess install;
        // Installs the already built tree from CVM_BINARY_DIR, laid out under the temporary prefix
        // as a package would lay it.
        install.start(QStringLiteral(CVM_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(CVM_BINARY_DIR),
                       QStringLiteral("--prefix"), prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        // As under /usr: the user cannot write the program's files.
        QVERIFY(QFile::setPermissions(installed(QStringLiteral(CVM_INSTALL_DATA)),
                                      QFile::ReadOwner | QFile::ExeOwner));
    }
    void cleanupTestCase()
    {
        // Without write permission back on the data folder, its files could not be deleted when
        // the temporary prefix is removed.
        QFile::setPermissions(installed(QStringLiteral(CVM_INSTALL_DATA)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void filesGoWhereADesktopLooks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << CVM_INSTALL_BINDIR "/cvmensms" << true;
        QTest::newRow("library") << CVM_INSTALL_PLUGINS "/libcvXMLSend.so" << false;
        QTest::newRow("database") << CVM_INSTALL_DATA "/mensajes.mdb" << false;
        QTest::newRow("picture") << CVM_INSTALL_DATA "/imgfondo.jpg" << false;
        QTest::newRow("class registry") << CVM_INSTALL_DATA "/classes.ini" << false;
        QTest::newRow("desktop entry")
            << CVM_INSTALL_DATADIR "/applications/cvmensms.desktop" << false;
        QTest::newRow("icon") << CVM_INSTALL_DATADIR "/icons/hicolor/scalable/apps/cvmensms.svg"
                              << false;
    }
    void filesGoWhereADesktopLooks()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(installed(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QVERIFY(file.size() > 0);
        QCOMPARE(file.isExecutable(), executable);
    }

    void desktopEntryStartsTheProgramWithItsIcon()
    {
        QSettings entry(
            installed(QStringLiteral(CVM_INSTALL_DATADIR "/applications/cvmensms.desktop")),
            QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("cvmensms"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("cvmensms"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(),
                 QStringLiteral("Corvane Dadovezo SMS"));
        // Only the program is on the path: the library is found through the registry.
        QCOMPARE(QDir(installed(QStringLiteral(CVM_INSTALL_BINDIR))).entryList(QDir::Files),
                 QStringList{QStringLiteral("cvmensms")});
    }

    // First start: the user's own copy of the shipped database, writable, becomes the database.
    // Second start, with a principal account in it: the account is checked on the platform
    // through the library the program's registry names, and the answer stored in that copy.
    void installedProgramWorksOnTheUsersCopy()
    {
        cvm::test::PlatformSim sim;
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        const QString program = installed(QStringLiteral(CVM_INSTALL_BINDIR "/cvmensms"));

        QProcess first;
        first.setProcessEnvironment(userEnvironment(sim.host()));
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        // BD/Path naming the user's copy is the sign that the first start has made that copy; up
        // to 30 seconds are allowed for it.
        QTRY_COMPARE_WITH_TIMEOUT(settingsValue(QStringLiteral("BD/Path")), userDatabase(), 30000);
        // Killing is enough here: only the copy and the setting are checked, not a clean exit.
        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFileInfo(userDatabase()).isWritable());
        // No -wal beside the shipped database shows it was never opened for writing in place.
        QVERIFY(!QFile::exists(installed(QStringLiteral(CVM_INSTALL_DATA "/mensajes.mdb-wal"))));

        {
            db::Connection c;
            QVERIFY(c.open(userDatabase()));
            // The password is stored encrypted with the user database's path, and Saldo starts at
            // 0 so the later 100 can only come from the platform's answer.
            c.execute(QStringLiteral("INSERT INTO Canales (Canal, Nombre, Usuario, Clave, "
                                     "Principal, Saldo) VALUES (1, 'Mia', 'demo', ?, 1, 0)"),
                      {Secrets::encrypt(QStringLiteral("demo"), userDatabase())});
        }

        QProcess second;
        second.setProcessEnvironment(userEnvironment(sim.host()));
        second.start(program, {});
        QVERIFY(second.waitForStarted());
        // A request reaching the simulator shows the library named in the registry was loaded and
        // used.
        QTRY_VERIFY_WITH_TIMEOUT(!sim.messageRequests().isEmpty(), 30000);
        db::Connection c;
        QVERIFY(c.open(userDatabase()));
        // Polled for up to 10 seconds because the answer is stored a while after the request is
        // seen.
        QTRY_COMPARE_WITH_TIMEOUT(
            c.scalar(QStringLiteral("select Saldo from Canales where Canal=1")).toInt(), 100,
            10000);
        second.kill();
        QVERIFY(second.waitForFinished());
    }
};

CVM_TEST_GUILESS_MAIN(tst_install)
#include "tst_install.moc"
