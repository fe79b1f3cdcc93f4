#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Encodings of the platform's wire format, written independently of the program's own so that
// the simulator can catch a fault in them instead of sharing it.
namespace sim {

// Windows-1252 bytes, '?' for what the code page cannot represent.
QByteArray toWindows1252(const QString &text);

// The bytes a hex field carries. Empty when the text is not an even number of hex digits.
std::optional<QByteArray> hexToBytes(const QString &hex);

// Those bytes read in the request's declared set, ISO-8859-1: each byte is the character of
// that code, so the text is exactly what arrived.
std::optional<QString> hexToText(const QString &hex);

// MD5 over the user name's bytes as its field carried them, the time, and the Windows-1252 bytes
// of the password, as 32 upper-case hex digits.
QString authHash(const QByteArray &user, const QString &time, const QString &password);

// Text as XML character data; a character XML cannot hold at all (a NUL, most controls) becomes
// "?", so that whatever a request carried, the reply stays XML.
QString xmlEscape(const QString &text);
QString htmlEscape(const QString &text);

} // namespace sim
