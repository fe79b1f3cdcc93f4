#include "sending/ConsultaSaldo.h"

#include "runtime/automation.h"
#include "sending/Caracteres.h"
#include "sending/PlatformService.h"
#include "sending/Trabajador.h"
#include "sending/mdoSendQuadrel_p.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"
#include "shell/TablasEstado.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoMain.h"

#include <QTimer>

#include <exception>
#include <optional>

using namespace quadrel;

namespace {

ConsultaSaldo *consultaActual = nullptr;

} // namespace

struct ConsultaSaldo::Datos
{
    // The stored account asked for; -1 for a user and password not stored.
    int canal = -1;
    // The database the account is read from, and the only one its row is written into.
    BaseDeRutina base;
    QString usuario, clave, host;
    // What the stored account's row takes from the reply, as read before the post.
    qint64 remopc = 0;
    QString remitente;
    // Nothing is closed under the query while it waits: not the program, not the window that
    // asked.
    std::unique_ptr<RutinaEnCurso> rutina;

    // Until the worker ends, the library object and the in-out arguments are the worker's.
    automation::Object envio;
    QVariantList args{QString(), QString()};
    Trabajador trabajador;

    QString resultado;
    QString claveIlegible;
    ValoresCuenta valores;
    bool preguntarVersion = false;
    bool terminado = false;
};

ConsultaSaldo::ConsultaSaldo(const QString &usuario, const QString &clave, const QString &host,
                             VentanaRutina ventana)
    : d(std::make_unique<Datos>())
{
    d->usuario = usuario;
    d->clave = clave;
    d->host = host;
    d->rutina = std::make_unique<RutinaEnCurso>(Rutina::Saldo, ventana);
    consultaActual = this;
}

ConsultaSaldo::ConsultaSaldo(qint16 canal, VentanaRutina ventana) : d(std::make_unique<Datos>())
{
    d->canal = canal;
    d->base = BaseDeRutina::de(cnBaseDatos());
    d->rutina = std::make_unique<RutinaEnCurso>(Rutina::Saldo, ventana);
    consultaActual = this;
}

ConsultaSaldo::~ConsultaSaldo()
{
    // Only a program that ends under a post gets here with the worker running.
    d->trabajador.esperar();
    if (consultaActual == this)
        consultaActual = nullptr;
}

ConsultaSaldo *ConsultaSaldo::actual()
{
    return consultaActual;
}

void ConsultaSaldo::start()
{
    QTimer::singleShot(0, this, &ConsultaSaldo::preparar);
}

QString ConsultaSaldo::resultado() const
{
    return d->resultado;
}

ValoresCuenta ConsultaSaldo::valores() const
{
    return d->valores;
}

QString ConsultaSaldo::claveIlegible() const
{
    return d->claveIlegible;
}

namespace {

void logSinConexion()
{
    msLog(QStringLiteral("Error de conexión. Revise el estado de su conexión a Internet."));
}

void logFalloCuenta()
{
    const Fallo f = fallo(std::current_exception());
    msLog(QStringLiteral("Error en SendAutCuenta: ") + f.descripcion);
}

void logOtraBase(const BaseDeRutina &base)
{
    msLog(QStringLiteral("La consulta de saldo empezó en otra base de datos (") + base.archivo +
          QStringLiteral("): su respuesta no se guarda en la base de datos abierta."));
}

} // namespace

void ConsultaSaldo::preparar()
{
    if (d->canal >= 0) {
        if (!d->base.abiertaEn(cnBaseDatos())) {
            logOtraBase(d->base);
            d->resultado = QString();
            terminar();
            return;
        }
        try {
            const db::Recordset cuenta = cnBaseDatos().query(
                QStringLiteral("Select * from canales where canal = ?"), {d->canal});
            if (cuenta.RecordCount() != 1) {
                d->resultado = QStringLiteral("0");
                terminar();
                return;
            }
            // The platform would only refuse an empty password: the box says why it cannot be
            // read, and what mends that.
            const Secrets::Unreadable sinClave =
                Secrets::whyUnreadable(cnBaseDatos(), cuenta.text(QStringLiteral("Nombre")),
                                       cuenta.text(QStringLiteral("Clave")));
            if (!sinClave.accounts.isEmpty()) {
                d->claveIlegible = Secrets::unreadablePasswordText(
                    sinClave, cnBaseDatos().path(), QStringLiteral("consultar su saldo"));
                msLog(d->claveIlegible);
                terminar();
                return;
            }
            d->clave = claveCuenta(cuenta);
            d->usuario = cuenta.text(QStringLiteral("Usuario"));
            d->host = cuenta.text(QStringLiteral("Host"));
            d->remopc = cuenta.integer(QStringLiteral("remopc"));
            d->remitente = cuenta.text(QStringLiteral("Remitente"));
            msLog(QStringLiteral("Preparando conexión para Cuenta '") +
                  cuenta.text(QStringLiteral("Nombre")) + QStringLiteral("' ..."));
        } catch (...) {
            logFalloCuenta();
            terminar();
            return;
        }
    }
    // A user name the platform cannot receive is no fault of the connection: the platform would
    // never know the account, and the line says why.
    if (const std::optional<Caracteres::Ajeno> ajeno = Caracteres::PrimeroAjeno(d->usuario)) {
        msLog(Caracteres::Frase(QStringLiteral("El Usuario"), d->usuario, *ajeno) +
              QStringLiteral(". Corríjalo en Cuentas."));
        d->resultado = QStringLiteral("-1");
        terminar();
        return;
    }
    try {
        d->envio = automation::createObject(kProgId);
        const automation::Object &envio = d->envio;
        envio.set(QStringLiteral("Clave"), d->clave);
        envio.set(QStringLiteral("Usuario"), d->usuario);
        const QString destino =
            d->host.isEmpty() ? QStringLiteral("http://") + PlatformService::defaultMessageHost()
                              : d->host;
        EscribirUrl(envio, destino);
        envio.set(QStringLiteral("EnviarTodo"), true);
        envio.set(QStringLiteral("SendParam"), QStringLiteral("xml="));
        envio.getObject(QStringLiteral("XMLMensajes"))
            .call(QStringLiteral("Add"),
                  {QStringLiteral("0"), QStringLiteral("xxx"), QStringLiteral("getsaldo")});
        msLog(QStringLiteral("Conectando con Usuario: '") + d->usuario + QStringLiteral("' ...."));
        // No send cycle starts until the answer is logged and stored (the routine holds the
        // gate): it would clear the log and write a newer balance in between.
        d->trabajador.empezar(
            this, [this] { d->envio.callInOut(QStringLiteral("SendXML"), d->args); },
            &ConsultaSaldo::alVolver);
    } catch (...) {
        logSinConexion();
        d->resultado = QStringLiteral("-2");
        terminar();
    }
}

void ConsultaSaldo::alVolver()
{
    try {
        d->trabajador.recoger();
        const automation::Object rx = d->envio.getObject(QStringLiteral("RXAutentificacion"));
        const std::optional<qint16> leido =
            enteroCorto(rx.get(QStringLiteral("Resultado")).toString());
        if (!leido)
            lanzar(automation::kErrTypeMismatch, QStringLiteral("Type mismatch"));
        const QString saldo = rx.get(QStringLiteral("Saldo")).toString();
        QString comentario = rx.get(QStringLiteral("Comentario")).toString();
        d->valores.version = rx.get(QStringLiteral("Version")).toString();
        d->valores.movil = rx.get(QStringLiteral("Movil")).toString();
        d->preguntarVersion = AnunciarVersion(d->valores.version);

        d->resultado = QStringLiteral("-1");
        if (*leido == 1) {
            d->resultado = saldo;
            comentario += QStringLiteral("    Saldo Disponible: ") + saldo + QStringLiteral(" SMS");
        }
        msLog(comentario);
    } catch (...) {
        logSinConexion();
        d->resultado = QStringLiteral("-2");
    }
    if (d->canal >= 0 && d->resultado != QLatin1String("-2") &&
        d->resultado != QLatin1String("-1")) {
        // Another database may be open by now: the account row of this one is not there.
        if (!d->base.abiertaEn(cnBaseDatos())) {
            logOtraBase(d->base);
            terminar();
            return;
        }
        try {
            actualizarCuenta(cnBaseDatos(), d->canal, saldoNumerico(d->resultado),
                             d->remopc == 1 && !d->valores.movil.isEmpty()
                                 ? d->valores.movil.right(9)
                                 : d->remitente,
                             d->valores.movil);
        } catch (...) {
            logFalloCuenta();
            d->resultado = QString();
        }
    }
    terminar();
}

void ConsultaSaldo::terminar()
{
    if (d->terminado)
        return;
    d->terminado = true;
    // The gate opens before any box: the version question and whatever the listeners show hold
    // nothing of the query, and the next routine may start under them.
    d->rutina.reset();
    if (consultaActual == this)
        consultaActual = nullptr;
    if (d->preguntarVersion)
        PreguntarVersion(d->valores.version);
    Q_EMIT finished();
    deleteLater();
}

ConsultaSaldo *SendAutUsuario(const QString &usuario, const QString &clave, const QString &host,
                              VentanaRutina ventana)
{
    if (RutinaEnCurso::enCurso())
        return nullptr;
    auto *consulta = new ConsultaSaldo(usuario, clave, host, ventana);
    consulta->start();
    return consulta;
}

ConsultaSaldo *SendAutCuenta(qint16 canal, VentanaRutina ventana)
{
    if (RutinaEnCurso::enCurso())
        return nullptr;
    auto *consulta = new ConsultaSaldo(canal, ventana);
    consulta->start();
    return consulta;
}
