#include "addressbook/Publicacion.h"

#include "runtime/Clock.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "sending/PlatformService.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"

namespace publicacion {

QList<CuentaOfrecida> Cuentas(const db::Connection &c)
{
    db::Recordset rs = c.query(QStringLiteral("Select * From Canales "));
    QList<CuentaOfrecida> out;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        CuentaOfrecida cuenta;
        cuenta.canal = rs.integer(QStringLiteral("Canal"));
        cuenta.nombre = rs.text(QStringLiteral("Nombre"));
        cuenta.saldo = rs.field(QStringLiteral("Saldo")).toString();
        cuenta.principal = rs.integer(QStringLiteral("Principal")) == 1;
        out.append(cuenta);
    }
    return out;
}

std::optional<Lista> LeerLista(const db::Connection &c, qint64 grupo)
{
    const db::Recordset rs = c.query(
        QStringLiteral("SELECT Grupos.*, (select count(*) from abogrup where "
                       "abogrup.grupo=Grupos.grupo) AS Contactos FROM Grupos where grupo=?"),
        {grupo});
    if (rs.isEmpty())
        return std::nullopt;
    return Lista{rs.text(QStringLiteral("Nombre")),
                 rs.field(QStringLiteral("Contactos")).toString()};
}

Cuenta LeerCuenta(db::Connection &c, qint64 canal)
{
    Cuenta cuenta;
    const db::Recordset rs = c.query(
        QStringLiteral("SELECT canal,host,puerto,usuario, clave FROM canales where canal=?"),
        {canal});
    if (rs.isEmpty())
        return cuenta;
    cuenta.usuario = rs.text(QStringLiteral("usuario"));
    cuenta.clave = rs.text(QStringLiteral("clave"));
    cuenta.host = rs.text(QStringLiteral("host"));
    return cuenta;
}

QString UrlLista(const QString &host)
{
    return host + QLatin1String(PlatformService::kServletPath);
}

Resultado Publicar(db::Connection &c, const Cuenta &cuenta, qint64 grupo, const QString &ltag,
                   bool nborrar)
{
    const std::optional<QString> clave = Secrets::decrypt(cuenta.clave, c.path());
    if (!clave)
        throw automation::Error{automation::kErrInvalidCall,
                                QStringLiteral("No se puede leer la clave de la cuenta"),
                                QString()};

    const automation::Object envio =
        automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
    envio.set(QStringLiteral("Clave"), *clave);
    envio.set(QStringLiteral("Usuario"), cuenta.usuario);
    envio.set(QStringLiteral("URL"), UrlLista(cuenta.host));
    envio.set(QStringLiteral("EnviarTodo"), true);
    envio.set(QStringLiteral("App"), QString::fromLatin1(runtime::Settings::kApplication));
    envio.set(QStringLiteral("Remitente"), QString());
    envio.set(QStringLiteral("Ltag"), ltag);
    envio.set(QStringLiteral("Lpass"), QString());
    envio.set(QStringLiteral("Lborrar"), QStringLiteral("0"));
    envio.set(QStringLiteral("Nborrar"), nborrar ? QStringLiteral("1") : QStringLiteral("0"));
    envio.set(QStringLiteral("Lresp"), QStringLiteral("1"));
    envio.set(QStringLiteral("Lpri"), QStringLiteral("D"));
    envio.set(QStringLiteral("Lacc"), QStringLiteral("U"));

    // A member without a name or comment goes with an empty one, and the running number is
    // wide enough for any list.
    const automation::Object mensajes = envio.getObject(QStringLiteral("XMLMensajes"));
    db::Cursor miembros(c,
                        QStringLiteral("select Abonados.Codigo, Abonados.Alias, "
                                       "Abonados.Comentario from Abonados inner join AboGrup on "
                                       "Abonados.Codigo = AboGrup.Abonado where AboGrup.Grupo = ?"),
                        {grupo});
    qint64 id = 0;
    while (miembros.next()) {
        QVariantList args{QString::number(++id), QString::fromUtf8(miembros.text(0)),
                          QString::fromUtf8(miembros.text(1)), QString::fromUtf8(miembros.text(2))};
        mensajes.callInOut(QStringLiteral("AddContacto"), args);
    }
    envio.set(QStringLiteral("SendParam"), QStringLiteral("xml="));

    Resultado r;
    r.enviada = runtime::Clock::instance().now();
    r.enviada.setTime(
        QTime(r.enviada.time().hour(), r.enviada.time().minute(), r.enviada.time().second()));
    QVariantList args{QString(), QString()};
    // The platform may take up to the transport's time limit: the windows and the main timer
    // go on meanwhile, and nothing is closed under the wait.
    const RutinaEnCurso enCurso(Rutina::Publicacion);
    sinBloquear([&] { envio.callInOut(QStringLiteral("SendXMLLista"), args); });
    const automation::Object rx = envio.getObject(QStringLiteral("RXAutentificacion"));
    r.aceptada = rx.get(QStringLiteral("Resultado")).toString() == QLatin1String("1");
    if (r.aceptada) {
        r.cadd = rx.get(QStringLiteral("CADD")).toString();
        r.cup = rx.get(QStringLiteral("CUP")).toString();
        r.cerr = rx.get(QStringLiteral("CERR")).toString();
    }
    return r;
}

} // namespace publicacion
