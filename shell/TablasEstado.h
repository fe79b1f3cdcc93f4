#pragma once

#include "runtime/db.h"

// The tables that carry a message safely across a kill: the accepted parts of long outbox
// messages, the exchange files stored but not yet removed, the database's own identity (which
// a reply kept on disk names), the kept replies already applied, the outbox messages taken back
// for change, the name the password key was last found beside, and where each outbox row came
// from (envios.Procedencia, which decides the account's texts around it). A database of an older
// version passes the probe without them, so they are made on first use as well as by the upgrade.
// Throws db::Error when they are missing and cannot be made.
void AsegurarTablasEstado(db::Connection &c);

// The random identity of the open database, made the first time it is asked for. A copy of the
// shipped file gets its own: the shipped one carries none. Throws db::Error.
QString IdentidadBaseDatos(db::Connection &c);

// The database a routine started on, to know it again when the routine resumes after a wait:
// whatever refuses another choice meanwhile, what comes back to another database is written
// nowhere. Known by its identity and its file, since a copy of a database carries the identity
// it was copied with.
struct BaseDeRutina
{
    QString identidad; // empty when the database could not say it
    QString archivo;   // empty when none was open

    // The database open in `c` now. Throws nothing.
    static BaseDeRutina de(db::Connection &c);
    // Whether `c` holds this database now. Throws nothing.
    bool abiertaEn(db::Connection &c) const;
};

// For a routine's slice, inside its transaction: throws db::Error "la base de datos ya no es
// aquella en la que empezó " + `trabajo` when the database `c` holds now is not the one of
// identity `identidad` (another file took its name meanwhile). An empty identity checks nothing.
void ComprobarBaseDeRutina(const db::Connection &c, const QString &identidad,
                           const QString &trabajo);
