#pragma once

#include <QString>

#include <functional>

// The database the program opens when none is chosen: the shipped one in the program folder, or,
// where that folder takes no writes or serves every user of an installation, the user's own
// copy of it in their data folder, made on first use.
QString BaseDatosPorDefecto();
// Where that database is, without making it.
QString RutaBaseDatosPorDefecto();

// (Re)opens the shared connection on a file with the stored open mode; false when it fails,
// with why in `motivo`. The new file is open before the one open until then is let go, so a
// file that fails to open leaves that one open. The program holds the file's lock for as long
// as it has it open, and gives up the lock of the file it had before. A file another program
// has open is refused, and the user told so (`avisado`).
bool AbrirBaseDatos(const QString &path, bool *avisado = nullptr, QString *motivo = nullptr);
// Whether `path` names the file the shared connection has open, whatever name reaches it.
bool EsBaseDatosAbierta(const QString &path);
// Whether another program holds the file's lock now, whatever name reaches it. Never this
// program's own open database.
bool BaseDatosAbiertaEnOtroPrograma(const QString &path);
// What the user is told of a database another program has open.
QString TextoAbiertaEnOtroPrograma(const QString &path);
// True when the file opens and has the columns of the current schema that the probe checks.
bool EsBaseDatosValida(const QString &path);

// What the probe makes of a file. It only reads: a file it refuses stays as it was.
enum class EstadoBaseDatos {
    Valida,         // this program's, current
    Antigua,        // this program's, with an older schema the upgrade brings up to date
    SoloLectura,    // this program's, but the program may not write it where it is
    EnOtroPrograma, // it cannot be read now: another program has it open
    LadoCerrado,    // it cannot be read here: a folder on its way is one this user may not
                    // enter, or a file SQLite keeps beside it (its log, left by a program that
                    // ended without closing it) is shut to this user, and no program has it open
    Inservible      // missing, not a database, another program's, damaged
};
struct SondeoBaseDatos
{
    EstadoBaseDatos estado;
    QString motivo; // for the user, when the file cannot be used as it is
    // For SoloLectura: what this user may not write, and the messages its outbox holds (-1 when
    // they could not be counted).
    QString ruta = {};
    bool archivoSoloLectura = false;
    bool carpetaSoloLectura = false;
    qint64 enBandeja = -1;
};
SondeoBaseDatos msSondearBaseDatos(const QString &path);
// What the user is told of a database this program may not write where it is: what this user
// lacks, and the mend that keeps one database, through the group it is shared by where it has
// one. A copy is another database: it is advised only for a database of this user's own that
// nobody else may write, with its outbox empty.
QString TextoSoloLectura(const SondeoBaseDatos &sondeo);
// What the user is told of a database file this user may not read: whose it is, and the mend.
QString TextoNoLegible(const QString &path);

// Start-up's choice: the file the settings name (the default one, made now, when they name
// none), else the one `elegir` has the user pick; false when `elegir` gave up. A file that is
// not this program's, or that it cannot use, is left untouched. Whatever keeps it from opening
// (missing, damaged, another program has it, this user may only read it) is said in a box
// before the user picks; the settings go on naming it, and no other file takes its place unless
// the user picks it. The file opened is the one the settings name from then on.
bool AbrirBaseDatosDeInicio(const std::function<bool()> &elegir);
// What the user is told of a database that cannot be opened at start-up, and why.
QString TextoNoSeAbre(const QString &path, const QString &motivo);

// Brings a file of this program up to date; each step that fails (already done) is skipped.
// Nothing is written to a file the probe refuses, or that another program has open; the file's
// lock is held while the upgrade writes. True when the
// file then passes the probe; otherwise the log has "Error Actualizando Base de Datos" and the
// reason is given.
bool msActualizarBaseDatos(const QString &path, QString *motivo = nullptr);

// Start-up's way to a file: a current one is opened, an older one of this program's is brought
// up to date first; anything else is left untouched and its reason logged, and one another
// program has open or this user may only read is said in a box too. True when the shared
// connection is open on the file.
bool msAbrirBaseDatosUtilizable(const QString &path);

// The upgrade's statement routines; each runs on the upgrade's own connection.
bool msAgregarCampo(const QString &tabla, const QString &campo, const QString &tipo,
                    const QString &valor);
bool msCrearTabla(const QString &tabla);
bool msBorrarIndice(const QString &tabla);
bool msCrearIndice(const QString &tabla, const QString &campo);
