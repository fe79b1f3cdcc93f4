#pragma once

#include "runtime/db.h"

#include <QDateTime>
#include <QList>

#include <optional>

// One row of Automaticos as the schedule rules read it. Date-times are wall-clock values (no
// time zone), so that a run at 02:30 stays at 02:30 whatever the clocks do that night.
struct Programa
{
    qint32 codigo = 0;
    QString nombre;
    bool programada = false; // TareaProgramada is true
    std::optional<QTime> hora;
    std::optional<int> periodicidad;
    std::optional<QDate> fechaIni;
    std::optional<QDate> fechaFin;
    std::optional<int> cada;
    std::optional<int> diasSemana;
    bool mensualEsDia = false; // Null counts as false
    std::optional<int> mensualDiaMes;
    std::optional<int> mensualNumSemana;
    std::optional<int> mensualDiaSemana;
    std::optional<int> anualDia;
    std::optional<int> anualMes;
    QDateTime ultimaTarea; // invalid when Null

    // Every row of a "SELECT * FROM Automaticos ..." query. Throws db::Error.
    static QList<Programa> leer(const db::Connection &c, const QString &sql,
                                const QVariantList &params = {});
};

// Works out the next run of one programmed send. Results belong to the last calculation only:
// a calculation that finds no run, or meets a row it cannot work out, reports no run rather than
// what an earlier row left behind.
class clsNextTarea
{
public:
    clsNextTarea();
    explicit clsNextTarea(const db::Connection &connection);

    // Loads the send of that number when it is scheduled; any other number, or a failed read,
    // leaves no row loaded.
    void setCodigo(qint32 codigo);
    // Takes a row already read (a pass over many sends reads them all at once).
    void cargar(const Programa &programa);
    qint32 codigo() const { return m_codigo; }

    // The last queued run; 01/01/1900 00:00 when none.
    QDateTime UltimaTarea() const { return m_ultimaTarea; }
    bool HayTarea() const { return m_hayTarea; }
    // Meaningful only while HayTarea() is true.
    QDateTime FechaProximaTarea() const { return m_fechaProximaTarea; }

    // The next run not yet passed: a run at T stays the answer until one minute after T.
    void CalcularProximaTarea();
    // The first run of today or later, whatever its time.
    void CalcularProximaTarea2();
    // The latest run whose time the clock showed after the instant `desde` and up to the
    // instant `hasta`: HayTarea() tells whether there is one, FechaProximaTarea() gives it (a
    // wall-clock value, as every run is).
    void CalcularVencida(const QDateTime &desde, const QDateTime &hasta);
    // The same over the stretches of wall-clock time those instants give (Tramos), which a pass
    // works out once for all its sends.
    struct Tramo
    {
        QDateTime desde; // wall clock, not included
        QDateTime hasta; // wall clock, included
    };
    void CalcularVencida(const QList<Tramo> &tramos);
    // The wall-clock times the program clock showed after the instant `desde` and up to the
    // instant `hasta`, in the order it showed them: one stretch, or one for each side of a
    // moment the clocks went back.
    static QList<Tramo> Tramos(const QDateTime &desde, const QDateTime &hasta);

    // The date of the k-th (5: last) weekday w (1 Monday .. 7 Sunday) of a month.
    static QDate DayWeekOfMonth(int month, int year, int k, int w);
    // What a Null last run reads as.
    static QDateTime Nunca();
    // The program clock's present time as a wall-clock value to the second.
    static QDateTime Ahora();
    // The program clock's present instant to the second: how far apart two passes are is
    // measured on it, whatever the clocks do meanwhile.
    static QDateTime Instante();
    // A wall-clock value of a date and a time.
    static QDateTime Momento(const QDate &date, const QTime &time);

private:
    void calcular(const QDateTime &ahora, bool desdeHoy);
    // The first run after `momento` (a monthly run at that very moment included).
    void siguienteTras(const QDateTime &momento);
    // The latest run later than the wall-clock value `desde` and not later than `hasta`.
    void vencidaEnPared(const QDateTime &desde, const QDateTime &hasta);
    bool buscarSemana(QDateTime c, const QDate &d, const QDate &fin);

    const db::Connection &m_connection;
    qint32 m_codigo = 0;
    std::optional<Programa> m_programa;
    bool m_hayTarea = false;
    QDateTime m_fechaProximaTarea;
    QDateTime m_ultimaTarea;
};
