#include "support/TestMain.h"

#include <QProcess>

// The suites' main turns a warning nobody announced into a failure of the test it came in, and
// of that test only.
class tst_test_main final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unannouncedWarningFailsItsTest()
    {
        QProcess hijo;
        hijo.start(QStringLiteral(CVM_AVISO_HIJO), {});
        QVERIFY(hijo.waitForFinished(60000));
        const QString salida = QString::fromUtf8(hijo.readAllStandardOutput());
        QCOMPARE(hijo.exitCode(), 1);
        QVERIFY2(salida.contains(QLatin1String("PASS   : aviso_hijo::announced()")),
                 qPrintable(salida));
        QVERIFY2(salida.contains(QLatin1String("FAIL!  : aviso_hijo::unannounced() Received a "
                                               "warning that resulted in a failure:\ninesperado")),
                 qPrintable(salida));
        QVERIFY2(salida.contains(QLatin1String("PASS   : aviso_hijo::afterwards()")),
                 qPrintable(salida));
    }
};

CVM_TEST_GUILESS_MAIN(tst_test_main)
#include "tst_test_main.moc"
