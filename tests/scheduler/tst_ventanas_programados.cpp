/*
 * Tests the scheduled-send windows: the schedule control, the editor of one send and its
 * recipients, the list window and the send-now window. Each test gets a fresh Entorno from init,
 * so the database and the captured dialogs start empty. Messages are recorded in m_e->dialogs
 * instead of being shown, and answers are queued before the call that asks. Modal windows are
 * driven through Entorno::enModal, whose second callback receives the modal widget. Work done on a
 * worker is awaited with QTRY macros or signal spies, and the results are read back with Entorno's
 * query helpers.
 */
#include "Entorno.h"

#include "addressbook/ui/frmSeleccionMensaje.h"
#include "controls/ctrNumberPick.h"
#include "scheduler/clsTareasPendientes.h"
#include "scheduler/ui/TextoLimitado.h"
#include "scheduler/ui/ctrScheduledTask.h"
#include "scheduler/ui/frmEmergencias.h"
#include "scheduler/ui/frmMenAuto.h"
#include "scheduler/ui/frmNewMenAuto2.h"
#include "scheduler/ui/frmSeleccionMensaje2.h"
#include "shell/Rutinas.h"
#include "support/TestMain.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTimeEdit>
#include <QTreeWidget>

#include <stdexcept>
#include <vector>

namespace {

// Title of the critical messages the schedule control shows on rejected input; controlWrites
// checks it against the first captured message.
const QString kTituloError = QStringLiteral("Error - Entrada de datos");
// Shown when an edited end date falls before the start date; the end date then keeps its previous
// value.
const QString kAntesInicio =
    QStringLiteral("La fecha seleccionada, no debe ser anterior a la fecha de inicio.");
// Shown when an edited date falls before the environment's current day; that date is then set to
// the current day.
const QString kAntesHoy =
    QStringLiteral("La fecha seleccionada, no debe ser anterior a la fecha actual.");
// Shown when the weekly day mask would become empty; the mask falls back to the first day.
const QString kUnDia = QStringLiteral("Debe de seleccionar al menos un día de la semana");

// Flattens the top-level rows into "col0|col1|…" strings in display order, so a whole list can be
// compared in one QCOMPARE. An empty column still adds its separator: "Sin|0|no|" has an empty
// last column.
QStringList lineas(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cols;
        for (int c = 0; c < list->columnCount(); ++c)
            cols << list->topLevelItem(i)->text(c);
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

void elegir(QTreeWidget *list, const QString &texto)
{
    // QTreeWidget::findItems searches column 0 by default, so only the first column's text is
    // matched here.
    const QList<QTreeWidgetItem *> items = list->findItems(texto, Qt::MatchExactly);
    // A QVERIFY failure inside this helper records the failure and returns from the helper only;
    // the calling test carries on with its next step.
    QVERIFY(!items.isEmpty());
    // When several rows match, the first in display order is selected; twoSendsOfOneName selects
    // by row index instead for that reason.
    list->setCurrentItem(items.first());
}

// A user's pick of a date in a picker: the picker tells its handler as it does after typing.
void teclearFecha(QDateEdit *picker, const QDate &date)
{
    // QDateEdit::setDate emits dateChanged only when the date differs, so picking the date already
    // shown runs no handler and no check.
    picker->setDate(date);
}

} // namespace

// Each slot runs between init and cleanup, so no test sees another test's rows, dialogs or
// recorded actions.
class tst_ventanas_programados final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A fresh environment per test: the database, the clock and the captured dialogs all start
        // over.
        m_e.reset(new Entorno);
        // Loads the contacts that later tests pick by alias in the pickers, such as Ana and Pedro.
        Entorno::contactosDePrueba();
        // m_envio is a member that outlives each test, so it has to be emptied here.
        m_envio.clear();
        // Registers the two actions the send-now path calls. Each handler appends its own name to
        // m_envio and returns true, so a test can check that the send window was shown and
        // refreshed, and in which order.
        for (const char *name : {"frmEnvio.Show", "frmEnvio.msActualizaLista"}) {
            // name points to a string literal with static storage, so it is still valid whenever
            // the handler runs.
            m_acciones.emplace_back(QLatin1String(name), [this, name](const QVariantList &) {
                m_envio << QLatin1String(name);
                return QVariant(true);
            });
        }
    }
    void cleanup()
    {
        // Ends the registered actions before the environment they were registered in is destroyed.
        m_acciones.clear();
        m_e.reset();
    }

    // ---- Schedule control -------------------------------------------------------------------

    void controlReadsAfterCreation()
    {
        // A new control should hold the defaults and should not have emitted Change while it was
        // being built.
        ctrScheduledTask t;
        QSignalSpy cambios(&t, &ctrScheduledTask::Change);
        const QDate hoy(2005, 3, 16);
        // Periodicity 0 is the one-off mode, matching the "once" row of summaryTexts.
        QCOMPARE(t.Periodicidad(), 0);
        // The default time is the next full hour after the environment's clock. At the default
        // instant of 16/03/2005 10:00:00 (the Registro that sendNowQueuesEveryRecipient queues),
        // that gives 11:00.
        QCOMPARE(t.Hora(), QStringLiteral("11:00"));
        QCOMPARE(t.p_UnaSolaVez_Fecha(), hoy);
        QCOMPARE(t.p_Fecha_Ini(), hoy);
        QVERIFY(!t.p_Fecha_Es_Fin());
        // 31/12/9999 stands for "no end date", which is why p_Fecha_Es_Fin is false at the same
        // time.
        QCOMPARE(t.p_Fecha_Fin(), QDate(9999, 12, 31));
        QCOMPARE(t.p_Diaria_Cada(), qint16(1));
        QCOMPARE(t.p_Semanal_Cada(), qint16(1));
        QCOMPARE(t.p_Semanal_Dias(), qint16(1));
        QVERIFY(t.p_Mensual_Es_Dia());
        QCOMPARE(t.p_Mensual_Dia_Mes(), qint16(1));
        QCOMPARE(t.p_Mensual_Num_Semana(), 1);
        QCOMPARE(t.p_Mensual_dia_Semana(), 1);
        QCOMPARE(t.p_Anual_Dia(), qint16(1));
        // The yearly month defaults to the current month, March.
        QCOMPARE(t.p_Anual_Mes(), qint16(3));
        // The week-of-month combo stays disabled while the monthly mode is "by day of month", the
        // default that p_Mensual_Es_Dia reports.
        QVERIFY(!t.cmbMesSemana->isEnabled());
        QCOMPARE(t.cmbTipoTask->itemText(3), QStringLiteral("Mesualmente"));
        QCOMPARE(cambios.count(), 0);

        // At 23:30 the next full hour is midnight.
        m_e->ahora(QStringLiteral("16/03/2005 23:30:00"));
        // A temporary control built after the clock moves: from 23:30 the next full hour wraps to
        // 00:00.
        QCOMPARE(ctrScheduledTask().Hora(), QStringLiteral("00:00"));
    }

    void controlWrites()
    {
        ctrScheduledTask t;
        // Shown so that the check boxes report their real checked state when written through the
        // setters.
        t.show();
        QSignalSpy cambios(&t, &ctrScheduledTask::Change);
        // setHora pads the hour to two digits.
        t.setHora(QStringLiteral("9:05"));
        QCOMPARE(t.Hora(), QStringLiteral("09:05"));

        // 65 is 1 + 64, the first and seventh bits, so chkDay[0] and chkDay[6] are the boxes that
        // get checked.
        t.setP_Semanal_Dias(65);
        QCOMPARE(t.p_Semanal_Dias(), qint16(65));
        QVERIFY(t.chkDay[0]->isChecked() && t.chkDay[6]->isChecked());
        QVERIFY(m_e->dialogs.messages.isEmpty());
        // Writing an empty mask is refused with kUnDia as a critical message, and the mask falls
        // back to 1.
        t.setP_Semanal_Dias(0);
        QCOMPARE(m_e->dialogs.texts(), QStringList{kUnDia});
        QCOMPARE(m_e->dialogs.messages.first().title, kTituloError);
        QCOMPARE(m_e->dialogs.messages.first().icon, runtime::Icon::Critical);
        QCOMPARE(t.p_Semanal_Dias(), qint16(1));

        // Writing the open-end date clears the end-date flag, while a real date sets it.
        t.setP_Fecha_Fin(QDate(9999, 12, 31));
        QVERIFY(!t.p_Fecha_Es_Fin());
        QCOMPARE(t.p_Fecha_Fin(), QDate(9999, 12, 31));
        t.setP_Fecha_Fin(QDate(2005, 4, 1));
        QVERIFY(t.p_Fecha_Es_Fin());
        QCOMPARE(t.p_Fecha_Fin(), QDate(2005, 4, 1));
        // A stored end date is taken as it is, without the checks of an edit.
        t.setP_Fecha_Fin(QDate(2005, 3, 1));
        QCOMPARE(t.p_Fecha_Fin(), QDate(2005, 3, 1));
        // The single message is still the one from the empty day mask; none of the date writes
        // added one.
        QCOMPARE(m_e->dialogs.messages.size(), 1);
        // Writes through the setters do emit Change, unlike construction.
        QVERIFY(cambios.count() > 0);

        // -1 is accepted as it is. Valid periodicities run from 0 to 4, so 5 throws and leaves the
        // stored 2 unchanged.
        t.setPeriodicidad(-1);
        QCOMPARE(t.Periodicidad(), -1);
        t.setPeriodicidad(2);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, t.setPeriodicidad(5));
        QCOMPARE(t.Periodicidad(), 2);
        // Month 0 is accepted, while 13 throws; a weekday of 8 and an hour of "25:99" throw as
        // well.
        t.setP_Anual_Mes(0);
        QCOMPARE(t.p_Anual_Mes(), qint16(0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, t.setP_Anual_Mes(13));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, t.setP_Mensual_dia_Semana(8));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, t.setHora(QStringLiteral("25:99")));
    }

    void controlEdits()
    {
        ctrScheduledTask t;
        t.show();
        // Unticking the only day.
        t.chkDay[0]->click();
        QVERIFY(t.chkDay[0]->isChecked());
        QCOMPARE(m_e->dialogs.texts(), QStringList{kUnDia});
        m_e->dialogs.clear();

        // Daily mode, so the start/end date pair applies.
        t.setPeriodicidad(1);
        t.setP_Fecha_Ini(QDate(2005, 3, 20));
        // Ticking the box enables the end-date picker and moves the end date up to the start date,
        // 20/03.
        t.chkFechaFin->click();
        QVERIFY(t.dpFechaFin->isEnabled());
        // Ticking the end date brings it up to the start date.
        QCOMPARE(t.p_Fecha_Fin(), QDate(2005, 3, 20));
        // 18/03 is before the 20/03 start date, so kAntesInicio is shown and the end date stays at
        // 20/03.
        teclearFecha(t.dpFechaFin, QDate(2005, 3, 18));
        QCOMPARE(m_e->dialogs.texts(), QStringList{kAntesInicio});
        QCOMPARE(t.p_Fecha_Fin(), QDate(2005, 3, 20));
        m_e->dialogs.clear();

        // The start moves back to 01/03 while the end date stays at 20/03.
        t.setP_Fecha_Ini(QDate(2005, 3, 1));
        // 10/03 is after the 01/03 start but before today, 16/03. That gives kAntesHoy, and the
        // end date becomes today rather than its old 20/03.
        teclearFecha(t.dpFechaFin, QDate(2005, 3, 10));
        QCOMPARE(m_e->dialogs.texts(), QStringList{kAntesHoy});
        QCOMPARE(t.p_Fecha_Fin(), QDate(2005, 3, 16));
        m_e->dialogs.clear();

        // A later start date moves the end date along, silently.
        teclearFecha(t.dpFechaIni, QDate(2005, 4, 2));
        // A start date of 02/04 is later than the 16/03 end, so the end date follows it to 02/04
        // with no message.
        QCOMPARE(t.p_Fecha_Fin(), QDate(2005, 4, 2));
        QVERIFY(m_e->dialogs.messages.isEmpty());

        // A one-off date chosen in the past becomes today, with the keyboard as with the mouse;
        // a date written by the host is taken as it is.
        t.setPeriodicidad(0);
        // A past one-off date written by the host passes with no check; the next line puts it back
        // on today before the keyboard test.
        t.setP_UnaSolaVez_Fecha(QDate(2005, 3, 1));
        QVERIFY(m_e->dialogs.messages.isEmpty());
        t.setP_UnaSolaVez_Fecha(QDate(2005, 3, 16));
        QSignalSpy cambios(&t, &ctrScheduledTask::Change);
        // The calendar's inner table takes the arrow keys, as it does when a user navigates with
        // the keyboard.
        auto *dias = t.mvFecha->findChild<QTableView *>();
        QVERIFY(dias);
        dias->setFocus();
        // Up moves one week back, from 16/03 to 09/03, which is before today. The message is
        // shown, the date returns to 16/03, and Change is still emitted once.
        QTest::keyClick(dias, Qt::Key_Up);
        QCOMPARE(m_e->dialogs.texts(), QStringList{kAntesHoy});
        QCOMPARE(t.p_UnaSolaVez_Fecha(), QDate(2005, 3, 16));
        QCOMPARE(cambios.count(), 1);
        // Down from 16/03 gives 23/03, which is accepted. That is a second Change, and still only
        // one message.
        QTest::keyClick(dias, Qt::Key_Down);
        QCOMPARE(t.p_UnaSolaVez_Fecha(), QDate(2005, 3, 23));
        QCOMPARE(cambios.count(), 2);
        QCOMPARE(m_e->dialogs.messages.size(), 1);
    }

    void controlPanels()
    {
        ctrScheduledTask t;
        t.show();
        // Index 2 shows its own panel together with the date-range frame and hides the one-off
        // panel.
        t.cmbTipoTask->setCurrentIndex(2);
        QVERIFY(t.frame1[2]->isVisible() && t.frameFechaIniFechaFin->isVisible());
        QVERIFY(!t.frame1[0]->isVisible());
        // Index 0, the one-off mode, shows frame1[0] and hides the date range, since a single date
        // has no range.
        t.cmbTipoTask->setCurrentIndex(0);
        QVERIFY(t.frame1[0]->isVisible() && !t.frameFechaIniFechaFin->isVisible());
        // Choosing the second monthly option enables cmbMesSemana and disables crtNumberPick3.
        t.Option1[1]->click();
        QVERIFY(t.cmbMesSemana->isEnabled() && !t.crtNumberPick3->isEnabled());
    }

    // Each number picker is one line high, however tall the panel that holds it.
    void controlPickersKeepTheirHeight()
    {
        ctrScheduledTask t;
        t.show();
        // The window has to be exposed, so the layouts give real geometry before heights are
        // compared.
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        // A picker's own text box size hint is taken as the height of one line.
        const int linea = t.crtNumberPick1->txtNumber->sizeHint().height();
        // Periodicities 1 to 4 in turn. processEvents applies the layout, and each panel must be
        // taller than two lines, so that a picker stretched to fill its panel would fail the check
        // below.
        for (int tipo = 1; tipo <= 4; ++tipo) {
            t.cmbTipoTask->setCurrentIndex(tipo);
            QApplication::processEvents();
            QVERIFY(t.frame1[tipo]->height() > 2 * linea);
        }
        for (ctrNumberPick *p :
             {t.crtNumberPick1, t.crtNumberPick2, t.crtNumberPick3, t.crtNumberPickAnualDia})
            QVERIFY2(p->height() <= linea,
                     qPrintable(p->objectName() + QStringLiteral(" %1 high").arg(p->height())));
    }

    // ---- Editor -----------------------------------------------------------------------------

    void summaryTexts_data()
    {
        // Each row pairs a periodicity with the exact label text it should produce. Lines are
        // joined with CRLF, and the periodic rows share the fechas tail with the start date, the
        // open end date and the hour.
        QTest::addColumn<int>("periodicidad");
        QTest::addColumn<QString>("resumen");
        const QString fechas =
            QStringLiteral("Fecha Inicio: 16/03/2005\r\nFecha Fin: 31/12/9999\r\n\r\nHORA:09:30");
        QTest::newRow("once") << 0 << "Una sola vez\r\n16/03/2005\r\nHORA:09:30";
        QTest::newRow("daily") << 1 << "Diariamente\r\nCada 2 día\r\n" + fechas;
        // Three day names follow from the 1 + 4 + 64 mask that summaryTexts writes, listed in this
        // order.
        QTest::newRow("weekly")
            << 2 << "Semanalmente\r\nCada 1 semana\r\ncada: Dom Miercoles Lunes \r\n" + fechas;
        QTest::newRow("monthly") << 3
                                 << "\r\nMensualmente\r\nEl tercero Jueves de cada mes.\r\n" +
                                        fechas;
        QTest::newRow("yearly") << 4 << "Anualmente\r\nDia: 25 Mes:diciembre\r\n" + fechas;
    }
    void summaryTexts()
    {
        QFETCH(int, periodicidad);
        QFETCH(QString, resumen);
        frmNewMenAuto2 w;
        // Code 1 has no stored row, so the label starts with the no-task text.
        w.setCodigo(1);
        QCOMPARE(w.lblTarea->text(), QStringLiteral("No hay ninguna tarea programada"));
        // Turning the schedule on makes the label follow the control.
        w.optTask[1]->click();
        ctrScheduledTask &t = *w.ctrScheduledTask1;
        // Every periodicity's values are written before the periodicity itself, so only the chosen
        // mode's part reaches the label.
        t.setHora(QStringLiteral("09:30"));
        // Every 2 days gives "Cada 2 día" in the daily row.
        t.setP_Diaria_Cada(2);
        t.setP_Semanal_Dias(1 + 4 + 64);
        t.setP_Mensual_Es_Dia(false);
        // Third week and weekday 4 give "El tercero Jueves" in the monthly row.
        t.setP_Mensual_Num_Semana(3);
        t.setP_Mensual_dia_Semana(4);
        t.setP_Anual_Dia(25);
        t.setP_Anual_Mes(12);
        t.setPeriodicidad(periodicidad);
        QCOMPARE(w.lblTarea->text(), resumen);
        // Switching back to no schedule replaces the summary with the fixed no-task text.
        w.optTask[0]->click();
        QCOMPARE(w.lblTarea->text(), QStringLiteral("No hay ninguna tera programada"));
    }

    void editorLoadsASend()
    {
        // A stored weekly send, periodicity 2, with an end date, every 2 weeks, day mask 9 and a
        // previous run. The editor should read every one of these back.
        Entorno::programar(
            3, 2, QStringLiteral("08:15"), QStringLiteral("01/03/2005"),
            QStringLiteral("01/06/2005"),
            {{QStringLiteral("Cada"), 2},
             {QStringLiteral("DiasSemana"), 9},
             {QStringLiteral("UltimaTarea"), QStringLiteral("2005-03-14 08:15:00")}});
        // "600000003" is the short form of a test contact's number, and it is listed as Pedro.
        Entorno::destinatario(3, QStringLiteral("600000003"), QStringLiteral("Hola Pedro"));
        Entorno::destinatario(3, QStringLiteral("0034600000001"), QStringLiteral("Hola Ana"));
        // This number belongs to no contact. It is left out of both the list and the count, so the
        // label says 2 messages for 3 stored rows.
        Entorno::destinatario(3, QStringLiteral("0034699999999"), QStringLiteral("Nadie"));

        frmNewMenAuto2 w;
        w.setCodigo(3);
        QVERIFY(w.existe());
        QCOMPARE(w.txtNombre->text(), QStringLiteral("Envío Múltiple nº 3"));
        QVERIFY(w.optTask[1]->isChecked());
        const ctrScheduledTask &t = *w.ctrScheduledTask1;
        QCOMPARE(t.Periodicidad(), 2);
        QCOMPARE(t.Hora(), QStringLiteral("08:15"));
        QCOMPARE(t.p_Semanal_Dias(), qint16(9));
        QCOMPARE(t.p_Semanal_Cada(), qint16(2));
        QCOMPARE(t.p_Fecha_Fin(), QDate(2005, 6, 1));
        QCOMPARE(lineas(w.ListView1), (QStringList{"Ana|Hola Ana", "Pedro|Hola Pedro"}));
        QCOMPARE(w.lblContactos->text(), QStringLiteral("Este envío tiene 2 mensaje(s)"));
        QVERIFY(m_e->dialogs.messages.isEmpty());
        // Changing tab must not touch the stored last run.
        w.XTab1->setCurrentIndex(2);
        QCOMPARE(Entorno::ultimaTarea(3), QStringLiteral("2005-03-14 08:15:00"));
    }

    // Today's 09:00 run went out; editing the send does not make it due again, and a changed
    // time gives the next run from the new values.
    void editAfterASentRun()
    {
        // A daily 09:00 send that already ran at 09:00 today.
        Entorno::programar(
            1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
            {{QStringLiteral("Cada"), 1},
             {QStringLiteral("UltimaTarea"), QStringLiteral("2005-03-16 09:00:00")}});
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Hola"));
        // The pending-task watch starts at 08:00 today, so today's 09:00 falls inside the watched
        // span.
        clsTareasPendientes::VigilarDesde(Entorno::instante(QStringLiteral("16/03/2005 08:00")));
        {
            frmNewMenAuto2 w;
            w.setCodigo(1);
            // Schedule off and on, plus a day box, then close without saving: none of this may
            // reset UltimaTarea.
            w.optTask[0]->click();
            w.optTask[1]->click();
            w.ctrScheduledTask1->chkDay[4]->click();
            w.close();
        }
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 09:00:00"));
        // At 10:00:30 a reload finds nothing due, because the stored last run covers today's
        // 09:00.
        m_e->ahora(QStringLiteral("16/03/2005 10:00:30"));
        clsTareasPendientes().ReLoad();
        QVERIFY(!clsTareasPendientes().PendientesEnviar());
        QVERIFY(m_e->dialogs.messages.isEmpty());
        QCOMPARE(Entorno::enCola(), 0);

        // 09:30 has passed today: the next run is tomorrow's; 11:00 is still to come today.
        const QList<QPair<const char *, const char *>> ediciones{{"09:30", "16/03/2005 10:30:00"},
                                                                 {"11:00", "16/03/2005 11:00:20"}};
        // Each pass saves a new time with XPButton2, moves the clock, then reloads. 09:30 saved at
        // 10:00:30 and checked at 10:30:00 has already passed today, so nothing is queued. 11:00
        // checked at 11:00:20 is due, so exactly one run is queued and UltimaTarea becomes 11:00
        // today.
        for (const auto &[hora, pasada] : ediciones) {
            frmNewMenAuto2 w;
            w.setCodigo(1);
            w.ctrScheduledTask1->setHora(QLatin1String(hora));
            w.XPButton2->click();
            m_e->ahora(QLatin1String(pasada));
            clsTareasPendientes().ReLoad();
        }
        QCOMPARE(Entorno::enCola(), 1);
        QCOMPARE(Entorno::ultimaTarea(1), QStringLiteral("2005-03-16 11:00:00"));
    }

    // "&Cerrar" writes the chosen periodicity's columns and leaves the others as stored.
    void closeWritesThePeriodicityColumns()
    {
        // Stored as weekly, every 3 weeks, day mask 5, with no end date.
        Entorno::programar(4, 2, QStringLiteral("08:00"), QStringLiteral("01/03/2005"), {},
                           {{QStringLiteral("Cada"), 3}, {QStringLiteral("DiasSemana"), 5}});
        frmNewMenAuto2 w;
        w.setCodigo(4);
        w.txtNombre->setText(QStringLiteral("Cumpleaños"));
        ctrScheduledTask &t = *w.ctrScheduledTask1;
        // Switched to monthly, day 20 of the month, at 7:45.
        t.setPeriodicidad(3);
        t.setP_Mensual_Es_Dia(true);
        t.setP_Mensual_Dia_Mes(20);
        t.setHora(QStringLiteral("7:45"));
        w.XPButton2->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // The time is stored on the 1899-12-30 date with the hour padded to 07:45. Cada 3 and
        // DiasSemana 5 keep their weekly values, and MensualNumSemana stays empty.
        QCOMPARE(Entorno::rows(QStringLiteral(
                     "select Nombre,TareaProgramada,Hora,Periodicidad,FechaIni,FechaFin,Cada,"
                     "DiasSemana,MensualEsDia,MensualDiaMes,MensualNumSemana from Automaticos")),
                 QStringList{"Cumpleaños|1|1899-12-30 07:45:00|3|2005-03-01 00:00:00|"
                             "9999-12-31 00:00:00|3|5|1|20|"});

        // "No programar" keeps the schedule as stored, and it comes back.
        frmNewMenAuto2 w2;
        w2.setCodigo(4);
        // Saving with no schedule writes TareaProgramada 0 only; Periodicidad 3 and day 20 remain.
        w2.optTask[0]->click();
        w2.XPButton2->click();
        QCOMPARE(Entorno::rows(QStringLiteral(
                     "select TareaProgramada,Periodicidad,MensualDiaMes from Automaticos")),
                 QStringList{"0|3|20"});
        frmNewMenAuto2 w3;
        w3.setCodigo(4);
        w3.optTask[1]->click();
        // Turning the schedule on again brings back the stored day 20.
        QCOMPARE(w3.ctrScheduledTask1->p_Mensual_Dia_Mes(), qint16(20));
    }

    void newSendClosedWithoutRecipientsLeavesNoRow()
    {
        frmNewMenAuto2 w;
        // Code 7 has no row, as existe confirms.
        w.setCodigo(7);
        QVERIFY(!w.existe());
        w.optTask[1]->click();
        // Saving with a schedule but no recipients writes no send row at all.
        w.XPButton2->click();
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from Automaticos")).toInt(), 0);
    }

    void addingRecipientsThroughThePicker()
    {
        frmNewMenAuto2 w;
        w.setCodigo(1);
        // The apostrophe and accented letters in the name and the message check that quoting works
        // on the way into the database.
        w.txtNombre->setText(QStringLiteral("L'Équipe"));
        Entorno::enModal([&] { w.msAgregarContactos(); },
                         [](QWidget *modal) {
                             auto *picker = qobject_cast<frmSeleccionMensaje *>(modal);
                             QVERIFY(picker);
                             elegir(picker->lstcontactos, QStringLiteral("Ana"));
                             // Each Command1_Click adds the contact currently selected; Ana and
                             // Pedro are added one at a time.
                             picker->Command1_Click();
                             elegir(picker->lstcontactos, QStringLiteral("Pedro"));
                             picker->Command1_Click();
                             picker->txtMensaje->setPlainText(QStringLiteral("Hola, mañana'"));
                             // With Check1 ticked, each recipient's text gets the alias and ", "
                             // in front of it, as the expected list below shows.
                             picker->Check1->setChecked(true);
                             picker->cmdAdd_Click();
                         });
        // The rows are written and listed off the windows' thread.
        QTRY_COMPARE(lineas(w.ListView1),
                     (QStringList{"Ana|Ana, Hola, mañana'", "Pedro|Pedro, Hola, mañana'"}));
        // The send row holds the code and the name. TareaProgramada reads back empty, because no
        // schedule was saved.
        QCOMPARE(Entorno::rows(QStringLiteral("select Codigo,Nombre,TareaProgramada from "
                                              "Automaticos")),
                 QStringList{"1|L'Équipe|"});
        // The shared sDestinos is left with nothing once the addition is over.
        QVERIFY(sDestinos.isEmpty());

        // Another send of that name refuses the next addition.
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (9,'Otro')"));
        // "otro" differs from the stored 'Otro' only in case, and the addition is still refused.
        w.txtNombre->setText(QStringLiteral("otro"));
        w.msAgregarContactos();
        QCOMPARE(m_e->dialogs.texts(),
                 QStringList{"El nombre seleccionado para este Envío Múltiple ya existe..."});
    }

    // A list's members are its contacts by number, not their namesakes, each once with a
    // contact also chosen on its own; the window stays open and takes no other change until
    // they are listed.
    void addingAListKeepsTheWindowUntilListed()
    {
        // A second contact, aliased "ana" in lowercase with another number. It is a namesake of
        // Ana and is not in the list.
        Entorno::contacto(QStringLiteral("0034600000009"), QStringLiteral("ana"), 1);
        Entorno::exec(QStringLiteral("insert into Grupos (Grupo, Nombre) values (1, 'Clientes')"));
        // The list's members are given by number. Once listed they appear as Ana and Luis, and
        // "ana" is not among them.
        Entorno::exec(QStringLiteral("insert into AboGrup (Abonado, Grupo) values "
                                     "('0034600000001', 1), ('+34600000002', 1)"));
        frmNewMenAuto2 w;
        w.setCodigo(1);
        w.txtNombre->setText(QStringLiteral("Clientes"));
        w.show();
        Entorno::enModal([&] { w.msAgregarContactos(); },
                         [](QWidget *modal) {
                             auto *picker = qobject_cast<frmSeleccionMensaje *>(modal);
                             QVERIFY(picker);
                             // List names are searched in column 1 of the lists tree.
                             const QList<QTreeWidgetItem *> listas = picker->lstlistas->findItems(
                                 QStringLiteral("Clientes"), Qt::MatchExactly, 1);
                             QCOMPARE(listas.size(), 1);
                             picker->lstlistas->setCurrentItem(listas.first());
                             picker->Command2_Click();
                             elegir(picker->lstcontactos, QStringLiteral("Ana"));
                             picker->Command1_Click();
                             picker->txtMensaje->setPlainText(QStringLiteral("Hola"));
                             picker->cmdAdd_Click();
                         });
        const QString espere = QStringLiteral(
            "Se están añadiendo los contactos elegidos a este envío; espere a que termine.");
        // While the worker is writing, closing, saving and a new addition are each refused with
        // the same text, which makes three messages.
        w.close();
        QVERIFY(w.isVisible());
        w.XPButton2->click();
        QVERIFY(w.isVisible());
        w.msAgregarContactos();
        QCOMPARE(m_e->dialogs.texts(), QStringList(3, espere));
        // The addition is a routine of the gate while its worker writes: quitting and choosing
        // another database are refused with what runs, so it writes into the database the
        // program holds.
        QVERIFY(RechazarSalida(&w));
        QCOMPARE(m_e->dialogs.texts().last(),
                 QStringLiteral("Corvane Dadovezo SMS está ahora mismo añadiendo Contactos a un "
                                "Envío Múltiple.\r\n\r\nEspere a que termine de añadirlos para "
                                "cerrar la aplicación."));
        QVERIFY(MotivoOcupado());
        // Ana was chosen both on her own and through the list, and she is listed once. That gives
        // two AboAuto rows, and saving now closes the window.
        QTRY_COMPARE(lineas(w.ListView1), (QStringList{"Luis|Hola", "Ana|Hola"}));
        QVERIFY(!RutinaEnCurso::enCurso());
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from AboAuto")).toInt(), 2);
        w.XPButton2->click();
        QVERIFY(!w.isVisible());
    }

    // A list longer than one turn's share goes in whole, in the database's order.
    void addingALongListListsEveryRow()
    {
        Entorno::exec(QStringLiteral("insert into Grupos (Grupo, Nombre) values (1, 'Todos')"));
        Entorno::exec(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20500) "
            "insert into Abonados (Codigo, Alias, Canal) select printf('0034611%06d', i), "
            "printf('C%06d', i), 1 from n"));
        Entorno::exec(QStringLiteral("insert into AboGrup (Abonado, Grupo) select Codigo, 1 from "
                                     "Abonados where Alias like 'C%'"));
        frmNewMenAuto2 w;
        w.setCodigo(1);
        w.txtNombre->setText(QStringLiteral("Todos"));
        // contactosAnadidos is emitted once the addition has finished; each wait allows up to 20
        // seconds.
        QSignalSpy fin(&w, &frmNewMenAuto2::contactosAnadidos);
        Entorno::enModal(
            [&] { w.msAgregarContactos(); },
            [](QWidget *modal) {
                auto *picker = qobject_cast<frmSeleccionMensaje *>(modal);
                QVERIFY(picker);
                // A book this large is listed once it is read.
                QTRY_VERIFY(picker->lstlistas->isEnabled());
                picker->lstlistas->setCurrentItem(
                    picker->lstlistas->findItems(QStringLiteral("Todos"), Qt::MatchExactly, 1)
                        .value(0));
                picker->Command2_Click();
                picker->txtMensaje->setPlainText(QStringLiteral("x"));
                picker->cmdAdd_Click();
            });
        QVERIFY(fin.wait(20000));
        // Every row is listed, first to last in the database's order, C000001 to C020500.
        QCOMPARE(w.ListView1->topLevelItemCount(), 20500);
        QCOMPARE(w.ListView1->topLevelItem(0)->text(0), QStringLiteral("C000001"));
        QCOMPARE(w.ListView1->topLevelItem(20499)->text(0), QStringLiteral("C020500"));
        QCOMPARE(w.lblContactos->text(), QStringLiteral("Este envío tiene 20500 mensaje(s)"));
        QVERIFY(!w.anadiendo());

        // Added again: the rows listed before make way for the new list, which holds both.
        Entorno::enModal([&] { w.msAgregarContactos(); },
                         [](QWidget *modal) {
                             auto *picker = qobject_cast<frmSeleccionMensaje *>(modal);
                             QVERIFY(picker);
                             QTRY_VERIFY(picker->lstcontactos->isEnabled());
                             elegir(picker->lstcontactos, QStringLiteral("Ana"));
                             picker->Command1_Click();
                             picker->txtMensaje->setPlainText(QStringLiteral("y"));
                             picker->cmdAdd_Click();
                         });
        QVERIFY(fin.wait(20000));
        // One more row, Ana. Row 20500 is still C020500, so Ana is placed before the end in the
        // new order.
        QCOMPARE(w.ListView1->topLevelItemCount(), 20501);
        QCOMPARE(w.ListView1->topLevelItem(20500)->text(0), QStringLiteral("C020500"));
        QCOMPARE(w.lblContactos->text(), QStringLiteral("Este envío tiene 20501 mensaje(s)"));
    }

    // A send of many recipients is read and emptied on the worker: the window is drawn
    // meanwhile, takes no change until it is over, and lists the rows as the database holds them.
    void aLongSendIsReadAndEmptiedOnTheWorker()
    {
        // One send with 2500 rows, all for one number, with messages m0001 to m2500.
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (1,'x')"));
        Entorno::exec(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2500) "
            "insert into AboAuto (Automatico, Abonado, Mensaje) select 1, '0034600000001', "
            "printf('m%04d', i) from n"));
        frmNewMenAuto2 w;
        w.show();
        w.setCodigo(1);
        // setCodigo returns while the read is still on the worker, and a delete in that span is
        // refused with the reading message.
        QVERIFY(w.anadiendo());
        w.cmdDelete_Click();
        QCOMPARE(
            m_e->dialogs.texts(),
            QStringList{"Se están leyendo los contactos de este envío; espere a que termine."});
        QTRY_VERIFY(!w.anadiendo());
        QCOMPARE(w.ListView1->topLevelItemCount(), 2500);
        QCOMPARE(w.lblContactos->text(), QStringLiteral("Este envío tiene 2500 mensaje(s)"));

        // A header click sorts a long list elsewhere, the window taking no change meanwhile.
        w.ListView1_ColumnClick(1);
        QVERIFY(w.anadiendo());
        w.XPButton1_Click();
        QCOMPARE(m_e->dialogs.texts().last(),
                 QStringLiteral("Se están ordenando los contactos de este envío; espere a que "
                                "termine."));
        QTRY_VERIFY(!w.anadiendo());
        QCOMPARE(w.ListView1->topLevelItemCount(), 2500);
        // Descending order: m2500 first, m0001 last.
        QCOMPARE(w.ListView1->topLevelItem(0)->text(1), QStringLiteral("m2500"));
        QCOMPARE(w.ListView1->topLevelItem(2499)->text(1), QStringLiteral("m0001"));

        // One recipient deleted and one changed: only their rows change.
        w.ListView1->setCurrentItem(w.ListView1->topLevelItem(0));
        const QString primero = w.ListView1->topLevelItem(0)->text(1);
        // XPButton1 deletes the selected row, m2500. The list drops to 2499, and no stored row
        // with that message remains.
        w.XPButton1_Click();
        QCOMPARE(w.ListView1->topLevelItemCount(), 2499);
        QCOMPARE(w.lblContactos->text(), QStringLiteral("Este envío tiene 2499 mensaje(s)"));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from AboAuto where Mensaje=?"),
                                 {primero})
                     .toInt(),
                 0);

        // Deleting them all is a routine of the gate under the busy pointer: the window, quitting
        // and any other routine wait for it.
        m_e->dialogs.clear();
        // Yes answers the confirmation of the delete-all.
        m_e->dialogs.queueAnswer(runtime::Answer::Yes);
        w.cmdDelete_Click();
        QVERIFY(w.anadiendo());
        // The delete-all is running as BorrarDestinatarios with the busy cursor set. Quitting is
        // refused, and reject keeps the window open.
        QCOMPARE(RutinaEnCurso::enCurso(), std::optional(Rutina::BorrarDestinatarios));
        QVERIFY(QApplication::overrideCursor());
        QVERIFY(RechazarSalida(&w));
        w.reject();
        QVERIFY(w.isVisible());
        QTRY_VERIFY(!w.anadiendo());
        QVERIFY(!RutinaEnCurso::enCurso());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(w.ListView1->topLevelItemCount(), 0);
        QCOMPARE(w.lblContactos->text(), QStringLiteral("Este envío tiene 0 mensaje(s)"));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from AboAuto")).toInt(), 0);
        // Three texts: the confirmation, the refused quit with its routine text, and the refused
        // close.
        QCOMPARE(m_e->dialogs.texts().size(), 3);
        QCOMPARE(m_e->dialogs.texts().at(1),
                 QStringLiteral("Corvane Dadovezo SMS está ahora mismo eliminando los Contactos de "
                                "un Envío Múltiple.\r\n\r\nEspere a que termine la eliminación "
                                "para cerrar la aplicación."));
        QCOMPARE(m_e->dialogs.texts().at(2),
                 QStringLiteral("Se están eliminando los contactos de este envío; espere a que "
                                "termine."));
    }

    // Closed while a long send is read: the window goes once the read is over, without a word,
    // and the send is as it was.
    void closingWhileALongSendIsRead()
    {
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (1,'x')"));
        Entorno::exec(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2500) "
            "insert into AboAuto (Automatico, Abonado, Mensaje) select 1, '0034600000001', "
            "printf('m%04d', i) from n"));
        // Built on the heap so that finished can delete it; vivo becomes null once that deletion
        // has happened.
        auto *w = new frmNewMenAuto2;
        QPointer<frmNewMenAuto2> vivo(w);
        QObject::connect(w, &QDialog::finished, w, &QObject::deleteLater);
        w->show();
        w->setCodigo(1);
        QVERIFY(w->anadiendo());
        // reject during the read leaves the window up. The window then closes itself once the read
        // ends, with no message and all 2500 rows kept.
        w->reject();
        QVERIFY(w->isVisible());
        QTRY_VERIFY(!vivo);
        QVERIFY(m_e->dialogs.texts().isEmpty());
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from AboAuto")).toInt(), 2500);
    }

    void changingOneRecipientsText()
    {
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (1,'x')"));
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Ana, Hola"));
        frmNewMenAuto2 w;
        w.setCodigo(1);
        w.ListView1->setCurrentItem(w.ListView1->topLevelItem(0));
        Entorno::enModal([&] { w.XPButton3_Click(); },
                         [](QWidget *modal) {
                             auto *editor = qobject_cast<frmSeleccionMensaje2 *>(modal);
                             QVERIFY(editor);
                             QCOMPARE(editor->windowTitle(), QStringLiteral("Modificar mensaje"));
                             // "(9)" is the length of "Ana, Hola", the stored text.
                             QCOMPARE(editor->lblCaracteres->text(), QStringLiteral("(9)"));
                             // After saving, the two leading and two trailing spaces are gone, but
                             // the newline before the trailing spaces stays.
                             editor->txtMensaje->setTexto(QStringLiteral("  D'Artagnan\n  "));
                             editor->cmdAdd_Click();
                         });
        QCOMPARE(lineas(w.ListView1), QStringList{"Ana|D'Artagnan\n"});
    }

    void recipientTextEditor()
    {
        frmSeleccionMensaje2 w;
        QSignalSpy spy(&w, &frmSeleccionMensaje2::changeMensaje);
        w.setId_AboAuto(42);
        // A 170-character text, longer than the 160 limit, is loaded and counted as it is.
        w.setMensaje(QString(170, QLatin1Char('a')));
        QCOMPARE(w.lblCaracteres->text(), QStringLiteral("(170)"));
        // A stored text beyond the limit is shown whole; typing cannot make it longer.
        w.txtMensaje->moveCursor(QTextCursor::End);
        // Typing at the end of an over-long text adds nothing, so it stays at 170.
        QTest::keyClicks(w.txtMensaje, QStringLiteral("b"));
        QCOMPARE(w.txtMensaje->texto().size(), 170);
        w.txtMensaje->setTexto(QString());
        // 165 characters typed into an empty box stop at 160.
        QTest::keyClicks(w.txtMensaje, QString(165, QLatin1Char('x')));
        QCOMPARE(w.txtMensaje->texto().size(), 160);
        QCOMPARE(w.lblCaracteres->text(), QStringLiteral("(160)"));

        // Only spaces counts as empty: an exclamation message is shown and changeMensaje is not
        // emitted.
        w.txtMensaje->setTexto(QStringLiteral("   "));
        w.cmdAdd_Click();
        QCOMPARE(m_e->dialogs.texts(), QStringList{"Escriba un mensaje."});
        QCOMPARE(m_e->dialogs.messages.first().icon, runtime::Icon::Exclamation);
        QCOMPARE(spy.count(), 0);
        // The text is trimmed before changeMensaje carries it together with the id 42 set above.
        w.txtMensaje->setTexto(QStringLiteral(" Hola "));
        w.cmdAdd_Click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().value(0).toLongLong(), 42);
        QCOMPARE(spy.first().value(1).toString(), QStringLiteral("Hola"));
    }

    // ---- List windows -----------------------------------------------------------------------

    void listTexts()
    {
        // Send 1 runs daily at 11:00 from 01/03 and has never run. Send 2 ended on 10/03. Send 3
        // has no schedule. Send 5 already ran at 09:00 today.
        Entorno::programar(1, 1, QStringLiteral("11:00"), QStringLiteral("01/03/2005"), {},
                           {{QStringLiteral("Cada"), 1}});
        Entorno::programar(2, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"),
                           QStringLiteral("10/03/2005"), {{QStringLiteral("Cada"), 1}});
        Entorno::programar(
            5, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
            {{QStringLiteral("Cada"), 1},
             {QStringLiteral("UltimaTarea"), QStringLiteral("2005-03-16 09:00:00")}});
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (3,'Sin')"));
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("a"));
        Entorno::destinatario(1, QStringLiteral("600000003"), QStringLiteral("b"));

        frmMenAuto w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Dadovezo Programados"));
        // Columns: name, recipients, next run, last run. Send 2 shows "Finalizado", send 3 shows
        // "no", and send 5's next run is tomorrow at 09:00.
        QCOMPARE(lineas(w.ListView1),
                 (QStringList{"Envío Múltiple nº 1|2|16/03/2005 11:00:00|nunca",
                              "Envío Múltiple nº 2|0|Finalizado|", "Sin|0|no|",
                              "Envío Múltiple nº 5|0|17/03/2005 09:00:00|16/03/2005 09:00:00"}));

        // A new send takes the highest number + 1.
        Entorno::enModal([&] { w.cmdAdd_Click(); },
                         [](QWidget *modal) {
                             auto *editor = qobject_cast<frmNewMenAuto2 *>(modal);
                             QVERIFY(editor);
                             // The highest code is 5, so the new send gets 6.
                             QCOMPARE(editor->codigo(), 6);
                             QCOMPARE(editor->txtNombre->text(),
                                      QStringLiteral("Envío Múltiple nº 6"));
                             editor->XPButton2_Click();
                         });
        // The editor is closed without recipients, so no row is added and the list still has 4.
        QCOMPARE(w.ListView1->topLevelItemCount(), 4);
    }

    // Counts sort as numbers and runs as dates: 10 messages after 2, April after March.
    void listSortsCountsAndRunsByValue()
    {
        Entorno::programar(1, 1, QStringLiteral("11:00"), QStringLiteral("01/03/2005"), {},
                           {{QStringLiteral("Cada"), 1}});
        Entorno::programar(2, 0, QStringLiteral("09:00"), QStringLiteral("09/04/2005"));
        // i 0 and 1 go to send 1, and i 2 to 9 go to send 2. With the two lines below, send 2 has
        // 10 recipients.
        for (int i = 0; i < 10; ++i)
            Entorno::destinatario(i < 2 ? 1 : 2, QStringLiteral("00346000000%1").arg(i),
                                  QStringLiteral("m"));
        Entorno::destinatario(2, QStringLiteral("0034600000010"), QStringLiteral("m"));
        Entorno::destinatario(2, QStringLiteral("0034600000011"), QStringLiteral("m"));
        frmMenAuto w;
        QCOMPARE(lineas(w.ListView1),
                 (QStringList{"Envío Múltiple nº 1|2|16/03/2005 11:00:00|nunca",
                              "Envío Múltiple nº 2|10|09/04/2005 09:00:00|nunca"}));
        auto nombres = [&w] {
            QStringList out;
            for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i)
                out << w.ListView1->topLevelItem(i)->text(0).right(1);
            return out;
        };
        // Column 1 holds the counts and column 2 the next runs. Descending puts 10 above 2 and
        // April above March, which a sort on text would not do for the counts.
        for (int columna : {1, 2}) {
            // Each column's first click sorts descending and the second ascending.
            w.ListView1_ColumnClick(columna); // descending
            QCOMPARE(nombres(), (QStringList{"2", "1"}));
            w.ListView1_ColumnClick(columna);
            QCOMPARE(nombres(), (QStringList{"1", "2"}));
        }
    }

    void deleteAsksWithTheName()
    {
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (1,'Uno')"));
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("a"));
        frmMenAuto w;
        elegir(w.ListView1, QStringLiteral("Uno"));
        // No keeps the send.
        m_e->dialogs.queueAnswer(runtime::Answer::No);
        w.cmdDelete_Click();
        QCOMPARE(m_e->dialogs.texts(),
                 QStringList{"Esta seguro que desea eliminar este Envío Múltiple ?\r\nUno"});
        QCOMPARE(m_e->dialogs.messages.first().icon, runtime::Icon::Question);
        // The question shows the send's name after CRLF, with the question icon and button 1 as
        // the default.
        QCOMPARE(m_e->dialogs.messages.first().defaultButton, 1);
        QCOMPARE(w.ListView1->topLevelItemCount(), 1);
        m_e->dialogs.queueAnswer(runtime::Answer::Yes);
        // Yes removes the send together with its recipient rows.
        w.cmdDelete_Click();
        QCOMPARE(w.ListView1->topLevelItemCount(), 0);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from AboAuto")).toInt(), 0);
    }

    void sendNowQueuesEveryRecipient()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
                           {{QStringLiteral("Cada"), 1}});
        // An apostrophe in the message checks quoting on the way into envios.
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("D'Artagnan"));
        // Numbers in +34 form and in short form are both queued as 0034… numbers.
        Entorno::destinatario(1, QStringLiteral("+34600000002"), QStringLiteral("Dos"));
        Entorno::destinatario(1, QStringLiteral("600000003"), QStringLiteral("Tres"));
        // This number belongs to no contact and is not queued, which leaves three rows.
        Entorno::destinatario(1, QStringLiteral("0034699999999"), QStringLiteral("Nadie"));

        QVERIFY(runtime::Forms::run(QStringLiteral("frmEmergencias.Show")).toBool());
        frmEmergencias *w = runtime::Forms::find<frmEmergencias>();
        QVERIFY(w);
        elegir(w->ListView1, QStringLiteral("Envío Múltiple nº 1"));
        w->cmdEnviar->click();
        // The send-now window closes itself once the send is queued.
        QTRY_VERIFY(!runtime::Forms::find<frmEmergencias>());
        // The channel comes from each contact. Attempt 2 and the clock's current instant fill
        // intento and Registro.
        QCOMPARE(Entorno::rows(QStringLiteral(
                     "select Abonado,Mensaje,Canal,intento,Registro from envios order by Id")),
                 (QStringList{"0034600000001|D'Artagnan|1|2|2005-03-16 10:00:00",
                              "0034600000002|Dos|2|2|2005-03-16 10:00:00",
                              "0034600000003|Tres|3|2|2005-03-16 10:00:00"}));
        QCOMPARE(m_envio, (QStringList{"frmEnvio.Show", "frmEnvio.msActualizaLista"}));
        // A send-now leaves the stored last run untouched.
        QCOMPARE(Entorno::ultimaTarea(1), QString());
    }

    // "&Enviar" while a routine runs (a cycle the timer started): the send is not refused; it
    // goes in on its worker, a routine of the gate meanwhile (quitting waits for it), and the
    // window waits for it, refusing to close.
    void sendNowDuringARoutine()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
                           {{QStringLiteral("Cada"), 1}});
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        QVERIFY(runtime::Forms::run(QStringLiteral("frmEmergencias.Show")).toBool());
        QPointer<frmEmergencias> w = runtime::Forms::find<frmEmergencias>();
        elegir(w->ListView1, QStringLiteral("Envío Múltiple nº 1"));
        // Holds a send routine open, as a timer cycle would.
        auto otra = std::make_unique<RutinaEnCurso>(Rutina::Envio);
        w->cmdEnviar->click();
        // The button is disabled at once, and the busy reason becomes Programados while the send
        // waits on its worker.
        QVERIFY(!w->cmdEnviar->isEnabled());
        QTRY_VERIFY(MotivoOcupado([](Rutina r) { return r == Rutina::Programados; }));
        // close is refused while the send waits.
        QVERIFY(!w->close());
        QVERIFY(w);
        // Ending the other routine lets the send go in, after which the window closes itself.
        otra.reset();
        QTRY_VERIFY(!w);
        // Exactly one message was shown along the way.
        QCOMPARE(m_e->dialogs.messages.size(), 1);
        m_e->dialogs.clear();
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from envios")), QStringList{"Uno"});
        QCOMPARE(m_envio, (QStringList{"frmEnvio.Show", "frmEnvio.msActualizaLista"}));
        QVERIFY(m_e->dialogs.messages.isEmpty());
        QVERIFY(!RutinaEnCurso::enCurso());
    }

    // Two sends of one name (names compare without regard to case): each command acts on the
    // line selected.
    void twoSendsOfOneName()
    {
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values "
                                     "(7,'Recordatorio'),(9,'recordatorio')"));
        Entorno::destinatario(7, QStringLiteral("0034600000001"), QStringLiteral("Siete"));
        Entorno::destinatario(9, QStringLiteral("+34600000002"), QStringLiteral("Nueve"));
        auto segunda = [](QTreeWidget *list) {
            list->setCurrentItem(list->topLevelItem(1));
            QCOMPARE(list->currentItem()->text(0), QStringLiteral("recordatorio"));
        };

        QVERIFY(runtime::Forms::run(QStringLiteral("frmEmergencias.Show")).toBool());
        frmEmergencias *ahora = runtime::Forms::find<frmEmergencias>();
        segunda(ahora->ListView1);
        ahora->cmdEnviar->click();
        QTRY_VERIFY(!runtime::Forms::find<frmEmergencias>());
        // Only code 9's recipient was queued.
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from envios")), QStringList{"Nueve"});

        frmMenAuto w;
        segunda(w.ListView1);
        Entorno::enModal([&] { w.cmdEdit_Click(); },
                         [](QWidget *modal) {
                             auto *editor = qobject_cast<frmNewMenAuto2 *>(modal);
                             QVERIFY(editor);
                             // The editor opens on code 9, not on the other send with the same
                             // name.
                             QCOMPARE(editor->codigo(), 9);
                             editor->reject();
                         });
        segunda(w.ListView1);
        m_e->dialogs.queueAnswer(runtime::Answer::Yes);
        w.cmdDelete_Click();
        // Delete removes code 9 and its recipient only.
        QCOMPARE(Entorno::rows(QStringLiteral("select Codigo from Automaticos")), QStringList{"7"});
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from AboAuto")),
                 QStringList{"Siete"});
    }

    // The send-now window's line of a send that another program deleted, its number given to a
    // new send since: "&Enviar" and a double click act on nothing, say so and list what is
    // there; a send changed meanwhile is said to have changed, and goes once looked at again.
    void sendNowOnALineGoneStale()
    {
        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values "
                                     "(1,'Recordatorio'),(2,'Cumpleaños')"));
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Recuerde"));
        Entorno::destinatario(2, QStringLiteral("+34600000002"), QStringLiteral("Felicidades"));
        QVERIFY(runtime::Forms::run(QStringLiteral("frmEmergencias.Show")).toBool());
        // The window lists the sends as they stand at this point.
        frmEmergencias *w = runtime::Forms::find<frmEmergencias>();
        // Straight into the database, as another program's windows would.
        Entorno::exec(QStringLiteral("delete from AboAuto where Automatico = 2"));
        Entorno::exec(QStringLiteral("delete from Automaticos where Codigo = 2"));
        Entorno::exec(
            QStringLiteral("insert into Automaticos (Codigo,Nombre) values (2,'Promo rebajas')"));
        Entorno::destinatario(2, QStringLiteral("0034600000001"),
                              QStringLiteral("OFERTA 50 por ciento solo hoy"));
        const QString ido = QStringLiteral(
            "El Envío Múltiple 'Cumpleaños' ya no existe.\r\nLa lista se ha actualizado.");

        // The old line for code 2 no longer matches the send with that code. Nothing is queued,
        // the message names the old send, and the list is reloaded from the database.
        elegir(w->ListView1, QStringLiteral("Cumpleaños"));
        w->cmdEnviar->click();
        QCOMPARE(Entorno::enCola(), 0);
        QVERIFY(m_envio.isEmpty());
        QCOMPARE(m_e->dialogs.texts(), QStringList{ido});
        QCOMPARE(lineas(w->ListView1), (QStringList{"Recordatorio|1|no|", "Promo rebajas|1|no|"}));
        // Nothing is left chosen: a second press cannot send the other one.
        QVERIFY(w->ListView1->selectedItems().isEmpty());
        w->cmdEnviar->click();
        QCOMPARE(Entorno::enCola(), 0);
        QVERIFY(runtime::Forms::find<frmEmergencias>() == w);

        // A double click on a stale line opens no editor.
        m_e->dialogs.clear();
        // A rename behind the window makes the "Promo rebajas" line stale as well.
        Entorno::exec(QStringLiteral("update Automaticos set Nombre = 'Rebajas' where Codigo = 2"));
        elegir(w->ListView1, QStringLiteral("Promo rebajas"));
        bool editor = false;
        // Runs once the event loop turns. It closes any modal that opened and records it, so a
        // wrongly opened editor neither blocks the test nor goes unnoticed.
        QTimer::singleShot(0, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                editor = true;
                modal->close();
            }
        });
        w->ListView1_DblClick();
        // Lets the timer above run before editor is checked.
        QCoreApplication::processEvents();
        QVERIFY(!editor);
        QCOMPARE(m_e->dialogs.texts(),
                 QStringList{"El Envío Múltiple 'Promo rebajas' ya no existe.\r\nLa lista se ha "
                             "actualizado."});

        // The same send with another recipient since: changed, and nothing queued until the user
        // has seen it.
        m_e->dialogs.clear();
        // A second recipient is added to send 1 behind the window.
        Entorno::destinatario(1, QStringLiteral("600000003"), QStringLiteral("Recuerde"));
        elegir(w->ListView1, QStringLiteral("Recordatorio"));
        w->cmdEnviar->click();
        QCOMPARE(Entorno::enCola(), 0);
        QCOMPARE(m_e->dialogs.texts(),
                 QStringList{"El Envío Múltiple 'Recordatorio' ha cambiado.\r\nLa lista se ha "
                             "actualizado: revíselo antes de continuar."});
        // The reloaded line shows 2 recipients; the second press then queues both numbers.
        QCOMPARE(w->ListView1->currentItem()->text(1), QStringLiteral("2"));
        w->cmdEnviar->click();
        QTRY_COMPARE(Entorno::rows(QStringLiteral("select Abonado from envios order by Id")),
                     (QStringList{"0034600000001", "0034600000003"}));
        QTRY_COMPARE(m_envio, (QStringList{"frmEnvio.Show", "frmEnvio.msActualizaLista"}));
    }

    // Every window that lists programmed sends follows what the others change, as it happens,
    // and keeps the user's choice.
    void listsFollowChanges()
    {
        Entorno::exec(
            QStringLiteral("insert into Automaticos (Codigo,Nombre) values (1,'Uno'),(2,'Dos')"));
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("a"));
        Entorno::destinatario(2, QStringLiteral("+34600000002"), QStringLiteral("b"));
        QVERIFY(runtime::Forms::run(QStringLiteral("frmEmergencias.Show")).toBool());
        frmEmergencias *ahora = runtime::Forms::find<frmEmergencias>();
        // The send-now window keeps Dos selected while the list window deletes Uno.
        elegir(ahora->ListView1, QStringLiteral("Dos"));
        frmMenAuto w;

        elegir(w.ListView1, QStringLiteral("Uno"));
        m_e->dialogs.queueAnswer(runtime::Answer::Yes);
        w.cmdDelete_Click();
        // The send-now list follows the delete without being reloaded by the test.
        QTRY_COMPARE(lineas(ahora->ListView1), QStringList{"Dos|1|no|"});
        QCOMPARE(ahora->ListView1->currentItem()->text(0), QStringLiteral("Dos"));

        // Renamed and given a schedule in the editor opened from the other window.
        elegir(w.ListView1, QStringLiteral("Dos"));
        Entorno::enModal([&] { w.cmdEdit_Click(); },
                         [](QWidget *modal) {
                             auto *editor = qobject_cast<frmNewMenAuto2 *>(modal);
                             QVERIFY(editor);
                             editor->txtNombre->setText(QStringLiteral("Dos bis"));
                             editor->XPButton2_Click();
                         });
        // The rename is followed there as well.
        QTRY_COMPARE(lineas(ahora->ListView1), QStringList{"Dos bis|1|no|"});

        // Its recipients all removed in the editor.
        Entorno::enModal([&] { w.cmdEdit_Click(); },
                         [this](QWidget *modal) {
                             auto *editor = qobject_cast<frmNewMenAuto2 *>(modal);
                             QVERIFY(editor);
                             m_e->dialogs.queueAnswer(runtime::Answer::Yes);
                             editor->cmdDelete_Click();
                             // The count drops to 0 in the other window while the editor is still
                             // open.
                             QTRY_COMPARE(lineas(runtime::Forms::find<frmEmergencias>()->ListView1),
                                          QStringList{"Dos bis|0|no|"});
                             editor->reject();
                         });
    }

    // Two clicks on "&Enviar" in quick succession: the second arrives while the first lets
    // events through, and queues nothing.
    void sendNowDoubleClick()
    {
        Entorno::programar(1, 1, QStringLiteral("09:00"), QStringLiteral("01/03/2005"), {},
                           {{QStringLiteral("Cada"), 1}});
        Entorno::destinatario(1, QStringLiteral("0034600000001"), QStringLiteral("Uno"));
        Entorno::destinatario(1, QStringLiteral("+34600000002"), QStringLiteral("Dos"));
        QVERIFY(runtime::Forms::run(QStringLiteral("frmEmergencias.Show")).toBool());
        frmEmergencias *w = runtime::Forms::find<frmEmergencias>();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        elegir(w->ListView1, QStringLiteral("Envío Múltiple nº 1"));
        // The button's centre in its own coordinates; mapToGlobal gives the global position for
        // each event.
        const QPointF centro = QRectF(w->cmdEnviar->rect()).center();
        // All four events are posted before any of them is handled. The second press therefore
        // arrives while the first send is still letting events through.
        for (int i = 0; i < 2; ++i) {
            for (QEvent::Type tipo : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(
                    w->cmdEnviar,
                    new QMouseEvent(tipo, centro, w->cmdEnviar->mapToGlobal(centro), Qt::LeftButton,
                                    tipo == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                     : Qt::NoButton,
                                    Qt::NoModifier));
            }
        }
        QTRY_VERIFY(!runtime::Forms::find<frmEmergencias>());
        // Each recipient is queued once, which makes two rows and not four, and the send window is
        // shown once.
        QCOMPARE(Entorno::rows(QStringLiteral("select Mensaje from envios order by Id")),
                 (QStringList{"Uno", "Dos"}));
        QCOMPARE(m_envio.count(QStringLiteral("frmEnvio.Show")), 1);
    }

    // The sort direction lives as long as the window: a window opened again sorts descending at
    // its first header click.
    void sortDirectionStartsAgainOnLoad()
    {
        for (const char *nombre : {"Beta", "Alfa", "Gamma"}) {
            // Codes 1 to 3 in the order Beta, Alfa, Gamma, each code being the highest so far plus
            // 1.
            Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values "
                                         "((select coalesce(max(Codigo),0)+1 from Automaticos),?)"),
                          {QLatin1String(nombre)});
        }
        for (int vez = 0; vez < 2; ++vez) {
            frmMenAuto w;
            // A new window lists the sends by code, with Beta first.
            QCOMPARE(w.ListView1->topLevelItem(0)->text(0), QStringLiteral("Beta"));
            w.ListView1_ColumnClick(0);
            // The first header click sorts descending, so Gamma comes first in each new window.
            QCOMPARE(w.ListView1->topLevelItem(0)->text(0), QStringLiteral("Gamma"));
        }
    }

    void sendNowWithoutRecipientsOrSends()
    {
        // With no sends, Show returns false, shows the message and opens no window.
        QVERIFY(!runtime::Forms::run(QStringLiteral("frmEmergencias.Show")).toBool());
        QCOMPARE(m_e->dialogs.texts(), QStringList{"No existen Dadovezo Programados"});
        QVERIFY(!runtime::Forms::find<frmEmergencias>());
        m_e->dialogs.clear();

        Entorno::exec(QStringLiteral("insert into Automaticos (Codigo,Nombre) values (1,'Vacío')"));
        QVERIFY(runtime::Forms::run(QStringLiteral("frmEmergencias.Show")).toBool());
        frmEmergencias *w = runtime::Forms::find<frmEmergencias>();
        // With no line selected, the click does nothing and shows no message.
        w->cmdEnviar->click(); // nothing selected
        QVERIFY(m_e->dialogs.messages.isEmpty());
        elegir(w->ListView1, QStringLiteral("Vacío"));
        w->cmdEnviar->click();
        // A send with no recipients gets a warning, and nothing is queued or shown.
        QTRY_COMPARE(
            m_e->dialogs.texts(),
            QStringList{"ATENCIÓN, no existen Dadovezo asignados a este mensaje programado"});
        QVERIFY(m_envio.isEmpty());
        QCOMPARE(Entorno::enCola(), 0);
    }

private:
    // The per-test environment, built in init and dropped in cleanup.
    std::unique_ptr<Entorno> m_e;
    // Keeps the frmEnvio action registrations in force until cleanup clears them.
    std::vector<runtime::Forms::ScopedAction> m_acciones;
    // Names of the frmEnvio actions called during the current test, in call order.
    QStringList m_envio;
};

CVM_TEST_MAIN(tst_ventanas_programados)
#include "tst_ventanas_programados.moc"
