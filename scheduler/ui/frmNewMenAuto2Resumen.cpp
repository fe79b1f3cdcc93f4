/*
 * Builds the text of a ctrScheduledTask's schedule summary. A switch on Periodicidad picks the
 * lines for each kind: 0 once, 1 daily, 2 weekly, 3 monthly, 4 yearly. The recurring kinds then
 * add their start and end dates. Every result ends with the hour, and the lines are joined into
 * one string.
 */
#include "scheduler/ui/frmNewMenAuto2.h"

#include "scheduler/ui/ctrScheduledTask.h"
#include "shell/mdoMain.h"

#include <QLocale>
#include <QStringList>

// The schedule's summary on the general tab, in lines joined as the program's texts are.

namespace {
// Separator between the summary's lines, so a summary of n lines holds n-1 CR LF pairs.
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString frmNewMenAuto2::resumen(const ctrScheduledTask &t)
{
    QStringList lineas;
    const int periodicidad = t.Periodicidad();
    switch (periodicidad) {
    case 0:
        lineas << QStringLiteral("Una sola vez") << fechaCorta(t.p_UnaSolaVez_Fecha());
        break;
    case 1:
        lineas << QStringLiteral("Diariamente")
               << QStringLiteral("Cada ") + QString::number(t.p_Diaria_Cada()) +
                      QStringLiteral(" día");
        break;
    case 2: {
        static const char *const dias[] = {"Lunes ",   "Martes ", "Miercoles ", "Jueves ",
                                           "Viernes ", "Sabado ", "Dom "};
        QString nombres;
        int d = t.p_Semanal_Dias();
        // Bit i of the weekly mask stands for dias[i]. The loop goes from the highest bit down,
        // subtracting each bit it names, so d=5 gives "Miercoles Lunes ": the days come last-first
        // and each name keeps its trailing blank.
        for (int i = 6; i >= 0; --i) {
            if (d >= (1 << i)) {
                nombres += QLatin1String(dias[i]);
                d -= 1 << i;
            }
        }
        lineas << QStringLiteral("Semanalmente")
               << QStringLiteral("Cada ") + QString::number(t.p_Semanal_Cada()) +
                      QStringLiteral(" semana")
               << QStringLiteral("cada: ") + nombres;
        break;
    }
    case 3: {
        // The monthly summary alone begins with an empty line before its title.
        lineas << QString() << QStringLiteral("Mensualmente");
        if (t.p_Mensual_Es_Dia()) {
            lineas << QStringLiteral("cada ") + QString::number(t.p_Mensual_Dia_Mes()) +
                          QStringLiteral(" de cada mes");
        } else {
            static const char *const ordinales[] = {"primer ", "segundo ", "tercero ", "cuarto ",
                                                    "último "};
            static const char *const dias[] = {"Lunes ",   "Martes ", "Miercoles ", "Jueves ",
                                               "Viernes ", "Sabado ", "Domingo "};
            QString linea = QStringLiteral("El ");
            const int k = t.p_Mensual_Num_Semana();
            const int w = t.p_Mensual_dia_Semana();
            // A week number outside 1..5 or a weekday outside 1..7 just drops that word. So k=2,
            // w=3 gives "El segundo Miercoles de cada mes.", while k=0, w=3 gives "El Miercoles de
            // cada mes.".
            if (k >= 1 && k <= 5)
                linea += QString::fromUtf8(ordinales[k - 1]);
            if (w >= 1 && w <= 7)
                linea += QLatin1String(dias[w - 1]);
            lineas << linea + QStringLiteral("de cada mes.");
        }
        break;
    }
    case 4: {
        const int mes = t.p_Anual_Mes();
        // The month name comes from the Spanish locale whatever the system's language is. A month
        // outside 1..12 leaves "Mes:" with nothing after it.
        const QString nombreMes = mes >= 1 && mes <= 12
                                      ? QLocale(QLocale::Spanish, QLocale::Spain).monthName(mes)
                                      : QString();
        lineas << QStringLiteral("Anualmente")
               << QStringLiteral("Dia: ") + QString::number(t.p_Anual_Dia()) +
                      QStringLiteral(" Mes:") + nombreMes;
        break;
    }
    default:
        break;
    }
    // A one-time send shows only its date, with no start, end or blank line. An unknown
    // periodicity reaches here with no lines, so its summary is the hour alone.
    if (periodicidad >= 1 && periodicidad <= 4) {
        lineas << QStringLiteral("Fecha Inicio: ") + fechaCorta(t.p_Fecha_Ini())
               << QStringLiteral("Fecha Fin: ") + fechaCorta(t.p_Fecha_Fin()) << QString();
    }
    lineas << QStringLiteral("HORA:") + t.Hora();
    return lineas.join(kCrLf);
}
