/*
 * Reads and writes the programmed sends in Automaticos and their recipient messages in AboAuto for
 * the list and editor windows. Lineas joins each send with its message count and its next and last
 * run, worked out by one clsNextTarea. Comprobar checks a listed line against the tables again.
 * AgregarMensajes writes a long contact choice in slices, using anadido's marker so that a choice
 * cut short is undone before a new one starts. EnviarAhora hands its queuing to cola::Entero.
 * Errors reach the caller as db::Error, except in AgregarMensajes, which reports them in its
 * Agregado.
 */
#include "scheduler/Programados.h"

#include "scheduler/AnadidoProgramados.h"

#include "scheduler/ColaProgramada.h"
#include "sending/Outbox.h"
#include "shell/mdoMain.h"

#include <QHash>

namespace programados {

namespace {

// Midnight of the date, as the database's date-time text: this is how FechaIni and FechaFin are
// stored.
QVariant fecha(const QDate &date)
{
    return db::dateTimeText(QDateTime(date, QTime(0, 0)));
}

} // namespace

QList<Linea> Lineas(const db::Connection &c)
{
    const QList<Programa> programas =
        Programa::leer(c, QStringLiteral("Select * from Automaticos order by automaticos.codigo"));
    // Message count per send. A send with no AboAuto rows is absent here, so cuenta.value gives it
    // 0.
    QHash<qint64, qint64> cuenta;
    const db::Recordset rs = c.query(
        QStringLiteral("Select automatico, count(automatico) from aboauto group by automatico"));
    for (const QVariantList &row : rs.rows())
        cuenta.insert(row.value(0).toLongLong(), row.value(1).toLongLong());

    // One calculator serves the whole list: cargar replaces the previous send's program each time.
    clsNextTarea calculo(c);
    QList<Linea> out;
    out.reserve(programas.size());
    for (const Programa &p : programas) {
        Linea l;
        l.codigo = p.codigo;
        l.nombre = p.nombre;
        l.cuenta = int(cuenta.value(p.codigo));
        l.mensajes = QString::number(l.cuenta);
        if (!p.programada) {
            l.programado = QStringLiteral("no");
        } else {
            calculo.cargar(p);
            calculo.CalcularProximaTarea();
            // UltimaTarea is Nunca when no real last run is stored, so only a run that happened
            // fills ultima.
            if (calculo.UltimaTarea() > clsNextTarea::Nunca())
                l.ultima = calculo.UltimaTarea();
            if (calculo.HayTarea()) {
                l.proxima = calculo.FechaProximaTarea();
                l.programado = fechaGeneral(l.proxima);
                l.ultimo = l.ultima.isValid() ? fechaGeneral(l.ultima) : QStringLiteral("nunca");
            } else {
                l.programado = QStringLiteral("Finalizado");
                // A send that has run its last time says when that was.
                if (l.ultima.isValid())
                    l.ultimo = fechaGeneral(l.ultima);
            }
        }
        out.append(std::move(l));
    }
    return out;
}

Vigencia Comprobar(const db::Connection &c, const Linea &mostrada)
{
    const QVariant nombre = c.scalar(
        QStringLiteral("select Nombre from Automaticos where Codigo = ?"), {mostrada.codigo});
    // Names compare as typed: a send renamed is another line for the user, who is shown it.
    if (nombre.isNull() || nombre.toString() != mostrada.nombre)
        return Vigencia::Borrado;
    const QVariant mensajes = c.scalar(
        QStringLiteral("select count(*) from AboAuto where Automatico = ?"), {mostrada.codigo});
    // Compares the count's text with the listed text. For example, a line listed as "12" whose
    // send now has 13 rows gives Cambiado.
    return QString::number(mensajes.toLongLong()) == mostrada.mensajes ? Vigencia::Igual
                                                                       : Vigencia::Cambiado;
}

qint32 SiguienteCodigo(const db::Connection &c)
{
    // max() over an empty table is NULL, which gives 1.
    const QVariant v = c.scalar(QStringLiteral("Select  max(Codigo) + 1 from Automaticos"));
    return v.isNull() ? 1 : qint32(v.toLongLong());
}

void Eliminar(db::Connection &c, qint32 codigo)
{
    // Messages and send row are deleted in one transaction; if either delete throws, the commit is
    // never reached.
    db::Transaction t(c);
    c.execute(QStringLiteral("Delete from AboAuto where automatico = ?"), {codigo});
    c.execute(QStringLiteral("Delete from Automaticos where codigo = ?"), {codigo});
    t.commit();
}

int EnviarAhora(db::Connection &c, qint32 codigo, const QString &identidad)
{
    // -1 keeps "no messages at all" apart from 0 rows queued, for instance when every contact was
    // deleted.
    if (c.scalar(QStringLiteral("select 1 from AboAuto where automatico = ? limit 1"), {codigo})
            .isNull())
        return -1;
    // A slice per transaction, the run written down with its first: a press queues the send
    // once, and a kill midway leaves the rest to the next pass, never to a second press.
    const cola::Encolado e = cola::Entero(c, codigo, std::nullopt, identidad);
    // Reached only when Entero returns; recipients no batch can post are logged together here.
    outbox::LogDestinosNoValidos(e.rechazados);
    return e.filas;
}

std::optional<Programa> Leer(const db::Connection &c, qint32 codigo)
{
    const QList<Programa> filas =
        Programa::leer(c, QStringLiteral("select * from Automaticos where Codigo = ?"), {codigo});
    if (filas.isEmpty())
        return std::nullopt;
    return filas.first();
}

bool Existe(const db::Connection &c, qint32 codigo)
{
    return !c.scalar(QStringLiteral("select Codigo from Automaticos where Codigo = ?"), {codigo})
                .isNull();
}

bool NombreOcupado(const db::Connection &c, const QString &nombre, qint32 codigo)
{
    const QVariant otro =
        c.scalar(QStringLiteral("select Codigo from Automaticos where Nombre = ? order by Codigo"),
                 {nombre});
    // The order by makes the lowest-numbered send of that name count, so a name held only by
    // `codigo` itself is free.
    return !otro.isNull() && otro.toLongLong() != codigo;
}

QList<Mensaje> Mensajes(const db::Connection &c, qint32 codigo)
{
    const db::Recordset rs =
        c.query(QStringLiteral("select AboAuto.id_AboAuto, Abonados.Alias, AboAuto.Mensaje from "
                               "AboAuto inner join Abonados on AboAuto.Abonado = Abonados.Codigo "
                               "where AboAuto.Automatico = ? order by AboAuto.Abonado"),
                {codigo});
    QList<Mensaje> out;
    out.reserve(rs.RecordCount());
    for (const QVariantList &row : rs.rows())
        out.append({row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString()});
    return out;
}

namespace {

// Writes the messages of `destinos` from `desde` on, up to a slice of them: where it stopped.
qsizetype escribirTramo(db::Connection &c, qint32 codigo, const QList<Destino> &destinos,
                        qsizetype desde, const QString &mensaje, bool prefijoAlias, Agregado &r)
{
    // The slice ends one slice size after `desde`, capped at the list's end. The caller goes on
    // from the returned index until it reaches the size.
    const qsizetype hasta = qMin(destinos.size(), desde + anadido::kFilasPorTramo);
    for (qsizetype i = desde; i < hasta; ++i) {
        const Destino &destino = destinos.at(i);
        const QString prefijo = prefijoAlias ? destino.alias + QStringLiteral(", ") : QString();
        // A row that fails is skipped without aborting the transaction: the loop goes on, and
        // `fallo` keeps the last error.
        try {
            c.execute(QStringLiteral("insert into AboAuto (Automatico, Abonado, Mensaje) "
                                     "values (?,?,?)"),
                      {codigo, destino.codigo, prefijo + mensaje});
        } catch (const db::Error &e) {
            r.fallo = e.description();
        }
    }
    return hasta;
}

} // namespace

Agregado AgregarMensajes(db::Connection &c, qint32 codigo, const QString &nombre,
                         const QList<Destino> &destinos, const QString &mensaje, bool prefijoAlias)
{
    Agregado r;
    // Only a choice longer than one slice is registered with anadido; a shorter one fits the first
    // transaction whole.
    const bool porTramos = destinos.size() > anadido::kFilasPorTramo;
    try {
        // A half choice a kill left goes first: its undoing would otherwise take this one's
        // rows with it, or this one's end make it the send's for good.
        while (anadido::Deshacer(c) >= 0) {
        }
        qsizetype hecho = 0;
        {
            // The name row, the registration and the first slice are committed together.
            db::Transaction t(c);
            r.habiaFila = Existe(c, codigo);
            try {
                if (r.habiaFila)
                    c.execute(QStringLiteral("update Automaticos set Nombre = ? where Codigo = ?"),
                              {nombre, codigo});
                else
                    c.execute(
                        QStringLiteral("insert into Automaticos (Codigo, Nombre) values (?,?)"),
                        {codigo, nombre});
            } catch (const db::Error &) {
                // Returns before commit, so nothing of this call is stored.
                r.sinFila = true;
                return r;
            }
            // Marks the choice as in progress, which keeps its rows out of the send's runs until
            // Olvidar.
            if (porTramos)
                anadido::Empezar(c, codigo);
            hecho = escribirTramo(c, codigo, destinos, 0, mensaje, prefijoAlias, r);
            t.commit();
        }
        // Each further slice runs in its own short transaction.
        while (hecho < destinos.size()) {
            // A save the user makes meanwhile goes in between two slices.
            if (db::Connection::othersWaiting())
                db::Connection::letWaitersIn();
            db::Transaction t(c);
            // A missing marker means the choice was undone meanwhile; throwing stops further rows
            // from going in.
            if (!anadido::Sigue(c, codigo))
                throw db::Error(db::ErrorKind::Other,
                                QStringLiteral("el alta de los Contactos se ha deshecho antes de "
                                               "terminar"));
            hecho = escribirTramo(c, codigo, destinos, hecho, mensaje, prefijoAlias, r);
            // The marker goes in the same transaction as the last slice, so the whole choice joins
            // the runs at once.
            if (hecho == destinos.size())
                anadido::Olvidar(c, codigo);
            t.commit();
        }
    } catch (const db::Error &e) {
        r.fallo = e.description();
        // What was written stays, and is listed as it is; the send's runs take it from now.
        if (porTramos) {
            // On failure the marker is dropped so the rows already written count as the send's. An
            // error here is swallowed, so `fallo` keeps the first error.
            try {
                anadido::Olvidar(c, codigo);
            } catch (const db::Error &) {
            }
        }
    }
    return r;
}

void BorrarMensaje(db::Connection &c, qint64 id)
{
    c.execute(QStringLiteral("delete from AboAuto where id_AboAuto = ?"), {id});
}

void CambiarMensaje(db::Connection &c, qint64 id, const QString &mensaje)
{
    c.execute(QStringLiteral("update AboAuto set Mensaje = ? where id_AboAuto = ?"), {mensaje, id});
}

bool GuardarHorario(db::Connection &c, qint32 codigo, const QString &nombre,
                    const std::optional<Horario> &horario)
{
    if (!Existe(c, codigo))
        return false;
    QStringList columnas{QStringLiteral("Nombre"), QStringLiteral("TareaProgramada")};
    // TareaProgramada follows whether a schedule was given. Without one, only Nombre and this flag
    // are written.
    QVariantList valores{nombre, horario ? 1 : 0};
    if (horario) {
        const Horario &h = *horario;
        auto poner = [&](const char *columna, const QVariant &valor) {
            columnas << QLatin1String(columna);
            valores << valor;
        };
        // The time is stored on the date type's zero day. For example, "08:30" becomes "1899-12-30
        // 08:30:00", which leerMomento reads back by its 19-character form.
        poner("Hora", QStringLiteral("1899-12-30 ") + h.hora + QStringLiteral(":00"));
        poner("Periodicidad", h.periodicidad);
        poner("FechaIni", fecha(h.fechaIni));
        poner("FechaFin", fecha(h.fechaFin));
        // Only the columns of the chosen periodicity are set; any other column keeps its stored
        // value.
        switch (h.periodicidad) {
        case 1:
            poner("Cada", h.cada);
            break;
        case 2:
            poner("Cada", h.cada);
            poner("DiasSemana", h.diasSemana);
            break;
        case 3:
            poner("MensualEsDia", h.mensualEsDia ? 1 : 0);
            if (h.mensualEsDia) {
                poner("MensualDiaMes", h.mensualDiaMes);
            } else {
                poner("MensualNumSemana", h.mensualNumSemana);
                poner("MensualDiaSemana", h.mensualDiaSemana);
            }
            break;
        case 4:
            poner("AnualDia", h.anualDia);
            poner("AnualMes", h.anualMes);
            break;
        default:
            break;
        }
    }
    valores << codigo;
    // Joining gives "Nombre = ?, TareaProgramada = ?, … = ? where Codigo = ?", with valores in the
    // same order and codigo bound last.
    c.execute(QStringLiteral("update Automaticos set ") + columnas.join(QStringLiteral(" = ?, ")) +
                  QStringLiteral(" = ? where Codigo = ?"),
              valores);
    return true;
}

} // namespace programados
