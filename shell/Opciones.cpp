/*
 * Reads and writes the options table through a database connection, and settles two settings of
 * the "Tr" group: the send interval and the sending switch. Leer turns the table's row into
 * Valores. Guardar updates or inserts inside one transaction. The Asentar functions read, coerce
 * and write back, so that later readers find one fixed spelling.
 */
#include "shell/Opciones.h"

#include "runtime/Settings.h"
#include "shell/ValoresTexto.h"

namespace opciones {

std::optional<Valores> Leer(const db::Connection &c)
{
    const db::Recordset rs = c.query(QStringLiteral("select * from opciones"));
    // An empty table gives nullopt rather than a Valores of empty fields.
    if (rs.RecordCount() < 1)
        return std::nullopt;
    // Only exactly 1 counts as on; 0, 2 or any other number reads as off.
    return Valores{rs.text(QStringLiteral("maxlote")), rs.text(QStringLiteral("imgfondo")),
                   rs.integer(QStringLiteral("solocontactos")) == 1};
}

void Guardar(db::Connection &c, const QVariant &maxlote, bool soloContactos,
             const QString &imgfondo)
{
    // Same order as the placeholders of both statements below; the flag is stored as 1 or 0.
    const QVariantList valores{maxlote, soloContactos ? 1 : 0, imgfondo};
    db::Transaction t(c);
    // A file that lost its row (or never had one) gets it back: the options are stored, never
    // only said to be.
    if (c.execute(QStringLiteral("update opciones set maxlote=? , solocontactos=?, imgfondo=?;"),
                  valores) == 0)
        c.execute(QStringLiteral("insert into opciones (id, maxlote, solocontactos, imgfondo) "
                                 "values (1, ?, ?, ?)"),
                  valores);
    t.commit();
}

int AsentarIntervalo()
{
    const QString tr = QStringLiteral("Tr");
    int intervalo = 60;
    // A value that is not a number, does not fit enteroCorto or is below 15 leaves 60: "10"
    // becomes 60, "30" stays 30.
    if (const auto n = valorNumerico(runtime::Settings::get(tr, QStringLiteral("Interval")))) {
        if (const auto corto = enteroCorto(*n); corto && *corto >= 15)
            intervalo = *corto;
    }
    runtime::Settings::set(tr, QStringLiteral("Interval"), QString::number(intervalo));
    return intervalo;
}

bool AsentarEnvioActivo()
{
    // An absent setting takes the default "1" and so reads as on; a value valorBooleano cannot
    // read becomes off.
    const bool activo =
        valorBooleano(runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo"),
                                             QStringLiteral("1")))
            .value_or(false);
    GuardarEnvioActivo(activo);
    return activo;
}

bool EnvioActivoGuardado()
{
    // toInt gives 0 for text that is not an integer, so "abc" reads as off just as "0" does.
    return runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo"),
                                  QStringLiteral("1"))
               .trimmed()
               .toInt() != 0;
}

void GuardarEnvioActivo(bool activo)
{
    runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"),
                           activo ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace opciones
