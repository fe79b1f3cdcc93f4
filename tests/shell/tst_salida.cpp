// The real program left the way a user leaves it: nothing on its error output about what it left
// behind (a timer of a window deleted after the application, a web page outliving its profile).
#include "ShellFixture.h"

#include "shell/Secrets.h"
#include "support/PlatformSim.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QSettings>

class tst_salida final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leavingLeavesNoWarnings_data()
    {
        QTest::addColumn<bool>("conCuenta");
        // The first-run choice closed: the program leaves from its start-up.
        QTest::newRow("first run") << false;
        // The account checked on the platform, then "Salir" from the menu.
        QTest::newRow("with an account") << true;
    }
    void leavingLeavesNoWarnings()
    {
        QFETCH(bool, conCuenta);
        ShellFixture f;
        cvm::test::PlatformSim sim;
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        const QString database = f.path(QStringLiteral("mensajes.mdb"));
        QVERIFY(ShellFixture::copiarBaseEntregada(database));
        if (conCuenta) {
            db::Connection c;
            QVERIFY(c.open(database));
            c.execute(QStringLiteral("INSERT INTO Canales (Canal, Nombre, Usuario, Clave, "
                                     "Principal, Saldo) VALUES (1, 'Mia', 'demo', ?, 1, 0)"),
                      {Secrets::encrypt(QStringLiteral("demo"), database)});
        }
        QProcessEnvironment env = f.entornoPrograma(database);
        env.insert(QStringLiteral("CVM_MESSAGE_HOST"), sim.host());
        env.insert(QStringLiteral("CVM_WEB_HOST"), sim.url());
        env.insert(QStringLiteral("CVM_SECURE_WEB_HOST"), sim.url());

        QProcess programa;
        programa.setProcessEnvironment(env);
        programa.start(QStringLiteral(CVM_BINARY_DIR "/bin/salida_hijo"), {});
        QVERIFY(programa.waitForStarted());
        const bool termino = programa.waitForFinished(90000);
        if (!termino) {
            programa.kill();
            programa.waitForFinished();
        }
        const QByteArray errores = programa.readAllStandardError();
        QVERIFY2(termino, errores.constData());
        QVERIFY2(programa.exitStatus() == QProcess::NormalExit && programa.exitCode() == 0,
                 errores.constData());
        if (conCuenta)
            QVERIFY(!sim.messageRequests().isEmpty());
        for (const char *aviso : {"QBasicTimer", "WebEnginePage still not deleted"})
            QVERIFY2(!errores.contains(aviso), errores.constData());
    }
};

CVM_TEST_MAIN(tst_salida)
#include "tst_salida.moc"
