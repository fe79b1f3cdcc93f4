#include "Entorno.h"

#include "runtime/Forms.h"
#include "scheduler/clsTareasPendientes.h"
#include "sending/Numeros.h"
#include "support/TestMain.h"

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

const QVariantMap kCada1{{QStringLiteral("Cada"), 1}};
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

    void numberRule_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("encolado");
        QTest::newRow("plus") << "+34600111222"
                              << "0034600111222";
        QTest::newRow("digits") << "600111222"
                                << "0034600111222";
        QTest::newRow("already 00") << "0044123456"
                                    << "0044123456";
        QTest::newRow("later plus") << "+34+1"
                                    << "0034001";
        QTest::newRow("letter") << "60a1"
                                << "60a1";
        QTest::newRow("plus and letter") << "+3x"
                                         << "003x";
    }
    void numberRule()
    {
        QFETCH(QString, numero);
        QFETCH(QString, encolado);
        QCOMPARE(Numeros::normalizarProgramado(numero), encolado);
    }

    // A daily send at 09:00 is queued once inside its minute and never outside it.
    void reloadWindow_data()
    {
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<int>("filas");
        QTest::addColumn<QString>("ultima");
        QTest::newRow("09:00:30") << QStringList{"16/03/2005 09:00:30"} << 1
                                  << "2005-03-16 09:00:00";
        QTest::newRow("09:00:30 then 09:00:50")
            << QStringList{"16/03/2005 09:00:30", "16/03/2005 09:00:50"} << 1
            << "2005-03-16 09:00:00";
        QTest::newRow("08:59:58 then 09:01:05")
            << QStringList{"16/03/2005 08:59:58", "16/03/2005 09:01:05"} << 0 << "";
        QTest::newRow("today's and tomorrow's runs")
            << QStringList{"16/03/2005 09:00:10", "17/03/2005 09:00:10", "17/03/2005 09:00:40"} << 2
            << "2005-03-17 09:00:00";
    }
    void reloadWindow()
    {
        QFETCH(QStringList, ticks);
        QFETCH(int, filas);
        QFETCH(QString, ultima);
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Hola"));
        for (const QString &tick : ticks) {
            m_e->ahora(tick);
            clsTareasPendientes().ReLoad();
        }
        QCOMPARE(Entorno::enCola(), filas);
        QCOMPARE(Entorno::ultimaTarea(1), ultima);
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
        for (const char *tick : {"16/03/2005 09:00:10", "16/03/2005 09:00:40"}) {
            m_e->ahora(QString::fromLatin1(tick));
            QCOMPARE(clsTareasPendientes().ReLoad(), qint16(1));
        }
        QCOMPARE(Entorno::enCola(), 0);
        QCOMPARE(Entorno::ultimaTarea(1), QString());
    }

    // The rows of one run and its mark commit together: a run cut short leaves nothing behind
    // and is queued whole by the next tick of its minute, once.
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
        m_e->ahora(QStringLiteral("16/03/2005 09:00:40"));
        clsTareasPendientes().ReLoad();
        m_e->ahora(QStringLiteral("16/03/2005 09:00:50"));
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
        QCOMPARE(clsTareasPendientes().PendientesEnviar(), qint16(0));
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

        QCOMPARE(clsTareasPendientes().PendientesEnviar(), qint16(si ? 2 : 0));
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
        QCOMPARE(clsTareasPendientes().PendientesEnviar(), qint16(0));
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

        QCOMPARE(clsTareasPendientes().PendientesEnviar(), qint16(0));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(Entorno::enCola(), 1);
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 09:00:00"));
    }

    // The main window reaches the queuing by name, and the start-up goes on after a failure.
    void mainWindowRoutines()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {}, kCada1);
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        m_e->ahora(QStringLiteral("16/03/2005 09:00:20"));
        QCOMPARE(runtime::Forms::run(QStringLiteral("clsTareasPendientes.ReLoad")).toInt(), 1);
        QCOMPARE(Entorno::enCola(), 1);

        Entorno::exec(QStringLiteral("drop table Automaticos"));
        QCOMPARE(
            runtime::Forms::run(QStringLiteral("clsTareasPendientes.PendientesEnviar")).toInt(), 0);
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_GUILESS_MAIN(tst_tareaspendientes)
#include "tst_tareaspendientes.moc"
