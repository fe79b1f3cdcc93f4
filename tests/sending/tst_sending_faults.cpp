// Hundreds of messages over several accounts while the platform fails at random: after enough
// cycles every message is in the history exactly once or still queued, never lost or doubled.
#include "Plataforma.h"

#include "sending/mdoSendQuadrel.h"
#include "support/Ciclo.h"
#include "support/TestMain.h"

#include <QRandomGenerator>

using cvm::test::SimAccount;

class tst_sending_faults final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomFailures()
    {
        const QStringList usuarios{"ana", "beto", "cris", "dani"};
        QList<SimAccount> cuentas;
        for (const QString &u : usuarios)
            cuentas << SimAccount::named(u, u + "-clave", 100000);
        Plataforma p(cuentas);
        for (int i = 0; i < usuarios.size(); ++i)
            p.cuenta(i + 1, usuarios.at(i), usuarios.at(i) + "-clave", i == 0 ? 1 : 0);
        Entorno::exec(QStringLiteral("update opciones set maxlote = 40"));

        QRandomGenerator rng(4242);
        constexpr int kMensajes = 400;
        QList<int> porCuenta(usuarios.size(), 0);
        db::Transaction t(cnBaseDatos());
        for (int i = 0; i < kMensajes; ++i) {
            const int canal = int(rng.bounded(usuarios.size())) + 1;
            ++porCuenta[canal - 1];
            p.encolar(canal, QStringLiteral("6%1").arg(10000000 + i),
                      QStringLiteral("m%1 'x'").arg(i));
        }
        t.commit();

        // Replies that fail after the platform took the request are the hard case: apply=1.
        QVERIFY(p.sim.setFault(QStringLiteral("random"), 0,
                               {{"seed", 7},
                                {"rate", 0.45},
                                {"apply", 1},
                                {"modes", "status500,close,malformed,partial,missingid,"
                                          "unknownid,empty"}}));
        int ciclos = 0;
        for (; ciclos < 60; ++ciclos) {
            cicloEntero();
            p.clock.advance(5000);
            if (Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt() == 0)
                break;
        }
        const int enHistorial =
            Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt();
        const int enCola = Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt();
        qInfo("%d cycles, %d sent, %d queued", ciclos + 1, enHistorial, enCola);
        QVERIFY(enHistorial > kMensajes / 2);
        // The platform did fail: more requests than the batches a sound platform needs.
        int minimo = 0;
        for (int n : porCuenta)
            minimo += (n + 39) / 40;
        QVERIFY2(p.sim.messageRequests().size() > minimo + 4,
                 qPrintable(QString::number(p.sim.messageRequests().size())));

        // Every message once: in the history or in the outbox, never both, never twice.
        const QStringList dobles = Entorno::rows(QStringLiteral(
            "select Mensaje, count(*) from (select Mensaje from HEnvios union all select Mensaje "
            "from envios) group by Mensaje having count(*) <> 1"));
        QCOMPARE(dobles, QStringList());
        QCOMPARE(enHistorial + enCola, kMensajes);

        // With the platform sound again, the rest goes.
        QVERIFY(p.sim.setFault(QStringLiteral("none"), 0));
        for (int i = 0;
             i < 10 && Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt() > 0;
             ++i)
            cicloEntero();
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(distinct Mensaje) from HEnvios")).toInt(),
            kMensajes);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from HEnvios")).toInt(),
                 kMensajes);
    }
};

CVM_TEST_GUILESS_MAIN(tst_sending_faults)
#include "tst_sending_faults.moc"
