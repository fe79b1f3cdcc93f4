#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Whether an action of the user may run now, from the routines that run: a send cycle, an
// import, a due-run pass. The windows stay live while any of them works; the few actions that
// would change what it works on are refused with its message, and the refusal is asked for
// before any question the action puts to the user, so that nobody confirms something that is
// then refused.
namespace permisos {

enum class Accion {
    EliminarMensaje,  // one outbox row, by its Id
    ModificarMensaje, // one outbox row taken back into the send window, by its Id
    VaciarBandeja,
    SeleccionarBase,
    ImportarManual,
    ImportarAutomatica, // choosing the exchange file the cycle imports
    ImportarContactos,
    EliminarCuenta, // by the account's number
    GuardarCuenta,  // an account changed in the editor, by its number
    ForzarEnvio,
};

// Whether the window shows the action enabled while a cycle runs (`enviando`) or not: what
// conflicts with a running cycle as a whole, whatever it works on, is disabled meanwhile.
bool Habilitada(Accion accion, bool enviando);

// Why the action may not run now, as the user is told; nothing when it may. `objeto` is the
// outbox row or the account the action works on.
std::optional<QString> Motivo(Accion accion, qint64 objeto = -1);

// Tells the user why the action may not run now, and is true then. Asked before the action's
// question, and once more after the user answered it: a routine can start while a question is
// open.
bool Rechazar(Accion accion, QWidget *owner, qint64 objeto = -1);

// Whether the action goes ahead: refused before `pregunta` runs, `pregunta` (the action's
// question; false when the user does not go on), then refused again once it is answered.
bool Confirmada(Accion accion, QWidget *owner, const std::function<bool()> &pregunta,
                qint64 objeto = -1);

// The notice of a send under way, then `espera`, the rest of it.
QString AvisoEnvio(const QString &espera);
// Shows a refusal: the one box every refused action shows.
void MostrarRechazo(const QString &texto, QWidget *owner);

} // namespace permisos
