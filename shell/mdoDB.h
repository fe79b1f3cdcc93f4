#pragma once

#include <QString>

// The database the program opens when none is chosen: the shipped one in the program folder, or,
// where that folder takes no writes or serves every user of an installation, the user's own
// copy of it in their data folder, made on first use.
QString BaseDatosPorDefecto();

// (Re)opens the shared connection on a file with the stored open mode; false when it fails.
bool AbrirBaseDatos(const QString &path);
// True when the file opens and has the columns of the current schema that the probe checks.
bool EsBaseDatosValida(const QString &path);
// Brings an older file up to date; each step that fails (already done) is skipped.
void msActualizarBaseDatos(const QString &path);

// The upgrade's statement routines; each runs on the upgrade's own connection.
bool msAgregarCampo(const QString &tabla, const QString &campo, const QString &tipo,
                    const QString &valor);
bool msCrearTabla(const QString &tabla);
bool msBorrarIndice(const QString &tabla);
bool msCrearIndice(const QString &tabla, const QString &campo);
