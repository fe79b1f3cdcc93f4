/*
 * Tests of the shell's top-level failure handler and of the single-instance start.
 * EjecutarConManejador runs a step and turns whatever it throws into one OK box, which the
 * fixture's scripted dialogs record instead of showing. One data-driven test throws four kinds and
 * checks each box's text, buttons and title, and another checks that a step that throws nothing
 * runs once and shows no box. The last test starts the built program twice as real processes on
 * one settings folder and needs the second to end by itself while the first keeps running.
 */
#include "ShellFixture.h"

#include "runtime/automation.h"
#include "shell/ui/Main.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QSettings>

#include <stdexcept>

class tst_Main final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a kind, chosen by number in the switch below, with the box text: "Error nº",
    // the number, three spaces, then the description. The last row stands for any other standard
    // exception, which is shown with number 0.
    void failuresShowTheirNumberAndDescription_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("library") << 0 << "Error nº429   No se puede crear el objeto";
        QTest::newRow("database") << 1 << "Error nº3265   no such column: movil";
        // What the standard library's exceptions carry is not for the user: their kind is said.
        QTest::newRow("shift") << 2 << "Error nº5   Un valor no es válido";
        QTest::newRow("other") << 3 << "Error nº0   Error inesperado del programa";
    }
    void failuresShowTheirNumberAndDescription()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The fixture's dialogs record each box request in messages, so the test reads what would
        // have been shown.
        ShellFixture f;
        bool after = false;
        EjecutarConManejador([&] {
            switch (kind) {
            case 0:
                throw automation::Error{429, QStringLiteral("No se puede crear el objeto"), {}};
            case 1:
                throw db::Error(db::ErrorKind::MissingField,
                                QStringLiteral("no such column: movil"));
            case 2:
                throw std::invalid_argument("fuera de rango");
            default:
                throw std::runtime_error("otro fallo");
            }
            // Reached only if a case did not throw; after staying false shows that control left
            // the step at the throw.
            after = true;
        });
        QVERIFY(!after);
        // Exactly one box for one failure.
        QCOMPARE(f.dialogs.messages.size(), 1);
        const runtime::MessageBoxRequest &box = f.dialogs.messages.first();
        QCOMPARE(box.text, text);
        QCOMPARE(box.buttons, runtime::Buttons::OK);
        // The title is the program's name with its version, the same whatever kind was thrown.
        QCOMPARE(box.title, QStringLiteral("Corvane Dadovezo SMS (v.3.2.5)"));
    }

    void stepsWithoutFailureShowNothing()
    {
        ShellFixture f;
        int steps = 0;
        // Runs once: the handler neither skips nor repeats a step that succeeds.
        EjecutarConManejador([&] { ++steps; });
        QCOMPARE(steps, 1);
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    // The real program, started twice on one user's settings: the second start ends at once.
    void secondInstanceEndsAtOnce()
    {
        ShellFixture f;
        const QString config = f.path(QStringLiteral("cfg"));
        const QString database = f.path(QStringLiteral("mensajes.mdb"));
        QVERIFY(ShellFixture::copiarBaseEntregada(database));
        // The fixture's environment for a program on this database; the two entries below let it
        // run with no display.
        QProcessEnvironment env = f.entornoPrograma(database);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // Nothing of the platform is reachable from here.
        for (const char *host : {"CVM_MESSAGE_HOST", "CVM_WEB_HOST", "CVM_SECURE_WEB_HOST"})
            env.insert(QLatin1String(host), QStringLiteral("http://127.0.0.1:9"));
        const QString program = QStringLiteral(CVM_BINARY_DIR "/bin/cvmensms");

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        // The second start waits until the first has written its lock file in the settings folder,
        // allowing up to 20 s for that first start-up.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(config + QStringLiteral("/cvmensms.lock")), 20000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        // A second instance that waited for the first to go would still be running here.
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Still running, so the second did not end because the first had gone.
        QCOMPARE(first.state(), QProcess::Running);

        // The first never leaves by itself, so it is killed before the fixture goes.
        first.kill();
        QVERIFY(first.waitForFinished());
    }
};

CVM_TEST_MAIN(tst_Main)
#include "tst_Main.moc"
