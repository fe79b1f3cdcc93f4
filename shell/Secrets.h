#pragma once

#include <QString>

#include <optional>

// Account passwords at rest: sealed with a per-user key that never leaves the user's
// configuration folder. Values stored with the character shift are still read.
namespace Secrets {

// "sb1:" + Base64(nonce | sealed text). Throws std::runtime_error when no key can be had.
QString encrypt(const QString &plain);
// The plain text of a stored value: a sealed value is opened, anything else is taken as a
// shifted value. Empty optional when a value cannot be read (other key, no key, damaged).
std::optional<QString> decrypt(const QString &stored);
bool isSealed(const QString &stored);

// The key file (mode 0600) in the settings folder, created on first use.
QString keyFilePath();

} // namespace Secrets

// The access password: an argon2id hash in the settings store, never reversible.
namespace AccessPassword {

QString hash(const QString &plain);
bool verify(const QString &storedHash, const QString &plain);
bool isHash(const QString &stored);

} // namespace AccessPassword
