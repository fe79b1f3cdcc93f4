#include "sending/mdoSendQuadrel.h"

#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "sending/Numeros.h"
#include "sending/PlatformService.h"
#include "shell/AppEvents.h"
#include "shell/LogModel.h"
#include "shell/Secrets.h"
#include "shell/mdoImport.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <limits>
#include <stdexcept>

namespace {

const QString kProgId = QStringLiteral("cvXMLSend.XMLSendClass");
constexpr qsizetype kMaxUnMensaje = 160;
constexpr qsizetype kTrozo = 150;
constexpr int kLoteDefecto = 25;
constexpr int kLoteMaximo = 500;

// A failure as the program reports it: a number and a description.
struct Fallo
{
    int numero;
    QString descripcion;
};

Fallo fallo(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const automation::Error &err) {
        return {err.number, err.description};
    } catch (const db::Error &err) {
        return {err.number(), err.description()};
    } catch (const std::exception &err) {
        return {automation::kErrInvalidCall, QString::fromLocal8Bit(err.what())};
    } catch (...) {
        return {automation::kErrInvalidCall, QStringLiteral("Error desconocido")};
    }
}

[[noreturn]] void lanzar(int numero, const QString &descripcion)
{
    throw automation::Error{numero, descripcion, QString()};
}

bool depurando()
{
    return runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Debug")) ==
           QLatin1String("QTWVB");
}

void msDebug(const QString &texto)
{
    if (depurando())
        msLog(texto);
}

// A request as the debug lines show it: the Hash stands for the password within its time
// window, so it never reaches the log.
QString sinHash(QString peticion)
{
    static const QRegularExpression hash(QStringLiteral("<Hash>[^<]*</Hash>"),
                                         QRegularExpression::CaseInsensitiveOption);
    return peticion.replace(hash, QStringLiteral("<Hash>********</Hash>"));
}

int versionPrograma()
{
    return QStringLiteral("%1%2%3")
        .arg(CVM_VERSION_MAJOR)
        .arg(CVM_VERSION_MINOR)
        .arg(CVM_VERSION_PATCH)
        .toInt();
}

QString etiquetaApp()
{
    return QString::fromLatin1(runtime::Settings::kApplication) + QStringLiteral(" - ") +
           QString::number(versionPrograma());
}

// The platform's web site without its scheme, as the notices name it.
QString hostWeb()
{
    QString host = PlatformService::webHost();
    const qsizetype scheme = host.indexOf(QStringLiteral("://"));
    return scheme < 0 ? host : host.mid(scheme + 3);
}

QString textoCampo(const db::Recordset &rs, const QString &nombre)
{
    return rs.text(nombre);
}

// Clave as stored, made plain for the library; an unreadable one stops the exchange.
QString claveCuenta(const db::Recordset &rs)
{
    const std::optional<QString> plain = Secrets::decrypt(rs.text(QStringLiteral("Clave")));
    if (!plain)
        lanzar(automation::kErrInvalidCall,
               QStringLiteral("No se puede leer la clave de la cuenta ") +
                   rs.text(QStringLiteral("Nombre")));
    return *plain;
}

// "Saldo" is stored as a number; a reply that carries no number is refused like a statement
// that cannot run.
QVariant saldoNumerico(const QString &saldo)
{
    const QString t = saldo.trimmed();
    bool ok = false;
    const qlonglong entero = t.toLongLong(&ok);
    if (ok)
        return entero;
    const double real = t.toDouble(&ok);
    if (ok)
        return real;
    lanzar(db::kCommandErrorNumber,
           QStringLiteral("Saldo no numérico en la respuesta: '") + saldo + QLatin1Char('\''));
}

void actualizarCuenta(int canal, const QString &saldo, qint64 remopc, const QString &remitente)
{
    const QString remitenteNuevo = remopc == 1 ? sMovil.right(9) : remitente;
    cnBaseDatos().execute(
        QStringLiteral("Update canales set saldo=?, Remitente=?, movil=? Where canal = ?"),
        {saldoNumerico(saldo), remitenteNuevo, sMovil, canal});
}

// The posted version as the program compares it: a 16-bit integer, raising as a conversion
// would. Nothing when it is empty.
std::optional<int> versionAnunciada()
{
    const QString v = sVersion.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        lanzar(automation::kErrTypeMismatch, QStringLiteral("Type mismatch"));
    if (n > std::numeric_limits<qint16>::max() || n < std::numeric_limits<qint16>::min())
        lanzar(6, QStringLiteral("Overflow"));
    return int(n);
}

} // namespace

QString UrlMensajes(const QString &host)
{
    QString url = host;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    url += QString::fromLatin1(PlatformService::kServletPath).mid(1);
    return url;
}

void EscribirUrl(const automation::Object &envio, const QString &host)
{
    envio.set(QStringLiteral("URL"), UrlMensajes(host));
    const QString leida = envio.get(QStringLiteral("URL")).toString();
    if (leida.left(7).toUpper() != QLatin1String("HTTP://"))
        envio.set(QStringLiteral("URL"), QStringLiteral("HTTP://") + leida);
}

int GetMaxLote()
{
    int lote = kLoteDefecto;
    try {
        const db::Recordset rs =
            cnBaseDatos().query(QStringLiteral("Select maxlote from opciones where id=1"));
        if (rs.RecordCount() == 1) {
            bool ok = false;
            lote = rs.field(QStringLiteral("maxlote")).toString().toInt(&ok);
            if (!ok)
                lote = kLoteDefecto;
        }
    } catch (const db::Error &) {
        lote = kLoteDefecto;
    }
    if (lote < 1 || lote > kLoteMaximo)
        lote = kLoteDefecto;
    return lote;
}

void SendMessage()
{
    bool iniciado = false;
    try {
        if (runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo"),
                                   QStringLiteral("0"))
                .trimmed()
                .toInt() != 1)
            return;
        sVersion.clear();
        logModel().clear();
        bEnviando = true;
        iniciado = true;

        const QString ruta =
            runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("Path"));
        QString lista = runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("Lista"),
                                               QStringLiteral("-1"));
        if (lista.isEmpty())
            lista = QStringLiteral("-1");
        const QString agregar =
            runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("AddContactos"),
                                   QStringLiteral("false"))
                .trimmed();
        const bool agregarContactos =
            agregar.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            agregar.toInt() != 0;
        if (ruta.size() > 3) {
            msImportar(ruta, false, true, lista, agregarContactos);
            bImportado = true;
        }

        const db::Recordset canales =
            cnBaseDatos().query(QStringLiteral("select canal from envios group by canal"));
        for (const QVariantList &fila : canales.rows()) {
            if (fila.value(0).isNull()) {
                // Rows without an account are met like those of a deleted account.
                msLog(QStringLiteral(
                    "No existen Cuentas definidas para estos mensajes, envios cancelados ..."));
                continue;
            }
            SendMessageCanal(fila.value(0).toInt());
            QCoreApplication::processEvents();
        }
        bEnviando = false;
        bImportado = false;
        CheckVersionLog();
    } catch (...) {
        const Fallo f = fallo(std::current_exception());
        msLog(QStringLiteral("Error en SendMessage: ") + f.descripcion);
        if (iniciado) {
            bEnviando = false;
            bImportado = false;
        }
    }
}

void SendMessageCanal(int canal)
{
    db::Connection &cn = cnBaseDatos();
    try {
        const int lote = GetMaxLote();
        // Oldest first, so that a message refused again and again cannot push newer ones out.
        const db::Recordset envios =
            cn.query(QStringLiteral("Select * from envios where canal = ? order by Id limit ?"),
                     {canal, lote});
        if (envios.isEmpty())
            return;
        db::Recordset cuenta =
            cn.query(QStringLiteral("Select * from canales where canal = ?"), {canal});
        if (cuenta.isEmpty()) {
            msLog(QStringLiteral(
                "No existen Cuentas definidas para estos mensajes, envios cancelados ..."));
            return;
        }
        const QString tini = textoCampo(cuenta, QStringLiteral("tini"));
        const QString tfin = textoCampo(cuenta, QStringLiteral("tfin"));
        const bool imptextos = cuenta.integer(QStringLiteral("imptextos")) != 0;
        const QString nombre = textoCampo(cuenta, QStringLiteral("Nombre"));
        const QString remitente = textoCampo(cuenta, QStringLiteral("Remitente"));
        const qint64 remopc = cuenta.integer(QStringLiteral("remopc"));
        const QVariant canalCuenta = cuenta.field(0);

        QString linea = QStringLiteral("Enviando ") + QString::number(envios.RecordCount()) +
                        QStringLiteral(" mensajes con Cuenta  ") + nombre;
        if (!remitente.isEmpty())
            linea += QStringLiteral(" Usando remitente: ") + remitente;
        msLog(linea);

        msDebug(QStringLiteral("Creando Objetos para el envio"));
        const automation::Object envio = automation::createObject(kProgId);
        msDebug(QStringLiteral("Objetos Creados, Configurando propiedades"));
        envio.set(QStringLiteral("Clave"), claveCuenta(cuenta));
        envio.set(QStringLiteral("Usuario"), textoCampo(cuenta, QStringLiteral("Usuario")));
        envio.set(QStringLiteral("Remitente"), remitente);
        envio.set(QStringLiteral("App"), etiquetaApp());
        EscribirUrl(envio, textoCampo(cuenta, QStringLiteral("Host")));
        envio.set(QStringLiteral("EnviarTodo"), true);
        envio.set(QStringLiteral("SendParam"), QStringLiteral("xml="));
        msDebug(QStringLiteral("Cargando Dadovezo"));

        const automation::Object mensajes = envio.getObject(QStringLiteral("XMLMensajes"));
        db::Recordset filas = envios;
        for (filas.MoveFirst(); !filas.Eof(); filas.MoveNext()) {
            const QString mensaje = filas.text(QStringLiteral("Mensaje"));
            const QString texto = (bImportado && !imptextos) ? mensaje : tini + mensaje + tfin;
            QString destino = filas.text(QStringLiteral("Abonado"));
            if (!Numeros::esNumerico(destino)) {
                msLog(QStringLiteral("El Destino [ ") + destino +
                      QStringLiteral(" ] no es válido, envío no realizado"));
                continue;
            }
            destino = Numeros::normalizarEnvio(destino);
            if (Numeros::esNumeroPrueba(destino))
                destino = QString::fromLatin1(Numeros::kEnvioSimulado);
            const QString id = filas.field(QStringLiteral("Id")).toString();
            if (texto.size() <= kMaxUnMensaje) {
                mensajes.call(QStringLiteral("Add"), {id, destino, texto});
            } else {
                const qsizetype partes = (texto.size() + kTrozo - 1) / kTrozo;
                for (qsizetype i = 1; i <= partes; ++i) {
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

        // The platform takes the request time to the second; two batches must not share one.
        runtime::Clock &reloj = runtime::Clock::instance();
        QDateTime ahora = reloj.now();
        ahora.setTime(QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
        reloj.waitUntil(ahora.addSecs(1));

        const int total = mensajes.get(QStringLiteral("Count")).toInt();
        msDebug(QStringLiteral("Total Dadovezo: ") + QString::number(total));
        if (total > 0) {
            QVariantList args{QString(), QString()};
            envio.callInOut(QStringLiteral("SendXML"), args);
            const automation::Object rx = envio.getObject(QStringLiteral("RXAutentificacion"));
            const QString resultado = rx.get(QStringLiteral("Resultado")).toString();
            const QString comentario = rx.get(QStringLiteral("Comentario")).toString();
            const QString saldo = rx.get(QStringLiteral("Saldo")).toString();
            msDebug(QStringLiteral("Autentificacion: ") + resultado);
            msDebug(QStringLiteral("Comentario: ") + comentario);
            msDebug(QStringLiteral("Saldo: ") + saldo);
            msDebug(QStringLiteral("Valor nn: ") + sinHash(args.value(0).toString()));
            msDebug(QStringLiteral("Valor ff: ") + args.value(1).toString());
            if (depurando())
                msLog(QStringLiteral("Valor AuTrace: ") +
                      rx.get(QStringLiteral("AuTrace")).toString());

            if (resultado.trimmed() != QLatin1String("1")) {
                if (resultado.trimmed().isEmpty()) {
                    msLog(QStringLiteral("Error de conexión. Imposible conectar con Corvane "
                                         "Dadovezo, revise su conexión a Internet"));
                } else {
                    msLog(
                        QStringLiteral("Acceso Denegado, causa: ") +
                        (comentario.isEmpty() ? QStringLiteral(" Desconocida.....") : comentario));
                    if (comentario.contains(QStringLiteral("su cuenta esté Activa"),
                                            Qt::CaseInsensitive) ||
                        comentario.contains(QStringLiteral("cuenta esta Activa"),
                                            Qt::CaseInsensitive) ||
                        comentario.contains(QStringLiteral("ACTIVE"), Qt::CaseInsensitive))
                        runtime::MsgBox(comentario, runtime::Icon::Exclamation,
                                        runtime::Buttons::OK,
                                        QStringLiteral("Su cuenta no está Activa"));
                }
            } else {
                QString crem = nombre;
                if (!remitente.trimmed().isEmpty())
                    crem += QStringLiteral(" (") + remitente.trimmed() + QLatin1Char(')');
                const int items = mensajes.get(QStringLiteral("Count")).toInt();
                for (int i = 1; i <= items; ++i) {
                    const automation::Object item = mensajes.getObject(QStringLiteral("Item"), {i});
                    const bool aceptado = item.get(QStringLiteral("Resultado")).toBool();
                    const QString idestino = item.get(QStringLiteral("Destino")).toString();
                    const QString imensaje = item.get(QStringLiteral("Mensaje")).toString();
                    const QString icomentario = item.get(QStringLiteral("Comentario")).toString();
                    const QString clave = item.get(QStringLiteral("Key")).toString();
                    const bool parte = clave.startsWith(QLatin1Char('X'));
                    bool idOk = parte;
                    const qlonglong idFila = parte ? 0 : clave.toLongLong(&idOk);
                    if (!idOk)
                        lanzar(automation::kErrTypeMismatch,
                               QStringLiteral("Clave de mensaje no válida: ") + clave);
                    {
                        // History and outbox change together, or not at all.
                        db::Transaction t(cn);
                        if (aceptado || idestino == QLatin1String(Numeros::kEnvioSimulado)) {
                            cn.execute(
                                QStringLiteral("insert into HEnvios (Abonado,Registro,"
                                               "Mensaje,Resultado,Canal,crem) Values "
                                               "(?,?,?,?,?,?)"),
                                {idestino, reloj.now(), imensaje, icomentario, canalCuenta, crem});
                            if (!parte)
                                cn.execute(QStringLiteral("delete from envios where id = ?"),
                                           {idFila});
                        } else if (!parte) {
                            cn.execute(QStringLiteral("Update envios set registro = ?, intento = "
                                                      "intento-1 where id = ?"),
                                       {reloj.now(), idFila});
                        }
                        t.commit();
                    }
                    msLog(icomentario + QStringLiteral(" Para el ") + idestino +
                          QStringLiteral(" -> ") + imensaje);
                    msLog(QStringLiteral("Su saldo en estos momentos es de : ") + saldo +
                          QStringLiteral(" Dadovezo"));
                }
                if (items > 0)
                    Q_EMIT AppEvents::instance().outboxChanged();

                sMovil = rx.get(QStringLiteral("Movil")).toString();
                actualizarCuenta(canal, saldo, remopc, remitente);
                Q_EMIT AppEvents::instance().accountsChanged();

                if (comentario.contains(QStringLiteral("Remitente NO Aceptado"),
                                        Qt::CaseInsensitive)) {
                    runtime::MsgBox(
                        QStringLiteral("Su Remitente Personalizado no ha sido aceptado.\r\n\r\n"
                                       "Para utilizar un remitente pesonalizado alternativo, "
                                       "envíe un SMS al ") +
                            PlatformService::shortNumber() +
                            QStringLiteral(" con el texto:\r\n"
                                           "   REMITENTE  usuario  texto_remitente\r\n"
                                           "Sustituya 'usuario' por su nombre de usuario y \r\n"
                                           "'texto_remitente' por el texto que desea como "
                                           "remitente."),
                        runtime::Icon::Exclamation, runtime::Buttons::OK,
                        QStringLiteral("Remitente no aceptado"));
                }
            }
            try {
                sVersion = rx.get(QStringLiteral("Version")).toString();
            } catch (const automation::Error &) {
            }
        }
        if (depurando())
            msLog(envio.get(QStringLiteral("RXXML")).toString());
    } catch (...) {
        if (cn.inTransaction())
            cn.rollback();
        const Fallo f = fallo(std::current_exception());
        msLog(QStringLiteral("Se ha producido un error en el proceso de envio, Cod: ") +
              QString::number(f.numero) + QStringLiteral(", Descripcion: ") + f.descripcion);
    }
}

QString SendAutUsuario(const QString &usuario, const QString &clave, const QString &host)
{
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
        envio.callInOut(QStringLiteral("SendXML"), args);

        const automation::Object rx = envio.getObject(QStringLiteral("RXAutentificacion"));
        bool ok = false;
        const int resultado = rx.get(QStringLiteral("Resultado")).toString().trimmed().toInt(&ok);
        if (!ok)
            lanzar(automation::kErrTypeMismatch, QStringLiteral("Type mismatch"));
        const QString saldo = rx.get(QStringLiteral("Saldo")).toString();
        QString comentario = rx.get(QStringLiteral("Comentario")).toString();
        sVersion = rx.get(QStringLiteral("Version")).toString();
        sMovil = rx.get(QStringLiteral("Movil")).toString();
        CheckVersion();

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

QString SendAutCuenta(qint16 canal)
{
    QString resultado = QStringLiteral("0");
    try {
        const db::Recordset cuenta =
            cnBaseDatos().query(QStringLiteral("Select * from canales where canal = ?"), {canal});
        if (cuenta.RecordCount() != 1)
            return resultado;
        const QString clave = claveCuenta(cuenta);
        msLog(QStringLiteral("Preparando conexión para Cuenta '") +
              cuenta.text(QStringLiteral("Nombre")) + QStringLiteral("' ..."));
        resultado = SendAutUsuario(cuenta.text(QStringLiteral("Usuario")), clave,
                                   cuenta.text(QStringLiteral("Host")));
        if (resultado != QLatin1String("-2") && resultado != QLatin1String("-1"))
            actualizarCuenta(canal, resultado, cuenta.integer(QStringLiteral("remopc")),
                             cuenta.text(QStringLiteral("Remitente")));
        return resultado;
    } catch (...) {
        const Fallo f = fallo(std::current_exception());
        msLog(QStringLiteral("Error en SendAutCuenta: ") + f.descripcion);
        return QString();
    }
}

void CheckVersion()
{
    const std::optional<int> version = versionAnunciada();
    if (!version || *version <= versionPrograma())
        return;
    msLog(QStringLiteral("ATENCION: Existe una versión nueva de Corvane Dadovezo SMS ") + sVersion +
          QStringLiteral(", acceda a ") + hostWeb() + QStringLiteral(" para descargarla."));
    const QString texto =
        QStringLiteral("Existe una versión nueva de Corvane Dadovezo SMS\r\n\r\n"
                       "¿Sesea descargarse la instalación de la nueva versión ") +
        sVersion +
        QStringLiteral("?\r\n\r\n"
                       "Puede acceder usted si lo desea a nuestra página \r\n"
                       "para ver todas las novedades que incorpora la nueva versión\r\n\r\n"
                       "     ") +
        hostWeb() + QStringLiteral("/corvane_sms.php");
    switch (runtime::MsgBox(texto, runtime::Icon::Exclamation, runtime::Buttons::YesNoCancel)) {
    case runtime::Answer::Yes:
        msAbrirURL(PlatformService::webHost() +
                   QStringLiteral("/download/Corvane_Mensajes_SMS.zip"));
        break;
    case runtime::Answer::No:
        msAbrirURL(PlatformService::webHost() + QStringLiteral("/corvane_sms.php"));
        break;
    default:
        break;
    }
}

void CheckVersionLog()
{
    const std::optional<int> version = versionAnunciada();
    if (!version || *version <= versionPrograma())
        return;
    msLog(QStringLiteral("ATENCION: Existe una versión nueva de Corvane Dadovezo SMS, acceda a ") +
          hostWeb() + QStringLiteral(" para descargarla."));
}
