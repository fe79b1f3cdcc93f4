#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace db {
class Connection;
}

// Account passwords at rest. They are sealed under a key that travels with the database, in a
// file beside it: every program that may write the database can send from its accounts, a copy
// of the folder restores them, and the database file alone reveals none. Values an older version
// sealed under a key of its user's own, or stored with the character shift, are still read, and
// sealed again under the database's key when the database opens.
namespace Secrets {

// "sb2:" + Base64(nonce | sealed text), under the key beside `databasePath`, which is made the
// first time (with the database's owner and permissions). Throws std::runtime_error when no key
// can be had.
QString encrypt(const QString &plain, const QString &databasePath);
// The same for the database the program has open.
QString encrypt(const QString &plain);
// The plain text of a stored value of the database at `databasePath`: a sealed value is opened
// with the key it was sealed under, anything else is taken as a shifted value. Empty optional
// when it cannot be read here (a key missing or another, a damaged value).
std::optional<QString> decrypt(const QString &stored, const QString &databasePath);
std::optional<QString> decrypt(const QString &stored);
bool isSealed(const QString &stored);
// Whether the value is sealed under its database's own key, as every value ends up.
bool isSealedForDatabase(const QString &stored);

// "<database>-clave" beside the database's own file, whatever link reaches it, as SQLite keeps
// its log.
QString keyFilePath(const QString &databasePath);
// Where an older version kept its user's key: in the settings folder.
QString userKeyFilePath();

// Seals again under the database's key every account password that is read here in an older
// form, in one transaction: a kill leaves all of them as they were or all sealed anew. The names
// of the accounts whose password cannot be read here, in account order. Throws db::Error.
QStringList resealAccounts(db::Connection &c);
// What the user is told, once, of accounts whose password no key here opens.
QString unreadableAccountsText(const QStringList &accounts, const QString &databasePath);

} // namespace Secrets

// The access password: an argon2id hash in the settings store, never reversible.
namespace AccessPassword {

QString hash(const QString &plain);
bool verify(const QString &storedHash, const QString &plain);
bool isHash(const QString &stored);

} // namespace AccessPassword
