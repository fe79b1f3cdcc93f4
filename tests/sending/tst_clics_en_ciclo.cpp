// Clicks made while a send cycle waits for the platform: none acts on the rows in flight or on
// the database under the cycle; each takes effect once the cycle is over.
#include "Plataforma.h"

#include "runtime/Forms.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/mdoDB.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/mdiMain.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

class tst_clics_en_ciclo final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The chooser is open (the main timer's tick runs the cycle inside it) and the user accepts
    // another database while the post waits.
    void chooserClickedWhileAPostWaits()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        for (int i = 0; i < 3; ++i)
            p.encolar(1, QStringLiteral("61234567%1").arg(i), QStringLiteral("m%1").arg(i));
        const QString base = p.rutaBase();
        const QString otra = p.path(QStringLiteral("otra.mdb"));
        QVERIFY(QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), otra));
        QFile::setPermissions(otra, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(p.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 300}}));

        QString alTerminar;
        int clics = 0;
        ModalDriver driver({[&](QWidget *w) {
            auto *chooser = static_cast<frmSelectDB *>(w);
            chooser->lblFichero->setText(otra);
            chooser->XPButton1->click(); // "Probar conexión"
            QVERIFY(chooser->cmdAdd->isEnabled());
            // The click lands once the batch has read its rows.
            QTimer clic;
            clic.setInterval(1);
            QObject::connect(&clic, &QTimer::timeout, [&] {
                if (clics == 0 && Entorno::log().filter(QStringLiteral("Enviando 3")).size()) {
                    ++clics;
                    QTest::mouseClick(chooser->cmdAdd, Qt::LeftButton);
                }
            });
            clic.start();
            SendMessage();
            clic.stop();
            alTerminar = cnBaseDatos().path();
        }});
        frmSelectDB::mostrarPreparado(QStringLiteral("keyBD"));
        QVERIFY(driver.done());
        QCOMPARE(clics, 1);

        // The cycle began and ended on its database, and its reply went there.
        QCOMPARE(alTerminar, QFileInfo(base).absoluteFilePath());
        db::Connection a;
        QVERIFY(a.open(base, db::kModeRead));
        QCOMPARE(a.scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 3);
        QCOMPARE(a.scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        // The click was held, not lost: the switch came after the cycle.
        QCOMPARE(cnBaseDatos().path(), QFileInfo(otra).absoluteFilePath());
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 0);
        QCOMPARE(p.sim.messages().size(), 3);
    }

    // The user picks the manual import in the menu while the post waits: the import (its
    // chooser, then the file) comes after the cycle, not inside it.
    void importClickedWhileAPostWaits()
    {
        Plataforma p;
        p.cuenta(1, QStringLiteral("demo"), QStringLiteral("demo"), 1);
        for (int i = 0; i < 3; ++i)
            p.encolar(1, QStringLiteral("61234567%1").arg(i), QStringLiteral("m%1").arg(i));
        const QString fichero =
            p.writeFile(QStringLiteral("manual.txt"), "612345680;i0\r\n612345681;i1\r\n");
        QVERIFY(p.sim.setFault(QStringLiteral("slow"), 1, {{"ms", 300}}));
        mdiMain *main = runtime::Forms::get<mdiMain>();
        main->show();
        QAction *importar = main->findChild<QAction *>(QStringLiteral("keyImportar"));
        QVERIFY(importar);
        QMenu *menu = nullptr;
        for (QObject *o : importar->associatedObjects()) {
            if (auto *m = qobject_cast<QMenu *>(o))
                menu = m;
        }
        QVERIFY(menu);

        ModalDriver driver({[&](QWidget *w) {
            static_cast<frmSelectDB *>(w)->lblFichero->setText(fichero);
            static_cast<frmSelectDB *>(w)->cmdAdd->click();
        }});
        int clics = 0;
        QTimer clic;
        clic.setInterval(1);
        QObject::connect(&clic, &QTimer::timeout, [&] {
            if (clics == 0 && Entorno::log().filter(QStringLiteral("Enviando 3")).size()) {
                ++clics;
                menu->popup(QPoint(0, 0));
                QTest::mouseClick(menu, Qt::LeftButton, {},
                                  menu->actionGeometry(importar).center());
            }
        });
        clic.start();
        SendMessage();
        clic.stop();
        QCOMPARE(clics, 1);
        // Nothing imported while the cycle ran: its outbox was the one it read.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QCOMPARE(Entorno::log().filter(QStringLiteral("importacion")), QStringList());
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(), 3);
        // The held click imported the file afterwards.
        QTRY_VERIFY(driver.done());
        QTRY_COMPARE(Entorno::rows(QStringLiteral("select Mensaje from envios order by Id")),
                     QStringList({"i0", "i1"}));
        QCOMPARE(p.sim.messages().size(), 3);
    }
};

CVM_TEST_MAIN(tst_clics_en_ciclo)
#include "tst_clics_en_ciclo.moc"
