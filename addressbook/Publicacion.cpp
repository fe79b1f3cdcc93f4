#include "addressbook/Publicacion.h"

#include "runtime/Clock.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "sending/Caracteres.h"
#include "sending/Trabajador.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Rutinas.h"
#include "shell/Secrets.h"
#include "shell/TablasEstado.h"
#include "shell/mdoMain.h"

#include <QScopeGuard>
#include <QTimer>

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
    const db::Recordset rs =
        c.query(QStringLiteral(
                    "SELECT canal,host,puerto,usuario, clave, nombre FROM canales where canal=?"),
                {canal});
    if (rs.isEmpty())
        return cuenta;
    cuenta.usuario = rs.text(QStringLiteral("usuario"));
    cuenta.clave = rs.text(QStringLiteral("clave"));
    cuenta.host = rs.text(QStringLiteral("host"));
    cuenta.nombre = rs.text(QStringLiteral("nombre"));
    return cuenta;
}

} // namespace publicacion

namespace {

// What the user is told of an error no one expected here: its own description may be the
// library's or the system's, in another language.
const QString kErrorInesperado =
    QStringLiteral("Error inesperado en la publicación de la Lista Web.");

} // namespace

struct PublicacionLista::Datos
{
    db::Connection *c = nullptr;
    // The database the list is read from: another one open by the time the job runs has not
    // this list.
    BaseDeRutina base;
    publicacion::Cuenta cuenta;
    qint64 grupo = 0;
    QString ltag;
    bool nborrar = false;
    // Nothing is closed under the publication while it waits, nor the window that asked.
    std::unique_ptr<RutinaEnCurso> rutina;

    // Until the worker ends, the library object and the in-out arguments are the worker's.
    automation::Object envio;
    QVariantList args{QString(), QString()};
    bool enviada = false; // the library's own result: the request was made and posted
    Trabajador trabajador;

    publicacion::Resultado resultado;
    QString fallo;
    bool terminado = false;
};

PublicacionLista::PublicacionLista(db::Connection &c, const publicacion::Cuenta &cuenta,
                                   qint64 grupo, const QString &ltag, bool nborrar,
                                   VentanaRutina ventana)
    : d(std::make_unique<Datos>())
{
    d->c = &c;
    d->base = BaseDeRutina::de(c);
    d->cuenta = cuenta;
    d->grupo = grupo;
    d->ltag = ltag;
    d->nborrar = nborrar;
    d->rutina = std::make_unique<RutinaEnCurso>(Rutina::Publicacion, ventana);
}

PublicacionLista::~PublicacionLista()
{
    // Only a program that ends under a post gets here with the worker running.
    d->trabajador.esperar();
}

void PublicacionLista::start()
{
    QTimer::singleShot(0, this, &PublicacionLista::preparar);
}

const publicacion::Resultado &PublicacionLista::resultado() const
{
    return d->resultado;
}

QString PublicacionLista::fallo() const
{
    return d->fallo;
}

void PublicacionLista::preparar()
{
    try {
        db::Connection &c = *d->c;
        if (!d->base.abiertaEn(c)) {
            d->fallo = QStringLiteral("La base de datos de la lista ya no está abierta.");
            msLog(QStringLiteral("La publicación de la Lista Web empezó en otra base de datos (") +
                  d->base.archivo + QStringLiteral("): no se publica."));
            terminar();
            return;
        }
        const std::optional<QString> clave = Secrets::decrypt(d->cuenta.clave, c.path());
        if (!clave) {
            // As the box at opening says it: the key's cause and its mend.
            d->fallo = Secrets::unreadablePasswordText(
                Secrets::whyUnreadable(c, d->cuenta.nombre, d->cuenta.clave), c.path(),
                QStringLiteral("publicar la Lista con esta Cuenta"));
            terminar();
            return;
        }

        d->envio = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        const automation::Object &envio = d->envio;
        envio.set(QStringLiteral("Clave"), *clave);
        envio.set(QStringLiteral("Usuario"), d->cuenta.usuario);
        EscribirUrl(envio, d->cuenta.host);
        envio.set(QStringLiteral("EnviarTodo"), true);
        envio.set(QStringLiteral("App"), QString::fromLatin1(runtime::Settings::kApplication));
        envio.set(QStringLiteral("Remitente"), QString());
        envio.set(QStringLiteral("Ltag"), d->ltag);
        envio.set(QStringLiteral("Lpass"), QString());
        envio.set(QStringLiteral("Lborrar"), QStringLiteral("0"));
        envio.set(QStringLiteral("Nborrar"),
                  d->nborrar ? QStringLiteral("1") : QStringLiteral("0"));
        envio.set(QStringLiteral("Lresp"), QStringLiteral("1"));
        envio.set(QStringLiteral("Lpri"), QStringLiteral("D"));
        envio.set(QStringLiteral("Lacc"), QStringLiteral("U"));

        // A member without a name or comment goes with an empty one, and the running number is
        // wide enough for any list.
        const automation::Object mensajes = envio.getObject(QStringLiteral("XMLMensajes"));
        db::Cursor miembros(
            c,
            QStringLiteral("select Abonados.Codigo, Abonados.Alias, Abonados.Comentario from "
                           "Abonados inner join AboGrup on Abonados.Codigo = AboGrup.Abonado "
                           "where AboGrup.Grupo = ?"),
            {d->grupo});
        qint64 id = 0;
        while (miembros.next()) {
            QVariantList args{QString::number(++id), QString::fromUtf8(miembros.text(0)),
                              QString::fromUtf8(miembros.text(1)),
                              QString::fromUtf8(miembros.text(2))};
            // A contact stored by an older version may hold what the platform cannot receive:
            // the list waits until it is mended rather than going with other characters.
            for (const auto &[campo, i] : {std::pair{"El Nombre del Contacto ", 2},
                                           std::pair{"El Comentario del Contacto ", 3}}) {
                const QString texto = args.at(i).toString();
                if (const std::optional<Caracteres::Ajeno> ajeno =
                        Caracteres::PrimeroAjeno(texto)) {
                    d->fallo = Caracteres::Frase(QString::fromUtf8(campo) + args.at(1).toString(),
                                                 texto, *ajeno) +
                               QStringLiteral(": corríjalo en Contactos y publique la lista de "
                                              "nuevo.");
                    terminar();
                    return;
                }
            }
            mensajes.callInOut(QStringLiteral("AddContacto"), args);
        }
        envio.set(QStringLiteral("SendParam"), QStringLiteral("xml="));

        runtime::Clock &reloj = runtime::Clock::instance();
        QDateTime enviada = reloj.now();
        enviada.setTime(
            QTime(enviada.time().hour(), enviada.time().minute(), enviada.time().second()));
        // The platform may take up to the transport's time limit: the windows and the main
        // timer go on meanwhile.
        d->trabajador.empezar(
            this,
            [this, reloj = &reloj, siguiente = enviada.addSecs(1)] {
                const auto espera = qScopeGuard([&] { reloj->waitUntil(siguiente); });
                d->enviada = d->envio.callInOut(QStringLiteral("SendXMLLista"), d->args).toBool();
            },
            &PublicacionLista::alVolver);
    } catch (const automation::Error &e) {
        d->fallo = automation::userText(e);
        terminar();
    } catch (const db::Error &e) {
        d->fallo = e.description();
        terminar();
    } catch (...) {
        // Whatever failed, the job ends and opens the gate: nothing is left half done.
        d->fallo = kErrorInesperado;
        msLog(kErrorInesperado);
        terminar();
    }
}

void PublicacionLista::alVolver()
{
    try {
        d->trabajador.recoger();
        const automation::Object rx = d->envio.getObject(QStringLiteral("RXAutentificacion"));
        publicacion::Resultado &r = d->resultado;
        r.aceptada = rx.get(QStringLiteral("Resultado")).toString() == QLatin1String("1");
        if (r.aceptada) {
            r.cadd = rx.get(QStringLiteral("CADD")).toString();
            r.cup = rx.get(QStringLiteral("CUP")).toString();
            r.cerr = rx.get(QStringLiteral("CERR")).toString();
        } else if (!d->enviada) {
            // Not posted, or no answer: the library says why in its reply text, or in place of
            // a request it could not make (a list without members).
            const QString respuesta = d->args.value(1).toString().trimmed();
            const QString peticion = d->args.value(0).toString().trimmed();
            if (!respuesta.isEmpty())
                d->fallo = respuesta;
            else if (!peticion.startsWith(QLatin1Char('<')))
                d->fallo = peticion;
        } else {
            d->fallo = rx.get(QStringLiteral("Comentario")).toString().trimmed();
            if (d->fallo.isEmpty())
                d->fallo = QStringLiteral("La plataforma no ha aceptado la Lista.");
        }
    } catch (const automation::Error &e) {
        d->resultado = {};
        d->fallo = automation::userText(e);
    } catch (...) {
        d->resultado = {};
        d->fallo = kErrorInesperado;
        msLog(kErrorInesperado);
    }
    terminar();
}

void PublicacionLista::terminar()
{
    if (d->terminado)
        return;
    d->terminado = true;
    // The gate opens before the result is shown: its box holds nothing.
    d->rutina.reset();
    Q_EMIT finished();
    deleteLater();
}

namespace publicacion {

PublicacionLista *Publicar(db::Connection &c, const Cuenta &cuenta, qint64 grupo,
                           const QString &ltag, bool nborrar, VentanaRutina ventana)
{
    if (RutinaEnCurso::enCurso())
        return nullptr;
    auto *trabajo = new PublicacionLista(c, cuenta, grupo, ltag, nborrar, ventana);
    trabajo->start();
    return trabajo;
}

} // namespace publicacion
