#include "scheduler/clsNextTarea.h"

#include "runtime/Clock.h"
#include "shell/mdoMain.h"

#include <array>

namespace {

// Reads "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" or a time alone without a general parser: a pass
// reads four of them per send on every tick.
int digitos(const QString &s, qsizetype from, qsizetype n)
{
    int v = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

std::optional<QDateTime> leerMomento(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return clsNextTarea::Momento(dt.date(), dt.time());
    }
    const QString s = value.toString();
    QDate date;
    QTime time(0, 0);
    bool ok = false;
    if (s.size() == 19 || s.size() == 10) {
        date = QDate(digitos(s, 0, 4), digitos(s, 5, 2), digitos(s, 8, 2));
        ok = date.isValid() && s.at(4) == u'-' && s.at(7) == u'-';
        if (ok && s.size() == 19) {
            time = QTime(digitos(s, 11, 2), digitos(s, 14, 2), digitos(s, 17, 2));
            ok = time.isValid();
        }
    } else if (s.size() == 5 || s.size() == 8) {
        // A time of day stored alone: its date is the date type's zero day.
        date = QDate(1899, 12, 30);
        time = QTime(digitos(s, 0, 2), digitos(s, 3, 2), s.size() == 8 ? digitos(s, 6, 2) : 0);
        ok = time.isValid();
    }
    if (!ok) {
        const QDateTime dt = db::toDateTime(value);
        if (!dt.isValid())
            return std::nullopt;
        return clsNextTarea::Momento(dt.date(), dt.time());
    }
    return clsNextTarea::Momento(date, time);
}

std::optional<int> leerEntero(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return int(qBound(qlonglong(-32768), v, qlonglong(32767)));
}

bool leerBooleano(const QVariant &value)
{
    if (value.isNull())
        return false;
    const QString t = value.toString();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    return value.toLongLong() != 0;
}

// Day `dia` of a month, or its last day when the month is shorter: a monthly run on the 31st
// falls on the 30th of April, as adding a month to the 31st of March already gives.
QDate diaDelMes(int year, int month, int dia)
{
    const QDate first(year, month, 1);
    return QDate(year, month, qMin(dia, first.daysInMonth()));
}

QDate diaDelMesSiguiente(const QDate &month, int offset, int dia)
{
    const QDate m = QDate(month.year(), month.month(), 1).addMonths(offset);
    return diaDelMes(m.year(), m.month(), dia);
}

QDate lunesDe(const QDate &d)
{
    return d.addDays(1 - d.dayOfWeek());
}

const QDate kSinFin(9999, 12, 31);

// The wall-clock value of an instant as the program clock shows it.
QDateTime enPared(const QDateTime &instante)
{
    const QDateTime reloj = runtime::Clock::instance().inOwnZone(instante);
    return clsNextTarea::Momento(reloj.date(), reloj.time());
}

// The first instant after `desde`, up to `hasta`, at which the clocks went back (their offset
// from UTC became smaller than at `desde`); invalid when they did not.
QDateTime relojAtrasado(const QDateTime &desde, const QDateTime &hasta)
{
    const auto desfase = [](const QDateTime &instante) {
        return runtime::Clock::instance().inOwnZone(instante).offsetFromUtc();
    };
    const int inicial = desfase(desde);
    if (!(desfase(hasta) < inicial))
        return {};
    // The offset is not behind at `bajo` and is at `alto`: halving the gap ends at a change.
    qint64 bajo = 0;
    qint64 alto = desde.secsTo(hasta);
    while (alto - bajo > 1) {
        const qint64 medio = bajo + (alto - bajo) / 2;
        if (desfase(desde.addSecs(medio)) < inicial)
            alto = medio;
        else
            bajo = medio;
    }
    return desde.addSecs(alto);
}

} // namespace

QList<Programa> Programa::leer(const db::Connection &c, const QString &sql,
                               const QVariantList &params)
{
    const db::Recordset rs = c.query(sql, params);
    enum Col {
        Codigo,
        Nombre,
        TareaProgramada,
        Hora,
        Periodicidad,
        FechaIni,
        FechaFin,
        Cada,
        DiasSemana,
        MensualEsDia,
        MensualDiaMes,
        MensualNumSemana,
        MensualDiaSemana,
        AnualDia,
        AnualMes,
        UltimaTarea,
        NCols
    };
    static const std::array<const char *, NCols> nombres = {
        "Codigo",           "Nombre",       "TareaProgramada", "Hora",
        "Periodicidad",     "FechaIni",     "FechaFin",        "Cada",
        "DiasSemana",       "MensualEsDia", "MensualDiaMes",   "MensualNumSemana",
        "MensualDiaSemana", "AnualDia",     "AnualMes",        "UltimaTarea"};
    std::array<int, NCols> col;
    col.fill(-1);
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const QString name = rs.fieldName(i);
        for (int k = 0; k < NCols; ++k) {
            if (col[k] < 0 && name.compare(QLatin1String(nombres[k]), Qt::CaseInsensitive) == 0)
                col[k] = i;
        }
    }
    if (col[Codigo] < 0)
        throw db::Error(db::ErrorKind::MissingField, QStringLiteral("Codigo"));

    QList<Programa> out;
    out.reserve(rs.RecordCount());
    for (const QVariantList &row : rs.rows()) {
        auto v = [&](Col k) { return col[k] < 0 ? QVariant() : row.value(col[k]); };
        Programa p;
        p.codigo = qint32(v(Codigo).toLongLong());
        p.nombre = v(Nombre).toString();
        p.programada = leerBooleano(v(TareaProgramada));
        if (const auto h = leerMomento(v(Hora)))
            p.hora = QTime(h->time().hour(), h->time().minute());
        p.periodicidad = leerEntero(v(Periodicidad));
        if (const auto f = leerMomento(v(FechaIni)))
            p.fechaIni = f->date();
        if (const auto f = leerMomento(v(FechaFin)))
            p.fechaFin = f->date();
        p.cada = leerEntero(v(Cada));
        p.diasSemana = leerEntero(v(DiasSemana));
        p.mensualEsDia = leerBooleano(v(MensualEsDia));
        p.mensualDiaMes = leerEntero(v(MensualDiaMes));
        p.mensualNumSemana = leerEntero(v(MensualNumSemana));
        p.mensualDiaSemana = leerEntero(v(MensualDiaSemana));
        p.anualDia = leerEntero(v(AnualDia));
        p.anualMes = leerEntero(v(AnualMes));
        if (const auto u = leerMomento(v(UltimaTarea)))
            p.ultimaTarea = *u;
        out.append(std::move(p));
    }
    return out;
}

clsNextTarea::clsNextTarea() : clsNextTarea(cnBaseDatos()) {}

clsNextTarea::clsNextTarea(const db::Connection &connection) : m_connection(connection) {}

QDateTime clsNextTarea::Momento(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime clsNextTarea::Nunca()
{
    return Momento(QDate(1900, 1, 1), QTime(0, 0));
}

QDateTime clsNextTarea::Ahora()
{
    const QDateTime now = runtime::Clock::instance().now();
    const QTime t = now.time();
    return Momento(now.date(), QTime(t.hour(), t.minute(), t.second()));
}

QDateTime clsNextTarea::Instante()
{
    const QDateTime now = runtime::Clock::instance().now();
    return now.addMSecs(-now.time().msec());
}

void clsNextTarea::setCodigo(qint32 codigo)
{
    m_codigo = codigo;
    m_programa.reset();
    try {
        const QList<Programa> rows = Programa::leer(
            m_connection,
            QStringLiteral("SELECT * FROM Automaticos WHERE codigo=? and tareaProgramada=1"),
            {codigo});
        if (!rows.isEmpty())
            m_programa = rows.first();
    } catch (const db::Error &) {
        // Nothing loaded: the calculation reports no run.
    }
}

void clsNextTarea::cargar(const Programa &programa)
{
    m_codigo = programa.codigo;
    m_programa.reset();
    if (programa.programada)
        m_programa = programa;
}

void clsNextTarea::CalcularProximaTarea()
{
    calcular(Ahora(), false);
}

void clsNextTarea::CalcularProximaTarea2()
{
    calcular(Ahora(), true);
}

void clsNextTarea::siguienteTras(const QDateTime &momento)
{
    // The rules keep a run as the next one until a minute after it.
    calcular(momento.addSecs(60), false);
}

QList<clsNextTarea::Tramo> clsNextTarea::Tramos(const QDateTime &desde, const QDateTime &hasta)
{
    // The wall clock shows every time between the two instants once, unless it goes back: then
    // the hour it goes back comes twice, and each side of the change is a stretch of its own, so
    // that a run in that hour is found the first time it comes. Going forward skips an hour of
    // wall time, which stays inside the stretch: a run in it is found by the first pass after
    // the jump.
    QList<Tramo> tramos;
    QDateTime inicio = desde;
    QDateTime tras = enPared(desde);
    for (;;) {
        const QDateTime atras = relojAtrasado(inicio, hasta);
        tramos.append({tras, enPared(atras.isValid() ? atras.addSecs(-1) : hasta)});
        if (!atras.isValid())
            return tramos;
        inicio = atras;
        tras = enPared(atras).addSecs(-1);
    }
}

void clsNextTarea::CalcularVencida(const QDateTime &desde, const QDateTime &hasta)
{
    CalcularVencida(Tramos(desde, hasta));
}

void clsNextTarea::CalcularVencida(const QList<Tramo> &tramos)
{
    QDateTime vencida;
    for (const Tramo &tramo : tramos) {
        vencidaEnPared(tramo.desde, tramo.hasta);
        // A later stretch holds later instants.
        if (m_hayTarea)
            vencida = m_fechaProximaTarea;
    }
    m_hayTarea = vencida.isValid();
    m_fechaProximaTarea = vencida;
}

void clsNextTarea::vencidaEnPared(const QDateTime &desde, const QDateTime &hasta)
{
    QDateTime vencida;
    QDateTime tras = desde;
    // Normally one step: passes come a minute or so apart, and no rule runs twice a day. After a
    // long gap (the machine asleep, the clock moved on) it walks the runs missed meanwhile.
    for (;;) {
        siguienteTras(tras);
        // The monthly rules also keep a run falling exactly at that moment.
        if (m_hayTarea && !(m_fechaProximaTarea > tras))
            siguienteTras(tras.addSecs(1));
        if (!m_hayTarea || !(m_fechaProximaTarea > tras) || m_fechaProximaTarea > hasta)
            break;
        vencida = m_fechaProximaTarea;
        tras = vencida;
    }
    m_hayTarea = vencida.isValid();
    m_fechaProximaTarea = vencida;
}

QDate clsNextTarea::DayWeekOfMonth(int month, int year, int k, int w)
{
    const QDate first(year, month, 1);
    const int w1 = first.dayOfWeek();
    int d = w1 <= w ? w - w1 + 1 : 7 - w1 + w + 1;
    if (k >= 1 && k <= 4) {
        d += 7 * (k - 1);
    } else if (k == 5) {
        while (d + 7 <= first.daysInMonth())
            d += 7;
    }
    return QDate(year, month, d);
}

// The weekly search: from c (a Monday, or the day after a passed run) day by day to the first
// day not before d whose weekday is in the mask, in a week the interval allows.
bool clsNextTarea::buscarSemana(QDateTime c, const QDate &d, const QDate &fin)
{
    const Programa &p = *m_programa;
    const int mascara = *p.diasSemana & 0x7F;
    const int cada = qMax(1, p.cada.value_or(1));
    const QDate semanaInicio = lunesDe(*p.fechaIni);
    const QDateTime finMomento = Momento(fin, QTime(0, 0));
    // Every allowed week holds a day of the mask: two intervals of weeks always reach one.
    const qint64 limite = 7 * (2 * qint64(cada) + 2);
    for (qint64 paso = 0; paso < limite; ++paso, c = c.addDays(1)) {
        if (!(c < finMomento))
            return false;
        if (c.date() < d)
            continue;
        if (!(mascara & (1 << (c.date().dayOfWeek() - 1))))
            continue;
        if ((semanaInicio.daysTo(lunesDe(c.date())) / 7) % cada != 0)
            continue;
        m_fechaProximaTarea = c;
        m_hayTarea = c < finMomento;
        return true;
    }
    return false;
}

void clsNextTarea::calcular(const QDateTime &ahora, bool desdeHoy)
{
    m_hayTarea = false;
    m_fechaProximaTarea = QDateTime();
    m_ultimaTarea = Nunca();
    if (!m_programa)
        return;
    const Programa &p = *m_programa;
    if (p.ultimaTarea.isValid() && p.ultimaTarea > Momento(QDate(1899, 12, 30), QTime(0, 0)))
        m_ultimaTarea = p.ultimaTarea;

    // A row the editor could not have written (a value missing or out of range) has no run.
    if (!p.hora || !p.periodicidad || !p.fechaIni)
        return;
    const QDateTime presente = desdeHoy ? Momento(ahora.date(), QTime(0, 0)) : ahora;
    const QDateTime r = presente.addSecs(-60);
    const QDate d = r.date();
    const QTime horaRegla = desdeHoy ? QTime(0, 0) : *p.hora;
    auto en = [&](const QDate &day) { return Momento(day, horaRegla); };
    // No end date stored reads as none set.
    const QDate fin = p.fechaFin.value_or(kSinFin);
    const QDateTime finMomento = Momento(fin, QTime(0, 0));
    const QDate ini = *p.fechaIni;
    const QDate desde = qMax(d, ini);

    switch (*p.periodicidad) {
    case 0: {
        const QDateTime c = en(ini);
        m_fechaProximaTarea = c;
        m_hayTarea = c > r && ini >= d;
        break;
    }
    case 1: {
        if (!(r < finMomento))
            return;
        // Runs fall every `cada` days counted from the start date.
        const int cada = qMax(1, p.cada.value_or(1));
        const qint64 desfase = ini.daysTo(desde) % cada;
        QDate dia = desfase == 0 ? desde : desde.addDays(cada - desfase);
        QDateTime c = en(dia);
        if (!(c > r))
            c = en(dia.addDays(cada));
        m_fechaProximaTarea = c;
        m_hayTarea = c < finMomento;
        break;
    }
    case 2: {
        if (!p.diasSemana || !(*p.diasSemana & 0x7F))
            return;
        if (!(r < finMomento))
            return;
        buscarSemana(en(lunesDe(desde)), desde, fin);
        break;
    }
    case 3: {
        if (!(r < finMomento))
            return;
        QDateTime c;
        if (p.mensualEsDia) {
            if (!p.mensualDiaMes || *p.mensualDiaMes < 1 || *p.mensualDiaMes > 31)
                return;
            const int n = *p.mensualDiaMes;
            const QDate este = diaDelMes(desde.year(), desde.month(), n);
            if (este.day() > desde.day())
                c = en(este);
            else if (este.day() == desde.day() && !(en(desde) < r))
                c = en(desde);
            else
                c = en(diaDelMesSiguiente(desde, 1, n));
        } else {
            if (!p.mensualNumSemana || !p.mensualDiaSemana || *p.mensualDiaSemana < 1 ||
                *p.mensualDiaSemana > 7)
                return;
            const int k = *p.mensualNumSemana;
            const int w = *p.mensualDiaSemana;
            const QDate mesP(presente.date().year(), presente.date().month(), 1);
            auto candidato = [&](int i) {
                const QDate m = mesP.addMonths(i);
                return en(DayWeekOfMonth(m.month(), m.year(), k, w));
            };
            c = candidato(0);
            if (c < r)
                c = candidato(1);
            const QDateTime inicio = Momento(ini, QTime(0, 0));
            if (inicio > c) {
                // Months before the start date's month cannot hold a run after it.
                int i =
                    qMax<qint64>(1, (ini.year() - mesP.year()) * 12 + ini.month() - mesP.month());
                for (c = candidato(i); inicio > c; c = candidato(++i)) {
                }
            }
        }
        m_fechaProximaTarea = c;
        m_hayTarea = c < finMomento;
        break;
    }
    case 4: {
        if (!p.anualDia || !p.anualMes || *p.anualDia < 1 || *p.anualDia > 31 || *p.anualMes < 1 ||
            *p.anualMes > 12)
            return;
        const QDateTime c0 = en(desde);
        const QDateTime t = en(diaDelMes(desde.year(), *p.anualMes, *p.anualDia));
        QDateTime c;
        if (t >= c0)
            c = t;
        else
            c = en(diaDelMes(desde.year() + 1, *p.anualMes, *p.anualDia));
        m_fechaProximaTarea = c;
        m_hayTarea = c < finMomento;
        break;
    }
    default:
        return;
    }

    // A weekly or yearly run of the reference day whose minute has passed gives way to the next.
    const QDateTime rMinuto = Momento(r.date(), QTime(r.time().hour(), r.time().minute()));
    if (m_hayTarea && m_fechaProximaTarea.date() == r.date() && rMinuto >= m_fechaProximaTarea) {
        if (*p.periodicidad == 4) {
            m_fechaProximaTarea =
                en(diaDelMes(m_fechaProximaTarea.date().year() + 1, *p.anualMes, *p.anualDia));
            m_hayTarea = m_fechaProximaTarea < finMomento;
        } else if (*p.periodicidad == 2) {
            const QDateTime pasada = m_fechaProximaTarea;
            if (!buscarSemana(pasada.addDays(1), desde, fin)) {
                m_hayTarea = false;
                m_fechaProximaTarea = pasada;
            }
        }
    }

    if (desdeHoy && m_fechaProximaTarea.isValid())
        m_fechaProximaTarea = Momento(m_fechaProximaTarea.date(), *p.hora);
}
