#include "shell/mdoDB.h"

#include "runtime/DatabaseLock.h"
#include "runtime/Dialogs.h"
#include "runtime/DurableFile.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "sending/Outbox.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/Secrets.h"
#include "shell/TablasEstado.h"
#include "shell/ValoresTexto.h"
#include "shell/mdoMain.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The upgrade's connection lives only while an upgrade runs.
std::unique_ptr<db::Connection> &upgradeConnection()
{
    static std::unique_ptr<db::Connection> c;
    return c;
}

bool run(const QString &sql)
{
    auto &c = upgradeConnection();
    if (!c || !c->isOpen())
        return false;
    try {
        c->execute(sql);
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

struct Column
{
    QString name;
    QString type;
    bool notNull = false;
    QString defaultValue;
    int pk = 0;
};

QList<Column> columnsOf(db::Connection &c, const QString &table)
{
    QList<Column> out;
    const db::Recordset rs = c.query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    for (const QVariantList &row : rs.rows()) {
        out.append({row.at(1).toString(), row.at(2).toString(), row.at(3).toInt() != 0,
                    row.at(4).isNull() ? QString() : row.at(4).toString(), row.at(5).toInt()});
    }
    return out;
}

bool tableExists(db::Connection &c, const QString &table)
{
    return !c.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                    "name = ? COLLATE NOCASE"),
                     {table})
                .isNull();
}

QString tableSql(db::Connection &c, const QString &table)
{
    return c
        .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND "
                               "name = ? COLLATE NOCASE"),
                {table})
        .toString();
}

bool isTextType(const QString &type)
{
    const QString t = type.toUpper();
    return t.startsWith(QLatin1String("TEXT")) || t.contains(QLatin1String("CHAR")) ||
           t.startsWith(QLatin1String("MEMO"));
}

bool isCounterType(const QString &type)
{
    const QString t = type.trimmed().toUpper();
    return t == QLatin1String("IDENTITY") || t == QLatin1String("COUNTER") ||
           t == QLatin1String("AUTOINCREMENT");
}

QString columnDefinition(const Column &col)
{
    QString def = QLatin1Char('"') + col.name + QStringLiteral("\" ") + col.type;
    if (col.notNull)
        def += QStringLiteral(" NOT NULL");
    if (!col.defaultValue.isEmpty())
        def += QStringLiteral(" DEFAULT ") + col.defaultValue;
    if (isTextType(col.type))
        def += QStringLiteral(" COLLATE NOCASE");
    return def;
}

// SQLite cannot add a counter or a primary key to an existing table: the table is rebuilt with
// the new shape, its rows copied in their order, inside one transaction.
bool rebuild(db::Connection &c, const QString &table, const QList<Column> &columns,
             const QStringList &primaryKey, const QString &counter)
{
    QStringList defs;
    QStringList copied;
    for (const Column &col : columns) {
        if (col.name == counter) {
            defs << QLatin1Char('"') + col.name +
                        QStringLiteral("\" INTEGER PRIMARY KEY AUTOINCREMENT");
            continue;
        }
        defs << columnDefinition(col);
        copied << QLatin1Char('"') + col.name + QLatin1Char('"');
    }
    if (!primaryKey.isEmpty() && counter.isEmpty()) {
        QStringList quoted;
        for (const QString &k : primaryKey)
            quoted << QLatin1Char('"') + k + QLatin1Char('"');
        defs << QStringLiteral("PRIMARY KEY (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    const db::Recordset indexes =
        c.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name = ? "
                               "COLLATE NOCASE AND sql IS NOT NULL"),
                {table});
    const QString temp = table + QStringLiteral("_nuevo");
    try {
        db::Transaction t(c);
        c.execute(
            QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(temp, defs.join(QStringLiteral(", "))));
        const QString list = copied.join(QLatin1Char(','));
        c.execute(QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %2 FROM \"%3\" ORDER BY rowid")
                      .arg(temp, list, table));
        c.execute(QStringLiteral("DROP TABLE \"%1\"").arg(table));
        c.execute(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(temp, table));
        for (const QVariantList &row : indexes.rows())
            c.execute(row.at(0).toString());
        t.commit();
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

QStringList primaryKeyOf(const QList<Column> &columns)
{
    QList<Column> sorted;
    for (const Column &col : columns) {
        if (col.pk > 0)
            sorted << col;
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Column &a, const Column &b) { return a.pk < b.pk; });
    QStringList out;
    for (const Column &col : sorted)
        out << col.name;
    return out;
}

QString counterOf(db::Connection &c, const QString &table, const QList<Column> &columns)
{
    if (!tableSql(c, table).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
        return {};
    const QStringList pk = primaryKeyOf(columns);
    return pk.size() == 1 ? pk.first() : QString();
}

} // namespace

QString BaseDatosPorDefecto()
{
    const QString nombre = QStringLiteral("/mensajes.mdb");
    const QString enviada = runtime::programFolder() + nombre;
    const QString carpeta = runtime::writableProgramFolder();
    if (carpeta == runtime::programFolder())
        return enviada;
    const QString copia = carpeta + nombre;
    if (!QFileInfo::exists(copia) && QFileInfo::exists(enviada)) {
        // Copied aside and renamed, so that a copy cut short is never taken for the database.
        const QString parcial = copia + QStringLiteral(".part");
        QFile::remove(parcial);
        if (QFile::copy(enviada, parcial) &&
            QFile::setPermissions(parcial, QFile::ReadOwner | QFile::WriteOwner))
            QFile::rename(parcial, copia);
        QFile::remove(parcial);
    }
    return copia;
}

namespace {

// The stored open mode: a number, else the mode that denies others nothing.
int storedMode()
{
    const QString text =
        runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Mode")).trimmed();
    const std::optional<double> value = valorNumerico(text);
    if (value && *value >= std::numeric_limits<int>::min() &&
        *value <= std::numeric_limits<int>::max())
        return int(std::lround(*value));
    return db::kModeShareDenyNone;
}

// This program's lock on the database the shared connection has open.
std::unique_ptr<runtime::DatabaseLock> &bloqueoBaseDatos()
{
    static std::unique_ptr<runtime::DatabaseLock> bloqueo;
    return bloqueo;
}

// The lock `path` needs before this program works on it: none when this program holds it
// already (under this name or another), else a new one. False when another program holds it.
bool bloquear(const QString &path, std::unique_ptr<runtime::DatabaseLock> &nuevo)
{
    const auto &actual = bloqueoBaseDatos();
    if (actual && actual->guards(path))
        return true;
    if (nuevo && nuevo->guards(path))
        return true;
    nuevo = std::make_unique<runtime::DatabaseLock>(path);
    return nuevo->state() != runtime::DatabaseLock::State::HeldElsewhere;
}

// Messages a program took back for change and never let go of (it ended holding them) go back
// into the outbox before any window lists it.
void devolverRetirados(db::Connection &c)
{
    try {
        QStringList lineas;
        for (const QString &destino : outbox::DevolverRetirados(c))
            lineas << QStringLiteral("Mensaje retirado para modificar devuelto a la Bandeja de "
                                     "Salida --> ") +
                          destino;
        msLogLineas(lineas);
    } catch (const db::Error &e) {
        // They stay aside, out of every batch, for the next opening.
        msLog(QStringLiteral("No se pudo devolver el mensaje a la Bandeja de Salida (") +
              e.description() + QLatin1Char(')'));
    }
}

// Opens `path` under the lock taken for it, or one taken now.
bool abrir(const QString &path, bool *avisado, std::unique_ptr<runtime::DatabaseLock> nuevo)
{
    if (avisado)
        *avisado = false;
    // Opened again while open (the chooser): what this program holds taken back stays so.
    const bool otraBase = !EsBaseDatosAbierta(path);
    if (!bloquear(path, nuevo)) {
        // Another program sends from it: the database open here stays as it was.
        runtime::MsgBox(TextoAbiertaEnOtroPrograma(path), runtime::Icon::Exclamation);
        if (avisado)
            *avisado = true;
        return false;
    }
    db::Connection &c = cnBaseDatos();
    c.close();
    // The lock of the file open until now goes only after SQLite has let go of that file.
    auto &bloqueo = bloqueoBaseDatos();
    if (nuevo)
        bloqueo = std::move(nuevo);
    if (!c.open(path, storedMode())) {
        bloqueo.reset();
        return false;
    }
    using State = runtime::DatabaseLock::State;
    if (bloqueo && bloqueo->state() == State::Unsupported) {
        msLog(QStringLiteral("La base de datos queda sin bloqueo frente a otros programas: ") +
              bloqueo->error());
        runtime::MsgBox(QStringLiteral("La base de datos ") + path +
                            QStringLiteral(" está en una carpeta que no admite bloqueos: si otro "
                                           "programa la abre a la vez, los dos enviarán los "
                                           "mismos mensajes.\r\n\r\nÚsela desde un solo "
                                           "programa, o cópiela a una carpeta local.\r\n\r\n") +
                            bloqueo->error(),
                        runtime::Icon::Exclamation);
    } else if (bloqueo && bloqueo->state() == State::Unavailable) {
        msLog(QStringLiteral("La base de datos queda sin bloqueo frente a otros programas: ") +
              bloqueo->error());
    }
    runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Mode"), QString::number(c.mode()));
    // Made now, while nothing holds the file, so that a reply kept later can name it; a file
    // that takes no writes now gets it at its first send.
    try {
        IdentidadBaseDatos(c);
    } catch (const db::Error &) {
    }
    // A reply the platform accepted before a kill goes in before any window lists the outbox.
    AplicarPendientesAlAbrir(c);
    // Passwords an older version sealed under its user's own key go under the database's key
    // now, while this program alone has the database; those no key here opens are said once,
    // before the first cycle passes their messages by.
    const QString noGuardadas =
        QStringLiteral("No se han podido guardar de nuevo las contraseñas de las Cuentas: ");
    try {
        const Secrets::Unreadable sinClave = Secrets::resealAccounts(c);
        if (!sinClave.error.isEmpty())
            msLog(noGuardadas + sinClave.error);
        if (!sinClave.accounts.isEmpty())
            runtime::MsgBox(Secrets::unreadableAccountsText(sinClave, path),
                            runtime::Icon::Exclamation);
    } catch (const db::Error &e) {
        msLog(noGuardadas + e.description());
    } catch (const Secrets::KeyError &e) {
        msLog(noGuardadas + e.text());
    }
    if (otraBase)
        devolverRetirados(c);
    return true;
}

} // namespace

bool EsBaseDatosAbierta(const QString &path)
{
    const db::Connection &c = cnBaseDatos();
    return c.isOpen() && runtime::DatabaseLock::sameFile(c.path(), path);
}

QString TextoAbiertaEnOtroPrograma(const QString &path)
{
    return QStringLiteral("La base de datos ") + path +
           QStringLiteral(" está abierta en otro programa.\r\n\r\nSolo un programa puede "
                          "trabajar con ella a la vez: ciérrela en el otro programa o "
                          "seleccione otra base de datos.");
}

bool BaseDatosAbiertaEnOtroPrograma(const QString &path)
{
    // Looking at the file this program holds would close a descriptor of it under SQLite.
    const auto &propio = bloqueoBaseDatos();
    if (propio && propio->guards(path))
        return false;
    return runtime::DatabaseLock::heldElsewhere(path);
}

bool AbrirBaseDatos(const QString &path, bool *avisado)
{
    return abrir(path, avisado, {});
}

namespace {

// The tables and columns every file of this program has had since its first version: a file
// without them is another program's, whatever else it holds, and the upgrade leaves it alone.
const char *const kColumnasBase[] = {
    "canales.canal",      "canales.nombre",  "canales.maxmen",     "canales.host",
    "canales.puerto",     "canales.usuario", "canales.clave",      "canales.saldo",
    "canales.principal",  "abonados.codigo", "abonados.alias",     "abonados.comentario",
    "abonados.canal",     "grupos.grupo",    "grupos.nombre",      "abogrup.abonado",
    "abogrup.grupo",      "envios.id",       "envios.registro",    "envios.canal",
    "envios.abonado",     "envios.mensaje",  "envios.intento",     "henvios.abonado",
    "henvios.registro",   "henvios.mensaje", "henvios.resultado",  "henvios.canal",
    "menpro.mensaje",     "menpro.texto",    "automaticos.codigo", "automaticos.nombre",
    "aboauto.automatico", "aboauto.abonado", "aboauto.mensaje"};

// The small tables the program reads first, checked page by page on every probe; the large
// ones only before an upgrade, where the cost does not matter.
const char *const kTablasRevisadas[] = {"Canales", "Automaticos", "opciones", "Grupos", "MenPro"};

bool danado(const db::Error &e)
{
    const int primary = e.engineCode() & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString textoDanado(const QString &path)
{
    return QStringLiteral("El archivo de base de datos está incompleto o dañado: ") + path;
}

// "ok" from an integrity check of one table, or of the whole file when none is named.
bool sinDanos(db::Connection &c, const QString &tabla = {})
{
    const QString sql = tabla.isEmpty() ? QStringLiteral("PRAGMA quick_check(1)")
                                        : QStringLiteral("PRAGMA quick_check(\"%1\")").arg(tabla);
    return c.scalar(sql).toString() == QLatin1String("ok");
}

// Why a database no program holds cannot be read here, when the cause is a file SQLite keeps
// beside it (its log) that this user may not open: a program that ended without closing the
// database left it, made before its user's program gave such files the database's access, or
// changed since. Empty when there is none.
QString ladoCerrado(const QString &path)
{
    const QString propia = QFileInfo(path).canonicalFilePath();
    if (propia.isEmpty())
        return {};
    for (const char *sufijo : {"-wal", "-shm"}) {
        const QString lado = propia + QLatin1String(sufijo);
        const QByteArray nombre = QFile::encodeName(lado);
        struct stat st = {};
        if (::lstat(nombre.constData(), &st) != 0 ||
            ::faccessat(AT_FDCWD, nombre.constData(), R_OK | W_OK, AT_EACCESS) == 0)
            continue;
        const QString arreglo = Secrets::sideFileMend(st.st_uid, QFileInfo(propia).absolutePath());
        return QStringLiteral("La base de datos %1 no se puede abrir: el fichero %2, que el "
                              "programa deja junto a ella mientras la usa, es del usuario '%3', "
                              "y el usuario '%4', que usa este programa, no puede abrir ese "
                              "fichero. Ningún programa tiene abierta la base de datos.\r\n\r\n"
                              "Para usarla, ")
                   .arg(path, lado, runtime::userName(st.st_uid), runtime::userName(::geteuid())) +
               arreglo;
    }
    return {};
}

} // namespace

SondeoBaseDatos msSondearBaseDatos(const QString &path)
{
    using enum EstadoBaseDatos;
    const QFileInfo info(path);
    const bool escribible = runtime::isWritable(info);
    const bool carpetaEscribible = runtime::isWritable(QFileInfo(info.absolutePath()));
    const QString motivoSoloLectura =
        escribible ? QStringLiteral("La carpeta de la base de datos es de solo lectura: ") +
                         info.absolutePath()
                   : QStringLiteral("La base de datos es de solo lectura: ") + path;
    auto soloLectura = [&](qint64 enBandeja) {
        return SondeoBaseDatos{SoloLectura, motivoSoloLectura,  info.absoluteFilePath(),
                               !escribible, !carpetaEscribible, enBandeja};
    };

    db::Connection probe;
    QString motivo;
    db::OpenFailure failure = db::OpenFailure::None;
    if (!probe.open(path, db::kModeRead, &motivo, &failure)) {
        if (BaseDatosAbiertaEnOtroPrograma(path))
            return {EnOtroPrograma, TextoAbiertaEnOtroPrograma(path)};
        if (const QString cerrado = ladoCerrado(path); !cerrado.isEmpty())
            return {LadoCerrado, cerrado};
        // Without a journal of its own SQLite may not read a file in a folder nobody writes.
        const bool porEscritura = failure == db::OpenFailure::Other ||
                                  failure == db::OpenFailure::ReadOnlyFile ||
                                  failure == db::OpenFailure::ReadOnlyFolder;
        if (porEscritura && (!escribible || !carpetaEscribible))
            return soloLectura(-1);
        return {Inservible, motivo};
    }
    try {
        QSet<QString> columnas;
        const db::Recordset rs =
            probe.query(QStringLiteral("SELECT m.name || '.' || p.name FROM sqlite_master m, "
                                       "pragma_table_info(m.name) p WHERE m.type = 'table'"));
        for (const QVariantList &row : rs.rows())
            columnas.insert(row.at(0).toString().toLower());
        for (const char *columna : kColumnasBase) {
            if (!columnas.contains(QLatin1String(columna)))
                return {Inservible,
                        QStringLiteral("El archivo no es una base de datos de Corvane Dadovezo: ") +
                            path};
        }
        for (const char *tabla : kTablasRevisadas) {
            const QString nombre = QLatin1String(tabla);
            const QString prefijo = nombre.toLower() + QLatin1Char('.');
            const bool existe =
                std::any_of(columnas.cbegin(), columnas.cend(),
                            [&](const QString &c) { return c.startsWith(prefijo); });
            if (existe && !sinDanos(probe, nombre))
                return {Inservible, textoDanado(path)};
        }

        EstadoBaseDatos estado = Valida;
        // The columns the upgrade adds; whether each statement runs is all that matters.
        for (const char *sql :
             {"Select Remitente,remopc,tini,tfin,imptextos,movil from Canales where Principal=1",
              "SELECT * FROM Automaticos WHERE tareaProgramada=1", "SELECT crem FROM HEnvios"}) {
            try {
                probe.scalar(QLatin1String(sql));
            } catch (const db::Error &e) {
                if (danado(e))
                    throw;
                estado = Antigua;
            }
        }
        // An upgrade rewrites whole tables: every page has to be sound first.
        if (estado == Antigua && !sinDanos(probe))
            return {Inservible, textoDanado(path)};
        if (!escribible || !carpetaEscribible) {
            qint64 enBandeja = -1;
            try {
                enBandeja =
                    probe.scalar(QStringLiteral("SELECT count(*) FROM envios")).toLongLong();
            } catch (const db::Error &) {
            }
            return soloLectura(enBandeja);
        }
        return {estado, {}};
    } catch (const db::Error &e) {
        if (!danado(e) && BaseDatosAbiertaEnOtroPrograma(path))
            return {EnOtroPrograma, TextoAbiertaEnOtroPrograma(path)};
        if (const QString cerrado = danado(e) ? QString() : ladoCerrado(path); !cerrado.isEmpty())
            return {LadoCerrado, cerrado};
        return {Inservible, danado(e) ? textoDanado(path) : e.description()};
    }
}

bool EsBaseDatosValida(const QString &path)
{
    return msSondearBaseDatos(path).estado == EstadoBaseDatos::Valida;
}

bool msAgregarCampo(const QString &tabla, const QString &campo, const QString &tipo,
                    const QString &valor)
{
    auto &c = upgradeConnection();
    if (!c || !c->isOpen())
        return false;
    if (isCounterType(tipo)) {
        try {
            const QList<Column> columns = columnsOf(*c, tabla);
            if (columns.isEmpty())
                return false;
            for (const Column &col : columns) {
                if (col.name.compare(campo, Qt::CaseInsensitive) == 0)
                    return false;
            }
            QList<Column> shaped{{campo, QStringLiteral("INTEGER"), false, {}, 1}};
            shaped += columns;
            for (int i = 1; i < shaped.size(); ++i)
                shaped[i].pk = 0;
            return rebuild(*c, tabla, shaped, {}, campo);
        } catch (const db::Error &) {
            return false;
        }
    }
    QString sql = QStringLiteral("ALTER TABLE ") + tabla + QStringLiteral(" ADD COLUMN ") + campo +
                  QLatin1Char(' ') + tipo;
    if (!valor.isEmpty())
        sql += QStringLiteral(" Default ") + valor;
    if (isTextType(tipo))
        sql += QStringLiteral(" COLLATE NOCASE");
    return run(sql);
}

bool msCrearTabla(const QString &tabla)
{
    // SQLite wants one column at least: the first column the upgrade adds, whose own addition
    // then fails harmlessly.
    if (tabla.compare(QLatin1String("opciones"), Qt::CaseInsensitive) == 0)
        return run(QStringLiteral("CREATE TABLE opciones (id long Default 1)"));
    return run(QStringLiteral("CREATE TABLE ") + tabla + QStringLiteral(" (id long)"));
}

bool msBorrarIndice(const QString &tabla)
{
    auto &c = upgradeConnection();
    if (!c || !c->isOpen())
        return false;
    try {
        if (!tableExists(*c, tabla))
            return false;
        run(QStringLiteral("DROP INDEX IF EXISTS \"primaryKey_%1\"").arg(tabla));
        QList<Column> columns = columnsOf(*c, tabla);
        if (primaryKeyOf(columns).isEmpty())
            return true;
        // A counter is its table's key in SQLite and cannot lose it: the index is taken as
        // dropped, and the upgrade puts the same key back on the same column.
        if (!counterOf(*c, tabla, columns).isEmpty())
            return true;
        for (Column &col : columns)
            col.pk = 0;
        return rebuild(*c, tabla, columns, {}, {});
    } catch (const db::Error &) {
        return false;
    }
}

bool msCrearIndice(const QString &tabla, const QString &campo)
{
    auto &c = upgradeConnection();
    if (!c || !c->isOpen())
        return false;
    try {
        QList<Column> columns = columnsOf(*c, tabla);
        QString name;
        for (const Column &col : columns) {
            if (col.name.compare(campo, Qt::CaseInsensitive) == 0)
                name = col.name;
        }
        if (name.isEmpty())
            return false;
        if (primaryKeyOf(columns) == QStringList{name})
            return true;
        for (Column &col : columns)
            col.pk = 0;
        return rebuild(*c, tabla, columns, {name}, {});
    } catch (const db::Error &) {
        return false;
    }
}

namespace {

// The upgrade under the lock of the file, taken into `nuevo` unless this program holds it.
bool actualizar(const QString &path, QString *motivo, std::unique_ptr<runtime::DatabaseLock> &nuevo)
{
    auto fallo = [&](const QString &por) {
        if (motivo)
            *motivo = por;
        msLog(QStringLiteral("Error Actualizando Base de Datos"));
        return false;
    };
    const SondeoBaseDatos sondeo = msSondearBaseDatos(path);
    if (sondeo.estado != EstadoBaseDatos::Valida && sondeo.estado != EstadoBaseDatos::Antigua)
        return fallo(sondeo.motivo);
    // Not under another program's feet: the upgrade rewrites whole tables, and no program may
    // start on the file until it is done.
    if (!bloquear(path, nuevo))
        return fallo(TextoAbiertaEnOtroPrograma(path));
    auto &c = upgradeConnection();
    c = std::make_unique<db::Connection>();
    QString porQue;
    if (!c->open(path, db::kModeShareDenyNone, &porQue)) {
        c.reset();
        return fallo(porQue);
    }
    const QString canales = QStringLiteral("Canales");
    msAgregarCampo(canales, QStringLiteral("Remitente"), QStringLiteral("Text(16)"), {});
    msAgregarCampo(canales, QStringLiteral("remopc"), QStringLiteral("byte"), QStringLiteral("0"));
    msAgregarCampo(canales, QStringLiteral("tini"), QStringLiteral("Text(50)"), {});
    msAgregarCampo(canales, QStringLiteral("tfin"), QStringLiteral("Text(50)"), {});
    msAgregarCampo(canales, QStringLiteral("imptextos"), QStringLiteral("byte"),
                   QStringLiteral("0"));
    msAgregarCampo(canales, QStringLiteral("movil"), QStringLiteral("Text(16)"), {});

    const QString opciones = QStringLiteral("opciones");
    msCrearTabla(opciones);
    msAgregarCampo(opciones, QStringLiteral("id"), QStringLiteral("long"), QStringLiteral("1"));
    msAgregarCampo(opciones, QStringLiteral("maxlote"), QStringLiteral("integer"),
                   QStringLiteral("50"));
    msAgregarCampo(opciones, QStringLiteral("solocontactos"), QStringLiteral("byte"),
                   QStringLiteral("0"));
    msAgregarCampo(opciones, QStringLiteral("imgfondo"), QStringLiteral("text(255)"), {});
    msCrearIndice(opciones, QStringLiteral("id"));
    run(QStringLiteral(
        "INSERT INTO opciones (id,maxlote,solocontactos,imgfondo) VALUES(1,50,0,'');"));

    const QString automaticos = QStringLiteral("Automaticos");
    const std::pair<const char *, const char *> schedule[] = {
        {"TareaProgramada", "bit"},   {"Hora", "DateTime"},         {"Periodicidad", "smallint"},
        {"FechaIni", "DateTime"},     {"FechaFin", "DateTime"},     {"Cada", "smallint"},
        {"DiasSemana", "Byte"},       {"MensualEsDia", "bit"},      {"MensualDiaMes", "Byte"},
        {"MensualNumSemana", "Byte"}, {"MensualDiaSemana", "Byte"}, {"AnualDia", "Byte"},
        {"AnualMes", "Byte"},         {"UltimaTarea", "DateTime"}};
    for (const auto &[campo, tipo] : schedule)
        msAgregarCampo(automaticos, QLatin1String(campo), QLatin1String(tipo), {});

    const QString aboAuto = QStringLiteral("AboAuto");
    msBorrarIndice(aboAuto);
    msAgregarCampo(aboAuto, QStringLiteral("id_AboAuto"), QStringLiteral("Identity"), {});
    msCrearIndice(aboAuto, QStringLiteral("id_AboAuto"));

    msAgregarCampo(QStringLiteral("HEnvios"), QStringLiteral("crem"), QStringLiteral("text(50)"),
                   {});

    // Widening a column is a no-op in SQLite: text has no width there.

    try {
        AsegurarTablasEstado(*c);
    } catch (const db::Error &) {
        // Made again on first use; the rest of the upgrade stands.
    }

    c->close();
    c.reset();
    const SondeoBaseDatos despues = msSondearBaseDatos(path);
    if (despues.estado != EstadoBaseDatos::Valida)
        return fallo(despues.motivo.isEmpty()
                         ? QStringLiteral("La base de datos no se ha podido actualizar: ") + path
                         : despues.motivo);
    return true;
}

} // namespace

bool msActualizarBaseDatos(const QString &path, QString *motivo)
{
    // A file this program does not have open is locked for the upgrade alone.
    std::unique_ptr<runtime::DatabaseLock> nuevo;
    return actualizar(path, motivo, nuevo);
}

namespace {

// What the probe made of the file is kept for start-up's choice of what to try next.
bool abrirUtilizable(const QString &path, EstadoBaseDatos *estado)
{
    const SondeoBaseDatos sondeo = msSondearBaseDatos(path);
    if (estado)
        *estado = sondeo.estado;
    // Taken for the upgrade, the lock stays for the open: no other program starts on the file
    // in between.
    std::unique_ptr<runtime::DatabaseLock> nuevo;
    switch (sondeo.estado) {
    case EstadoBaseDatos::Valida:
        break;
    case EstadoBaseDatos::Antigua:
        // Told as for a current file: the user picks another one knowing why.
        if (!bloquear(path, nuevo)) {
            msLog(QStringLiteral("Error Actualizando Base de Datos"));
            runtime::MsgBox(TextoAbiertaEnOtroPrograma(path), runtime::Icon::Exclamation);
            return false;
        }
        if (!actualizar(path, nullptr, nuevo))
            return false;
        msLog(QStringLiteral("Proceso de actualización de Base de Datos completado."));
        break;
    case EstadoBaseDatos::EnOtroPrograma:
    case EstadoBaseDatos::LadoCerrado:
        msLog(sondeo.motivo);
        runtime::MsgBox(sondeo.motivo, runtime::Icon::Exclamation);
        return false;
    case EstadoBaseDatos::SoloLectura:
        // Not this user's to write, as it is no other program's to give up: the user hears so
        // rather than finding another database in its place.
        msLog(sondeo.motivo);
        runtime::MsgBox(TextoSoloLectura(sondeo), runtime::Icon::Exclamation);
        return false;
    case EstadoBaseDatos::Inservible:
        msLog(sondeo.motivo);
        return false;
    }
    return abrir(path, nullptr, std::move(nuevo));
}

} // namespace

bool msAbrirBaseDatosUtilizable(const QString &path)
{
    return abrirUtilizable(path, nullptr);
}

QString TextoSoloLectura(const SondeoBaseDatos &sondeo)
{
    const QString archivo = sondeo.ruta;
    const QString carpeta = QFileInfo(sondeo.ruta).absolutePath();
    const QString mismo =
        QStringLiteral(" Para trabajar con esta misma base de datos, como los demás usuarios que "
                       "la comparten, ");
    QString texto = sondeo.motivo;
    if (sondeo.archivoSoloLectura && sondeo.carpetaSoloLectura)
        texto += QStringLiteral("\r\n\r\nEste usuario no puede escribir en el archivo %1 ni en "
                                "su carpeta %2, donde el programa guarda junto a la base de datos "
                                "lo que necesita para trabajar con ella.")
                     .arg(archivo, carpeta) +
                 mismo +
                 QStringLiteral("sus dueños deben darle permiso de escritura en los dos: a todos "
                                "los usuarios del equipo (chmod 666 %1 y chmod 777 %2) o a un "
                                "grupo al que pertenezca este usuario (por ejemplo, chgrp oficina "
                                "%1 %2, chmod 660 %1 y chmod 770 %2).")
                     .arg(archivo, carpeta);
    else if (sondeo.archivoSoloLectura)
        texto += QStringLiteral("\r\n\r\nEste usuario no puede escribir en el archivo %1.")
                     .arg(archivo) +
                 mismo +
                 QStringLiteral("su dueño debe darle permiso de escritura: a todos los usuarios "
                                "del equipo (chmod 666 %1) o a un grupo al que pertenezca este "
                                "usuario (por ejemplo, chgrp oficina %1 y chmod 660 %1).")
                     .arg(archivo);
    else
        texto += QStringLiteral("\r\n\r\nEste usuario no puede escribir en la carpeta %1, donde "
                                "el programa guarda junto a la base de datos lo que necesita para "
                                "trabajar con ella.")
                     .arg(carpeta) +
                 mismo +
                 QStringLiteral("el dueño de la carpeta debe darle permiso de escritura: a todos "
                                "los usuarios del equipo (chmod 777 %1) o a un grupo al que "
                                "pertenezca este usuario (por ejemplo, chgrp oficina %1 y chmod "
                                "770 %1).")
                     .arg(carpeta);
    // A copy would be another database: whatever its outbox holds would go from both. Without a
    // key this user may read, it would open none of the accounts' passwords.
    const QString sinCopia = Secrets::copyWouldNotServeText(archivo);
    if (sondeo.enBandeja == 0 && !sinCopia.isEmpty())
        texto += sinCopia;
    else if (sondeo.enBandeja == 0)
        texto += QStringLiteral("\r\n\r\nSi prefiere trabajar aparte, copie el archivo junto "
                                "con su fichero de clave a una carpeta en la que pueda escribir "
                                "y selecciónelo: la copia será otra base de datos, y lo que se "
                                "haga en una no se verá en la otra.");
    else if (sondeo.enBandeja == 1)
        texto += QStringLiteral("\r\n\r\nNo trabaje con una copia del archivo: sería otra base "
                                "de datos, y el mensaje de su Bandeja de Salida se enviaría una "
                                "segunda vez, desde la copia y desde esta.");
    else if (sondeo.enBandeja > 1)
        texto += QStringLiteral("\r\n\r\nNo trabaje con una copia del archivo: sería otra base "
                                "de datos, y los %1 mensajes de su Bandeja de Salida se enviarían "
                                "una segunda vez, desde la copia y desde esta.")
                     .arg(sondeo.enBandeja);
    else
        texto += QStringLiteral("\r\n\r\nNo trabaje con una copia del archivo: sería otra base "
                                "de datos, y los mensajes de su Bandeja de Salida se enviarían "
                                "una segunda vez, desde la copia y desde esta.");
    return texto;
}

bool AbrirBaseDatosDeInicio(const std::function<bool()> &elegir)
{
    const QString bd = QStringLiteral("BD");
    const QString path = QStringLiteral("Path");
    const QString porDefecto = BaseDatosPorDefecto();
    const QString ruta = runtime::Settings::get(bd, path, porDefecto);
    if (!ruta.isEmpty()) {
        // A file another program has open, one this user may only read, or one whose log is
        // shut to this user, is no broken one:
        // the settings keep naming it, and the user picks what to open now instead of finding
        // the default one in its place.
        EstadoBaseDatos estado = EstadoBaseDatos::Inservible;
        if (abrirUtilizable(ruta, &estado))
            runtime::Settings::set(bd, path, ruta);
        else if (ruta != porDefecto && estado != EstadoBaseDatos::SoloLectura &&
                 estado != EstadoBaseDatos::LadoCerrado && !BaseDatosAbiertaEnOtroPrograma(ruta) &&
                 msAbrirBaseDatosUtilizable(porDefecto))
            runtime::Settings::set(bd, path, porDefecto);
        else if (!elegir())
            return false;
    } else if (EsBaseDatosValida(porDefecto) && AbrirBaseDatos(porDefecto)) {
        runtime::Settings::set(bd, path, porDefecto);
    } else if (!elegir()) {
        return false;
    }
    return true;
}
