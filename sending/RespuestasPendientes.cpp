#include "sending/RespuestasPendientes_p.h"

#include "runtime/Causas.h"
#include "runtime/Clock.h"
#include "runtime/DatabaseLock.h"
#include "runtime/Dialogs.h"
#include "runtime/DurableFile.h"
#include "runtime/automation.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/mdoSendQuadrel_p.h"
#include "shell/AppEvents.h"
#include "shell/Secrets.h"
#include "shell/TablasEstado.h"
#include "shell/mdoMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Replies kept on disk until their database holds them.
// An accepted reply is written beside its database before the first write to it, so that
// neither a kill nor a database that cannot take it yet loses it: it is applied before anything
// else is posted. Each names the database it belongs to and is applied to that one only.

namespace quadrel {

namespace {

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
        items += ",\"parte\":" + QByteArray::number(i.parte);
        items += i.sinResultado ? ",\"sinResultado\":true}" : "}";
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
                        i.value(QStringLiteral("aceptado")).toBool(),
                        i.value(QStringLiteral("sinResultado")).toBool()});
    }
    const QJsonObject largos = o.value(QStringLiteral("largos")).toObject();
    for (auto it = largos.begin(); it != largos.end(); ++it) {
        const QJsonObject l = it->toObject();
        r.largos.insert(it.key().toLongLong(), {l.value(QStringLiteral("texto")).toString(),
                                                l.value(QStringLiteral("partes")).toInt()});
    }
    return r;
}

// The databases whose kept file does not hold what memory holds: it could not be written,
// removed or set aside. Once memory holds nothing for one, its file names only replies already
// applied, or none that can be read.
QSet<QString> &soloEnMemoria()
{
    static QSet<QString> s;
    return s;
}

QString rutaPendientes(const QString &base)
{
    return base + QStringLiteral("-pendiente");
}

bool quitarSinMas(const QString &ruta, QString *error)
{
    QFile f(ruta);
    if (f.remove())
        return true;
    *error = runtime::causaDeFichero(f);
    return false;
}

QuitarFichero &quitarFichero()
{
    static QuitarFichero q = quitarSinMas;
    return q;
}

// The temporary files a kept file is written through, named as the durable write names them,
// oldest first. A kill between a temporary file's write and its rename leaves it whole.
QStringList temporalesDe(const QString &guardado)
{
    const QFileInfo info(guardado);
    const QString prefijo = info.fileName() + QStringLiteral(".tmp");
    const QDir carpeta = info.absoluteDir();
    QStringList out;
    for (const QFileInfo &f : carpeta.entryInfoList(QDir::Files | QDir::Hidden | QDir::System,
                                                    QDir::Time | QDir::Reversed)) {
        const QString nombre = f.fileName();
        const QStringView resto = QStringView(nombre).mid(prefijo.size());
        if (nombre.startsWith(prefijo) && !resto.isEmpty() &&
            std::all_of(resto.begin(), resto.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
            }))
            out << f.absoluteFilePath();
    }
    return out;
}

// The kept file: the replies as one JSON array, after the sum of that array's bytes.
const QByteArray kCabecera = "{\"suma\":\"";
const QByteArray kAntesRespuestas = "\",\"respuestas\":";
const QByteArray kFin = "}\n";

QByteArray sumaDe(const QByteArray &texto)
{
    return QCryptographicHash::hash(texto, QCryptographicHash::Sha256).toHex();
}

// Moves a database's kept file, which the program will not apply, out of the way under a name
// that says why; the end of the log line that tells where it went, or why it stays. One that
// stays is not read again in this run.
QString apartarFichero(const QString &ruta, const QString &motivo, bool *apartado = nullptr)
{
    const QString stamp = runtime::Clock::instance().now().toString(QStringLiteral("yyMMddHHmmss"));
    QString destino = ruta + QLatin1Char('.') + motivo + QLatin1Char('-') + stamp;
    for (int i = 2; QFileInfo::exists(destino); ++i)
        destino = ruta + QLatin1Char('.') + motivo + QLatin1Char('-') + stamp + QLatin1Char('-') +
                  QString::number(i);
    QFile f(ruta);
    const bool ok = f.rename(destino);
    if (apartado)
        *apartado = ok;
    if (ok)
        return QStringLiteral("se aparta como ") + destino;
    return QStringLiteral("no se ha podido apartar :: ") + runtime::causaDeFichero(f);
}

QString apartar(const QString &base, const QString &motivo)
{
    bool apartado = false;
    const QString linea = apartarFichero(rutaPendientes(base), motivo, &apartado);
    if (!apartado)
        soloEnMemoria().insert(base);
    return linea;
}

// A kept file no reply of this run has been read from: one a kill or an earlier run left.
bool ficheroSinLeer(const QString &base)
{
    return pendientes().value(base).isEmpty() && !soloEnMemoria().contains(base) &&
           QFileInfo(rutaPendientes(base)).isFile();
}

// Kept files beside a database that this user may not read, by database: another user's, left
// by a kill before his program gave them the database's access. What they hold may never have
// reached the database, so nothing is posted from it while one is there; none is set aside.
QHash<QString, QStringList> &cerradasAEsteUsuario()
{
    static QHash<QString, QStringList> c;
    return c;
}

// Whether `ruta` stands there and this user may not read it.
bool cerrada(const QString &ruta)
{
    const QByteArray nombre = QFile::encodeName(ruta);
    struct stat st = {};
    return ::stat(nombre.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::faccessat(AT_FDCWD, nombre.constData(), R_OK, AT_EACCESS) != 0;
}

void esperarLectura(const QString &base, const QString &ruta)
{
    QStringList &lista = cerradasAEsteUsuario()[base];
    if (lista.contains(ruta))
        return;
    lista << ruta;
    struct stat st = {};
    ::stat(QFile::encodeName(ruta).constData(), &st);
    msLog(QStringLiteral("La respuesta pendiente ") + ruta +
          QStringLiteral(" es del usuario '%1', y el usuario '%2', que usa este programa, no "
                         "puede leerla; no se enviará nada desde esta base de datos hasta poder "
                         "leerla.")
              .arg(runtime::userName(st.st_uid), runtime::userName(::geteuid())));
}

// Whether a kept file of the database that this user may not read is still there; those that
// can be read now, or are gone, wait no more.
bool quedanCerradas(const QString &base)
{
    const auto it = cerradasAEsteUsuario().find(base);
    if (it == cerradasAEsteUsuario().end())
        return false;
    it->removeIf([](const QString &ruta) { return !cerrada(ruta); });
    return !it->isEmpty();
}

// Forgets the marks of applied replies that no kept file can name any more. While the kept file
// holds what memory holds, it names only replies still waiting; once it could not be rewritten
// or removed it may name any reply applied since, and every mark stays until it is.
void podarAplicadas(db::Connection &cn)
{
    if (soloEnMemoria().contains(basePendientes(cn)))
        return;
    QSet<QString> nombradas;
    for (const Respuesta &r : pendientes().value(basePendientes(cn)))
        nombradas.insert(r.id);
    const db::Recordset marcas = cn.query(QStringLiteral("select Id from RespuestasAplicadas"));
    for (const QVariantList &fila : marcas.rows()) {
        if (!nombradas.contains(fila.at(0).toString()))
            cn.execute(QStringLiteral("delete from RespuestasAplicadas where Id = ?"),
                       {fila.at(0)});
    }
}

// The line that tells a reply waits for its database.
void registrarEspera(const db::Error &e)
{
    msLog(QStringLiteral("No se puede guardar aún la respuesta pendiente de la plataforma (") +
          e.description() +
          QStringLiteral("); no se enviará nada ni se podrá modificar la Bandeja de Salida hasta "
                         "guardarla."));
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

} // namespace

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

bool aplicarRespuesta(db::Connection &cn, const Respuesta &r, bool guardada)
{
    const QDateTime ahora = runtime::Clock::instance().now();
    db::Transaction t(cn);
    if (cn.scalar(QStringLiteral("select count(*) from RespuestasAplicadas where Id = ?"), {r.id})
            .toInt() > 0) {
        // Applied by a run that may have stopped before it was on disk; its kept file goes next.
        cn.syncToDisk();
        return false;
    }
    podarAplicadas(cn);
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
        if (item.aceptado || item.sinResultado) {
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
        actualizarCuenta(cn, r.canal, r.saldo, r.remitente, r.movil);
    t.commit();
    // Its kept file goes next, and a power cut must not undo what replaces it.
    cn.syncToDisk();
    return true;
}

void ponerQuitarFichero(QuitarFichero quitar)
{
    quitarFichero() = quitar ? std::move(quitar) : QuitarFichero(quitarSinMas);
}

QString basePendientes(const db::Connection &cn)
{
    const QString ruta = cn.path();
    const QString propia = ruta.isEmpty() ? QString() : QFileInfo(ruta).canonicalFilePath();
    return propia.isEmpty() ? ruta : propia;
}

// The replies of each database, by its path: opening another database drops none of them.
QHash<QString, QList<Respuesta>> &pendientes()
{
    static QHash<QString, QList<Respuesta>> p;
    return p;
}

std::optional<QString> guardarPendientes(const QString &base)
{
    const QList<Respuesta> &lista = pendientes()[base];
    QString error;
    bool ok = true;
    if (lista.isEmpty()) {
        const QString ruta = rutaPendientes(base);
        ok = !QFileInfo::exists(ruta) || quitarFichero()(ruta, &error);
    } else {
        QByteArray texto = "[";
        for (const Respuesta &r : lista) {
            if (texto.size() > 1)
                texto += ',';
            texto += aTexto(r);
        }
        texto += ']';
        // With the database's group and permissions: any user who sends from it reads it after
        // a kill.
        ok = runtime::writeFileDurably(rutaPendientes(base),
                                       kCabecera + sumaDe(texto) + kAntesRespuestas + texto + kFin,
                                       true, &error, base);
    }
    if (ok) {
        soloEnMemoria().remove(base);
        return std::nullopt;
    }
    soloEnMemoria().insert(base);
    if (lista.isEmpty())
        return QStringLiteral("No se ha podido borrar el fichero ") + rutaPendientes(base) +
               QStringLiteral(" :: ") + error;
    // Still kept in memory: the program applies it while it runs.
    return QStringLiteral("No se ha podido guardar la respuesta pendiente en ") +
           rutaPendientes(base) + QStringLiteral(" :: ") + error;
}

QList<Respuesta> &pendientesDe(db::Connection &cn, const QString &identidad)
{
    const QString base = basePendientes(cn);
    if (!ficheroSinLeer(base))
        return pendientes()[base];
    QList<Respuesta> &lista = pendientes()[base];
    const QString ruta = rutaPendientes(base);
    QFile f(ruta);
    if (!QFileInfo(ruta).isFile())
        return lista;
    if (cerrada(ruta)) {
        esperarLectura(base, ruta);
        return lista;
    }
    const std::optional<QList<Respuesta>> leidasDelDisco =
        f.open(QIODevice::ReadOnly) ? leerPendientes(f.readAll()) : std::nullopt;
    f.close();
    if (!leidasDelDisco) {
        msLog(QStringLiteral("La respuesta pendiente ") + ruta +
              QStringLiteral(" no se puede leer entera; no se aplica y ") +
              apartar(base, QStringLiteral("ilegible")));
        return lista;
    }
    for (const Respuesta &r : *leidasDelDisco) {
        if (r.base != identidad) {
            msLog(QStringLiteral("La respuesta pendiente ") + ruta +
                  QStringLiteral(" es de otra base de datos; no se aplica y ") +
                  apartar(base, QStringLiteral("otra-base")));
            return lista;
        }
    }
    lista = *leidasDelDisco;
    return lista;
}

void registrarRespuesta(const Respuesta &r, const QString &saldo)
{
    for (const ItemRespuesta &item : r.items) {
        msLog(item.comentario + QStringLiteral(" Para el ") + item.destino +
              QStringLiteral(" -> ") + item.mensaje);
        msLog(QStringLiteral("Su saldo en estos momentos es de : ") + saldo +
              QStringLiteral(" Dadovezo"));
    }
    if (!r.items.isEmpty()) {
        Q_EMIT AppEvents::instance().outboxChanged();
        Q_EMIT AppEvents::instance().historyChanged();
    }
    if (r.cuenta)
        Q_EMIT AppEvents::instance().accountsChanged();
}

namespace {

// Where the database's replies were kept when it was last opened: the path of the name it was
// opened under then. Another name of the same file (a hard link in another folder) keeps its
// replies elsewhere, and this is how the next program finds them.
const QString kUbicacion = QStringLiteral("SELECT Ruta FROM UbicacionPendientes WHERE id = 1");

QString ubicacionAnterior(db::Connection &cn)
{
    try {
        return cn.scalar(kUbicacion).toString();
    } catch (const db::Error &) {
        return {}; // a database no program of this version has opened yet
    }
}

void anotarUbicacion(db::Connection &cn, const QString &base)
{
    try {
        cn.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS UbicacionPendientes (id INTEGER "
                                  "PRIMARY KEY CHECK (id = 1), Ruta TEXT NOT NULL)"));
        cn.execute(QStringLiteral("INSERT OR REPLACE INTO UbicacionPendientes (id, Ruta) "
                                  "VALUES (1, ?)"),
                   {base});
    } catch (const db::Error &) {
        // A database that takes no writes now is sent from by no one: nothing is kept for it.
    }
}

// Whether `otra` names the file `base` names, or nothing any more (the file was moved since).
bool mismoArchivoONinguno(const QString &otra, const QString &base)
{
    struct stat a = {};
    if (::stat(QFile::encodeName(otra).constData(), &a) != 0)
        return errno == ENOENT;
    return runtime::DatabaseLock::sameFile(otra, base);
}

// Joins to the database's replies those a kill or another name left in other files: a
// temporary file that reads whole (a kill came between its write and its rename), and the kept
// files beside the name the database was last opened under. They go once the kept file beside
// this name holds them all; replies are told apart by their mark, so one read twice after a kill
// in between is applied once. A file of this name's that cannot be read whole, or is another
// database's, is set aside and logged; one beside the other name is that name's to judge, and
// stays.
void recogerAlAbrir(db::Connection &cn)
{
    const QString base = basePendientes(cn);
    QString identidad;
    try {
        identidad = IdentidadBaseDatos(cn);
    } catch (const db::Error &) {
        return; // read when the database can say whose they are
    }
    const QString anterior = ubicacionAnterior(cn);
    QList<std::pair<QString, bool>> otros; // the file, and whether it lies beside this name
    for (const QString &t : temporalesDe(rutaPendientes(base)))
        otros.append({t, true});
    const bool conAnterior = !anterior.isEmpty() && anterior != base &&
                             QFileInfo(anterior).isAbsolute() &&
                             mismoArchivoONinguno(anterior, base);
    if (conAnterior) {
        const QString suyo = rutaPendientes(anterior);
        if (QFileInfo(suyo).isFile())
            otros.append({suyo, false});
        for (const QString &t : temporalesDe(suyo))
            otros.append({t, false});
    }
    QList<std::pair<QString, bool>> leidos;
    bool quedanAjenos = false;
    if (!otros.isEmpty()) {
        QList<Respuesta> &lista = pendientesDe(cn, identidad);
        for (const auto &[ruta, propio] : std::as_const(otros)) {
            if (cerrada(ruta)) {
                esperarLectura(base, ruta);
                quedanAjenos = quedanAjenos || !propio;
                continue;
            }
            QFile f(ruta);
            const std::optional<QList<Respuesta>> leidas =
                f.open(QIODevice::ReadOnly) ? leerPendientes(f.readAll()) : std::nullopt;
            f.close();
            const bool deOtra =
                leidas && std::any_of(leidas->cbegin(), leidas->cend(),
                                      [&](const Respuesta &r) { return r.base != identidad; });
            if (!leidas || deOtra) {
                if (propio)
                    msLog(QStringLiteral("La respuesta pendiente ") + ruta +
                          (leidas ? QStringLiteral(" es de otra base de datos; no se aplica y ")
                                  : QStringLiteral(" no se puede leer entera; no se aplica y ")) +
                          apartarFichero(ruta, leidas ? QStringLiteral("otra-base")
                                                      : QStringLiteral("ilegible")));
                else
                    quedanAjenos = true;
                continue;
            }
            for (const Respuesta &r : *leidas) {
                if (std::none_of(lista.cbegin(), lista.cend(),
                                 [&](const Respuesta &e) { return e.id == r.id; }))
                    lista.append(r);
            }
            leidos.append({ruta, propio});
        }
    }
    if (!leidos.isEmpty()) {
        // Until the kept file beside this name holds them, they stay where they are.
        if (const std::optional<QString> error = guardarPendientes(base)) {
            msLog(*error);
            return;
        }
        for (const auto &[ruta, propio] : std::as_const(leidos)) {
            QString error;
            if (!quitarFichero()(ruta, &error)) {
                msLog(QStringLiteral("No se ha podido borrar el fichero ") + ruta +
                      QStringLiteral(" :: ") + error);
                quedanAjenos = quedanAjenos || !propio;
            }
        }
    }
    // The other name is looked at again until nothing of it is left there.
    if (!(conAnterior && quedanAjenos) && anterior != base)
        anotarUbicacion(cn, base);
}

} // namespace

bool aplicarPendientes(db::Connection &cn)
{
    const QString base = basePendientes(cn);
    if (base.isEmpty())
        return true;
    QString identidad;
    try {
        identidad = IdentidadBaseDatos(cn);
    } catch (const db::Error &e) {
        if (pendientes().value(base).isEmpty() && !ficheroSinLeer(base))
            return true;
        registrarEspera(e);
        return false;
    }
    if (cerradasAEsteUsuario().contains(base)) {
        if (quedanCerradas(base))
            return false;
        // Readable now, or gone: read as at opening.
        cerradasAEsteUsuario().remove(base);
        recogerAlAbrir(cn);
        if (quedanCerradas(base))
            return false;
    }
    QList<Respuesta> &lista = pendientesDe(cn, identidad);
    if (quedanCerradas(base))
        return false;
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
            registrarEspera(e);
            return false;
        }
        lista.removeAt(i);
        if (const std::optional<QString> error = guardarPendientes(base))
            msLog(*error);
        if (aplicada)
            registrarRespuesta(r, r.saldo.toString());
    }
    return true;
}

bool respuestaEnEspera(db::Connection &cn)
{
    const QString base = basePendientes(cn);
    if (base.isEmpty())
        return false;
    if (ficheroSinLeer(base) || quedanCerradas(base))
        return true;
    const QList<Respuesta> lista = pendientes().value(base);
    if (lista.isEmpty())
        return false;
    try {
        const QString identidad = IdentidadBaseDatos(cn);
        return std::any_of(lista.cbegin(), lista.cend(),
                           [&](const Respuesta &r) { return r.base == identidad; });
    } catch (const db::Error &) {
        return true;
    }
}

} // namespace quadrel

using namespace quadrel;

bool PendientesAntesDeCambiarBase(QString *motivo)
{
    db::Connection &cn = cnBaseDatos();
    const QString base = basePendientes(cn);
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

bool AplicarPendientesAlAbrir(db::Connection &cn)
{
    if (basePendientes(cn).isEmpty())
        return true;
    recogerAlAbrir(cn);
    const bool aplicadas = aplicarPendientes(cn);
    const QString base = basePendientes(cn);
    if (quedanCerradas(base)) {
        const QString ruta = cerradasAEsteUsuario().value(base).constFirst();
        struct stat st = {};
        ::stat(QFile::encodeName(ruta).constData(), &st);
        runtime::MsgBox(Secrets::keptReplyClosedText(cn.path(), ruta, st.st_uid),
                        runtime::Icon::Exclamation);
    }
    return aplicadas;
}

bool BandejaModificable(QString *motivo)
{
    if (!respuestaEnEspera(cnBaseDatos()))
        return true;
    if (motivo)
        *motivo = QStringLiteral("La respuesta de un envío que la plataforma ya aceptó aún no está "
                                 "guardada en la base de datos. No se puede modificar la Bandeja "
                                 "de Salida hasta guardarla; se intentará de nuevo en el próximo "
                                 "ciclo de envío.");
    return false;
}

bool SalirSinPerderRespuestas(QWidget *owner)
{
    QString motivo;
    if (PendientesAntesDeCambiarBase(&motivo))
        return true;
    return runtime::MsgBox(QStringLiteral("La respuesta de un envío que la plataforma ya aceptó no "
                                          "está guardada. Si cierra ahora, esos mensajes se "
                                          "enviarán de nuevo.\r\n\r\n") +
                               motivo + QStringLiteral("\r\n\r\n¿Desea cerrar de todos modos?"),
                           runtime::Icon::Question, runtime::Buttons::YesNo, {}, 2,
                           owner) == runtime::Answer::Yes;
}
