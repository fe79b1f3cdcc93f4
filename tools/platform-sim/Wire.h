#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Encodings of the platform's wire format, written independently of the program's own so that
// the simulator can catch a fault in them instead of sharing it.
namespace sim {

// Windows-1252 bytes, '?' for what the code page cannot represent.
QByteArray toWindows1252(const QString &text);

// Two upper-case hex digits per UTF-16 code unit, from its low byte only.
QString strToHex(const QString &text);

// The reverse of strToHex: each byte read as the character of that code (Latin-1). Empty when the
// text is not an even number of hex digits.
std::optional<QString> hexToText(const QString &hex);

// MD5 over the Windows-1252 bytes of user + time + password, as 32 upper-case hex digits.
QString authHash(const QString &user, const QString &time, const QString &password);

QString xmlEscape(const QString &text);
QString htmlEscape(const QString &text);

} // namespace sim
