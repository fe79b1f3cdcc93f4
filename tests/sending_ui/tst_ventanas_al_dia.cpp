// The windows that list what the program works on, open while the main timer queues a due run
// and sends: the main window shown as the start procedure shows it, against the substitute
// platform.

#include "support/SesionPrincipal.h"

#include "controls/ListaModel.h"
#include "runtime/Forms.h"
#include "scheduler/ui/frmMenAuto.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmHEnvios.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"
#include "shell/ui/mdiMain.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

class tst_ventanas_al_dia final : public QObject, private cvm::test::SesionPrincipal
{
    Q_OBJECT

    // A list's rows top to bottom, the given columns of each joined by "|".
    static QStringList lineas(const QAbstractItemModel *m, const QList<int> &columnas)
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList celdas;
            for (int c : columnas)
                celdas << m->index(r, c).data().toString();
            out << celdas.join(QLatin1Char('|'));
        }
        return out;
    }

    static void encolar(const QString &numero, const QString &mensaje)
    {
        EntornoBase::exec(QStringLiteral("insert into envios (Registro, Canal, Abonado, Mensaje, "
                                         "intento) values ('2026-12-14 09:00:00', 0, ?, ?, 2)"),
                          {numero, mensaje});
    }

private Q_SLOTS:
    void initTestCase()
    {
        sim = std::make_unique<cvm::test::PlatformSim>(QList<cvm::test::SimAccount>{{}});
        QVERIFY2(sim->isRunning(), qPrintable(sim->errorString()));
        arrancar();
    }

    void init() { preparar(); }

    void cleanup() { recoger(); }

    void cleanupTestCase() { terminar(); }

    // A tick queues a one-time send's two messages and sends the two that waited before them
    // (two to a batch): the outbox keeps its number of rows, and each window shows what is
    // there now, without being opened again.
    void windowsFollowADueRunAndACycle()
    {
        cuenta(0, QStringLiteral("Cuenta_demo"), QStringLiteral("demo"), 1);
        EntornoBase::exec(QStringLiteral("update opciones set maxlote = 2"));
        EntornoBase::exec(QStringLiteral(
            "insert into Abonados (Codigo, Alias, Canal) values ('0034600111222', 'Ana', 0), "
            "('0034600333444', 'Luis', 0)"));
        EntornoBase::exec(QStringLiteral(
            "insert into Automaticos (Codigo, Nombre, TareaProgramada, Hora, Periodicidad, "
            "FechaIni, FechaFin) values (1, 'Cita', 1, '1899-12-30 09:40:00', 0, "
            "'2026-12-14 00:00:00', '9999-12-31 00:00:00')"));
        EntornoBase::exec(QStringLiteral(
            "insert into AboAuto (Automatico, Abonado, Mensaje) values (1, '0034600111222', "
            "'Cita Ana'), (1, '0034600333444', 'Cita Luis')"));
        encolar(QStringLiteral("0034600555666"), QStringLiteral("Uno"));
        encolar(QStringLiteral("0034600777888"), QStringLiteral("Dos"));

        mdiMain *main = mostrarPrincipal();
        main->Timer1->stop();
        frmEnvio *envio = abrirEnvio();
        envio->Timer1->stop();
        runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
        frmHEnvios *historico = runtime::Forms::find<frmHEnvios>();
        runtime::Forms::run(QStringLiteral("frmMenAuto.Show"));
        frmMenAuto *programados = runtime::Forms::find<frmMenAuto>();
        QVERIFY(historico && programados);
        const QString cita = fechaGeneral(QDateTime(QDate(2026, 12, 14), QTime(9, 40)));
        QCOMPARE(lineas(envio->modelo, {0, 4}), (QStringList{"1|Uno", "2|Dos"}));
        QCOMPARE(historico->modelo->rowCount(), 0);
        QCOMPARE(lineas(programados->ListView1->model(), {0, 2, 3}),
                 QStringList{QStringLiteral("Cita|") + cita + QStringLiteral("|nunca")});

        env->clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 41)));
        main->msForzarEnvio();
        QTRY_VERIFY(!RutinaEnCurso::enCurso() &&
                    EntornoBase::scalar(QStringLiteral("select count(*) from HEnvios")) == 2);
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Id, Mensaje from envios order by Id")),
                 (QStringList{"3|Cita Ana", "4|Cita Luis"}));

        // The send window's own count sees as many rows as before, and the list is right too.
        envio->Timer1_Timer();
        QTRY_COMPARE(lineas(envio->modelo, {0, 4}), (QStringList{"3|Cita Ana", "4|Cita Luis"}));
        QCOMPARE(envio->lblcont->text(), QStringLiteral("2 mensajes listos para enviar"));
        // Newest first.
        QTRY_COMPARE(lineas(historico->modelo, {1, 3}),
                     (QStringList{"0034600777888|Dos", "0034600555666|Uno"}));
        // The one-time send has run: it says when.
        QTRY_COMPARE(lineas(programados->ListView1->model(), {0, 2, 3}),
                     QStringList{QStringLiteral("Cita|Finalizado|") + cita});

        // The next cycle sends the rest: they join the history at the top, in date order.
        env->clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 42)));
        main->msForzarEnvio();
        QTRY_VERIFY(!RutinaEnCurso::enCurso() &&
                    EntornoBase::scalar(QStringLiteral("select count(*) from HEnvios")) == 4);
        QTRY_COMPARE(envio->modelo->rowCount(), 0);
        QCOMPARE(envio->lblcont->text(), QString());
        QTRY_COMPARE(lineas(historico->modelo, {3}),
                     (QStringList{"Cita Luis", "Cita Ana", "Dos", "Uno"}));
    }
};

CVM_TEST_MAIN(tst_ventanas_al_dia)
#include "tst_ventanas_al_dia.moc"
