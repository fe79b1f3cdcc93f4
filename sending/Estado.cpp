#include "sending/Estado.h"

#include "runtime/Dialogs.h"

EstadoEnvio &estadoEnvio()
{
    static EstadoEnvio estado;
    return estado;
}

namespace {

bool rechazar(QWidget *owner, const QString &espera)
{
    // Shown from inside the cycle's wait: the cycle resumes once it is closed, and its reply is
    // on disk before then.
    runtime::MsgBox(QStringLiteral("Corvane Dadovezo SMS está ahora mismo realizando un envío.") +
                        QStringLiteral("\r\n\r\n") + espera,
                    runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, owner);
    return true;
}

} // namespace

bool RechazarDuranteEnvio(QWidget *owner, const QString &espera)
{
    return estadoEnvio().bEnviando && rechazar(owner, espera);
}

bool RechazarMensajeEnLote(qint64 id, QWidget *owner)
{
    return estadoEnvio().lote.contains(id) && rechazar(owner, kEsperaEnvio);
}

bool RechazarCuentaEnLote(int canal, QWidget *owner)
{
    return canal >= 0 && estadoEnvio().canalLote == canal && rechazar(owner, kEsperaEnvio);
}
