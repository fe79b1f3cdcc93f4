#pragma once

#include <QByteArray>
#include <QString>

// The program stores passwords, takes digests and builds Base64 over single-byte codes, as the
// Windows code page 1252 gives them. These routines stand in for that code page.
namespace Ansi {

// Code 0..255 of one character; '?' (63) for a character the code page cannot represent.
int code(QChar c);
QChar fromCode(int code);

QByteArray fromUnicode(const QString &text);
QString toUnicode(const QByteArray &bytes);

} // namespace Ansi
