/*
 * Brings an older database of this program up to the current schema, through a connection of its
 * own that lives in a static slot only while mdodb::actualizar runs. actualizar probes the file,
 * takes its lock, opens that connection, then calls msAgregarCampo, msCrearTabla, msBorrarIndice
 * and msCrearIndice in a fixed order. Each of them returns false when its step fails or is already
 * done, and actualizar ignores those results, so running it again on a file already upgraded is
 * harmless. Where SQLite's ALTER TABLE cannot give the new shape (a counter column, a changed
 * primary key), rebuild copies the table into a new one and renames it. The connection is closed
 * before the file is probed again, and only a Valida result counts as success.
 */
#include "shell/mdoDB.h"

#include "runtime/DatabaseLock.h"
#include "runtime/db.h"
#include "shell/TablasEstado.h"
#include "shell/mdoDB_p.h"
#include "shell/mdoMain.h"

#include <algorithm>
#include <memory>

namespace {

// The upgrade's connection lives only while an upgrade runs.
std::unique_ptr<db::Connection> &upgradeConnection()
{
    // Replaced at the start of actualizar and reset at its end; every statement routine returns
    // false while it is empty or closed.
    static std::unique_ptr<db::Connection> c;
    return c;
}

bool run(const QString &sql)
{
    auto &c = upgradeConnection();
    if (!c || !c->isOpen())
        return false;
    try {
        // Any failure becomes false, a column that already exists included, which is how the
        // upgrade's repeated steps skip.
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
    // Each row of table_info is cid, name, type, notnull, dflt_value, pk, where pk is the column's
    // 1-based place in the primary key and 0 outside it; a missing table gives no rows, hence an
    // empty list.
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

// Text(16), VARCHAR and MEMO all count as text, and get COLLATE NOCASE both when a column is added
// and when a table is rebuilt.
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
    // The default is put back as table_info reports it, which is the expression's text, so a
    // quoted string default keeps its quotes.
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
            // The counter is left out of the copied list, so each copied row gets a fresh number
            // from AUTOINCREMENT in the old rowid order: three rows become 1, 2 and 3.
            defs << QLatin1Char('"') + col.name +
                        QStringLiteral("\" INTEGER PRIMARY KEY AUTOINCREMENT");
            continue;
        }
        defs << columnDefinition(col);
        copied << QLatin1Char('"') + col.name + QLatin1Char('"');
    }
    // A counter already is the table's key, so a separate key clause is written only when there is
    // none.
    if (!primaryKey.isEmpty() && counter.isEmpty()) {
        QStringList quoted;
        for (const QString &k : primaryKey)
            quoted << QLatin1Char('"') + k + QLatin1Char('"');
        defs << QStringLiteral("PRIMARY KEY (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // Read before the drop, which takes the table's indexes with it; their CREATE statements run
    // again after the rename. Indexes SQLite makes itself have no sql and are left out.
    const db::Recordset indexes =
        c.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name = ? "
                               "COLLATE NOCASE AND sql IS NOT NULL"),
                {table});
    // Should a table of this name already exist, its CREATE fails and rebuild returns false.
    const QString temp = table + QStringLiteral("_nuevo");
    try {
        db::Transaction t(c);
        c.execute(
            QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(temp, defs.join(QStringLiteral(", "))));
        const QString list = copied.join(QLatin1Char(','));
        c.execute(QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %2 FROM \"%3\" ORDER BY rowid")
                      .arg(temp, list, table));
        // The old table goes only once every row is in the new one.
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
    // Key columns are put in their key order: pk values 2 and 1 on columns a and b give (b, a).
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
    // A table has a counter only when its CREATE text holds AUTOINCREMENT anywhere and its key is
    // a single column.
    if (!tableSql(c, table).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
        return {};
    const QStringList pk = primaryKeyOf(columns);
    return pk.size() == 1 ? pk.first() : QString();
}

} // namespace

bool msAgregarCampo(const QString &tabla, const QString &campo, const QString &tipo,
                    const QString &valor)
{
    auto &c = upgradeConnection();
    if (!c || !c->isOpen())
        return false;
    // ALTER TABLE cannot add a counter, so the table is rebuilt with one; a missing table, or a
    // column of that name in any case, gives false.
    if (isCounterType(tipo)) {
        try {
            const QList<Column> columns = columnsOf(*c, tabla);
            if (columns.isEmpty())
                return false;
            for (const Column &col : columns) {
                if (col.name.compare(campo, Qt::CaseInsensitive) == 0)
                    return false;
            }
            // The new column leads and every older column loses its key part: AboAuto's columns
            // (a, b) become (id_AboAuto as the counter, a, b).
            QList<Column> shaped{{campo, QStringLiteral("INTEGER"), false, {}, 1}};
            shaped += columns;
            for (int i = 1; i < shaped.size(); ++i)
                shaped[i].pk = 0;
            return rebuild(*c, tabla, shaped, {}, campo);
        } catch (const db::Error &) {
            return false;
        }
    }
    // Table, column and type go in unquoted and as written; SQLite takes type names such as byte
    // or long as they are.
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
    // Any other table starts with an id column of no default.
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
        // The result is not checked: in SQLite the table's key is part of the table, and is taken
        // off below by a rebuild.
        run(QStringLiteral("DROP INDEX IF EXISTS \"primaryKey_%1\"").arg(tabla));
        QList<Column> columns = columnsOf(*c, tabla);
        // A table with no key has nothing left to drop.
        if (primaryKeyOf(columns).isEmpty())
            return true;
        // A counter is its table's key in SQLite and cannot lose it: the index is taken as
        // dropped, and the upgrade puts the same key back on the same column.
        if (!counterOf(*c, tabla, columns).isEmpty())
            return true;
        // Every column loses its key part, and the table is rebuilt with no primary key at all.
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
        // Already the table's whole key: nothing changes. A key on other columns is replaced by
        // this one, not widened. For AboAuto, after the counter was added, this is where the step
        // ends.
        if (primaryKeyOf(columns) == QStringList{name})
            return true;
        for (Column &col : columns)
            col.pk = 0;
        return rebuild(*c, tabla, columns, {name}, {});
    } catch (const db::Error &) {
        return false;
    }
}

bool mdodb::actualizar(const QString &path, QString *motivo,
                       std::unique_ptr<runtime::DatabaseLock> &nuevo)
{
    // Every failure sets the reason for the caller, if it asked for one, and writes the same line
    // to the log.
    auto fallo = [&](const QString &por) {
        if (motivo)
            *motivo = por;
        msLog(QStringLiteral("Error Actualizando Base de Datos"));
        return false;
    };
    const SondeoBaseDatos sondeo = msSondearBaseDatos(path);
    // A current file passes too; each of its steps then fails as already done and nothing changes.
    if (sondeo.estado != EstadoBaseDatos::Valida && sondeo.estado != EstadoBaseDatos::Antigua)
        return fallo(sondeo.motivo);
    // Not under another program's feet: the upgrade rewrites whole tables, and no program may
    // start on the file until it is done.
    if (!mdodb::bloquear(path, nuevo))
        return fallo(TextoAbiertaEnOtroPrograma(path));
    auto &c = upgradeConnection();
    c = std::make_unique<db::Connection>();
    QString porQue;
    // Opened in the mode that denies others nothing, not the stored one.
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
    // Fails harmlessly when msCrearTabla has just made id; it matters for an opciones table that
    // lacks it.
    msAgregarCampo(opciones, QStringLiteral("id"), QStringLiteral("long"), QStringLiteral("1"));
    msAgregarCampo(opciones, QStringLiteral("maxlote"), QStringLiteral("integer"),
                   QStringLiteral("50"));
    msAgregarCampo(opciones, QStringLiteral("solocontactos"), QStringLiteral("byte"),
                   QStringLiteral("0"));
    msAgregarCampo(opciones, QStringLiteral("imgfondo"), QStringLiteral("text(255)"), {});
    // Made after the columns, since the rebuild copies the table's columns as they stand.
    msCrearIndice(opciones, QStringLiteral("id"));
    // Once id is the key, a later run's insert of id 1 fails and is ignored, so the row is not
    // doubled.
    run(QStringLiteral(
        "INSERT INTO opciones (id,maxlote,solocontactos,imgfondo) VALUES(1,50,0,'');"));

    const QString automaticos = QStringLiteral("Automaticos");
    const std::pair<const char *, const char *> schedule[] = {
        {"TareaProgramada", "bit"},   {"Hora", "DateTime"},         {"Periodicidad", "smallint"},
        {"FechaIni", "DateTime"},     {"FechaFin", "DateTime"},     {"Cada", "smallint"},
        {"DiasSemana", "Byte"},       {"MensualEsDia", "bit"},      {"MensualDiaMes", "Byte"},
        {"MensualNumSemana", "Byte"}, {"MensualDiaSemana", "Byte"}, {"AnualDia", "Byte"},
        {"AnualMes", "Byte"},         {"UltimaTarea", "DateTime"}};
    // The scheduling columns are added with no default, so existing rows get NULL in each.
    for (const auto &[campo, tipo] : schedule)
        msAgregarCampo(automaticos, QLatin1String(campo), QLatin1String(tipo), {});

    const QString aboAuto = QStringLiteral("AboAuto");
    // The order matters: the old key goes first, then the counter is added, then msCrearIndice
    // finds the counter already the whole key and returns true.
    msBorrarIndice(aboAuto);
    msAgregarCampo(aboAuto, QStringLiteral("id_AboAuto"), QStringLiteral("Identity"), {});
    msCrearIndice(aboAuto, QStringLiteral("id_AboAuto"));

    msAgregarCampo(QStringLiteral("HEnvios"), QStringLiteral("crem"), QStringLiteral("text(50)"),
                   {});

    // Widening a column is a no-op in SQLite: text has no width there.

    try {
        // The state tables are made here too, so a file just upgraded has them before its first
        // use.
        AsegurarTablasEstado(*c);
    } catch (const db::Error &) {
        // Made again on first use; the rest of the upgrade stands.
    }

    // Closed and dropped before the second probe, so that nothing of the upgrade still has the
    // file open; any lock taken into `nuevo` stays with the caller.
    c->close();
    c.reset();
    const SondeoBaseDatos despues = msSondearBaseDatos(path);
    // Only Valida counts: a file still Antigua gets the probe's reason, or one naming the path
    // when the probe gives none.
    if (despues.estado != EstadoBaseDatos::Valida)
        return fallo(despues.motivo.isEmpty()
                         ? QStringLiteral("La base de datos no se ha podido actualizar: ") + path
                         : despues.motivo);
    return true;
}

bool msActualizarBaseDatos(const QString &path, QString *motivo)
{
    // A file this program does not have open is locked for the upgrade alone.
    std::unique_ptr<runtime::DatabaseLock> nuevo;
    // When the open database already holds this file's lock, bloquear leaves `nuevo` empty and the
    // upgrade runs under that lock.
    return mdodb::actualizar(path, motivo, nuevo);
}
