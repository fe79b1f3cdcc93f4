#include "Fixture.h"

#include "shell/LogModel.h"
#include "support/TestMain.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

// Pictures of the main window with its log panel and an open menu, of the automatic-import
// chooser and of the options dialog, for people to look at: ./dev shots, not a test suite.
class shot_mainwindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindowWithLogAndMenu()
    {
        Fixture f;
        mdiMain *main = f.showMain();
        for (const char *line :
             {"Proceso de actualización de Base de Datos completado.",
              "Enviando lote de 25 mensajes de la cuenta 1", "Saldo de la cuenta 1: 140 créditos"})
            msLog(QString::fromUtf8(line));
        main->move(0, 0);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QMenu *config = main->findChild<QMenu *>("KConfigMenu");
        QVERIFY(config);
        main->menuBar()->setActiveAction(config->menuAction());
        QTRY_VERIFY(config->isVisible());
        QTest::qWait(300);

        const QString folder =
            qEnvironmentVariable("CVM_SHOTS_DIR", QStringLiteral(CVM_BINARY_DIR "/screenshots"));
        QDir().mkpath(folder);
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (shot.isNull() || shot.width() < main->width())
            shot = main->grab().toImage();
        shot = shot.copy(0, 0, qMin(shot.width(), main->frameGeometry().width() + 20),
                         qMin(shot.height(), main->frameGeometry().height() + 20));
        const QString file = folder + QStringLiteral("/mdiMain.png");
        QVERIFY(shot.save(file));
        // Not one flat colour: the window was drawn.
        QVERIFY(shot.pixel(10, 10) != shot.pixel(shot.width() / 2, shot.height() / 2) ||
                shot.pixel(5, shot.height() - 5) != shot.pixel(10, 10));
        qInfo("saved %s", qPrintable(file));
        config->hide();

        // The chooser for the automatic import and the options dialog.
        auto guardar = [folder](const QString &name) {
            return [folder, name](QWidget *w) {
                QTest::qWait(200);
                QVERIFY(w->grab().save(folder + QLatin1Char('/') + name));
                w->close();
            };
        };
        {
            ModalDriver driver({guardar(QStringLiteral("frmSelectDB.png"))});
            main->accion(QStringLiteral("keyImportarA"))->trigger();
            QVERIFY(driver.done());
        }
        {
            ModalDriver driver({guardar(QStringLiteral("frmOpciones.png"))});
            main->accion(QStringLiteral("keyopc"))->trigger();
            QVERIFY(driver.done());
        }
    }
};

CVM_TEST_MAIN(shot_mainwindow)
#include "shot_mainwindow.moc"
