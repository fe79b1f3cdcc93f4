#include "sending/mdoSendQuadrel.h"

#include "runtime/automation.h"
#include "sending/PlatformService.h"
#include "sending/mdoSendQuadrel_p.h"
#include "shell/Rutinas.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoMain.h"

#include <optional>

using namespace quadrel;

QString SendAutUsuario(const QString &usuario, const QString &clave, const QString &host,
                       ValoresCuenta *valores)
{
    // Nothing is closed under the query while it waits: not the program, not the window that
    // asked (see RutinaEnCurso).
    const RutinaEnCurso enCurso(Rutina::Saldo);
    try {
        const automation::Object envio = automation::createObject(kProgId);
        envio.set(QStringLiteral("Clave"), clave);
        envio.set(QStringLiteral("Usuario"), usuario);
        const QString destino =
            host.isEmpty() ? QStringLiteral("http://") + PlatformService::defaultMessageHost()
                           : host;
        EscribirUrl(envio, destino);
        envio.set(QStringLiteral("EnviarTodo"), true);
        envio.set(QStringLiteral("SendParam"), QStringLiteral("xml="));
        envio.getObject(QStringLiteral("XMLMensajes"))
            .call(QStringLiteral("Add"),
                  {QStringLiteral("0"), QStringLiteral("xxx"), QStringLiteral("getsaldo")});
        msLog(QStringLiteral("Conectando con Usuario: '") + usuario + QStringLiteral("' ...."));
        QVariantList args{QString(), QString()};
        // A slow platform must not freeze the windows while the balance is asked for. No send
        // cycle starts until the answer is logged (the routine above holds the gate): it would
        // clear the log and write a newer balance in between.
        sinBloquear([&] { envio.callInOut(QStringLiteral("SendXML"), args); });

        const automation::Object rx = envio.getObject(QStringLiteral("RXAutentificacion"));
        const std::optional<qint16> leido =
            enteroCorto(rx.get(QStringLiteral("Resultado")).toString());
        if (!leido)
            lanzar(automation::kErrTypeMismatch, QStringLiteral("Type mismatch"));
        const int resultado = *leido;
        const QString saldo = rx.get(QStringLiteral("Saldo")).toString();
        QString comentario = rx.get(QStringLiteral("Comentario")).toString();
        ValoresCuenta leidos;
        leidos.version = rx.get(QStringLiteral("Version")).toString();
        leidos.movil = rx.get(QStringLiteral("Movil")).toString();
        if (valores)
            *valores = leidos;
        CheckVersion(leidos.version);

        QString salida = QStringLiteral("-1");
        if (resultado == 1) {
            salida = saldo;
            comentario += QStringLiteral("    Saldo Disponible: ") + saldo + QStringLiteral(" SMS");
        }
        msLog(comentario);
        return salida;
    } catch (...) {
        msLog(QStringLiteral("Error de conexión. Revise el estado de su conexión a Internet."));
        return QStringLiteral("-2");
    }
}

QString SendAutCuenta(qint16 canal, ValoresCuenta *valores)
{
    // Its log lines let events through before the query and the row waits for it after.
    const RutinaEnCurso enCurso(Rutina::Saldo);
    QString resultado = QStringLiteral("0");
    try {
        const db::Recordset cuenta =
            cnBaseDatos().query(QStringLiteral("Select * from canales where canal = ?"), {canal});
        if (cuenta.RecordCount() != 1)
            return resultado;
        const QString clave = claveCuenta(cuenta);
        msLog(QStringLiteral("Preparando conexión para Cuenta '") +
              cuenta.text(QStringLiteral("Nombre")) + QStringLiteral("' ..."));
        ValoresCuenta leidos;
        resultado = SendAutUsuario(cuenta.text(QStringLiteral("Usuario")), clave,
                                   cuenta.text(QStringLiteral("Host")), &leidos);
        if (valores)
            *valores = leidos;
        if (resultado != QLatin1String("-2") && resultado != QLatin1String("-1"))
            actualizarCuenta(cnBaseDatos(), canal, saldoNumerico(resultado),
                             cuenta.integer(QStringLiteral("remopc")) == 1
                                 ? leidos.movil.right(9)
                                 : cuenta.text(QStringLiteral("Remitente")),
                             leidos.movil);
        return resultado;
    } catch (...) {
        const Fallo f = fallo(std::current_exception());
        msLog(QStringLiteral("Error en SendAutCuenta: ") + f.descripcion);
        return QString();
    }
}
