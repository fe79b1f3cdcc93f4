#include "sending/Permisos.h"

#include "runtime/Dialogs.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Rutinas.h"

namespace permisos {

namespace {

bool chocaConElCiclo(Accion accion)
{
    switch (accion) {
    case Accion::VaciarBandeja:
    case Accion::SeleccionarBase:
    case Accion::ImportarManual:
    case Accion::ImportarAutomatica:
    case Accion::ImportarContactos:
    case Accion::ForzarEnvio:
        return true;
    case Accion::EliminarMensaje:
    case Accion::ModificarMensaje:
    case Accion::EliminarCuenta:
    case Accion::GuardarCuenta:
        break;
    }
    return false;
}

// An action that starts a routine of its own (an import, a forced send) waits for any other;
// so does choosing another database, since every routine works on the one it started on to its
// end.
bool esperaRutinas(Accion accion)
{
    switch (accion) {
    case Accion::ImportarManual:
    case Accion::ImportarContactos:
    case Accion::ForzarEnvio:
    case Accion::SeleccionarBase:
        return true;
    default:
        return false;
    }
}

// What an import or a due-run pass works on, against what the action changes; a send's own rows
// and account are judged from the cycle's state. Both fill the outbox: emptying it meanwhile
// would take what they stored so far and leave what they store after. An import stores each row
// under an account it looked up as it read the row: one deleted meanwhile would be named by the
// rows stored after. A message already there is none of theirs (they only add rows), a saved
// account keeps its number, and a pass's recipients are contacts, which hold their account
// against its deletion already.
bool chocaConRutina(Accion accion, Rutina rutina)
{
    switch (accion) {
    case Accion::VaciarBandeja:
        return rutina == Rutina::Importacion || rutina == Rutina::Programados;
    case Accion::EliminarCuenta:
        return rutina == Rutina::Importacion || rutina == Rutina::ImportacionContactos;
    default:
        return false;
    }
}

} // namespace

bool Habilitada(Accion accion, bool enviando)
{
    return !(enviando && chocaConElCiclo(accion));
}

std::optional<QString> Motivo(Accion accion, qint64 objeto)
{
    // The messages of a reply the platform accepted went out already: one deleted or corrected
    // before the reply is stored would miss the history or go twice.
    QString motivo;
    if ((accion == Accion::EliminarMensaje || accion == Accion::ModificarMensaje ||
         accion == Accion::VaciarBandeja) &&
        !BandejaModificable(&motivo))
        return motivo;
    const EstadoEnvio &estado = estadoEnvio();
    bool enCurso = false;
    switch (accion) {
    case Accion::EliminarMensaje:
    case Accion::ModificarMensaje:
        enCurso = estado.lote.contains(objeto);
        break;
    case Accion::EliminarCuenta:
    case Accion::GuardarCuenta:
        enCurso = objeto >= 0 && estado.canalLote == objeto;
        break;
    default:
        enCurso = chocaConElCiclo(accion) && estado.bEnviando;
        break;
    }
    if (enCurso)
        return AvisoEnvio(kEsperaEnvio);
    if (esperaRutinas(accion))
        return MotivoOcupado();
    return MotivoOcupado([accion](Rutina rutina) { return chocaConRutina(accion, rutina); });
}

bool Rechazar(Accion accion, QWidget *owner, qint64 objeto)
{
    const std::optional<QString> motivo = Motivo(accion, objeto);
    if (motivo)
        MostrarRechazo(*motivo, owner);
    return motivo.has_value();
}

bool Confirmada(Accion accion, QWidget *owner, const std::function<bool()> &pregunta, qint64 objeto)
{
    return !Rechazar(accion, owner, objeto) && pregunta() && !Rechazar(accion, owner, objeto);
}

QString AvisoEnvio(const QString &espera)
{
    return QStringLiteral("Corvane Dadovezo SMS está ahora mismo realizando un envío.") +
           QStringLiteral("\r\n\r\n") + espera;
}

void MostrarRechazo(const QString &texto, QWidget *owner)
{
    // Shown from inside the cycle's wait: the cycle resumes once it is closed, and its reply is
    // on disk before then.
    runtime::MsgBox(texto, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, owner);
}

} // namespace permisos
