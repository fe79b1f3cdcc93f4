#pragma once

#include "runtime/db.h"

#include <QString>

class LogModel;
class QWidget;

// The shared connection: opened at start-up, reopened by the database chooser, used by every
// window and rule.
db::Connection &cnBaseDatos();

// The access password as stored (an argon2id hash), or the marker when none is set.
// CargarClaveAcceso reads it from the settings at start-up.
inline constexpr const char *kSinClaveAcceso = "zorbalumintrepwix";
inline QString sClaveAcceso = QString::fromLatin1(kSinClaveAcceso);
// The text typed in the last password prompt; empty after a cancel.
inline QString sClaveIntroducida;
// The recipients a picker resolved: contact names joined by ";".
inline QString sDestinos;

// Reads the stored access password into sClaveAcceso. One stored with the character shift is
// read once and kept from then on only as a hash (or as none, when it was the marker).
void CargarClaveAcceso();

// Shifts every character's single-byte code by 10 (up to store, down to read). Throws
// std::invalid_argument when a code would leave 0..255.
QString DesplazarTexto(const QString &text, bool subir);

// Opens an address, a "mailto:" address or a file with its default program; silent.
void msAbrirURL(const QString &address);

// Appends one line to the log's model; the log panel follows the model. Nothing else runs: a
// line is written in the middle of routines that work on the database.
void msLog(const QString &text);
// Appends many lines at once (what an import did, once it is stored), as msLog does.
void msLogLineas(const QStringList &texts);
QString FormatearBuffer(const QString &text);
// Called inside a catch block: the error being handled, as the user is told it, in Spanish
// whatever the machine's language (the system's and the standard library's own texts are not).
QString CausaDelError();
// The log line for a text at a moment: short date, blank, long time, " - ", text.
QString msLineaLog(const QDateTime &when, const QString &text);
LogModel &logModel();

// The notice that the chosen file is not the program's database.
void AvisoBaseDatosNoValida(QWidget *owner = nullptr);

// The principal account's number; 0 when there is none or on any error.
qint16 CuentaPrincipal();
// The principal account's row, every column; empty when there is none. Throws db::Error.
db::Recordset FilaCuentaPrincipal();

// The program's version as its menu shows it: "major.minor.patch".
QString VersionPrograma();

// "Corvane Dadovezo.chm" in the program folder, opened with the desktop's default program.
void msAyuda();

// Spanish date and time formats, whatever the machine's locale.
QString fechaCorta(const QDate &date);
QString horaLarga(const QTime &time);
// The general date format: short date, blank, long time; the date alone at midnight.
QString fechaGeneral(const QDateTime &when);
