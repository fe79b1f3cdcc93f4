/*
 * Builds the schedule editor for a programmed send. A periodicity combo, whose index 0 to 4 means
 * once, daily, weekly, monthly or yearly, picks which of five panels sharing one layout cell is
 * visible; below it sit a start time and start and end dates. Each user edit goes through a
 * handler that enforces its rule (a date not in the past, an end not before the start, at least
 * one weekday), then through cambio, which emits Change once construction is over. Two flags steer
 * this: m_iniciando silences Change during construction, and m_escribiendo lets the program set a
 * date without its handler running.
 */
#include "scheduler/ui/ctrScheduledTask.h"

#include "controls/ctrNumberPick.h"
#include "runtime/Clock.h"
#include "runtime/Dialogs.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kTituloError = QStringLiteral("Error - Entrada de datos");
// Monday comes first: day i is bit 1 << i of the weekly mask and value i + 1 of the monthly
// weekday list.
const QStringList kDias = {QStringLiteral("Lunes"),     QStringLiteral("Martes"),
                           QStringLiteral("Miercoles"), QStringLiteral("Jueves"),
                           QStringLiteral("Viernes"),   QStringLiteral("Sabado"),
                           QStringLiteral("Domingo")};

// Today as runtime::Clock reports it; every past-date check compares against this.
QDate hoy()
{
    return runtime::Clock::instance().now().date();
}

void error(QWidget *owner, const QString &text)
{
    runtime::MsgBox(text, runtime::Icon::Critical, runtime::Buttons::OK, kTituloError, 1, owner);
}

// Number picker for 1 to maximo, starting at 1, with its width fixed at the width it was created
// with.
ctrNumberPick *numero(QWidget *parent, const char *name, qint16 maximo)
{
    auto *pick = new ctrNumberPick(parent);
    pick->setObjectName(QLatin1String(name));
    pick->setMinValue(1);
    pick->setMaxValue(maximo);
    pick->setValor(QStringLiteral("1"));
    pick->setFixedWidth(pick->width());
    return pick;
}

QComboBox *lista(QWidget *parent, const char *name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    return combo;
}

QDateEdit *fecha(QWidget *parent, const char *name)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(QLatin1String(name));
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    picker->setCalendarPopup(true);
    // No date after sinFin can be picked.
    picker->setMaximumDate(ctrScheduledTask::sinFin());
    // A date typed digit by digit is judged once, when the typing ends.
    picker->setKeyboardTracking(false);
    return picker;
}

} // namespace

ctrScheduledTask::ctrScheduledTask(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctrScheduledTask"));
    // Read once, so every initial date below agrees even if midnight passes during construction.
    const QDate today = hoy();

    cmbTipoTask = lista(this, "cmbTipoTask",
                        {QStringLiteral("Una vez"), QStringLiteral("Diariamente"),
                         QStringLiteral("Semanalmente"), QStringLiteral("Mesualmente"),
                         QStringLiteral("Anualmente")});
    dpHora = new QTimeEdit(this);
    dpHora->setObjectName(QStringLiteral("dpHora"));
    dpHora->setDisplayFormat(QStringLiteral("HH:mm"));

    // Panel titles, in the order of the periodicity combo's items.
    const char *titulos[] = {"Tarea - Una sola vez ", "Tarea - Diaria ", "Tarea - Semanales ",
                             "Tarea - Mensual ", "Tarea - Anual"};
    for (int i = 0; i < 5; ++i) {
        frame1[i] = new QGroupBox(QString::fromUtf8(titulos[i]), this);
        frame1[i]->setObjectName(QStringLiteral("frame1_%1").arg(i));
    }

    // Once.
    mvFecha = new QCalendarWidget(frame1[0]);
    mvFecha->setObjectName(QStringLiteral("mvFecha"));
    mvFecha->setGridVisible(true);
    mvFecha->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    mvFecha->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    {
        auto *l = new QHBoxLayout(frame1[0]);
        l->addWidget(new QLabel(QStringLiteral("Fecha Tarea:"), frame1[0]), 0, Qt::AlignTop);
        l->addWidget(mvFecha);
    }

    // Daily.
    crtNumberPick1 = numero(frame1[1], "crtNumberPick1", 100);
    {
        auto *l = new QHBoxLayout(frame1[1]);
        l->addWidget(new QLabel(QStringLiteral("Cada"), frame1[1]));
        l->addWidget(crtNumberPick1);
        l->addWidget(new QLabel(QStringLiteral("dia(s)"), frame1[1]));
        l->addStretch();
    }

    // Weekly.
    crtNumberPick2 = numero(frame1[2], "crtNumberPick2", 100);
    {
        auto *l = new QGridLayout(frame1[2]);
        auto *fila = new QHBoxLayout;
        fila->addWidget(new QLabel(QStringLiteral("Cada"), frame1[2]));
        fila->addWidget(crtNumberPick2);
        fila->addWidget(new QLabel(QStringLiteral("semana(s)"), frame1[2]));
        fila->addStretch();
        l->addLayout(fila, 0, 0, 1, 4);
        for (int i = 0; i < 7; ++i) {
            chkDay[i] = new QCheckBox(kDias[i], frame1[2]);
            chkDay[i]->setObjectName(QStringLiteral("chkDay_%1").arg(i));
            // Four boxes to a row: Monday to Thursday on row 1, Friday to Sunday on row 2.
            l->addWidget(chkDay[i], 1 + i / 4, i % 4);
        }
        l->setRowStretch(3, 1);
    }
    // Ticked before any handler is connected, so the rule of at least one ticked day holds from
    // the start without a message.
    chkDay[0]->setChecked(true);

    // Monthly.
    Option1[0] = new QRadioButton(QStringLiteral("Dia"), frame1[3]);
    Option1[1] = new QRadioButton(QStringLiteral("el"), frame1[3]);
    for (int i = 0; i < 2; ++i)
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
    Option1[0]->setChecked(true);
    crtNumberPick3 = numero(frame1[3], "crtNumberPick3", 31);
    cmbMesSemana =
        lista(frame1[3], "cmbMesSemana",
              {QStringLiteral("primer"), QStringLiteral("segundo"), QStringLiteral("tercer"),
               QStringLiteral("cuarto"), QStringLiteral("ultimo")});
    cmbMesDia = lista(frame1[3], "cmbMesDia", kDias);
    // Disabled to match the first option, which starts chosen; from then on Option1_Click keeps
    // this in step.
    cmbMesSemana->setEnabled(false);
    cmbMesDia->setEnabled(false);
    {
        auto *l = new QGridLayout(frame1[3]);
        l->addWidget(Option1[0], 0, 0);
        l->addWidget(crtNumberPick3, 0, 1);
        l->addWidget(new QLabel(QStringLiteral("del mes(es)"), frame1[3]), 0, 2, 1, 2);
        l->addWidget(Option1[1], 1, 0);
        l->addWidget(cmbMesSemana, 1, 1);
        l->addWidget(cmbMesDia, 1, 2);
        l->addWidget(new QLabel(QStringLiteral("del mes(es)"), frame1[3]), 1, 3);
        l->setColumnStretch(4, 1);
        l->setRowStretch(2, 1);
    }

    // Yearly.
    crtNumberPickAnualDia = numero(frame1[4], "crtNumberPickAnualDia", 31);
    QStringList meses;
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    for (int m = 1; m <= 12; ++m) {
        QString nombre = es.standaloneMonthName(m);
        // First letter upper-cased for display; the month's position gives its number, index 0
        // being January.
        nombre[0] = nombre.at(0).toUpper();
        meses << nombre;
    }
    cmbAnualMes = lista(frame1[4], "cmbAnualMes", meses);
    {
        auto *l = new QHBoxLayout(frame1[4]);
        l->addWidget(new QLabel(QStringLiteral("Dia:"), frame1[4]));
        l->addWidget(crtNumberPickAnualDia);
        l->addWidget(new QLabel(QStringLiteral("Mes:"), frame1[4]));
        l->addWidget(cmbAnualMes);
        l->addStretch();
    }

    // Start and end dates.
    frameFechaIniFechaFin = new QGroupBox(this);
    frameFechaIniFechaFin->setObjectName(QStringLiteral("frameFechaIniFechaFin"));
    dpFechaIni = fecha(frameFechaIniFechaFin, "dpFechaIni");
    chkFechaFin = new QCheckBox(QStringLiteral("Fecha Fin"), frameFechaIniFechaFin);
    chkFechaFin->setObjectName(QStringLiteral("chkFechaFin"));
    dpFechaFin = fecha(frameFechaIniFechaFin, "dpFechaFin");
    // Starts disabled, matching the unticked end-date box.
    dpFechaFin->setEnabled(false);
    {
        auto *l = new QGridLayout(frameFechaIniFechaFin);
        l->addWidget(new QLabel(QStringLiteral("Fecha Inicio:"), frameFechaIniFechaFin), 0, 0);
        l->addWidget(dpFechaIni, 0, 1);
        l->addWidget(chkFechaFin, 1, 0);
        l->addWidget(dpFechaFin, 1, 1);
        l->setColumnStretch(2, 1);
    }

    auto *cabecera = new QGridLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Tarea Programada:"), this), 0, 0);
    cabecera->addWidget(cmbTipoTask, 0, 1);
    cabecera->addWidget(new QLabel(QStringLiteral("Hora comienzo:"), this), 1, 0);
    cabecera->addWidget(dpHora, 1, 1);
    cabecera->setColumnStretch(2, 1);
    // The five panels share one place; only the chosen periodicity's is shown.
    auto *paneles = new QGridLayout;
    for (QGroupBox *panel : frame1)
        paneles->addWidget(panel, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(cabecera);
    layout->addLayout(paneles, 1);
    layout->addWidget(frameFechaIniFechaFin);

    // Every edit is checked where a rule applies, then reported.
    connect(cmbTipoTask, &QComboBox::currentIndexChanged, this, [this] { cmbTipoTask_Click(); });
    connect(dpHora, &QTimeEdit::timeChanged, this, [this] { cambio(); });
    // A date chosen with the keyboard counts as one clicked.
    connect(mvFecha, &QCalendarWidget::selectionChanged, this, [this] {
        // The flag keeps dates set through fijarDia from running the past-date check.
        if (!m_escribiendo)
            mvFecha_DateClick();
    });
    for (ctrNumberPick *pick :
         {crtNumberPick1, crtNumberPick2, crtNumberPick3, crtNumberPickAnualDia})
        connect(pick, &ctrNumberPick::Change, this, [this] { cambio(); });
    for (int i = 0; i < 7; ++i)
        connect(chkDay[i], &QCheckBox::toggled, this, [this, i] { chkDay_Click(i); });
    for (int i = 0; i < 2; ++i) {
        // Toggling one radio button unticks the other as well; only the one turned on runs the
        // handler, so each choice runs it once.
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    }
    for (QComboBox *combo : {cmbMesSemana, cmbMesDia, cmbAnualMes})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { cambio(); });
    // Not guarded by m_escribiendo: ticking the box from code runs this handler too.
    connect(chkFechaFin, &QCheckBox::toggled, this, [this] { chkFechaFin_Click(); });
    connect(dpFechaIni, &QDateEdit::dateChanged, this, [this] {
        if (!m_escribiendo)
            dpFechaIni_Change();
    });
    connect(dpFechaFin, &QDateEdit::dateChanged, this, [this] {
        if (!m_escribiendo)
            dpFechaFin_Change();
    });

    // Initial values, none of them reported.
    cmbTipoTask->setCurrentIndex(0);
    // The combo is already at 0 once its items are added, so setting 0 emits no signal; the
    // handler is called directly to show only the first panel and hide the dates.
    cmbTipoTask_Click();
    // The next full hour: at 23:40 this gives 00:00.
    const int siguiente = (runtime::Clock::instance().now().time().hour() + 1) % 24;
    dpHora->setTime(QTime(siguiente, 0));
    fijar(dpFechaIni, today);
    fijar(dpFechaFin, today);
    fijarDia(today);
    cmbAnualMes->setCurrentIndex(today.month() - 1);
    cmbMesSemana->setCurrentIndex(0);
    cmbMesDia->setCurrentIndex(0);
    // From here on, cambio emits Change.
    m_iniciando = false;
}

void ctrScheduledTask::cambio()
{
    if (!m_iniciando)
        Q_EMIT Change();
}

void ctrScheduledTask::fijar(QDateEdit *picker, const QDate &date)
{
    // The previous value is restored rather than cleared, so a call made inside another guarded
    // step leaves that step guarded.
    const bool antes = m_escribiendo;
    m_escribiendo = true;
    picker->setDate(date);
    m_escribiendo = antes;
}

void ctrScheduledTask::fijarDia(const QDate &date)
{
    const bool antes = m_escribiendo;
    m_escribiendo = true;
    mvFecha->setSelectedDate(date);
    m_escribiendo = antes;
}

void ctrScheduledTask::seleccionar(QComboBox *list, int value, int maximo)
{
    // One below the range clears the selection; anything further out is refused.
    if (value < 0 || value > maximo)
        throw std::invalid_argument("valor no válido");
    // Values count from 1: month 12 selects index 11.
    list->setCurrentIndex(value - 1);
}

// ---- Handlers -------------------------------------------------------------------------------

void ctrScheduledTask::cmbTipoTask_Click()
{
    // An index of -1, left by setPeriodicidad(-1), hides every panel and the dates.
    const int p = cmbTipoTask->currentIndex();
    // The start and end dates apply only to repeating schedules, so they are hidden for a single
    // run.
    frameFechaIniFechaFin->setVisible(p > 0);
    for (int i = 0; i < 5; ++i)
        frame1[i]->setVisible(i == p);
    cambio();
}

void ctrScheduledTask::chkDay_Click(int index)
{
    bool alguno = false;
    for (QCheckBox *box : chkDay)
        alguno = alguno || box->isChecked();
    // Re-ticking the box just unticked runs this handler again through toggled; that run finds a
    // ticked day and reports.
    if (!alguno) {
        error(this, QStringLiteral("Debe de seleccionar al menos un día de la semana"));
        chkDay[index]->setChecked(true);
    }
    cambio();
}

void ctrScheduledTask::Option1_Click(int index)
{
    // Only the controls of the chosen option take input.
    crtNumberPick3->setEnabled(index == 0);
    cmbMesSemana->setEnabled(index == 1);
    cmbMesDia->setEnabled(index == 1);
    cambio();
}

void ctrScheduledTask::chkFechaFin_Click()
{
    dpFechaFin->setEnabled(chkFechaFin->isChecked());
    // Ticking the box pulls an end date that lies before the start up to the start, without a
    // message; the end is not compared with today here.
    if (chkFechaFin->isChecked() && dpFechaFin->date() < dpFechaIni->date())
        fijar(dpFechaFin, dpFechaIni->date());
    cambio();
}

void ctrScheduledTask::dpFechaIni_Change()
{
    // Moving the start past the end carries the end along, without a message.
    if (dpFechaFin->date() < dpFechaIni->date())
        fijar(dpFechaFin, dpFechaIni->date());
    cambio();
}

void ctrScheduledTask::dpFechaFin_Change()
{
    // The start rule comes first: an end before the start is set to the start, and only otherwise
    // is the end compared with today.
    if (dpFechaFin->date() < dpFechaIni->date()) {
        error(this,
              QStringLiteral("La fecha seleccionada, no debe ser anterior a la fecha de inicio."));
        fijar(dpFechaFin, dpFechaIni->date());
    } else if (dpFechaFin->date() < hoy()) {
        error(this,
              QStringLiteral("La fecha seleccionada, no debe ser anterior a la fecha actual."));
        fijar(dpFechaFin, hoy());
    }
    cambio();
}

void ctrScheduledTask::mvFecha_DateClick()
{
    // Only a past date is refused, and it is replaced by today.
    if (mvFecha->selectedDate() < hoy()) {
        error(this,
              QStringLiteral("La fecha seleccionada, no debe ser anterior a la fecha actual."));
        fijarDia(hoy());
    }
    cambio();
}

// ---- Properties -----------------------------------------------------------------------------

int ctrScheduledTask::Periodicidad() const
{
    return cmbTipoTask->currentIndex();
}

void ctrScheduledTask::setPeriodicidad(int value)
{
    // -1 is allowed and leaves no periodicity chosen.
    if (value < -1 || value > 4)
        throw std::invalid_argument("valor no válido");
    // Setting the index the combo already has emits no signal, so the handler is run directly to
    // refresh the panels and report.
    if (cmbTipoTask->currentIndex() == value)
        cmbTipoTask_Click();
    else
        cmbTipoTask->setCurrentIndex(value);
}

QString ctrScheduledTask::Hora() const
{
    return dpHora->time().toString(QStringLiteral("HH:mm"));
}

void ctrScheduledTask::setHora(const QString &value)
{
    QTime t;
    // The formats are tried in turn on the trimmed text; "9:05" passes the first. Seconds are
    // dropped below.
    for (const char *format : {"H:mm", "H:mm:ss", "HH:mm", "HH:mm:ss"}) {
        t = QTime::fromString(value.trimmed(), QLatin1String(format));
        if (t.isValid())
            break;
    }
    // Nothing is changed when no format reads the text.
    if (!t.isValid())
        throw std::invalid_argument("hora no válida");
    dpHora->setTime(QTime(t.hour(), t.minute()));
}

QDate ctrScheduledTask::p_UnaSolaVez_Fecha() const
{
    return mvFecha->selectedDate();
}

void ctrScheduledTask::setP_UnaSolaVez_Fecha(const QDate &value)
{
    // A stored date is taken as it is, without the check of a user's choice.
    fijarDia(value);
}

qint16 ctrScheduledTask::p_Diaria_Cada() const
{
    // Valor is text; text that does not read as a number gives 0.
    return qint16(crtNumberPick1->Valor().toInt());
}

void ctrScheduledTask::setP_Diaria_Cada(qint16 value)
{
    crtNumberPick1->setValor(QString::number(value));
}

qint16 ctrScheduledTask::p_Semanal_Cada() const
{
    return qint16(crtNumberPick2->Valor().toInt());
}

void ctrScheduledTask::setP_Semanal_Cada(qint16 value)
{
    crtNumberPick2->setValor(QString::number(value));
}

qint16 ctrScheduledTask::p_Semanal_Dias() const
{
    // Each ticked day adds its bit: Monday, Wednesday and Sunday give 1 + 4 + 64 = 69.
    qint16 mascara = 0;
    for (int i = 0; i < 7; ++i) {
        if (chkDay[i]->isChecked())
            mascara = qint16(mascara + (1 << i));
    }
    return mascara;
}

void ctrScheduledTask::setP_Semanal_Dias(qint16 value)
{
    // Box by box, as the user would tick them: at least one day stays ticked throughout.
    int v = value;
    // Goes from the highest bit down, subtracting each one found; for values 0 to 127 this matches
    // testing bit i. With 69, Sunday is ticked (v becomes 5), then Wednesday (v 1), then Monday.
    for (int i = 6; i >= 0; --i) {
        if (v >= (1 << i)) {
            chkDay[i]->setChecked(true);
            v -= 1 << i;
        } else {
            chkDay[i]->setChecked(false);
        }
    }
}

bool ctrScheduledTask::p_Mensual_Es_Dia() const
{
    return Option1[0]->isChecked();
}

void ctrScheduledTask::setP_Mensual_Es_Dia(bool value)
{
    QRadioButton *option = Option1[value ? 0 : 1];
    // An option already chosen emits no toggled signal, so its handler is run directly to set the
    // enabled controls and report.
    if (option->isChecked())
        Option1_Click(value ? 0 : 1);
    else
        option->setChecked(true);
}

qint16 ctrScheduledTask::p_Mensual_Dia_Mes() const
{
    return qint16(crtNumberPick3->Valor().toInt());
}

void ctrScheduledTask::setP_Mensual_Dia_Mes(qint16 value)
{
    crtNumberPick3->setValor(QString::number(value));
}

int ctrScheduledTask::p_Mensual_Num_Semana() const
{
    // Counted from 1 (primer) to 5 (ultimo); 0 when nothing is selected.
    return cmbMesSemana->currentIndex() + 1;
}

void ctrScheduledTask::setP_Mensual_Num_Semana(int value)
{
    seleccionar(cmbMesSemana, value, 5);
}

int ctrScheduledTask::p_Mensual_dia_Semana() const
{
    // Monday is 1 and Sunday 7, following kDias.
    return cmbMesDia->currentIndex() + 1;
}

void ctrScheduledTask::setP_Mensual_dia_Semana(int value)
{
    seleccionar(cmbMesDia, value, 7);
}

qint16 ctrScheduledTask::p_Anual_Dia() const
{
    return qint16(crtNumberPickAnualDia->Valor().toInt());
}

void ctrScheduledTask::setP_Anual_Dia(qint16 value)
{
    crtNumberPickAnualDia->setValor(QString::number(value));
}

qint16 ctrScheduledTask::p_Anual_Mes() const
{
    return qint16(cmbAnualMes->currentIndex() + 1);
}

void ctrScheduledTask::setP_Anual_Mes(qint16 value)
{
    seleccionar(cmbAnualMes, value, 12);
}

QDate ctrScheduledTask::p_Fecha_Ini() const
{
    return dpFechaIni->date();
}

void ctrScheduledTask::setP_Fecha_Ini(const QDate &value)
{
    // A stored start date is taken as it is: the checks are for the user's edits.
    fijar(dpFechaIni, value);
    // fijar skips dpFechaIni_Change, so an end date before this start is left as it is; the change
    // is still reported.
    cambio();
}

bool ctrScheduledTask::p_Fecha_Es_Fin() const
{
    return chkFechaFin->isChecked();
}

QDate ctrScheduledTask::p_Fecha_Fin() const
{
    // An unticked end date reads as sinFin, whatever the picker shows.
    return chkFechaFin->isChecked() ? dpFechaFin->date() : sinFin();
}

void ctrScheduledTask::setP_Fecha_Fin(const QDate &value)
{
    // A stored end date is taken as it is, also one already passed: the checks and their
    // messages are for the user's edits.
    const bool antes = m_escribiendo;
    m_escribiendo = true;
    if (value == sinFin()) {
        // The picker is left on today while the box is unticked, so ticking it later starts from a
        // real date.
        dpFechaFin->setDate(hoy());
        chkFechaFin->setChecked(false);
    } else {
        // The box is ticked before the date is set: ticking runs chkFechaFin_Click, which may pull
        // the old date up to the start, and the stored value written next replaces it.
        chkFechaFin->setChecked(true);
        dpFechaFin->setDate(value);
    }
    // toggled fires only when the box's state changes, so the picker's enabled state is set here
    // for the case where the state did not change.
    dpFechaFin->setEnabled(chkFechaFin->isChecked());
    m_escribiendo = antes;
    cambio();
}
