#include "Entorno.h"

#include "runtime/Forms.h"
#include "scheduler/AnadidoProgramados.h"
#include "scheduler/BorradoDestinatarios.h"
#include "scheduler/ColaProgramada.h"
#include "scheduler/EncoladoProgramados.h"
#include "scheduler/clsTareasPendientes.h"
#include "shell/LogModel.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"
#include "support/Ciclo.h"
#include "support/Restaurar.h"
#include "support/TestMain.h"

#include <QPointer>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Answers Yes to the start-up question after a tick of the main timer has run meanwhile.
class TickDuranteLaPregunta : public runtime::ScriptedDialogs
{
public:
    runtime::Answer messageBox(const runtime::MessageBoxRequest &request, QWidget *owner) override
    {
        ScriptedDialogs::messageBox(request, owner);
        clsTareasPendientes().ReLoad();
        return runtime::Answer::Yes;
    }
};

// Answers the start-up question Yes, after doing something to the database meanwhile.
class SiTrasCambio : public runtime::ScriptedDialogs
{
public:
    std::function<void()> cambio;
    runtime::Answer messageBox(const runtime::MessageBoxRequest &request, QWidget *owner) override
    {
        ScriptedDialogs::messageBox(request, owner);
        if (auto hacer = std::exchange(cambio, nullptr))
            hacer();
        return runtime::Answer::Yes;
    }
};

// Another connection holding the database's write lock while it lives.
class Cerrojo
{
public:
    explicit Cerrojo(const QString &ruta)
    {
        if (sqlite3_open(ruta.toUtf8().constData(), &m_db) != SQLITE_OK ||
            sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("cannot hold the lock");
    }
    ~Cerrojo()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    Cerrojo(const Cerrojo &) = delete;
    Cerrojo &operator=(const Cerrojo &) = delete;

private:
    sqlite3 *m_db = nullptr;
};

const QVariantMap kCada1{{QStringLiteral("Cada"), 1}};

// The start-up offer to its end: the number of sends the job found due, or 0 when no job started
// (no question, or the answer No).
qint16 pendientes()
{
    EncoladoProgramados *job = clsTareasPendientes().PendientesEnviar();
    if (!job)
        return 0;
    qint16 programas = 0;
    QObject::connect(job, &EncoladoProgramados::finished, job,
                     [&programas, job] { programas = job->programas(); });
    ciclo::esperar(job);
    return programas;
}
const QString kPregunta = QStringLiteral("Tiene mensajes programados para hoy pendientes de enviar"
                                         "\r\n\r\n¿Desea enviarlos ahora?");

} // namespace

class tst_tareaspendientes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        Entorno::contactosDePrueba();
    }
    void cleanup() { m_e.reset(); }

    // A daily send on a program started some time before its run, in Madrid's time zone: each
    // run is queued once, at the first pass after its instant, however far apart the passes come
    // and whatever the clocks do that night (27/03/2005 02:00 -> 03:00, 30/10/2005 03:00 ->
    // 02:00). "!" in front of a pass: another connection holds the write lock through it; " +02"
    // after it: the offset from UTC, for the hour that comes twice.
    void passTimings_data()
    {
        QTest::addColumn<QString>("hora");
        QTest::addColumn<QString>("arranque");
        QTest::addColumn<QStringList>("pasadas");
        QTest::addColumn<int>("filas");
        QTest::addColumn<QString>("ultima");
        auto fila = [](const char *name, const char *hora, const char *arranque,
                       const QStringList &pasadas, int filas, const char *ultima) {
            QTest::newRow(name) << QString::fromLatin1(hora) << QString::fromLatin1(arranque)
                                << pasadas << filas << QString::fromLatin1(ultima);
        };
        const char *hoy = "2005-03-16 09:00:00";
        fila("61 s apart", "09:00", "16/03/2005 08:00",
             {"16/03/2005 08:59:59", "16/03/2005 09:01:00"}, 1, hoy);
        fila("75 s apart", "09:00", "16/03/2005 08:00",
             {"16/03/2005 08:59:50", "16/03/2005 09:01:05"}, 1, hoy);
        fila("10 minutes apart", "09:00", "16/03/2005 08:00",
             {"16/03/2005 08:55:00", "16/03/2005 09:05:00"}, 1, hoy);
        fila("first pass after the start", "09:00", "16/03/2005 08:00", {"16/03/2005 09:03:00"}, 1,
             hoy);
        fila("a pass at the instant", "09:00", "16/03/2005 08:00",
             {"16/03/2005 09:00:00", "16/03/2005 09:00:40", "16/03/2005 09:01:20"}, 1, hoy);
        fila("passes inside the minute", "09:00", "16/03/2005 08:00",
             {"16/03/2005 09:00:30", "16/03/2005 09:00:50"}, 1, hoy);
        fila("clock set back a minute", "09:00", "16/03/2005 08:00",
             {"16/03/2005 09:00:30", "16/03/2005 08:59:40", "16/03/2005 09:00:50",
              "16/03/2005 09:01:30"},
             1, hoy);
        fila("clock set back a day", "09:00", "16/03/2005 08:00",
             {"16/03/2005 09:00:30", "17/03/2005 09:00:30", "16/03/2005 09:00:40",
              "16/03/2005 09:10:00", "17/03/2005 09:01:00", "18/03/2005 09:00:10"},
             3, "2005-03-18 09:00:00");
        fila("two days between passes: the latest run only", "09:00", "16/03/2005 08:00",
             {"16/03/2005 08:59:00", "18/03/2005 09:30:00"}, 1, "2005-03-18 09:00:00");
        fila("run before the start is the start-up's", "09:00", "16/03/2005 09:10",
             {"16/03/2005 09:11:00", "16/03/2005 09:12:00"}, 0, "");
        fila("lock held over the run's minute", "09:00", "16/03/2005 08:00",
             {"16/03/2005 08:59:30", "!16/03/2005 09:00:20", "!16/03/2005 09:01:25",
              "16/03/2005 09:02:30", "16/03/2005 09:03:30"},
             1, hoy);

        // The night the clocks go back: 02:00 to 03:00 comes twice, and a run in it goes the
        // first time.
        fila("autumn: the change between the run and the pass after it", "02:59",
             "30/10/2005 01:00", {"30/10/2005 02:56:56 +02", "30/10/2005 02:01:56 +01"}, 1,
             "2005-10-30 02:59:00");
        fila("autumn: the run's time coming again", "02:59", "30/10/2005 01:00",
             {"30/10/2005 02:56:56 +02", "30/10/2005 02:01:56 +01", "30/10/2005 02:56:56 +01",
              "30/10/2005 03:01:56 +01"},
             1, "2005-10-30 02:59:00");
        fila("autumn: a run in the hour that comes twice", "02:30", "30/10/2005 01:00",
             {"30/10/2005 02:26:56 +02", "30/10/2005 02:31:56 +02", "30/10/2005 02:56:56 +02",
              "30/10/2005 02:01:56 +01", "30/10/2005 02:31:56 +01", "30/10/2005 03:01:56 +01"},
             1, "2005-10-30 02:30:00");
        fila("autumn: passes 100 minutes apart over the change", "02:45", "30/10/2005 01:00",
             {"30/10/2005 01:30:00 +02", "30/10/2005 02:10:00 +01"}, 1, "2005-10-30 02:45:00");
        fila("autumn: a run at 03:00 waits for it", "03:00", "30/10/2005 01:00",
             {"30/10/2005 02:56:56 +02", "30/10/2005 02:01:56 +01", "30/10/2005 02:56:56 +01"}, 0,
             "");
        fila("autumn: a run at 03:00 goes at it", "03:00", "30/10/2005 01:00",
             {"30/10/2005 02:56:56 +02", "30/10/2005 02:01:56 +01", "30/10/2005 03:01:56 +01"}, 1,
             "2005-10-30 03:00:00");
        // The night the clocks go forward: 02:00 to 03:00 never shows, and a run in it goes at
        // the first pass after the jump.
        fila("spring: a run just before the change", "01:59", "27/03/2005 01:00",
             {"27/03/2005 01:56:56", "27/03/2005 03:01:56"}, 1, "2005-03-27 01:59:00");
        fila("spring: a run in the hour that never shows", "02:30", "27/03/2005 01:00",
             {"27/03/2005 01:56:56", "27/03/2005 01:59:59", "27/03/2005 03:01:56",
              "27/03/2005 03:31:56", "27/03/2005 04:31:56"},
             1, "2005-03-27 02:30:00");
        fila("spring: a run at 03:00", "03:00", "27/03/2005 01:00",
             {"27/03/2005 01:56:56", "27/03/2005 03:01:56", "27/03/2005 04:01:56"}, 1,
             "2005-03-27 03:00:00");
    }
    void passTimings()
    {
        QFETCH(QString, hora);
        QFETCH(QString, arranque);
        QFETCH(QStringList, pasadas);
        QFETCH(int, filas);
        QFETCH(QString, ultima);
        const cvm::test::ZonaHoraria madrid("Europe/Madrid");
        Entorno::programar(1, 1, hora, QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Hola"));
        clsTareasPendientes::VigilarDesde(Entorno::instante(arranque));
        // A locked pass gives up at once rather than after the usual wait.
        sqlite3_busy_timeout(cnBaseDatos().handle(), 0);
        for (QString pasada : pasadas) {
            std::unique_ptr<Cerrojo> cerrojo;
            if (pasada.startsWith(QLatin1Char('!'))) {
                pasada.remove(0, 1);
                cerrojo = std::make_unique<Cerrojo>(m_e->rutaBase());
            }
            m_e->ahora(pasada);
            clsTareasPendientes().ReLoad();
            if (cerrojo)
                QCOMPARE(Entorno::enCola(), 0);
        }
        QCOMPARE(Entorno::enCola(), filas);
        QCOMPARE(Entorno::ultimaTarea(1), ultima);
    }

    // A pass that goes on between turns of the event loop may meet another pass, or a run
    // queued meanwhile by someone else: the run it read as due goes in once all the same.
    void passInsideAPass_data()
    {
        QTest::addColumn<bool>("anidada");
        QTest::newRow("a pass inside the pass") << true;
        QTest::newRow("the run queued meanwhile") << false;
    }
    void passInsideAPass()
    {
        QFETCH(bool, anidada);
        // Send 1 fails and logs; send 2, read by the outer pass before that, is due too.
        for (int codigo : {1, 2}) {
            Entorno::programar(codigo, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
                               kCada1);
        }
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Falla"));
        for (const char *numero : {"0034600000001", "+34600000002", "600000003"})
            Entorno::destinatario(2, QLatin1String(numero), QStringLiteral("Dos"));
        Entorno::exec(
            QStringLiteral("create trigger corte before insert on envios when new.Mensaje='Falla' "
                           "begin select raise(abort,'disco lleno'); end"));
        qint16 interior = -1;
        const QMetaObject::Connection c =
            QObject::connect(&logModel(), &LogModel::lineAppended, [&] {
                if (interior != -1)
                    return;
                interior = 0;
                if (anidada) {
                    interior = clsTareasPendientes().ReLoad();
                } else {
                    Entorno::exec(QStringLiteral("update Automaticos set UltimaTarea='2005-03-16 "
                                                 "09:00:00' where Codigo=2"));
                }
            });
        m_e->ahora(QStringLiteral("16/03/2005 09:00:30"));
        clsTareasPendientes().ReLoad();
        QObject::disconnect(c);
        QCOMPARE(interior, qint16(0));
        QCOMPARE(Entorno::enCola(), anidada ? 3 : 0);
        QCOMPARE(Entorno::ultimaTarea(2), QStringLiteral("2005-03-16 09:00:00"));
    }

    void reloadQueuesEveryRecipient()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("D'Artagnan"));
        Entorno::destinatario(1, QStringLiteral("+34600000002"), QStringLiteral("Dos"));
        Entorno::destinatario(1, QStringLiteral("600000003"), QStringLiteral("Tres"));
        // A contact may receive two texts of one send.
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Otra"));
        // A recipient whose contact was deleted is left out.
        Entorno::destinatario(1, QStringLiteral("0034699999999"), QStringLiteral("Nadie"));
        // Another send, not due.
        Entorno::programar(2, 1, QStringLiteral("11:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(2, QStringLiteral("0034600000001"), QStringLiteral("Luego"));

        m_e->ahora(QStringLiteral("16/03/2005 09:00:30"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(1));
        QCOMPARE(Entorno::rows(QStringLiteral(
                     "select Abonado,Mensaje,Canal,intento,Registro from envios order by Id")),
                 (QStringList{"0034600000001|D'Artagnan|1|2|2005-03-16 09:00:30",
                              "0034600000002|Dos|2|2|2005-03-16 09:00:30",
                              "0034600000003|Tres|3|2|2005-03-16 09:00:30",
                              "0034600000001|Otra|1|2|2005-03-16 09:00:30"}));
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 09:00:00"));
        QCOMPARE(Entorno::ultimaTarea(2), QString());
    }

    void reloadWithoutContacts()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034699999999"), QStringLiteral("Nadie"));
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (2,'x')"));
        // Its run is due once, at the first pass after its time.
        m_e->ahora(QStringLiteral("16/03/2005 09:00:10"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(1));
        m_e->ahora(QStringLiteral("16/03/2005 09:00:40"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(0));
        QCOMPARE(Entorno::enCola(), 0);
        QCOMPARE(Entorno::ultimaTarea(1), QString());
    }

    // The rows of one run and its mark commit together: a run cut short leaves nothing behind
    // and is queued whole by the next pass, once.
    void reloadRunIsAllOrNothing()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        Entorno::destinatario(1, QStringLiteral("+34600000002"), QStringLiteral("Dos"));
        Entorno::destinatario(1, QStringLiteral("600000003"), QStringLiteral("Tres"));
        Entorno::exec(
            QStringLiteral("create trigger corte before insert on envios when new.Mensaje='Tres' "
                           "begin select raise(abort,'disco lleno'); end"));

        m_e->ahora(QStringLiteral("16/03/2005 09:00:10"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(1));
        QCOMPARE(Entorno::enCola(), 0);
        QCOMPARE(Entorno::ultimaTarea(1), QString());
        QVERIFY(logModel().lines().last().contains(
            QStringLiteral("No se pudo encolar el Envío Múltiple 'Envío Múltiple nº 1'")));

        Entorno::exec(QStringLiteral("drop trigger corte"));
        m_e->ahora(QStringLiteral("16/03/2005 09:02:40"));
        clsTareasPendientes().ReLoad();
        m_e->ahora(QStringLiteral("16/03/2005 09:02:50"));
        clsTareasPendientes().ReLoad();
        QCOMPARE(Entorno::enCola(), 3);
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 09:00:00"));
    }

    void reloadWithoutSchedules()
    {
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre,TareaProgramada) "
                                     "values (1,'x',0)"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(0));
        Entorno::exec(QStringLiteral("drop table Automaticos"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(0));
    }

    void startupNothingDue()
    {
        Entorno::programar(1, 1, QStringLiteral("11:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Hola"));
        QCOMPARE(pendientes(), qint16(0));
        QVERIFY(m_e->dialogs.messages.isEmpty());
        QCOMPARE(Entorno::enCola(), 0);
    }

    void startupQuestion_data()
    {
        QTest::addColumn<bool>("si");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void startupQuestion()
    {
        QFETCH(bool, si);
        Entorno::programar(1, 1, QStringLiteral("08:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        Entorno::programar(2, 2, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
                           {{QStringLiteral("DiasSemana"), 4}, {QStringLiteral("Cada"), 1}});
        Entorno::destinatario(2, QStringLiteral("600000003"), QStringLiteral("Dos"));
        m_e->dialogs.queueAnswer(si ? runtime::Answer::Yes : runtime::Answer::No);

        QCOMPARE(pendientes(), qint16(si ? 2 : 0));
        QCOMPARE(m_e->dialogs.messages.size(), 1);
        const runtime::MessageBoxRequest &m = m_e->dialogs.messages.first();
        QCOMPARE(m.text, kPregunta);
        QCOMPARE(m.icon, runtime::Icon::Information);
        QCOMPARE(m.buttons, runtime::Buttons::YesNo);
        QCOMPARE(m.defaultButton, 1);
        QCOMPARE(m.title, runtime::applicationTitle());
        QCOMPARE(Entorno::enCola(), si ? 2 : 0);
        const QString marca = si ? QStringLiteral("2005-03-16 10:00:00") : QString();
        QCOMPARE(Entorno::ultimaTarea(1), marca);
        QCOMPARE(Entorno::ultimaTarea(2), marca);

        // The runs of today before the answer are not due again; later ones still are.
        m_e->ahora(QStringLiteral("16/03/2005 10:00:30"));
        clsTareasPendientes().ReLoad();
        QCOMPARE(Entorno::enCola(), si ? 2 : 0);
    }

    void startupAfterTodaysRunsWereQueued()
    {
        Entorno::programar(
            1, 1, QStringLiteral("08:00"), QStringLiteral("01/03/2005"), {},
            {{QStringLiteral("Cada"), 1},
             {QStringLiteral("UltimaTarea"), QStringLiteral("2005-03-16 08:00:00")}});
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        QCOMPARE(pendientes(), qint16(0));
        QVERIFY(m_e->dialogs.messages.isEmpty());
    }

    // The main timer ticks while the question is open: a run it queued is not queued again.
    void startupTickDuringTheQuestion()
    {
        m_e.reset();
        TickDuranteLaPregunta dialogs;
        Entorno e;
        runtime::Dialogs::setInstance(&dialogs);
        e.ahora(QStringLiteral("16/03/2005 09:00:20"));
        Entorno::contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"), 1);
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));

        QCOMPARE(pendientes(), qint16(0));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(Entorno::enCola(), 1);
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 09:00:00"));
    }

    // Another routine started while the question was open (an import the main timer began under
    // it): the Yes is neither refused nor dropped. Nothing is queued while the routine runs; the
    // runs are queued once it ends, once, and a pass coming after queues nothing more.
    void startupAnswerWhileARoutineRuns()
    {
        m_e.reset();
        SiTrasCambio dialogs;
        Entorno e;
        runtime::Dialogs::setInstance(&dialogs);
        Entorno::contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"), 1);
        Entorno::programar(1, 1, QStringLiteral("08:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        std::optional<RutinaEnCurso> otra;
        dialogs.cambio = [&otra] { otra.emplace(Rutina::Importacion); };

        QPointer<EncoladoProgramados> job = clsTareasPendientes().PendientesEnviar();
        QVERIFY(job);
        QCOMPARE(dialogs.texts(), QStringList{kPregunta});
        QTest::qWait(0);
        QCOMPARE(Entorno::enCola(), 0);
        QCOMPARE(RutinaEnCurso::enCurso(), std::optional(Rutina::Importacion));

        otra.reset();
        QTRY_VERIFY(!job);
        QCOMPARE(dialogs.texts(), QStringList{kPregunta});
        QCOMPARE(Entorno::enCola(), 1);
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 10:00:00"));
        QVERIFY(!RutinaEnCurso::enCurso());
        clsTareasPendientes().ReLoad();
        QCOMPARE(Entorno::enCola(), 1);
    }

    // A run of many recipients goes in a slice per transaction; a kill between two slices leaves
    // the run written down, and the next pass queues the rest of it, each recipient once.
    void runCutShortIsFinishedOnce()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        const int n = cola::kFilasPorTramo * 2 + 10;
        {
            db::Transaction t(cnBaseDatos());
            for (int i = 0; i < n; ++i)
                Entorno::destinatario(1, QStringLiteral("0034600000001"),
                                      QStringLiteral("m%1").arg(i));
            t.commit();
        }
        m_e->ahora(QStringLiteral("16/03/2005 09:00:30"));
        // What a kill after the first slice leaves.
        const cola::Encolado primero =
            cola::Empezar(cnBaseDatos(), 1,
                          cola::Marca{Entorno::instante(QStringLiteral("16/03/2005 09:00")),
                                      Entorno::instante(QStringLiteral("16/03/2005 09:00"))});
        QVERIFY(!primero.terminado);
        QCOMPARE(Entorno::enCola(), cola::kFilasPorTramo);
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 09:00:00"));
        // A recipient deleted meanwhile is not sent as it was.
        Entorno::exec(QStringLiteral("delete from AboAuto where Mensaje = ?"),
                      {QStringLiteral("m%1").arg(cola::kFilasPorTramo + 5)});

        m_e->ahora(QStringLiteral("16/03/2005 09:01:30"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(0));
        QCOMPARE(Entorno::enCola(), n - 1);
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(distinct Mensaje) from envios")).toInt(),
            n - 1);
        QVERIFY(!cola::HayRestos(cnBaseDatos()));
        m_e->ahora(QStringLiteral("16/03/2005 09:02:30"));
        clsTareasPendientes().ReLoad();
        QCOMPARE(Entorno::enCola(), n - 1);
    }

    // A deletion of a send's recipients cut short by a kill is finished by the next pass before
    // the send's run is queued: no half send goes out; a recipient added after the deletion
    // began, and other sends, keep theirs.
    void emptyingCutShortIsFinishedBeforeTheRun()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::programar(2, 1, QStringLiteral("11:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        const int n = vaciado::kFilasPorTramo + 10;
        {
            db::Transaction t(cnBaseDatos());
            for (int i = 0; i < n; ++i)
                Entorno::destinatario(1, QStringLiteral("0034600000001"),
                                      QStringLiteral("m%1").arg(i));
            Entorno::destinatario(2, QStringLiteral("0034600000001"), QStringLiteral("otro"));
            t.commit();
        }
        // What a kill after the first slice leaves.
        vaciado::Empezar(cnBaseDatos(), 1);
        QCOMPARE(vaciado::Seguir(cnBaseDatos()), vaciado::kFilasPorTramo);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("nuevo"));
        QVERIFY(vaciado::Pendiente(cnBaseDatos()));

        m_e->ahora(QStringLiteral("16/03/2005 09:00:30"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(1));
        QVERIFY(!vaciado::Pendiente(cnBaseDatos()));
        QCOMPARE(Entorno::rows(QStringLiteral("select Automatico,Mensaje from AboAuto order by 1")),
                 (QStringList{"1|nuevo", "2|otro"}));
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from envios")), QStringList{"nuevo"});
        QCOMPARE(vaciado::Seguir(cnBaseDatos()), -1);
    }

    // Recipients being added to a send in slices are not part of its run until the addition is
    // over; an addition a kill cut short is undone by the next pass before the send's run is
    // queued: no half choice goes out, and the recipients the send had before keep theirs.
    void additionCutShortIsUndoneBeforeTheRun()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("antes"));
        // An addition of this program under way, its first slices written.
        anadido::Empezar(cnBaseDatos(), 1);
        for (int i = 0; i < 3; ++i)
            Entorno::destinatario(1, QStringLiteral("0034600000001"),
                                  QStringLiteral("a medias %1").arg(i));
        m_e->ahora(QStringLiteral("16/03/2005 09:00:30"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(1));
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from envios")), QStringList{"antes"});
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from AboAuto")).toInt(), 4);

        // The same addition left by a program that was killed.
        Entorno::exec(QStringLiteral("update AnadidosEnvios set Proceso = 'otra ejecución'"));
        QVERIFY(anadido::Pendiente(cnBaseDatos()));
        Entorno::exec(QStringLiteral("delete from envios"));
        m_e->ahora(QStringLiteral("17/03/2005 09:00:30"));
        QCOMPARE(clsTareasPendientes().ReLoad(), qint16(1));
        QVERIFY(!anadido::Pendiente(cnBaseDatos()));
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from AboAuto")),
                 QStringList{"antes"});
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from envios")), QStringList{"antes"});
    }

    // The main window reaches the queuing by name.
    void mainWindowRoutines()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        m_e->ahora(QStringLiteral("16/03/2005 09:00:20"));
        // The tick's pass is a job, over once it says so.
        auto *pasada = qobject_cast<PasadaProgramados *>(
            runtime::Forms::run(QStringLiteral("clsTareasPendientes.ReLoad")).value<QObject *>());
        QVERIFY(pasada);
        QVERIFY(RutinaEnCurso::enCurso());
        qint16 vencidos = -1;
        QObject::connect(pasada, &PasadaProgramados::finished,
                         [&vencidos, pasada] { vencidos = pasada->vencidos(); });
        QVERIFY(ciclo::esperar(pasada));
        QCOMPARE(vencidos, qint16(1));
        QVERIFY(!RutinaEnCurso::enCurso());
        QCOMPARE(Entorno::enCola(), 1);
    }

    // The tick's pass as a job, with its rows written on its worker: a run held back by another
    // program goes in whole, marked, at a later pass, and once.
    void jobPassUnderAHold()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        Entorno::destinatario(1, QStringLiteral("+34600000002"), QStringLiteral("Dos"));
        Entorno::destinatario(1, QStringLiteral("600000003"), QStringLiteral("Tres"));
        Entorno::destinatario(1, QStringLiteral("no es un número"), QStringLiteral("Cuatro"));
        Entorno::contacto(QStringLiteral("no es un número"), QStringLiteral("Nadie"), 1);
        // Known beforehand, so that only the rows wait for the lock.
        IdentidadBaseDatos(cnBaseDatos());
        auto pasar = [this](const char *cuando) {
            m_e->ahora(QString::fromLatin1(cuando));
            auto *pasada = qobject_cast<PasadaProgramados *>(
                runtime::Forms::run(QStringLiteral("clsTareasPendientes.ReLoad"))
                    .value<QObject *>());
            if (pasada)
                ciclo::esperar(pasada);
            return pasada != nullptr;
        };
        {
            const Cerrojo cerrojo(m_e->rutaBase());
            QVERIFY(pasar("16/03/2005 09:00:30"));
            QVERIFY(!RutinaEnCurso::enCurso());
        }
        QCOMPARE(Entorno::enCola(), 0);
        QCOMPARE(Entorno::ultimaTarea(1), QString());
        QVERIFY(logModel().lines().last().contains(
            QStringLiteral("No se pudo encolar el Envío Múltiple 'Envío Múltiple nº 1'")));

        QVERIFY(pasar("16/03/2005 09:01:30"));
        QCOMPARE(Entorno::rows(QStringLiteral("select Abonado,Mensaje from envios order by Id")),
                 (QStringList{"0034600000001|Uno", "0034600000002|Dos", "0034600000003|Tres"}));
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 09:00:00"));
        QVERIFY(logModel().lines().last().contains(QStringLiteral("no es un número")));
        QVERIFY(!pasar("16/03/2005 09:02:30"));
        QCOMPARE(Entorno::enCola(), 3);
    }

    // Another database opened while the pass waits for its turn (past the gate, as nothing
    // the user does can): the pass writes into neither the new one nor, from there, the old.
    void jobPassKeepsToItsDatabase()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        const QString a = m_e->rutaBase();
        cnBaseDatos().close();
        const QString b = m_e->dir.filePath(QStringLiteral("otra.mdb"));
        QVERIFY(QFile::copy(a, b));
        QVERIFY(cnBaseDatos().open(a));

        m_e->ahora(QStringLiteral("16/03/2005 09:00:30"));
        auto *pasada = qobject_cast<PasadaProgramados *>(
            runtime::Forms::run(QStringLiteral("clsTareasPendientes.ReLoad")).value<QObject *>());
        QVERIFY(pasada);
        QVERIFY(cnBaseDatos().open(b));
        QVERIFY(ciclo::esperar(pasada));
        QCOMPARE(Entorno::enCola(), 0);
        QCOMPARE(Entorno::ultimaTarea(1), QString());
        QVERIFY(logModel().lines().last().contains(QStringLiteral("otra base de datos")));
        QVERIFY(cnBaseDatos().open(a));
        QCOMPARE(Entorno::enCola(), 0);
        QCOMPARE(Entorno::ultimaTarea(1), QString());
    }

    // The start-up goes on after the database fails, before the question or once the user has
    // said Yes, and the user is told what went wrong; nothing of the failed run is queued.
    void startupFailureIsShown_data()
    {
        QTest::addColumn<QString>("cuando"); // "before", "held" or "broken" after Yes
        QTest::newRow("unreadable before the question") << "before";
        QTest::newRow("held by another program after Yes") << "held";
        QTest::newRow("broken after Yes") << "broken";
    }
    void startupFailureIsShown()
    {
        QFETCH(QString, cuando);
        m_e.reset();
        SiTrasCambio dialogs;
        Entorno e;
        runtime::Dialogs::setInstance(&dialogs);
        Entorno::contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"), 1);
        Entorno::programar(1, 1, QStringLiteral("08:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        sqlite3_busy_timeout(cnBaseDatos().handle(), 0);
        std::unique_ptr<Cerrojo> cerrojo;
        if (cuando == QLatin1String("before"))
            Entorno::exec(QStringLiteral("drop table Automaticos"));
        else if (cuando == QLatin1String("held"))
            dialogs.cambio = [&] { cerrojo = std::make_unique<Cerrojo>(e.rutaBase()); };
        else
            dialogs.cambio = [] { Entorno::exec(QStringLiteral("drop table envios")); };

        const QVariant job =
            runtime::Forms::run(QStringLiteral("clsTareasPendientes.PendientesEnviar"));
        if (auto *encolado = qobject_cast<EncoladoProgramados *>(job.value<QObject *>()))
            ciclo::esperar(encolado);
        QVERIFY(!dialogs.messages.isEmpty());
        const runtime::MessageBoxRequest &m = dialogs.messages.last();
        QCOMPARE(m.icon, runtime::Icon::Critical);
        QCOMPARE(m.buttons, runtime::Buttons::OK);
        const QString motivo = cuando == QLatin1String("held")
                                   ? QStringLiteral("ocupada por otro programa")
                               : cuando == QLatin1String("broken") ? QStringLiteral("envios")
                                                                   : QStringLiteral("Automaticos");
        QVERIFY2(m.text.contains(motivo), qPrintable(m.text));
        QCOMPARE(dialogs.messages.size(), cuando == QLatin1String("before") ? 1 : 2);
        cerrojo.reset();
        if (cuando == QLatin1String("held")) {
            QCOMPARE(Entorno::enCola(), 0);
            QCOMPARE(Entorno::ultimaTarea(1), QString());
        }
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_GUILESS_MAIN(tst_tareaspendientes)
#include "tst_tareaspendientes.moc"
