#include "Entorno.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

namespace {

constexpr int kEnvios = 100;
constexpr int kDestinatarios = 25;
constexpr int kRondas = 25;

// Rows queued per send, and whether its run is marked as queued.
QMap<int, QPair<int, bool>> estado()
{
    QMap<int, QPair<int, bool>> out;
    const db::Recordset rs = cnBaseDatos().query(
        QStringLiteral("select a.Codigo, (select count(*) from envios e where e.Mensaje like "
                       "'E' || a.Codigo || '-%'), a.UltimaTarea is not null from Automaticos a"));
    for (const QVariantList &row : rs.rows())
        out.insert(row.value(0).toInt(), {row.value(1).toInt(), row.value(2).toBool()});
    return out;
}

} // namespace

// A tick killed at any moment leaves each due run either queued whole and marked, or not at all;
// the next tick of its minute then queues what is missing, and nothing twice.
class tst_tick_muerto final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedTicks()
    {
        Entorno e;
        db::Connection &c = cnBaseDatos();
        {
            db::Transaction t(c);
            for (int r = 0; r < kDestinatarios; ++r)
                Entorno::contacto(QStringLiteral("00346%1").arg(r, 8, 10, QLatin1Char('0')),
                                  QStringLiteral("Contacto %1").arg(r));
            for (int s = 1; s <= kEnvios; ++s) {
                Entorno::programar(s, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
                                   {{QStringLiteral("Cada"), 1}});
                for (int r = 0; r < kDestinatarios; ++r)
                    Entorno::destinatario(s,
                                          QStringLiteral("00346%1").arg(r, 8, 10, QLatin1Char('0')),
                                          QStringLiteral("E%1-%2").arg(s).arg(r));
            }
            t.commit();
        }

        // Runs one pass, ended by a kill the given time after the pass began unless it is over
        // by then.
        enum class Fin { Terminada, Cortada, Fallo };
        auto tick = [&](int matarTrasMs) {
            QProcess hijo;
            hijo.start(QStringLiteral(CVM_TICK_HIJO), {e.rutaBase()});
            if (!hijo.waitForStarted())
                return Fin::Fallo;
            // A kill during start-up proves nothing about the pass: the time counts from the
            // pass's start.
            while (!hijo.canReadLine() && hijo.waitForReadyRead(-1)) {
            }
            if (!hijo.waitForFinished(matarTrasMs)) {
                hijo.kill();
                hijo.waitForFinished();
                return Fin::Cortada;
            }
            return hijo.exitStatus() == QProcess::NormalExit && hijo.exitCode() == 0
                       ? Fin::Terminada
                       : Fin::Fallo;
        };

        // Kill times are drawn from a seeded generator, so that a failing round comes back the
        // same, within a window that starts as one whole pass and halves whenever a pass ends
        // before its kill: on a loaded machine the kills still land inside the pass.
        QRandomGenerator rng(20050316);
        QElapsedTimer reloj;
        reloj.start();
        QCOMPARE(tick(-1), Fin::Terminada);
        int ventana = int(qMax<qint64>(reloj.elapsed(), 20));

        int cortados = 0;
        for (int ronda = 0; ronda < kRondas; ++ronda) {
            c.execute(QStringLiteral("delete from envios"));
            c.execute(QStringLiteral("update Automaticos set UltimaTarea = NULL"));
            const Fin fin = tick(int(rng.bounded(ventana)));
            QVERIFY(fin != Fin::Fallo);
            if (fin == Fin::Cortada)
                ++cortados;
            else
                ventana = qMax(ventana / 2, 2);

            for (const auto &[filas, marcado] : estado()) {
                QVERIFY2(filas == 0 || filas == kDestinatarios, "a run queued in part");
                QCOMPARE(marcado, filas == kDestinatarios);
            }

            QCOMPARE(tick(-1), Fin::Terminada);
            for (const auto &[filas, marcado] : estado()) {
                QCOMPARE(filas, kDestinatarios);
                QVERIFY(marcado);
            }
        }
        // Enough kills must have landed inside the pass, after its start-up, for the test to mean
        // anything.
        QVERIFY2(cortados > kRondas / 3, qPrintable(QString::number(cortados)));
    }
};

CVM_TEST_GUILESS_MAIN(tst_tick_muerto)
#include "tst_tick_muerto.moc"
