#include "sending/mdoSendQuadrel.h"

#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "runtime/DurableFile.h"
#include "runtime/InputHold.h"
#include "runtime/Settings.h"
#include "runtime/automation.h"
#include "sending/Numeros.h"
#include "sending/PlatformService.h"
#include "shell/AppEvents.h"
#include "shell/LogModel.h"
#include "shell/Secrets.h"
#include "shell/TablasEstado.h"
#include "shell/mdoImport.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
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

// The account row after a post or a check: balance, sender text and registered mobile.
void actualizarCuenta(db::Connection &cn, int canal, const QVariant &saldo,
                      const QString &remitente)
{
    cn.execute(QStringLiteral("Update canales set saldo=?, Remitente=?, movil=? Where canal = ?"),
               {saldo, remitente, sMovil, canal});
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

void sinBloquear(const std::function<void()> &paso)
{
    if (!QCoreApplication::instance()) {
        paso();
        return;
    }
    std::exception_ptr error;
    std::unique_ptr<QThread> hilo(QThread::create([&] {
        try {
            paso();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop bucle;
    QObject::connect(hilo.get(), &QThread::finished, &bucle, &QEventLoop::quit);
    hilo->start();
    bucle.exec(QEventLoop::ExcludeUserInputEvents);
    hilo->wait();
    if (error)
        std::rethrow_exception(error);
}

namespace {

// ---- The reply of one post, as the program keeps it until it is in the database -----------

struct ItemRespuesta
{
    qint64 id = 0; // the outbox row
    int parte = 1; // the part of a long message; 1 for a message of one part
    QString destino, mensaje, comentario;
    bool aceptado = false;
};

// A long row: the text its parts were cut from, and how many there are.
struct Troceado
{
    QString texto;
    int partes = 0;
};

struct Respuesta
{
    QString id;   // random: marks it applied in its database
    QString base; // the identity of the database it belongs to
    int canal = 0;
    QVariant canalCuenta; // the account row's first column, as the history records it
    QString crem;
    bool cuenta = false; // the account row is updated with the values below
    QVariant saldo;
    QString remitente;
    QString movil;
    QList<ItemRespuesta> items;
    QHash<qint64, Troceado> largos;
    // Read back from its file: it may have reached the database before the program was killed.
    // One kept by this run never did, since its transaction was rolled back.
    bool leidaDelDisco = false;
};

// "57" is row 57 (its first part when it is long); "X2X57" the second part of row 57.
std::pair<qint64, int> filaDeClave(const QString &clave)
{
    bool okId = false, okParte = true;
    qint64 id = 0;
    int parte = 1;
    if (clave.startsWith(QLatin1Char('X'))) {
        const qsizetype x = clave.indexOf(QLatin1Char('X'), 1);
        parte = x > 1 ? clave.mid(1, x - 1).toInt(&okParte) : 0;
        id = x > 1 ? clave.mid(x + 1).toLongLong(&okId) : 0;
    } else {
        id = clave.toLongLong(&okId);
    }
    if (!okId || !okParte || parte < 1)
        lanzar(automation::kErrTypeMismatch,
               QStringLiteral("Clave de mensaje no válida: ") + clave);
    return {id, parte};
}

// Applies a reply in one transaction: the history, the outbox and the account row change
// together or not at all, and nothing else runs in between. A reply read back from its file may
// have reached the database before a kill: its rows that are gone were applied then. A reply
// this run kept never did, so a row of it the user deleted meanwhile still reaches the history:
// the message went out.
// False when the database holds it already.
bool aplicarRespuesta(db::Connection &cn, const Respuesta &r, bool guardada)
{
    const QDateTime ahora = runtime::Clock::instance().now();
    db::Transaction t(cn);
    if (cn.scalar(QStringLiteral("select count(*) from RespuestasAplicadas where Id = ?"), {r.id})
            .toInt() > 0)
        return false;
    // Only the latest mark is needed: an earlier reply's file is gone once a later one applies.
    cn.execute(QStringLiteral("delete from RespuestasAplicadas"));
    cn.execute(QStringLiteral("insert into RespuestasAplicadas (Id) values (?)"), {r.id});
    QSet<qint64> rechazadas, conPartes;
    for (const ItemRespuesta &item : r.items) {
        const auto largo = r.largos.constFind(item.id);
        const bool esLargo = largo != r.largos.constEnd();
        bool existe = true;
        if (guardada || esLargo)
            existe =
                cn.scalar(QStringLiteral("select count(*) from envios where id = ?"), {item.id})
                    .toLongLong() > 0;
        if (guardada && !existe)
            continue;
        if (item.aceptado) {
            if (esLargo && existe) {
                if (cn.execute(QStringLiteral("insert or ignore into EnviosPartes (Id, Parte, "
                                              "Texto) values (?,?,?)"),
                               {item.id, item.parte, largo->texto}) == 0)
                    continue; // this part is in the history already
                conPartes.insert(item.id);
            } else if (!esLargo) {
                cn.execute(QStringLiteral("delete from envios where id = ?"), {item.id});
            }
            cn.execute(QStringLiteral("insert into HEnvios (Abonado,Registro,Mensaje,Resultado,"
                                      "Canal,crem) Values (?,?,?,?,?,?)"),
                       {item.destino, ahora, item.mensaje, item.comentario, r.canalCuenta, r.crem});
        } else if (existe && !rechazadas.contains(item.id)) {
            rechazadas.insert(item.id);
            cn.execute(QStringLiteral("Update envios set registro = ?, intento = intento-1 where "
                                      "id = ?"),
                       {ahora, item.id});
        }
    }
    // A long message leaves the outbox once every one of its parts is in the history.
    for (const qint64 id : std::as_const(conPartes)) {
        if (cn.scalar(QStringLiteral("select count(*) from EnviosPartes where Id = ?"), {id})
                .toLongLong() >= r.largos.value(id).partes)
            cn.execute(QStringLiteral("delete from envios where id = ?"), {id});
    }
    if (r.cuenta)
        cn.execute(QStringLiteral("Update canales set saldo=?, Remitente=?, movil=? Where canal = "
                                  "?"),
                   {r.saldo, r.remitente, r.movil, r.canal});
    t.commit();
    return true;
}

QJsonObject aJson(const Respuesta &r)
{
    QJsonObject largos;
    for (auto it = r.largos.cbegin(); it != r.largos.cend(); ++it)
        largos.insert(QString::number(it.key()),
                      QJsonObject{{QStringLiteral("texto"), it->texto},
                                  {QStringLiteral("partes"), it->partes}});
    return QJsonObject{{QStringLiteral("id"), r.id},
                       {QStringLiteral("base"), r.base},
                       {QStringLiteral("canal"), r.canal},
                       {QStringLiteral("canalCuenta"), QJsonValue::fromVariant(r.canalCuenta)},
                       {QStringLiteral("crem"), r.crem},
                       {QStringLiteral("cuenta"), r.cuenta},
                       {QStringLiteral("saldo"), QJsonValue::fromVariant(r.saldo)},
                       {QStringLiteral("remitente"), r.remitente},
                       {QStringLiteral("movil"), r.movil},
                       {QStringLiteral("largos"), largos}};
}

// A text as a JSON string.
void textoJson(QByteArray &out, const QString &texto)
{
    out += '"';
    for (const char c : texto.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uchar(c) < 0x20) {
            out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
}

// A reply as its kept file holds it. The items are written by hand: a batch has hundreds, and
// the reply is kept inside the batch's time, before the database is touched.
QByteArray aTexto(const Respuesta &r)
{
    QByteArray items = "[";
    for (const ItemRespuesta &i : r.items) {
        if (items.size() > 1)
            items += ',';
        items += i.aceptado ? "{\"aceptado\":true" : "{\"aceptado\":false";
        items += ",\"comentario\":";
        textoJson(items, i.comentario);
        items += ",\"destino\":";
        textoJson(items, i.destino);
        items += ",\"id\":\"" + QByteArray::number(i.id) + "\",\"mensaje\":";
        textoJson(items, i.mensaje);
        items += ",\"parte\":" + QByteArray::number(i.parte) + '}';
    }
    items += ']';
    QJsonObject o = aJson(r);
    o.insert(QStringLiteral("items"), QJsonArray());
    QByteArray texto = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Keys come out in order and a quote inside a value is escaped: this is the key.
    texto.replace("\"items\":[]", "\"items\":" + items);
    return texto;
}

Respuesta deJson(const QJsonObject &o)
{
    Respuesta r;
    r.leidaDelDisco = true;
    r.id = o.value(QStringLiteral("id")).toString();
    r.base = o.value(QStringLiteral("base")).toString();
    r.canal = o.value(QStringLiteral("canal")).toInt();
    r.canalCuenta = o.value(QStringLiteral("canalCuenta")).toVariant();
    r.crem = o.value(QStringLiteral("crem")).toString();
    r.cuenta = o.value(QStringLiteral("cuenta")).toBool();
    r.saldo = o.value(QStringLiteral("saldo")).toVariant();
    r.remitente = o.value(QStringLiteral("remitente")).toString();
    r.movil = o.value(QStringLiteral("movil")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("items")).toArray()) {
        const QJsonObject i = v.toObject();
        r.items.append({i.value(QStringLiteral("id")).toString().toLongLong(),
                        i.value(QStringLiteral("parte")).toInt(1),
                        i.value(QStringLiteral("destino")).toString(),
                        i.value(QStringLiteral("mensaje")).toString(),
                        i.value(QStringLiteral("comentario")).toString(),
                        i.value(QStringLiteral("aceptado")).toBool()});
    }
    const QJsonObject largos = o.value(QStringLiteral("largos")).toObject();
    for (auto it = largos.begin(); it != largos.end(); ++it) {
        const QJsonObject l = it->toObject();
        r.largos.insert(it.key().toLongLong(), {l.value(QStringLiteral("texto")).toString(),
                                                l.value(QStringLiteral("partes")).toInt()});
    }
    return r;
}

// ---- Replies kept on disk until their database holds them ----------------------------------
// An accepted reply is written beside its database before the first write to it, so that
// neither a kill nor a database that cannot take it yet loses it: it is applied before anything
// else is posted. Each names the database it belongs to and is applied to that one only.

// The replies of each database, by its path: opening another database drops none of them.
QHash<QString, QList<Respuesta>> &pendientes()
{
    static QHash<QString, QList<Respuesta>> p;
    return p;
}

// The databases whose replies are only in memory, because their file could not be written.
QSet<QString> &soloEnMemoria()
{
    static QSet<QString> s;
    return s;
}

QString rutaPendientes(const QString &base)
{
    return base + QStringLiteral("-pendiente");
}

// The kept file: the replies as one JSON array, after the sum of that array's bytes.
const QByteArray kCabecera = "{\"suma\":\"";
const QByteArray kAntesRespuestas = "\",\"respuestas\":";
const QByteArray kFin = "}\n";

QByteArray sumaDe(const QByteArray &texto)
{
    return QCryptographicHash::hash(texto, QCryptographicHash::Sha256).toHex();
}

// Writes the replies kept for a database whole, or removes its file when none is left; a line
// for the log when that fails (the replies stay in memory meanwhile).
std::optional<QString> guardarPendientes(const QString &base)
{
    const QList<Respuesta> &lista = pendientes()[base];
    QString error;
    bool ok = true;
    if (lista.isEmpty()) {
        QFile f(rutaPendientes(base));
        ok = !f.exists() || f.remove();
        error = f.errorString();
    } else {
        QByteArray texto = "[";
        for (const Respuesta &r : lista) {
            if (texto.size() > 1)
                texto += ',';
            texto += aTexto(r);
        }
        texto += ']';
        ok = runtime::writeFileDurably(rutaPendientes(base),
                                       kCabecera + sumaDe(texto) + kAntesRespuestas + texto + kFin,
                                       true, &error);
    }
    if (ok) {
        soloEnMemoria().remove(base);
        return std::nullopt;
    }
    soloEnMemoria().insert(base);
    // Still kept in memory: the program applies it while it runs.
    return QStringLiteral("No se ha podido guardar la respuesta pendiente en ") +
           rutaPendientes(base) + QStringLiteral(" :: ") + error;
}

// Moves a kept file the program will not apply out of the way, under a name that says why.
QString apartar(const QString &ruta, const QString &motivo)
{
    const QString stamp = runtime::Clock::instance().now().toString(QStringLiteral("yyMMddHHmmss"));
    QString destino = ruta + QLatin1Char('.') + motivo + QLatin1Char('-') + stamp;
    for (int i = 2; QFileInfo::exists(destino); ++i)
        destino = ruta + QLatin1Char('.') + motivo + QLatin1Char('-') + stamp + QLatin1Char('-') +
                  QString::number(i);
    QFile::rename(ruta, destino);
    return destino;
}

// The replies of a kept file, when it can be read whole: every reply with every field, under
// a sum that matches. Nothing otherwise.
std::optional<QList<Respuesta>> leerPendientes(const QByteArray &bytes)
{
    const qsizetype inicio = kCabecera.size() + 64 + kAntesRespuestas.size();
    if (bytes.size() < inicio + kFin.size() || !bytes.startsWith(kCabecera) ||
        bytes.mid(kCabecera.size() + 64, kAntesRespuestas.size()) != kAntesRespuestas ||
        !bytes.endsWith(kFin))
        return std::nullopt;
    const QByteArray texto = bytes.mid(inicio, bytes.size() - inicio - kFin.size());
    if (bytes.mid(kCabecera.size(), 64) != sumaDe(texto))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(texto, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().isEmpty())
        return std::nullopt;
    const QJsonArray respuestas = doc.array();
    QList<Respuesta> out;
    for (const QJsonValue &v : respuestas) {
        const QJsonObject r = v.toObject();
        for (const char *campo : {"id", "base"}) {
            if (r.value(QLatin1String(campo)).toString().isEmpty())
                return std::nullopt;
        }
        if (!r.value(QStringLiteral("canal")).isDouble() ||
            !r.value(QStringLiteral("items")).isArray() ||
            !r.value(QStringLiteral("largos")).isObject())
            return std::nullopt;
        for (const QJsonValue &i : r.value(QStringLiteral("items")).toArray()) {
            bool ok = false;
            i.toObject().value(QStringLiteral("id")).toString().toLongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        out.append(deJson(r));
    }
    return out;
}

// The replies waiting for the open database: those of this run, which its kept file mirrors, or
// when there are none, the ones a kept file left by a kill holds. A file that cannot be read whole,
// or that is another database's, is set aside and named in the log; nothing of it is applied.
QList<Respuesta> &pendientesDe(db::Connection &cn, const QString &identidad)
{
    const QString base = cn.path();
    QList<Respuesta> &lista = pendientes()[base];
    if (!lista.isEmpty())
        return lista;
    const QString ruta = rutaPendientes(base);
    QFile f(ruta);
    if (!QFileInfo(ruta).isFile())
        return lista;
    const std::optional<QList<Respuesta>> leidasDelDisco =
        f.open(QIODevice::ReadOnly) ? leerPendientes(f.readAll()) : std::nullopt;
    f.close();
    if (!leidasDelDisco) {
        msLog(QStringLiteral("La respuesta pendiente ") + ruta +
              QStringLiteral(" no se puede leer entera; no se aplica y se aparta como ") +
              apartar(ruta, QStringLiteral("ilegible")));
        return lista;
    }
    for (const Respuesta &r : *leidasDelDisco) {
        if (r.base != identidad) {
            msLog(QStringLiteral("La respuesta pendiente ") + ruta +
                  QStringLiteral(" es de otra base de datos; no se aplica y se aparta como ") +
                  apartar(ruta, QStringLiteral("otra-base")));
            return lista;
        }
    }
    lista = *leidasDelDisco;
    return lista;
}

// The lines a reply leaves in the log once it is in the database.
void registrarRespuesta(const Respuesta &r, const QString &saldo)
{
    for (const ItemRespuesta &item : r.items) {
        msLog(item.comentario + QStringLiteral(" Para el ") + item.destino +
              QStringLiteral(" -> ") + item.mensaje);
        msLog(QStringLiteral("Su saldo en estos momentos es de : ") + saldo +
              QStringLiteral(" Dadovezo"));
    }
    if (!r.items.isEmpty())
        Q_EMIT AppEvents::instance().outboxChanged();
    if (r.cuenta)
        Q_EMIT AppEvents::instance().accountsChanged();
}

// Applies the replies kept for the open database; false while one still cannot be written, and
// then nothing may be posted.
bool aplicarPendientes(db::Connection &cn)
{
    if (cn.path().isEmpty())
        return true;
    QString identidad;
    try {
        identidad = IdentidadBaseDatos(cn);
    } catch (const db::Error &e) {
        if (pendientes().value(cn.path()).isEmpty() &&
            !QFileInfo::exists(rutaPendientes(cn.path())))
            return true;
        msLog(QStringLiteral("No se puede guardar aún la respuesta pendiente de la plataforma "
                             "(") +
              e.description() + QStringLiteral("); no se enviará nada hasta guardarla."));
        return false;
    }
    QList<Respuesta> &lista = pendientesDe(cn, identidad);
    for (qsizetype i = 0; i < lista.size();) {
        const Respuesta r = lista.at(i);
        // One this run kept for a database that was at this path before is left for that one.
        if (r.base != identidad) {
            ++i;
            continue;
        }
        bool aplicada = false;
        try {
            aplicada = aplicarRespuesta(cn, r, r.leidaDelDisco);
        } catch (const db::Error &e) {
            msLog(QStringLiteral("No se puede guardar aún la respuesta pendiente de la plataforma "
                                 "(") +
                  e.description() + QStringLiteral("); no se enviará nada hasta guardarla."));
            return false;
        }
        lista.removeAt(i);
        if (const std::optional<QString> error = guardarPendientes(cn.path()))
            msLog(*error);
        if (aplicada)
            registrarRespuesta(r, r.saldo.toString());
    }
    return true;
}

// The cycle runs once at a time, whatever restarts the timer that starts it.
bool enCiclo = false;

// One batch; false when its accepted reply could not be written, so that nothing else goes
// before it is.
bool enviarLote(int canal);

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
    if (enCiclo)
        return;
    bool iniciado = false;
    try {
        if (runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo"),
                                   QStringLiteral("0"))
                .trimmed()
                .toInt() != 1)
            return;
        const QScopedValueRollback<bool> unaVez(enCiclo, true);
        const runtime::InputHold sinClics;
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

        if (aplicarPendientes(cnBaseDatos())) {
            const db::Recordset canales =
                cnBaseDatos().query(QStringLiteral("select canal from envios group by canal"));
            for (const QVariantList &fila : canales.rows()) {
                if (fila.value(0).isNull()) {
                    // Rows without an account are met like those of a deleted account.
                    msLog(QStringLiteral(
                        "No existen Cuentas definidas para estos mensajes, envios cancelados ..."));
                    continue;
                }
                if (!enviarLote(fila.value(0).toInt()))
                    break;
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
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

bool PendientesAntesDeCambiarBase(QString *motivo)
{
    db::Connection &cn = cnBaseDatos();
    const QString base = cn.path();
    if (base.isEmpty() || pendientes().value(base).isEmpty())
        return true;
    aplicarPendientes(cn);
    if (pendientes().value(base).isEmpty() || !soloEnMemoria().contains(base))
        return true;
    const std::optional<QString> error = guardarPendientes(base);
    if (error && motivo)
        *motivo = *error;
    return !error;
}

void SendMessageCanal(int canal)
{
    enviarLote(canal);
}

namespace {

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

bool enviarLote(int canal)
{
    db::Connection &cn = cnBaseDatos();
    try {
        const int lote = GetMaxLote();
        // Oldest first, so that a message refused again and again cannot push newer ones out.
        const db::Recordset envios =
            cn.query(QStringLiteral("Select * from envios where canal = ? order by Id limit ?"),
                     {canal, lote});
        if (envios.isEmpty())
            return true;
        db::Recordset cuenta =
            cn.query(QStringLiteral("Select * from canales where canal = ?"), {canal});
        if (cuenta.isEmpty()) {
            msLog(QStringLiteral(
                "No existen Cuentas definidas para estos mensajes, envios cancelados ..."));
            return true;
        }
        const QString identidad = IdentidadBaseDatos(cn);
        const QString tini = textoCampo(cuenta, QStringLiteral("tini"));
        const QString tfin = textoCampo(cuenta, QStringLiteral("tfin"));
        const bool imptextos = cuenta.integer(QStringLiteral("imptextos")) != 0;
        const QString nombre = textoCampo(cuenta, QStringLiteral("Nombre"));
        const QString remitente = textoCampo(cuenta, QStringLiteral("Remitente"));
        const qint64 remopc = cuenta.integer(QStringLiteral("remopc"));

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

        Respuesta respuesta;
        respuesta.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        respuesta.base = identidad;
        respuesta.canal = canal;
        respuesta.canalCuenta = cuenta.field(0);
        respuesta.crem = nombre;
        if (!remitente.trimmed().isEmpty())
            respuesta.crem += QStringLiteral(" (") + remitente.trimmed() + QLatin1Char(')');

        const automation::Object mensajes = envio.getObject(QStringLiteral("XMLMensajes"));
        db::Recordset filas = envios;
        for (filas.MoveFirst(); !filas.Eof(); filas.MoveNext()) {
            const QString mensaje = filas.text(QStringLiteral("Mensaje"));
            const qint64 idFila = filas.field(QStringLiteral("Id")).toLongLong();
            // Once a part went, the others are cut from the same text, whatever the account's
            // texts or the import flag say now.
            const QString texto = textosCortados.contains(idFila) ? textosCortados.value(idFila)
                                  : (bImportado && !imptextos)    ? mensaje
                                                                  : tini + mensaje + tfin;
            QString destino = filas.text(QStringLiteral("Abonado"));
            if (!Numeros::esNumerico(destino)) {
                msLog(QStringLiteral("El Destino [ ") + destino +
                      QStringLiteral(" ] no es válido, envío no realizado"));
                continue;
            }
            destino = Numeros::normalizarEnvio(destino);
            if (Numeros::esNumeroPrueba(destino))
                destino = QString::fromLatin1(Numeros::kEnvioSimulado);
            const QString id = QString::number(idFila);
            if (texto.size() <= kMaxUnMensaje && !textosCortados.contains(idFila)) {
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

        // The platform takes the request time to the second; two batches must not share one.
        runtime::Clock &reloj = runtime::Clock::instance();
        QDateTime ahora = reloj.now();
        ahora.setTime(QTime(ahora.time().hour(), ahora.time().minute(), ahora.time().second()));
        sinBloquear([&reloj, siguiente = ahora.addSecs(1)] { reloj.waitUntil(siguiente); });

        const int total = mensajes.get(QStringLiteral("Count")).toInt();
        msDebug(QStringLiteral("Total Dadovezo: ") + QString::number(total));
        if (total > 0) {
            QVariantList args{QString(), QString()};
            sinBloquear([&] { envio.callInOut(QStringLiteral("SendXML"), args); });

            // From here to the commit nothing but the reply runs: no log line, no event.
            const automation::Object rx = envio.getObject(QStringLiteral("RXAutentificacion"));
            const QString resultado = rx.get(QStringLiteral("Resultado")).toString();
            const QString comentario = rx.get(QStringLiteral("Comentario")).toString();
            const QString saldo = rx.get(QStringLiteral("Saldo")).toString();
            QList<LineaDiferida> lineas{
                {true, QStringLiteral("Autentificacion: ") + resultado},
                {true, QStringLiteral("Comentario: ") + comentario},
                {true, QStringLiteral("Saldo: ") + saldo},
                {true, QStringLiteral("Valor nn: ") + sinHash(args.value(0).toString())},
                {true, QStringLiteral("Valor ff: ") + args.value(1).toString()}};
            if (depurando())
                lineas.append({true, QStringLiteral("Valor AuTrace: ") +
                                         rx.get(QStringLiteral("AuTrace")).toString()});

            if (resultado.trimmed() != QLatin1String("1")) {
                escribir(lineas);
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
                    r.aceptado = r.aceptado || r.destino == QLatin1String(Numeros::kEnvioSimulado);
                    respuesta.items.append(r);
                }
                // The account row goes with the items; a reply whose balance or mobile cannot
                // be read still records its messages.
                std::optional<Fallo> falloCuenta;
                try {
                    sMovil = rx.get(QStringLiteral("Movil")).toString();
                    respuesta.saldo = saldoNumerico(saldo);
                    respuesta.movil = sMovil;
                    respuesta.remitente = remopc == 1 ? sMovil.right(9) : remitente;
                    respuesta.cuenta = true;
                } catch (...) {
                    falloCuenta = fallo(std::current_exception());
                }
                // Kept on disk before the database is touched: a kill from here on, or a
                // database that cannot take it yet, does not make the batch go twice.
                const QString base = cn.path();
                pendientesDe(cn, identidad).append(respuesta);
                if (const std::optional<QString> error = guardarPendientes(base))
                    lineas.append({false, *error});
                try {
                    aplicarRespuesta(cn, respuesta, false);
                } catch (const db::Error &e) {
                    escribir(lineas);
                    msLog(
                        QStringLiteral("No se ha podido guardar la respuesta de la plataforma (") +
                        e.description() +
                        QStringLiteral("); se guardará antes de enviar nada más."));
                    return false;
                }
                QList<Respuesta> &kept = pendientes()[base];
                kept.erase(std::remove_if(kept.begin(), kept.end(),
                                          [&](const Respuesta &r) { return r.id == respuesta.id; }),
                           kept.end());
                if (const std::optional<QString> error = guardarPendientes(base))
                    lineas.append({false, *error});
                escribir(lineas);
                registrarRespuesta(respuesta, saldo);
                if (falloCuenta)
                    msLog(QStringLiteral("Se ha producido un error en el proceso de envio, Cod: ") +
                          QString::number(falloCuenta->numero) + QStringLiteral(", Descripcion: ") +
                          falloCuenta->descripcion);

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
    return true;
}

} // namespace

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
        // A slow platform must not freeze the windows while the balance is asked for. The send
        // cycle waits meanwhile: it would clear the log and write a newer balance in between.
        {
            const QScopedValueRollback<bool> sinCiclo(enCiclo, true);
            sinBloquear([&] { envio.callInOut(QStringLiteral("SendXML"), args); });
        }

        const automation::Object rx = envio.getObject(QStringLiteral("RXAutentificacion"));
        const std::optional<int> leido =
            Numeros::enteroCorto(rx.get(QStringLiteral("Resultado")).toString());
        if (!leido)
            lanzar(automation::kErrTypeMismatch, QStringLiteral("Type mismatch"));
        const int resultado = *leido;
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
            actualizarCuenta(cnBaseDatos(), canal, saldoNumerico(resultado),
                             cuenta.integer(QStringLiteral("remopc")) == 1
                                 ? sMovil.right(9)
                                 : cuenta.text(QStringLiteral("Remitente")));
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
