#pragma once

#include "runtime/db.h"
#include "scheduler/clsNextTarea.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The programmed sends as their list windows show them, and what those windows do to them.
namespace programados {

struct Linea
{
    qint32 codigo = 0;
    QString nombre;
    QString mensajes;   // number of recipient messages
    QString programado; // the next run, "Finalizado", or "no" without a schedule
    QString ultimo;     // the last run, or "nunca" beside a next run; empty otherwise
    int cuenta = 0;     // `mensajes` as a number
    QDateTime proxima;  // the next run, when there is one
    QDateTime ultima;   // the last run, when there was one
};

// Every programmed send in number order, its next run worked out by one calculator for the
// whole list. Throws db::Error.
QList<Linea> Lineas(const db::Connection &c);

// What became of a send a window lists since the window read it: still as listed, changed
// (its name or its number of recipient messages), or gone (no row of that number, or the row
// of another send that took the number since). Throws db::Error.
enum class Vigencia { Igual, Cambiado, Borrado };
Vigencia Comprobar(const db::Connection &c, const Linea &mostrada);

// The number a new send takes: the highest + 1, or 1 for an empty table. Throws db::Error.
qint32 SiguienteCodigo(const db::Connection &c);

// Deletes a send with its recipient messages, together. Throws db::Error.
void Eliminar(db::Connection &c, qint32 codigo);

// Queues one message per recipient of the send at once, whatever its schedule (see
// cola::Entero): the number of rows queued, or -1 when the send has no recipient message at all.
// Recipients whose contact was deleted are skipped; those no batch can post are logged. With
// `identidad` given, the database must still be the one the routine started on. Throws
// db::Error; a failure in the first slice queues nothing, a later one leaves the rest of the
// run to the next due-run pass.
int EnviarAhora(db::Connection &c, qint32 codigo, const QString &identidad = {});

// ---- One send, as its editor reads and writes it ----------------------------------------------

// The send of that number as stored; nothing when there is none. Throws db::Error.
std::optional<Programa> Leer(const db::Connection &c, qint32 codigo);

// Is there a row for the send of that number? Throws db::Error.
bool Existe(const db::Connection &c, qint32 codigo);

// Is the name taken by a send other than `codigo` (the lowest-numbered of that name counts)?
// Throws db::Error.
bool NombreOcupado(const db::Connection &c, const QString &nombre, qint32 codigo);

// One recipient message of a send.
struct Mensaje
{
    qint64 id = 0; // id_AboAuto
    QString alias;
    QString mensaje;
};
// The recipient messages of a send whose contact still exists, in contact number order. Throws
// db::Error.
QList<Mensaje> Mensajes(const db::Connection &c, qint32 codigo);

// A contact chosen for a send.
struct Destino
{
    QString codigo;
    QString alias;
};

// What adding recipients wrote.
struct Agregado
{
    // The send's own row could not be written: nothing at all was stored.
    bool sinFila = false;
    bool habiaFila = false; // the send's row existed already (its name was updated)
    // The database's description of the last failure after the row was written; empty when
    // every message went in.
    QString fallo;
};
// Writes the send's name (a new row when it has none) and one message per contact, the
// contact's name and ", " in front when `prefijoAlias`: in one transaction, or for a long choice
// a slice per transaction (see anadido), its rows no part of the send's runs until the last. A
// message that cannot be written is skipped and reported in `fallo`; a failure midway keeps the
// slices written and is reported there too.
Agregado AgregarMensajes(db::Connection &c, qint32 codigo, const QString &nombre,
                         const QList<Destino> &destinos, const QString &mensaje, bool prefijoAlias);

// Deletes one recipient message. Throws db::Error.
void BorrarMensaje(db::Connection &c, qint64 id);
// Changes the text of one recipient message. Throws db::Error.
void CambiarMensaje(db::Connection &c, qint64 id, const QString &mensaje);

// A schedule as the editor's control holds it. Only the values of its periodicity are written.
struct Horario
{
    QString hora; // "HH:mm"
    int periodicidad = 0;
    QDate fechaIni; // the single date for a one-off run
    QDate fechaFin;
    int cada = 0; // days or weeks
    int diasSemana = 0;
    bool mensualEsDia = false;
    int mensualDiaMes = 0;
    int mensualNumSemana = 0;
    int mensualDiaSemana = 0;
    int anualDia = 0;
    int anualMes = 0;
};
// Writes the send's name and schedule (none: not scheduled, the stored values stay). False,
// writing nothing, when the send has no row. Throws db::Error.
bool GuardarHorario(db::Connection &c, qint32 codigo, const QString &nombre,
                    const std::optional<Horario> &horario);

} // namespace programados
