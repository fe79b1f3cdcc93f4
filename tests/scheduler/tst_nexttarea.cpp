/*
 * Table-driven checks of clsNextTarea, which finds a programmed send's next run, and its latest
 * run inside a time window. Each row is a Caso holding the clock moment, a periodicity code, the
 * run hour, start and end dates and extra Automaticos columns. The tests store it as send 1 and
 * compare HayTarea and FechaProximaTarea with the expected moment. Periodicity 0 runs once, 1
 * daily every Cada days, 2 on masked weekdays, 3 monthly by day number or n-th weekday, and 4
 * yearly. init and cleanup build and drop an Entorno around each test, so every case starts from a
 * fresh database and a fixed clock.
 */
#include "Entorno.h"

#include "scheduler/clsNextTarea.h"
#include "support/TestMain.h"

// Cases name only the fields that differ from the usual send; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The defaults describe a daily send at 09:00 that starts on 01/03/2005, has no end, and is
// checked at Wednesday 16/03/2005 10:00:00. Rows override only what they test.
struct Caso
{
    QString ahora = QStringLiteral("16/03/2005 10:00:00");
    int periodicidad = 1;
    // Run hour as HH:mm. programar stores it as a time on the date 1899-12-30.
    QString hora = QStringLiteral("09:00");
    QString ini = QStringLiteral("01/03/2005");
    // Left empty, programar stores 31/12/9999, which acts as no end.
    QString fin;
    // Extra Automaticos columns, such as Cada or DiasSemana, written by name after the insert.
    QVariantMap otras;
    // 1 selects CalcularProximaTarea. Any other value selects CalcularProximaTarea2, which counts
    // from the start of today.
    int variante = 1;
};

// DiasSemana is a bit mask with Monday as 1, Tuesday 2 and Wednesday 4, up to Sunday 64, repeating
// every cada weeks. For example, 9 = 1 + 8 is Monday and Thursday, and 128 sets no weekday at all.
QVariantMap semana(int mascara, int cada = 1)
{
    return {{QStringLiteral("DiasSemana"), mascara}, {QStringLiteral("Cada"), cada}};
}
// A day number past the month's end falls on the month's last day, as the rows for days 29, 30 and
// 31 show.
QVariantMap diaDelMes(int n)
{
    return {{QStringLiteral("MensualEsDia"), 1}, {QStringLiteral("MensualDiaMes"), n}};
}
// The k-th weekday w of the month. w counts Monday as 1 up to Saturday as 6, and k = 5 means the
// last such weekday.
QVariantMap diaSemanaDelMes(int k, int w)
{
    return {{QStringLiteral("MensualEsDia"), 0},
            {QStringLiteral("MensualNumSemana"), k},
            {QStringLiteral("MensualDiaSemana"), w}};
}
// A day the month lacks falls on its last day: 29/02 runs on 28/02 in common years, and 31/04 on
// 30/04.
QVariantMap anual(int dia, int mes)
{
    return {{QStringLiteral("AnualDia"), dia}, {QStringLiteral("AnualMes"), mes}};
}
// Daily, every day.
const QVariantMap kCada1{{QStringLiteral("Cada"), 1}};

} // namespace

// Lets Caso travel through QTest data columns.
Q_DECLARE_METATYPE(Caso)

class tst_nexttarea final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a new Entorno: a fresh database and the clock at 16/03/2005 10:00:00.
    void init() { m_e.reset(new Entorno); }
    void cleanup() { m_e.reset(); }

    void proximaTarea_data()
    {
        QTest::addColumn<Caso>("caso");
        QTest::addColumn<bool>("hay");
        QTest::addColumn<QString>("fecha"); // empty: no run reported

        // fecha is the expected FechaProximaTarea. A row can report no run (hay false) and still
        // expect the date found, for example a run that lies beyond the end date.
        auto fila = [](const char *name, Caso c, bool hay, const char *fecha) {
            QTest::newRow(name) << c << hay << QString::fromLatin1(fecha);
        };
        const QString ini16 = QStringLiteral("16/03/2005");

        // Once.
        fila("once later today", {.periodicidad = 0, .hora = "10:30", .ini = ini16}, true,
             "16/03/2005 10:30");
        // The single 09:00 run has passed at 10:00, so there is no run, but the date stays
        // 16/03/2005 09:00.
        fila("once passed", {.periodicidad = 0, .ini = ini16}, false, "16/03/2005 09:00");
        // A once run stays due for the rest of its minute: it is still reported at 09:00:59 and
        // counts as passed at 09:01:00.
        fila("once at 09:00:59", {.ahora = "16/03/2005 09:00:59", .periodicidad = 0, .ini = ini16},
             true, "16/03/2005 09:00");
        fila("once at 09:01:00", {.ahora = "16/03/2005 09:01:00", .periodicidad = 0, .ini = ini16},
             false, "16/03/2005 09:00");

        // Daily: runs every `Cada` days counted from the start date.
        fila("daily at 08:00", {.ahora = "16/03/2005 08:00:00", .otras = kCada1}, true,
             "16/03/2005 09:00");
        fila("daily at 09:00:30", {.ahora = "16/03/2005 09:00:30", .otras = kCada1}, true,
             "16/03/2005 09:00");
        // At 09:01:00 today's daily run is over, so the next one is tomorrow.
        fila("daily at 09:01:00", {.ahora = "16/03/2005 09:01:00", .otras = kCada1}, true,
             "17/03/2005 09:00");
        // With Cada 3 from 01/03, the run days are 01, 04, 07, 10, 13, 16 and 19. The run on the
        // 16th passed at 09:00, so the answer is the 19th.
        fila("daily every 3 days, today's passed", {.otras = {{"Cada", 3}}}, true,
             "19/03/2005 09:00");
        // Starting on 02/03, the run days are 02, 05, 08, 11, 14 and 17, so the 16th is not one of
        // them.
        fila("daily every 3 days, not a run day", {.ini = "02/03/2005", .otras = {{"Cada", 3}}},
             true, "17/03/2005 09:00");
        fila("daily from a later start", {.ini = "20/03/2005", .otras = kCada1}, true,
             "20/03/2005 09:00");
        // A run on the end date itself is excluded, because FechaFin is stored at 00:00 of that
        // day. The date found is still reported.
        fila("daily, end tomorrow", {.fin = "17/03/2005", .otras = kCada1}, false,
             "17/03/2005 09:00");
        // When now already falls on the end date, no date is computed at all.
        fila("daily, end today",
             {.ahora = "17/03/2005 08:00:00", .fin = "17/03/2005", .otras = kCada1}, false, "");
        // A null FechaFin means the send has no end.
        fila("daily, no end date stored", {.otras = {{"Cada", 1}, {"FechaFin", QVariant()}}}, true,
             "17/03/2005 09:00");

        // Weekly.
        fila("weekly Monday and Thursday", {.periodicidad = 2, .otras = semana(9)}, true,
             "17/03/2005 09:00");
        fila("weekly, Thursday at 09:00:30",
             {.ahora = "17/03/2005 09:00:30", .periodicidad = 2, .otras = semana(9)}, true,
             "17/03/2005 09:00");
        // Once Thursday's minute is over, the next selected day is Monday 21/03.
        fila("weekly, Thursday at 09:01:00",
             {.ahora = "17/03/2005 09:01:00", .periodicidad = 2, .otras = semana(9)}, true,
             "21/03/2005 09:00");
        // A start on Friday 18/03 puts the Thursday before it out of reach.
        fila("weekly from Friday skips Thursday",
             {.periodicidad = 2, .ini = "18/03/2005", .otras = semana(9)}, true,
             "21/03/2005 09:00");
        // 13/03/2005 is a Sunday, and its run is past at 10:00, so the next is Sunday 20/03.
        fila("weekly Sunday on Sunday after the run",
             {.ahora = "13/03/2005 10:00:00", .periodicidad = 2, .otras = semana(64)}, true,
             "20/03/2005 09:00");
        // The end on 20/03 excludes that Sunday. There is no run, and the date reported is the
        // 13/03 run that has already passed.
        fila("weekly Sunday, end on the next Sunday",
             {.ahora = "13/03/2005 10:00:00",
              .periodicidad = 2,
              .fin = "20/03/2005",
              .otras = semana(64)},
             false, "13/03/2005 09:00");
        // Alternate weeks from 01/03 give the Wednesdays 02/03, 16/03 and 30/03, so 23/03 is
        // skipped. The 16/03 run is past at 10:00.
        fila("weekly every 2 weeks, odd week skipped", {.periodicidad = 2, .otras = semana(4, 2)},
             true, "30/03/2005 09:00");
        // Mask 128 selects no weekday, so there is no run and no date.
        fila("weekly without a day", {.periodicidad = 2, .otras = semana(128)}, false, "");

        // Monthly, day number.
        fila("monthly day 20", {.periodicidad = 3, .otras = diaDelMes(20)}, true,
             "20/03/2005 09:00");
        // Monthly by day number, the run stays current through 09:01:00 and moves to next month
        // only from 09:01:01. That is one second later than in the daily case.
        fila("monthly day 16 at 08:00",
             {.ahora = "16/03/2005 08:00:00", .periodicidad = 3, .otras = diaDelMes(16)}, true,
             "16/03/2005 09:00");
        fila("monthly day 16 at 09:01:00",
             {.ahora = "16/03/2005 09:01:00", .periodicidad = 3, .otras = diaDelMes(16)}, true,
             "16/03/2005 09:00");
        fila("monthly day 16 at 09:01:01",
             {.ahora = "16/03/2005 09:01:01", .periodicidad = 3, .otras = diaDelMes(16)}, true,
             "16/04/2005 09:00");
        // Day 10 has passed this month, so the next run is in April.
        fila("monthly day 10", {.periodicidad = 3, .otras = diaDelMes(10)}, true,
             "10/04/2005 09:00");
        fila("monthly day 31 in March", {.periodicidad = 3, .otras = diaDelMes(31)}, true,
             "31/03/2005 09:00");
        // April has no 31st, so the run falls on 30/04.
        fila("monthly day 31 after the run of 31/03",
             {.ahora = "31/03/2005 10:00:00", .periodicidad = 3, .otras = diaDelMes(31)}, true,
             "30/04/2005 09:00");
        fila("monthly day 31 during April falls on its last day",
             {.ahora = "01/04/2005 10:00:00", .periodicidad = 3, .otras = diaDelMes(31)}, true,
             "30/04/2005 09:00");
        // After 30/04, May does have a 31st.
        fila("monthly day 31 after the run of 30/04",
             {.ahora = "30/04/2005 10:00:00", .periodicidad = 3, .otras = diaDelMes(31)}, true,
             "31/05/2005 09:00");
        // Day 30 does not exist in February 2005, so the run falls on its last day, 28/02.
        fila("monthly day 30 from 31 January",
             {.ahora = "31/01/2005 10:00:00",
              .periodicidad = 3,
              .ini = "01/01/2005",
              .otras = diaDelMes(30)},
             true, "28/02/2005 09:00");
        fila("monthly day 29 in a common February",
             {.ahora = "10/02/2005 10:00:00",
              .periodicidad = 3,
              .ini = "01/01/2005",
              .otras = diaDelMes(29)},
             true, "28/02/2005 09:00");
        // 2008 is a leap year, so 29/02 exists.
        fila("monthly day 29 in a leap February",
             {.ahora = "10/02/2008 10:00:00", .periodicidad = 3, .otras = diaDelMes(29)}, true,
             "29/02/2008 09:00");
        // A start on 20/05 misses 10/05, so the first run is 10/06.
        fila("monthly day 10 from a later start",
             {.periodicidad = 3, .ini = "20/05/2005", .otras = diaDelMes(10)}, true,
             "10/06/2005 09:00");

        // Monthly, n-th weekday.
        fila("third Thursday", {.periodicidad = 3, .otras = diaSemanaDelMes(3, 4)}, true,
             "17/03/2005 09:00");
        // The second Monday of March, 14/03, has passed, so the next is April's 11/04.
        fila("second Monday passed", {.periodicidad = 3, .otras = diaSemanaDelMes(2, 1)}, true,
             "11/04/2005 09:00");
        // March 2005 has four Mondays (7, 14, 21, 28), and k = 5 picks the last one, 28/03.
        fila("last Monday", {.periodicidad = 3, .otras = diaSemanaDelMes(5, 1)}, true,
             "28/03/2005 09:00");
        // With a midnight run hour, the next third Thursday after 10/03 is 17/03 at 00:00.
        fila("third Thursday at midnight",
             {.ahora = "10/03/2005 10:00:00",
              .periodicidad = 3,
              .hora = "00:00",
              .otras = diaSemanaDelMes(3, 4)},
             true, "17/03/2005 00:00");
        fila("first Monday from June",
             {.periodicidad = 3, .ini = "01/06/2005", .otras = diaSemanaDelMes(1, 1)}, true,
             "06/06/2005 09:00");
        // w = 9 names no weekday, so there is no run and no date.
        fila("monthly weekday out of range", {.periodicidad = 3, .otras = diaSemanaDelMes(1, 9)},
             false, "");

        // Yearly.
        fila("yearly Christmas", {.periodicidad = 4, .otras = anual(25, 12)}, true,
             "25/12/2005 09:00");
        fila("yearly Christmas morning",
             {.ahora = "25/12/2005 08:00:00", .periodicidad = 4, .otras = anual(25, 12)}, true,
             "25/12/2005 09:00");
        // Once the minute of 25/12 09:00 is over, the next run is next year.
        fila("yearly Christmas after the run",
             {.ahora = "25/12/2005 09:01:00", .periodicidad = 4, .otras = anual(25, 12)}, true,
             "25/12/2006 09:00");
        fila("yearly the day after",
             {.ahora = "26/12/2005 10:00:00", .periodicidad = 4, .otras = anual(25, 12)}, true,
             "25/12/2006 09:00");
        // The end on 01/01/2006 cuts off 25/12/2006: there is no run, but that date is still
        // reported.
        fila("yearly with an end before next year",
             {.ahora = "25/12/2005 09:01:00",
              .periodicidad = 4,
              .fin = "01/01/2006",
              .otras = anual(25, 12)},
             false, "25/12/2006 09:00");
        // 2006 is a common year, so the 29/02 run falls on 28/02/2006.
        fila("yearly 29 February in a common year", {.periodicidad = 4, .otras = anual(29, 2)},
             true, "28/02/2006 09:00");
        fila("yearly 29 February in a leap year",
             {.ahora = "10/01/2008 10:00:00", .periodicidad = 4, .otras = anual(29, 2)}, true,
             "29/02/2008 09:00");
        fila("yearly 29 February after a leap year",
             {.ahora = "16/03/2008 10:00:00", .periodicidad = 4, .otras = anual(29, 2)}, true,
             "28/02/2009 09:00");
        // On 28/02/2007 after 09:01, the common-year run day is past, and the next is the real
        // 29/02/2008.
        fila("yearly 29 February, stand-in day passed before a leap year",
             {.ahora = "28/02/2007 09:01:00", .periodicidad = 4, .otras = anual(29, 2)}, true,
             "29/02/2008 09:00");
        // April has no 31st, so the run falls on 30/04.
        fila("yearly 31 April", {.periodicidad = 4, .otras = anual(31, 4)}, true,
             "30/04/2005 09:00");
        // A start on 01/06/2006 comes after 15/05/2006, so the first run is in 2007.
        fila("yearly from a later start",
             {.periodicidad = 4, .ini = "01/06/2006", .otras = anual(15, 5)}, true,
             "15/05/2007 09:00");

        // From the start of today.
        const QString tarde = QStringLiteral("16/03/2005 15:00:00");
        // At 15:00, CalcularProximaTarea2 still returns today's 09:00 run when today is a run day,
        // and otherwise the next run day.
        fila("today: daily", {.ahora = tarde, .otras = kCada1, .variante = 2}, true,
             "16/03/2005 09:00");
        // With Cada 3 from 01/03, 16/03 is a run day.
        fila("today: daily every 3 days", {.ahora = tarde, .otras = {{"Cada", 3}}, .variante = 2},
             true, "16/03/2005 09:00");
        fila("today: weekly Wednesday",
             {.ahora = tarde, .periodicidad = 2, .otras = semana(4), .variante = 2}, true,
             "16/03/2005 09:00");
        // Tuesday is not today, so the next run is Tuesday 22/03.
        fila("today: weekly Tuesday",
             {.ahora = tarde, .periodicidad = 2, .otras = semana(2), .variante = 2}, true,
             "22/03/2005 09:00");
        fila("today: third Thursday",
             {.ahora = tarde, .periodicidad = 3, .otras = diaSemanaDelMes(3, 4), .variante = 2},
             true, "17/03/2005 09:00");
        // On the third Thursday itself at 15:00, the answer is its own 09:00 run.
        fila("today: third Thursday on that day",
             {.ahora = "17/03/2005 15:00:00",
              .periodicidad = 3,
              .otras = diaSemanaDelMes(3, 4),
              .variante = 2},
             true, "17/03/2005 09:00");

        // Rows the editor could not have written.
        fila("no run hour", {.otras = {{"Cada", 1}, {"Hora", QVariant()}}}, false, "");
        // A null Hora, like periodicity 7 (outside 0..4), gives no run and no date.
        fila("periodicity out of range", {.periodicidad = 7}, false, "");
    }

    void proximaTarea()
    {
        QFETCH(Caso, caso);
        QFETCH(bool, hay);
        QFETCH(QString, fecha);
        // Moves the fixed clock to the row's moment, which the calculation reads as now.
        m_e->ahora(caso.ahora);
        Entorno::programar(1, caso.periodicidad, caso.hora, caso.ini, caso.fin, caso.otras);

        clsNextTarea calculo;
        calculo.setCodigo(1);
        if (caso.variante == 1)
            calculo.CalcularProximaTarea();
        else
            calculo.CalcularProximaTarea2();
        QCOMPARE(calculo.codigo(), 1);
        QCOMPARE(calculo.HayTarea(), hay);
        // An empty fecha means FechaProximaTarea must be an invalid QDateTime.
        if (fecha.isEmpty())
            QVERIFY(!calculo.FechaProximaTarea().isValid());
        else
            QCOMPARE(calculo.FechaProximaTarea(), Entorno::momento(fecha));
        // No row stores an UltimaTarea, so each one must read back as Nunca.
        QCOMPARE(calculo.UltimaTarea(), clsNextTarea::Nunca());
    }

    // The latest run inside a pass's window: later than its start, not later than its end.
    void vencida_data()
    {
        QTest::addColumn<Caso>("caso");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<QString>("fecha"); // empty: none

        auto fila = [](const char *name, Caso c, const char *desde, const char *hasta,
                       const char *fecha) {
            QTest::newRow(name) << c << QString::fromLatin1(desde) << QString::fromLatin1(hasta)
                                << QString::fromLatin1(fecha);
        };
        // The daily runs of 15/03 and 16/03 both lie inside the window, and the later one, 16/03
        // 09:00, is reported.
        fila("daily, two runs in the window", {.otras = kCada1}, "14/03/2005 10:00",
             "16/03/2005 09:30", "16/03/2005 09:00");
        fila("daily, window before the run", {.otras = kCada1}, "16/03/2005 08:00",
             "16/03/2005 08:59:59", "");
        // The end on 10/03 excludes its own day, so the last run is on 09/03.
        fila("daily, up to its end date", {.fin = "10/03/2005", .otras = kCada1},
             "01/03/2005 10:00", "16/03/2005 10:00", "09/03/2005 09:00");
        // The window's start is open and its end is closed. A run exactly at desde does not count,
        // while one exactly at hasta does, as the next row shows.
        fila("monthly, the run at the window's start", {.periodicidad = 3, .otras = diaDelMes(16)},
             "16/03/2005 09:00", "16/03/2005 09:30", "");
        fila("monthly, the run at the window's end", {.periodicidad = 3, .otras = diaDelMes(16)},
             "16/03/2005 08:59:59", "16/03/2005 09:00", "16/03/2005 09:00");
        fila("monthly, three months",
             {.periodicidad = 3, .ini = "01/01/2005", .otras = diaDelMes(16)}, "01/01/2005 00:00",
             "20/03/2005 00:00", "16/03/2005 09:00");
        // The second Wednesdays of 2005 are 09/02 and 09/03, and the later one is reported.
        fila("second Wednesday",
             {.periodicidad = 3, .ini = "01/01/2005", .otras = diaSemanaDelMes(2, 3)},
             "01/02/2005 00:00", "16/03/2005 10:00", "09/03/2005 09:00");
        // The runs on Monday 14/03 and Wednesday 16/03 are both inside, and the latest is
        // reported.
        fila("weekly Monday and Wednesday", {.periodicidad = 2, .otras = semana(5)},
             "14/03/2005 08:00", "16/03/2005 10:00", "16/03/2005 09:00");
        fila("weekly, the run at the window's start", {.periodicidad = 2, .otras = semana(5)},
             "16/03/2005 09:00", "16/03/2005 10:00", "");
        // The yearly runs fall in 2003, 2004 and 2005. The 2005 run sits exactly on hasta and
        // counts.
        fila("yearly over two years",
             {.periodicidad = 4, .ini = "01/01/2003", .otras = anual(16, 3)}, "01/01/2003 00:00",
             "16/03/2005 09:00", "16/03/2005 09:00");
        fila("once", {.periodicidad = 0, .ini = "16/03/2005"}, "16/03/2005 08:00",
             "16/03/2005 10:00", "16/03/2005 09:00");
        // The single run sits exactly at desde, so the open start excludes it.
        fila("once, already behind", {.periodicidad = 0, .ini = "16/03/2005"}, "16/03/2005 09:00",
             "16/03/2005 10:00", "");
    }

    void vencida()
    {
        QFETCH(Caso, caso);
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        QFETCH(QString, fecha);
        // The clock stays at the Entorno default, and only the window is passed to the
        // calculation.
        Entorno::programar(1, caso.periodicidad, caso.hora, caso.ini, caso.fin, caso.otras);
        clsNextTarea calculo;
        calculo.setCodigo(1);
        calculo.CalcularVencida(Entorno::momento(desde), Entorno::momento(hasta));
        QCOMPARE(calculo.HayTarea(), !fecha.isEmpty());
        if (!fecha.isEmpty())
            QCOMPARE(calculo.FechaProximaTarea(), Entorno::momento(fecha));
    }

    // k = 5 gives the last weekday w of the month, whether the month has four or five of them.
    void dayWeekOfMonth_data()
    {
        QTest::addColumn<int>("mes");
        QTest::addColumn<int>("anio");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("w");
        QTest::addColumn<QDate>("dia");
        QTest::newRow("first Monday") << 3 << 2005 << 1 << 1 << QDate(2005, 3, 7);
        QTest::newRow("last Thursday") << 3 << 2005 << 5 << 4 << QDate(2005, 3, 31);
        // February 2005 has four Mondays, and k = 5 gives the last one, 28/02.
        QTest::newRow("last Monday of February") << 2 << 2005 << 5 << 1 << QDate(2005, 2, 28);
        // December 2005 has five Saturdays (3, 10, 17, 24, 31), and k = 5 gives the fifth.
        QTest::newRow("last Saturday") << 12 << 2005 << 5 << 6 << QDate(2005, 12, 31);
        // Day 1 itself counts as the first Friday.
        QTest::newRow("first Friday on day 1") << 4 << 2005 << 1 << 5 << QDate(2005, 4, 1);
    }

    void dayWeekOfMonth()
    {
        QFETCH(int, mes);
        QFETCH(int, anio);
        QFETCH(int, k);
        QFETCH(int, w);
        QFETCH(QDate, dia);
        QCOMPARE(clsNextTarea::DayWeekOfMonth(mes, anio, k, w), dia);
    }

    // One calculator serves a whole pass: a row without a run must not report the run or the
    // last run of the row before it.
    void twoRowsInOnePass()
    {
        // Row 1 is daily with a stored last run of 16/03 09:00. Row 2 ended on 10/03. Row 3 has
        // only Codigo and Nombre and no schedule.
        Entorno::programar(
            1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
            {{QStringLiteral("Cada"), 1},
             {QStringLiteral("UltimaTarea"), QStringLiteral("2005-03-16 09:00:00")}});
        Entorno::programar(2, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"),
                           QStringLiteral("10/03/2005"), {{QStringLiteral("Cada"), 1}});
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (3,'x')"));

        clsNextTarea calculo;
        calculo.setCodigo(1);
        calculo.CalcularProximaTarea();
        QVERIFY(calculo.HayTarea());
        QCOMPARE(calculo.FechaProximaTarea(), Entorno::momento(QStringLiteral("17/03/2005 09:00")));
        // UltimaTarea reads the stored column back as a moment.
        QCOMPARE(calculo.UltimaTarea(), Entorno::momento(QStringLiteral("16/03/2005 09:00")));

        // Reusing the calculator for row 2 must drop row 1's date and last run.
        calculo.setCodigo(2);
        calculo.CalcularProximaTarea();
        QVERIFY(!calculo.HayTarea());
        QVERIFY(!calculo.FechaProximaTarea().isValid());
        QCOMPARE(calculo.UltimaTarea(), clsNextTarea::Nunca());

        // Row 1 again and then the bare row 3: nothing may carry over, and codigo follows the
        // latest setCodigo.
        calculo.setCodigo(1);
        calculo.CalcularProximaTarea();
        calculo.setCodigo(3);
        calculo.CalcularProximaTarea();
        QCOMPARE(calculo.codigo(), 3);
        QVERIFY(!calculo.HayTarea());
        QVERIFY(!calculo.FechaProximaTarea().isValid());
        QCOMPARE(calculo.UltimaTarea(), clsNextTarea::Nunca());
    }

private:
    // Rebuilt in init and released in cleanup, so no two tests share a database.
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_GUILESS_MAIN(tst_nexttarea)
#include "tst_nexttarea.moc"
