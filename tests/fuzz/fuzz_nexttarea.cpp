// libFuzzer target for the next-run calculator: any value of any type in every column of a
// programmed send (Nulls included, as a foreign or damaged file may hold them), read the way the
// scheduler reads its rows, worked out at any present time. A run found is a real date, within
// a repeating send's end date, and not yet passed.
#include "runtime/Clock.h"
#include "runtime/db.h"
#include "scheduler/clsNextTarea.h"

#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

struct Entorno
{
    QTemporaryDir dir;
    db::Connection cn;

    Entorno()
    {
        QFile schema(QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"));
        const QString base = dir.filePath(QStringLiteral("mensajes.mdb"));
        if (!schema.open(QIODevice::ReadOnly) ||
            !db::createDatabase(base, QString::fromUtf8(schema.readAll())) || !cn.open(base))
            qFatal("cannot make the database");
    }
};

QDateTime momento(FuzzedDataProvider &in)
{
    const QDate d(in.ConsumeIntegralInRange(1899, 2200), in.ConsumeIntegralInRange(1, 12),
                  in.ConsumeIntegralInRange(1, 31));
    return QDateTime(d.isValid() ? d : QDate(2026, 2, 28),
                     QTime(in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59),
                           in.ConsumeIntegralInRange(0, 59)));
}

// One column's value: Null, a number, a real, a date-time as the program writes them, or text.
QVariant valor(FuzzedDataProvider &in, int pequeno)
{
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        return QVariant();
    case 1:
        return in.ConsumeIntegralInRange(-1, pequeno);
    case 2:
        return qint64(in.ConsumeIntegral<std::int64_t>());
    case 3:
        return in.ConsumeFloatingPoint<double>();
    case 4:
        return momento(in).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return QString::fromStdString(in.ConsumeRandomLengthString(24));
    }
}

QString texto(const std::optional<int> &v)
{
    return v ? QString::number(*v) : QStringLiteral("Null");
}

[[noreturn]] void fallo(const char *que, const Programa &p, const QDateTime &ahora,
                        const QDateTime &hallada)
{
    qFatal("%s: at %s gave %s for hora %s periodicidad %s inicio %s fin %s cada %s dias %s "
           "mensual %d/%s/%s/%s anual %s/%s ultima %s",
           que, qPrintable(ahora.toString(Qt::ISODate)), qPrintable(hallada.toString(Qt::ISODate)),
           qPrintable(p.hora ? p.hora->toString() : QStringLiteral("Null")),
           qPrintable(texto(p.periodicidad)),
           qPrintable(p.fechaIni ? p.fechaIni->toString(Qt::ISODate) : QStringLiteral("Null")),
           qPrintable(p.fechaFin ? p.fechaFin->toString(Qt::ISODate) : QStringLiteral("Null")),
           qPrintable(texto(p.cada)), qPrintable(texto(p.diasSemana)), int(p.mensualEsDia),
           qPrintable(texto(p.mensualDiaMes)), qPrintable(texto(p.mensualNumSemana)),
           qPrintable(texto(p.mensualDiaSemana)), qPrintable(texto(p.anualDia)),
           qPrintable(texto(p.anualMes)), qPrintable(p.ultimaTarea.toString(Qt::ISODate)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Entorno *entorno = new Entorno;
    FuzzedDataProvider in(data, size);
    runtime::FixedClock reloj(momento(in));
    runtime::ScopedClock puesto(reloj);

    // Small ranges where a column holds a count, a day or a month, so that most rows make sense.
    const int pequenos[] = {1, 0, 5, 0, 0, 400, 127, 1, 31, 5, 7, 31, 12, 0};
    QVariantList fila{1, QStringLiteral("Programado")};
    for (int pequeno : pequenos)
        fila << valor(in, pequeno);
    db::Connection &cn = entorno->cn;
    cn.execute(QStringLiteral("delete from Automaticos"));
    cn.execute(QStringLiteral("insert into Automaticos (Codigo, Nombre, TareaProgramada, Hora, "
                              "Periodicidad, FechaIni, FechaFin, Cada, DiasSemana, MensualEsDia, "
                              "MensualDiaMes, MensualNumSemana, MensualDiaSemana, AnualDia, "
                              "AnualMes, UltimaTarea) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               fila);

    const QList<Programa> programas =
        Programa::leer(cn, QStringLiteral("select * from Automaticos"));
    const QDateTime ahora = clsNextTarea::Ahora();
    for (const Programa &p : programas) {
        clsNextTarea t(cn);
        t.cargar(p);
        t.CalcularProximaTarea();
        if (t.HayTarea()) {
            const QDateTime f = t.FechaProximaTarea();
            if (!f.isValid())
                fallo("no real date", p, ahora, f);
            // A single run (periodicity 0) has no end date.
            if (p.fechaFin && p.periodicidad != 0 && f.date() > *p.fechaFin)
                fallo("after the end date", p, ahora, f);
            if (f.addSecs(60) < ahora)
                fallo("already passed", p, ahora, f);
        }
        t.CalcularProximaTarea2();
        if (t.HayTarea()) {
            const QDateTime f = t.FechaProximaTarea();
            if (!f.isValid() || f.date() < ahora.date())
                fallo("before today", p, ahora, f);
            if (p.fechaFin && p.periodicidad != 0 && f.date() > *p.fechaFin)
                fallo("after the end date (from today)", p, ahora, f);
        }
    }
    return 0;
}
