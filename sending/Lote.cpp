#include "sending/CicloEnvio.h"

#include "sending/mdoSendQuadrel.h"

#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "sending/Caracteres.h"
#include "sending/Numeros.h"
#include "sending/Outbox.h"
#include "sending/PlatformService.h"
#include "sending/RespuestasPendientes_p.h"
#include "sending/Trabajador.h"
#include "sending/mdoSendQuadrel_p.h"
#include "shell/AppEvents.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"
#include "shell/mdoMain.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <tuple>

using namespace quadrel;

namespace {

constexpr qsizetype kTrozo = 150;
const QString kDestinoNoValido = QStringLiteral("Destino no válido, envío no realizado");
// What an item of an accepted batch says until the reply gives it a result it can read: the
// platform took the batch, so the message may have gone; it is not posted again, and the history
// says it was not confirmed.
const QString kSinResultado =
    QStringLiteral("Resultado no legible en la respuesta, envío no confirmado");

// A request as the debug lines show it: the Hash stands for the password within its time
// window, so it never reaches the log.
QString sinHash(QString peticion)
{
    static const QRegularExpression hash(QStringLiteral("<Hash>[^<]*</Hash>"),
                                         QRegularExpression::CaseInsensitiveOption);
    return peticion.replace(hash, QStringLiteral("<Hash>********</Hash>"));
}

QString etiquetaApp()
{
    return QString::fromLatin1(runtime::Settings::kApplication) + QStringLiteral(" - ") +
           QString::number(versionPrograma());
}

QString textoCampo(const db::Recordset &rs, const QString &nombre)
{
    return rs.text(nombre);
}

// A line written once the reply is in the database; debug lines are tested when written.
struct LineaDiferida
{
    bool depuracion;
    QString texto;
};

void escribir(const QList<LineaDiferida> &lineas)
{
    for (const LineaDiferida &l : lineas) {
        if (!l.depuracion || depurando())
            msLog(l.texto);
    }
}

// Rows no batch can post leave the outbox for the history, with the reason, so that they hold
// back neither this batch nor any later one: a destination that reads as no number, or a text
// the platform would receive as other characters (the message, or what is left of a long one
// already cut). The ways in refuse both, but a database may hold them from before. The batch,
// oldest first, without them.
db::Recordset lotePostable(db::Connection &cn, int canal, int lote, const QVariant &canalCuenta,
                           const QString &crem)
{
    for (;;) {
        db::Recordset envios =
            cn.query(QStringLiteral("Select * from envios where canal = ? order by Id limit ?"),
                     {canal, lote});
        QHash<qint64, QString> cortados;
        const db::Recordset partes = cn.query(
            QStringLiteral("select p.Id, p.Texto from EnviosPartes p join envios e on e.Id = "
                           "p.Id where e.Canal = ?"),
            {canal});
        for (const QVariantList &f : partes.rows())
            cortados.insert(f.at(0).toLongLong(), f.at(1).toString());
        QList<QVariantList> fuera; // Id, Abonado, Mensaje, Resultado
        QStringList destinos, lineas;
        for (envios.MoveFirst(); !envios.Eof(); envios.MoveNext()) {
            const QVariant id = envios.field(QStringLiteral("Id"));
            const QString abonado = envios.text(QStringLiteral("Abonado"));
            const QVariant mensaje = envios.field(QStringLiteral("Mensaje"));
            if (!Numeros::leerDestino(abonado).valido()) {
                fuera.append({id, abonado, mensaje, kDestinoNoValido});
                destinos << abonado;
                continue;
            }
            const QString texto = cortados.value(id.toLongLong(), mensaje.toString());
            if (const std::optional<Caracteres::Ajeno> ajeno = Caracteres::PrimeroAjeno(texto)) {
                fuera.append({id, abonado, mensaje,
                              QStringLiteral("Carácter ") + Caracteres::Nombre(texto, *ajeno) +
                                  QStringLiteral(" que la plataforma no puede recibir, envío no "
                                                 "realizado")});
                lineas << Caracteres::Frase(QStringLiteral("El Mensaje para el Destino [ ") +
                                                abonado + QStringLiteral(" ]"),
                                            texto, *ajeno) +
                              QStringLiteral(": envío no realizado");
            }
        }
        if (fuera.isEmpty())
            return envios;
        const QDateTime ahora = runtime::Clock::instance().now();
        db::Transaction t(cn);
        for (const QVariantList &f : std::as_const(fuera)) {
            cn.execute(QStringLiteral("insert into HEnvios (Abonado,Registro,Mensaje,Resultado,"
                                      "Canal,crem) Values (?,?,?,?,?,?)"),
                       {f.at(1), ahora, f.at(2), f.at(3), canalCuenta, crem});
            cn.execute(QStringLiteral("delete from EnviosPartes where Id = ?"), {f.at(0)});
            cn.execute(QStringLiteral("delete from envios where Id = ?"), {f.at(0)});
        }
        t.commit();
        Q_EMIT AppEvents::instance().outboxChanged();
        Q_EMIT AppEvents::instance().historyChanged();
        outbox::LogDestinosNoValidos(destinos);
        for (const QString &linea : std::as_const(lineas))
            msLog(linea);
    }
}

} // namespace

QString UrlMensajes(const QString &host)
{
    QString url = host;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    url += QString::fromLatin1(PlatformService::kServletPath).mid(1);
    if (url.left(7).toUpper() != QLatin1String("HTTP://"))
        url.prepend(QLatin1String("HTTP://"));
    return url;
}

void EscribirUrl(const automation::Object &envio, const QString &host)
{
    envio.set(QStringLiteral("URL"), UrlMensajes(host));
}

struct LoteEnvio::Datos
{
    int canal = 0;
    bool seguir = true;
    QString version;
    std::unique_ptr<RutinaEnCurso> rutina = std::make_unique<RutinaEnCurso>(Rutina::Envio);
    // Set while the batch's rows are held (see Estado.h).
    bool enVuelo = false;

    // The request and the library object that posts it, and what the reply is read into.
    automation::Object envio, mensajes;
    QVariantList args{QString(), QString()};
    QString identidad, base, remitente;
    QString movil; // as stored before the post
    // The database the batch was read from: its reply is applied there and nowhere else.
    BaseDeRutina origen;
    qint64 remopc = 0;
    Respuesta respuesta;

    Trabajador trabajador;
};

LoteEnvio::LoteEnvio(int canal, QObject *parent) : QObject(parent), d(std::make_unique<Datos>())
{
    d->canal = canal;
}

LoteEnvio::~LoteEnvio()
{
    // Only a program that ends under a post gets here with the worker running: it is waited
    // for rather than destroyed while it runs.
    d->trabajador.esperar();
    if (d->enVuelo) {
        estadoEnvio().lote.clear();
        estadoEnvio().canalLote = -1;
    }
}

void LoteEnvio::start()
{
    QTimer::singleShot(0, this, &LoteEnvio::preparar);
}

bool LoteEnvio::seguir() const
{
    return d->seguir;
}

QString LoteEnvio::version() const
{
    return d->version;
}

namespace {

void logFalloLote()
{
    const Fallo f = fallo(std::current_exception());
    msLog(QStringLiteral("Se ha producido un error en el proceso de envio, Cod: ") +
          QString::number(f.numero) + QStringLiteral(", Descripcion: ") + f.descripcion);
}

// The notices open now: database, account and title (the cause).
QSet<QString> &avisosAbiertos()
{
    static QSet<QString> abiertos;
    return abiertos;
}

// The batch's own notices come after the phase that found them, from the event loop: an open
// box holds nothing of the batch, which goes on under it. The cycles that go on under it meet
// the same cause again and again: while its box is open they only log it (`linea`, when the
// batch has not logged the cause already).
void avisar(const QString &base, int canal, const QString &texto, const QString &titulo,
            const QString &linea = {})
{
    const QString clave = base + QChar(u'\x1f') + QString::number(canal) + QChar(u'\x1f') + titulo;
    if (avisosAbiertos().contains(clave)) {
        if (!linea.isEmpty())
            msLog(linea);
        return;
    }
    avisosAbiertos().insert(clave);
    QTimer::singleShot(0, [clave, texto, titulo] {
        const auto cerrado = qScopeGuard([&clave] { avisosAbiertos().remove(clave); });
        runtime::MsgBox(texto, runtime::Icon::Exclamation, runtime::Buttons::OK, titulo);
    });
}

} // namespace

void LoteEnvio::preparar()
{
    db::Connection &cn = cnBaseDatos();
    try {
        const int canal = d->canal;
        const int lote = GetMaxLote();
        if (cn.scalar(QStringLiteral("select 1 from envios where canal = ? limit 1"), {canal})
                .isNull()) {
            terminar();
            return;
        }
        db::Recordset cuenta =
            cn.query(QStringLiteral("Select * from canales where canal = ?"), {canal});
        if (cuenta.isEmpty()) {
            msLog(QStringLiteral(
                "No existen Cuentas definidas para estos mensajes, envios cancelados ..."));
            terminar();
            return;
        }
        if (!claveDisponible(cuenta)) {
            terminar();
            return;
        }
        d->identidad = IdentidadBaseDatos(cn);
        d->origen = {d->identidad, cn.path()};
        const QString tini = textoCampo(cuenta, QStringLiteral("tini"));
        const QString tfin = textoCampo(cuenta, QStringLiteral("tfin"));
        const bool imptextos = cuenta.integer(QStringLiteral("imptextos")) != 0;
        const QString nombre = textoCampo(cuenta, QStringLiteral("Nombre"));
        d->remitente = textoCampo(cuenta, QStringLiteral("Remitente"));
        d->movil = textoCampo(cuenta, QStringLiteral("Movil")).trimmed();
        d->remopc = cuenta.integer(QStringLiteral("remopc"));
        // An account stored by an older version with what the platform cannot receive sends
        // nothing until it is mended: its rows wait, and each cycle says why.
        for (const auto &[campo, texto] :
             {std::pair{"el Usuario", textoCampo(cuenta, QStringLiteral("Usuario"))},
              std::pair{"el Remitente", d->remitente}, std::pair{"el Texto de inicio", tini},
              std::pair{"el Texto final", tfin}}) {
            if (const std::optional<Caracteres::Ajeno> ajeno = Caracteres::PrimeroAjeno(texto)) {
                msLog(QStringLiteral("La Cuenta ") + nombre + QStringLiteral(" no envía: ") +
                      Caracteres::Frase(QString::fromUtf8(campo), texto, *ajeno) +
                      QStringLiteral(". Corríjalo en Cuentas."));
                terminar();
                return;
            }
        }
        QString crem = nombre;
        if (!d->remitente.trimmed().isEmpty())
            crem += QStringLiteral(" (") + d->remitente.trimmed() + QLatin1Char(')');
        // Oldest first, so that a message refused again and again cannot push newer ones out.
        const db::Recordset envios = lotePostable(cn, canal, lote, cuenta.field(0), crem);
        if (envios.isEmpty()) {
            terminar();
            return;
        }
        // The windows stay live while the batch is posted; these rows and this account are
        // its until the reply is in the database.
        EstadoEnvio &estado = estadoEnvio();
        db::Recordset enVuelo = envios;
        for (enVuelo.MoveFirst(); !enVuelo.Eof(); enVuelo.MoveNext())
            estado.lote.insert(enVuelo.field(QStringLiteral("Id")).toLongLong());
        estado.canalLote = canal;
        d->enVuelo = true;

        // Parts of long messages the platform took in earlier cycles, and the text they were
        // cut from.
        QHash<qint64, QSet<int>> partesHechas;
        QHash<qint64, QString> textosCortados;
        const db::Recordset hechas = cn.query(
            QStringLiteral("select p.Id, p.Parte, p.Texto from EnviosPartes p join envios e on "
                           "e.Id = p.Id where e.Canal = ?"),
            {canal});
        for (const QVariantList &f : hechas.rows()) {
            partesHechas[f.at(0).toLongLong()].insert(f.at(1).toInt());
            textosCortados.insert(f.at(0).toLongLong(), f.at(2).toString());
        }

        QString linea = QStringLiteral("Enviando ") + QString::number(envios.RecordCount()) +
                        QStringLiteral(" mensajes con Cuenta  ") + nombre;
        if (!d->remitente.isEmpty())
            linea += QStringLiteral(" Usando remitente: ") + d->remitente;
        msLog(linea);

        msDebug(QStringLiteral("Creando Objetos para el envio"));
        d->envio = automation::createObject(kProgId);
        const automation::Object &envio = d->envio;
        msDebug(QStringLiteral("Objetos Creados, Configurando propiedades"));
        envio.set(QStringLiteral("Clave"), claveCuenta(cuenta));
        envio.set(QStringLiteral("Usuario"), textoCampo(cuenta, QStringLiteral("Usuario")));
        envio.set(QStringLiteral("Remitente"), d->remitente);
        envio.set(QStringLiteral("App"), etiquetaApp());
        EscribirUrl(envio, textoCampo(cuenta, QStringLiteral("Host")));
        envio.set(QStringLiteral("EnviarTodo"), true);
        envio.set(QStringLiteral("SendParam"), QStringLiteral("xml="));
        msDebug(QStringLiteral("Cargando Dadovezo"));

        Respuesta &respuesta = d->respuesta;
        respuesta.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        respuesta.base = d->identidad;
        respuesta.canal = canal;
        respuesta.canalCuenta = cuenta.field(0);
        respuesta.crem = crem;

        d->mensajes = envio.getObject(QStringLiteral("XMLMensajes"));
        const automation::Object &mensajes = d->mensajes;
        db::Recordset filas = envios;
        for (filas.MoveFirst(); !filas.Eof(); filas.MoveNext()) {
            const QString mensaje = filas.text(QStringLiteral("Mensaje"));
            const qint64 idFila = filas.field(QStringLiteral("Id")).toLongLong();
            // Once a part went, the others are cut from the same text, whatever the account's
            // texts say now. The account's texts go around what was typed or programmed, around
            // what an import queued when the account says so, and never around a message sent
            // again from the history, whose text holds them already.
            const auto procedencia =
                outbox::Procedencia(filas.integer(QStringLiteral("Procedencia")));
            const bool conTextos = procedencia == outbox::Procedencia::Importado
                                       ? imptextos
                                       : procedencia != outbox::Procedencia::Reenvio;
            const QString texto = textosCortados.contains(idFila) ? textosCortados.value(idFila)
                                  : conTextos                     ? tini + mensaje + tfin
                                                                  : mensaje;
            QString destino = Numeros::leerDestino(filas.text(QStringLiteral("Abonado"))).numero;
            if (Numeros::esNumeroPrueba(destino))
                destino = QString::fromLatin1(Numeros::kEnvioSimulado);
            const QString id = QString::number(idFila);
            if (texto.size() <= PlatformService::kCaracteresSms &&
                !textosCortados.contains(idFila)) {
                mensajes.call(QStringLiteral("Add"), {id, destino, texto});
            } else {
                const int partes = int((texto.size() + kTrozo - 1) / kTrozo);
                respuesta.largos.insert(idFila, {texto, partes});
                const QSet<int> hechasFila = partesHechas.value(idFila);
                for (int i = 1; i <= partes; ++i) {
                    if (hechasFila.contains(i))
                        continue;
                    const QString clave =
                        i == 1 ? id : QLatin1Char('X') + QString::number(i) + QLatin1Char('X') + id;
                    mensajes.call(QStringLiteral("Add"),
                                  {clave, destino,
                                   QStringLiteral("(%1-%2) ").arg(i).arg(partes) +
                                       texto.mid((i - 1) * kTrozo, kTrozo)});
                }
            }
            msDebug(QStringLiteral("Cargado Mensaje: ") + texto + QStringLiteral(", para: ") +
                    destino);
        }

        const int total = mensajes.get(QStringLiteral("Count")).toInt();
        for (int i = 1; i <= total; ++i)
            mensajes.getObject(QStringLiteral("Item"), {i})
                .set(QStringLiteral("Comentario"), kSinResultado);
        msDebug(QStringLiteral("Total Dadovezo: ") + QString::number(total));
        if (total <= 0) {
            terminar();
            return;
        }
        d->base = basePendientes(cn);
        // A reply kept from before is read now, before this batch's request is built.
        pendientesDe(cn, d->identidad);

        // The platform takes the request time to the second; two batches must not share one.
        runtime::Clock &reloj = runtime::Clock::instance();
        QDateTime ahora = reloj.now();
        ahora.setTime(QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
        // Until the worker ends, the library object and the in-out arguments are the worker's.
        d->trabajador.empezar(
            this,
            [this, reloj = &reloj, siguiente = ahora.addSecs(1)] {
                reloj->waitUntil(siguiente);
                d->envio.callInOut(QStringLiteral("SendXML"), d->args);
            },
            &LoteEnvio::alVolver);
    } catch (...) {
        if (cn.inTransaction())
            cn.rollback();
        logFalloLote();
        terminar();
    }
}

void LoteEnvio::alVolver()
{
    db::Connection &cn = cnBaseDatos();
    // Another database may be open by now: whatever refuses that meanwhile, the reply goes to
    // the batch's own, kept beside it until it opens again.
    const bool suBase = d->origen.abiertaEn(cn);
    try {
        d->trabajador.recoger();
        const automation::Object &envio = d->envio;
        const automation::Object &mensajes = d->mensajes;
        Respuesta &respuesta = d->respuesta;
        const QVariantList &args = d->args;
        QString resultado, comentario, saldo;
        QList<LineaDiferida> lineas;
        bool aceptada = false;

        // Read and kept on disk the moment the post returns, before the database is touched: a
        // kill from then on, or a database that cannot take it yet, does not make the batch go
        // twice. Nothing from here to the commit lets an event through: no log line, no box.
        {
            const automation::Object rx = envio.getObject(QStringLiteral("RXAutentificacion"));
            resultado = rx.get(QStringLiteral("Resultado")).toString();
            comentario = rx.get(QStringLiteral("Comentario")).toString();
            saldo = rx.get(QStringLiteral("Saldo")).toString();
            lineas = {{true, QStringLiteral("Autentificacion: ") + resultado},
                      {true, QStringLiteral("Comentario: ") + comentario},
                      {true, QStringLiteral("Saldo: ") + saldo},
                      {true, QStringLiteral("Valor nn: ") + sinHash(args.value(0).toString())},
                      {true, QStringLiteral("Valor ff: ") + args.value(1).toString()}};
            if (depurando())
                lineas.append({true, QStringLiteral("Valor AuTrace: ") +
                                         rx.get(QStringLiteral("AuTrace")).toString()});
            if (resultado.trimmed() == QLatin1String("1")) {
                aceptada = true;
                const int items = mensajes.get(QStringLiteral("Count")).toInt();
                for (int i = 1; i <= items; ++i) {
                    const automation::Object item = mensajes.getObject(QStringLiteral("Item"), {i});
                    ItemRespuesta r;
                    r.aceptado = item.get(QStringLiteral("Resultado")).toBool();
                    r.destino = item.get(QStringLiteral("Destino")).toString();
                    r.mensaje = item.get(QStringLiteral("Mensaje")).toString();
                    r.comentario = item.get(QStringLiteral("Comentario")).toString();
                    std::tie(r.id, r.parte) =
                        filaDeClave(item.get(QStringLiteral("Key")).toString());
                    const bool sinLeer = !r.aceptado && r.comentario == kSinResultado;
                    if (r.destino == QLatin1String(Numeros::kEnvioSimulado)) {
                        r.aceptado = true;
                        if (sinLeer)
                            r.comentario.clear();
                    } else {
                        r.sinResultado = sinLeer;
                    }
                    respuesta.items.append(r);
                }
                // The account row goes with the items. A balance or a mobile the reply lacks, or
                // that cannot be read, leaves the stored one: the messages are recorded all the
                // same.
                respuesta.movil = rx.get(QStringLiteral("Movil")).toString().trimmed();
                if (respuesta.movil.isEmpty() && !d->movil.isEmpty())
                    lineas.append(
                        {false, QStringLiteral("La respuesta de la plataforma no trae el "
                                               "móvil de la cuenta: queda el que había.")});
                try {
                    respuesta.saldo = saldoNumerico(saldo);
                } catch (...) {
                    respuesta.saldo = QVariant();
                    lineas.append(
                        {false,
                         saldo.trimmed().isEmpty()
                             ? QStringLiteral("La respuesta de la plataforma no trae el "
                                              "saldo: el de la cuenta queda como estaba.")
                             : QStringLiteral("La respuesta de la plataforma trae un saldo "
                                              "no numérico ('") +
                                   saldo +
                                   QStringLiteral("'): el de la cuenta queda como estaba.")});
                }
                respuesta.remitente = d->remopc == 1 && !respuesta.movil.isEmpty()
                                          ? respuesta.movil.right(9)
                                          : d->remitente;
                respuesta.cuenta = true;
                (suBase ? pendientesDe(cn, d->identidad) : pendientes()[d->base]).append(respuesta);
                if (const std::optional<QString> error = guardarPendientes(d->base))
                    lineas.append({false, *error});
            }
        }

        if (!aceptada) {
            escribir(lineas);
            if (resultado.trimmed().isEmpty()) {
                msLog(QStringLiteral("Error de conexión. Imposible conectar con Corvane "
                                     "Dadovezo, revise su conexión a Internet"));
            } else {
                msLog(QStringLiteral("Acceso Denegado, causa: ") +
                      (comentario.isEmpty() ? QStringLiteral(" Desconocida.....") : comentario));
                if (comentario.contains(QStringLiteral("su cuenta esté Activa"),
                                        Qt::CaseInsensitive) ||
                    comentario.contains(QStringLiteral("cuenta esta Activa"),
                                        Qt::CaseInsensitive) ||
                    comentario.contains(QStringLiteral("ACTIVE"), Qt::CaseInsensitive))
                    avisar(d->identidad, d->canal, comentario,
                           QStringLiteral("Su cuenta no está Activa"));
            }
        } else if (!suBase) {
            escribir(lineas);
            msLog(QStringLiteral("La respuesta del envío es de otra base de datos (") + d->base +
                  QStringLiteral("): no se guarda en la abierta, y se aplicará en la suya cuando "
                                 "vuelva a abrirse."));
            d->seguir = false;
            terminar();
            return;
        } else {
            try {
                aplicarRespuesta(cn, respuesta, false);
            } catch (const db::Error &e) {
                escribir(lineas);
                msLog(QStringLiteral("No se ha podido guardar la respuesta de la plataforma (") +
                      e.description() + QStringLiteral("); se guardará antes de enviar nada más."));
                d->seguir = false;
                terminar();
                return;
            }
            QList<Respuesta> &kept = pendientes()[d->base];
            kept.erase(std::remove_if(kept.begin(), kept.end(),
                                      [&](const Respuesta &r) { return r.id == respuesta.id; }),
                       kept.end());
            if (const std::optional<QString> error = guardarPendientes(d->base))
                lineas.append({false, *error});
            // The rows are the history's now: the windows may act on them again.
            estadoEnvio().lote.clear();
            estadoEnvio().canalLote = -1;
            d->enVuelo = false;
            escribir(lineas);
            registrarRespuesta(respuesta, saldo);

            if (comentario.contains(QStringLiteral("Remitente NO Aceptado"), Qt::CaseInsensitive))
                avisar(d->identidad, d->canal,
                       QStringLiteral("Su Remitente Personalizado no ha sido aceptado.\r\n\r\n"
                                      "Para utilizar un remitente pesonalizado alternativo, "
                                      "envíe un SMS al ") +
                           PlatformService::shortNumber() +
                           QStringLiteral(" con el texto:\r\n"
                                          "   REMITENTE  usuario  texto_remitente\r\n"
                                          "Sustituya 'usuario' por su nombre de usuario y \r\n"
                                          "'texto_remitente' por el texto que desea como "
                                          "remitente."),
                       QStringLiteral("Remitente no aceptado"),
                       QStringLiteral("Su Remitente Personalizado no ha sido aceptado."));
        }
        try {
            d->version = envio.getObject(QStringLiteral("RXAutentificacion"))
                             .get(QStringLiteral("Version"))
                             .toString();
        } catch (const automation::Error &) {
        }
        if (depurando())
            msLog(envio.get(QStringLiteral("RXXML")).toString());
    } catch (...) {
        if (cn.inTransaction())
            cn.rollback();
        logFalloLote();
    }
    terminar();
}

void LoteEnvio::terminar()
{
    if (d->enVuelo) {
        estadoEnvio().lote.clear();
        estadoEnvio().canalLote = -1;
        d->enVuelo = false;
    }
    // After the notices the phase queued: whoever waits for the end finds them shown.
    QTimer::singleShot(0, this, [this] {
        d->rutina.reset();
        Q_EMIT finished();
        deleteLater();
    });
}
