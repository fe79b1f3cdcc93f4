// A suite that warns, run by tst_test_main: one warning announced, one not.
#include "support/TestMain.h"

class aviso_hijo final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void announced()
    {
        QTest::ignoreMessage(QtWarningMsg, "esperado");
        qWarning("esperado");
    }
    void unannounced() { qWarning("inesperado"); }
    void afterwards() {}
};

CVM_TEST_GUILESS_MAIN(aviso_hijo)
#include "aviso_hijo.moc"
