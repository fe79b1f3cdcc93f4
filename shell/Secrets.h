#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

#include <sys/types.h>

namespace db {
class Connection;
}

// Account passwords at rest. They are sealed under a key that travels with the database, in a
// file beside it: every program that may write the database can send from its accounts, a copy
// of the folder restores them, and the database file alone reveals none. Values an older version
// sealed under a key of its user's own, or stored with the character shift, are still read, and
// sealed again under the database's key when the database opens.
namespace Secrets {

// A password that cannot be sealed, said for the user (what() holds the same text in UTF-8).
class KeyError : public std::runtime_error
{
public:
    explicit KeyError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// "sb2:" + Base64(nonce | sealed text), under the key beside `databasePath`, which is made the
// first time (with the database's owner and permissions). Throws KeyError when no key can be
// had.
QString encrypt(const QString &plain, const QString &databasePath);
// The same for the database the program has open, under its key only: a key file that opens
// none of the database's sealed passwords is another database's, and seals nothing. One that
// went missing while the program ran is written again as this program knew it; a new one is
// made only where the database has none, and its place is recorded in the database first.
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

// Why passwords sealed under the database's key are not read here.
enum class KeyProblem {
    None,
    Missing,   // no key file beside the database
    OtherKey,  // the key file is the database's, but these were sealed under another one
    OtherUser, // the key file is there, but this user may not read it
    Damaged,   // cut short, or no file at all (a folder, a pipe, a link)
    Stranger   // a key, but one that opens none of the database's sealed passwords
};

// Accounts whose password cannot be read here, and why.
struct Unreadable
{
    QStringList accounts; // in account order
    KeyProblem problem = KeyProblem::None;
    QString keyOwner;     // the key file's user, for OtherUser
    uid_t keyOwnerId = 0; // and its number
    bool ownKey = false;  // for OtherUser: that user is this one, who took its read permission
    bool mayWrite = true; // whether this user could type them again
    QString error;        // a key the reseal could not make, for the log

    // For OtherUser: the key file has more than one name, and the program gives it no more
    // access.
    bool keyOtherNames = false;
};

// Seals again under the database's key every account password that is read here in an older
// form, in one transaction: a kill leaves all of them as they were or all sealed anew. Nothing
// is sealed under a key that is not the database's, nor by a user who may only read the
// database. Keys a kill left half-written beside the database go first. Throws db::Error.
Unreadable resealAccounts(db::Connection &c);
// What the user is told, once, of accounts whose password no key here opens: the cause, and the
// mend that works for it.
QString unreadableAccountsText(const Unreadable &unreadable, const QString &databasePath);
// Why the stored password of one account of the database `c` has open cannot be read here, as
// the box at opening tells it (no accounts when it reads); nothing on disk changes.
Unreadable whyUnreadable(db::Connection &c, const QString &account, const QString &stored);
// That box's two halves, for the other texts about such a password: the cause ("el fichero de
// su clave … está dañado …") and the mend that works for it ("abra \"Cuentas\", …").
QString unreadableCause(const Unreadable &unreadable, const QString &databasePath);
QString unreadableMend(const Unreadable &unreadable, const QString &databasePath);
// "No se puede leer la contraseña de la Cuenta '…' en esta base de datos: <cause>.", then
// "Para <para>, <mend>", for the account `whyUnreadable` looked at.
QString unreadablePasswordText(const Unreadable &unreadable, const QString &databasePath,
                               const QString &para);

// Whether the machine's user `uid` may pass through every folder down to `folder`.
bool userReaches(uid_t uid, const QString &folder);
// What the user `owner` of a file beside the database this program holds does so that this user
// may open it: open the program once with the database (after this program closes it), or
// `alternative` (", o " + it); where that user cannot reach the database's folder, what makes
// the mend possible first.
QString ownerOpensOnceMend(uid_t owner, const QString &databasePath, const QString &alternative);
// The box for a reply the platform accepted, kept beside the database at `file` by the user
// `owner`, which this user may not read: nothing is sent from the database meanwhile.
QString keptReplyClosedText(const QString &databasePath, const QString &file, uid_t owner);
// For the box of a database this user may only read: why a copy of it, with its key file, would
// open none of its passwords for this user (its key is there and cannot be read here), after
// an empty line; empty where a copy would serve.
QString copyWouldNotServeText(const QString &databasePath);
// What the user `owner` of a file SQLite keeps beside a database no program has open does so
// that this user may open it, in the folder `folder`.
QString sideFileMend(uid_t owner, const QString &folder);

} // namespace Secrets

// The access password: an argon2id hash in the settings store, never reversible.
namespace AccessPassword {

QString hash(const QString &plain);
bool verify(const QString &storedHash, const QString &plain);
bool isHash(const QString &stored);

} // namespace AccessPassword
