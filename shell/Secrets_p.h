#pragma once

// What the three rooms of the passwords' keys share: reading what stands at a key's place,
// making and using keys, and telling the user why a key does not serve.

#include "shell/Secrets.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <sys/types.h>

namespace Secrets::detail {

// Sealed under the database's key; the older prefix is the user's own key of earlier versions.
inline const QString kPrefix = QStringLiteral("sb2:");
inline const QString kUserPrefix = QStringLiteral("sb1:");
inline const QString kNoSeGuarda = QStringLiteral("La contraseña no se puede guardar: ");
inline const QString kClaveSufijo = QStringLiteral("-clave");

void initSodium();

// What stands at a key's place, as this user finds it.
struct KeyFile
{
    KeyProblem problem = KeyProblem::Missing;
    QByteArray key;
    uid_t owner = 0;
    bool otherNames = false; // a file of more than one name, never given more access
};

KeyFile readKeyFile(const QString &path);
bool mayWriteFile(const QString &databasePath);
// A connection opened for reading refuses writes, whatever the file allows.
bool mayWrite(db::Connection &c);

// A database file, whatever name reaches it.
using FileId = std::pair<quint64, quint64>;
std::optional<FileId> fileId(const QString &path);

// The key file of the database at `databasePath`: the one beside it, or the one found for it.
QString keyPlace(const QString &databasePath);
// The database's own key takes the database's access.
void takeKey(const QString &databasePath);
QStringList sealedValues(db::Connection &c);
// Records the database's own name as its key's place. Throws db::Error.
void anotarClave(db::Connection &c);
bool anything(const QString &path);
bool regularFile(const QString &path);
// The key file the open database's values are read with (see its definition).
QString lugarDeClave(db::Connection &c, const QStringList &sealed);
// Whether `key` is the one `sealed` were sealed under: it opens one of them, or there is none.
bool opensAny(const QByteArray &key, const QStringList &sealed);

bool ownUnreadable(const KeyFile &k);
// Why a password cannot be sealed under the key at `place`, and with what mends it.
QString keyCause(const KeyFile &k, const QString &place);
KeyError keyError(const KeyFile &k, const QString &place);
// The cause alone, for a line of the log that says what could not be done.
QString sinPrefijo(const KeyError &e);
KeyError cannotWrite(const QString &place);

} // namespace Secrets::detail
