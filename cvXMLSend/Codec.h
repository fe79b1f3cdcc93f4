#pragma once

#include <QDomDocument>
#include <QString>

#include <optional>

// The library's shared routines: the hex and Base64 forms of texts, ANSI codes, and the one
// place replies are turned into documents.
namespace cvxml {

// Two upper-case hex digits per UTF-16 unit, from its low byte only: the byte of the character
// in ISO-8859-1, the set the request declares, for every character of that set.
QString StrToHex(const QString &text);
// Where the first character lies that a hex field cannot carry (one beyond ISO-8859-1, whose
// code has more than the byte the hex gives it); -1 when every character fits.
qsizetype FirstOutsideLatin1(QStringView text);
// Base64 of the text's Windows-1252 bytes, in lines of 76 characters ended by CR LF.
QString Base64Encode(const QString &text);
// Windows-1252 code of the first character; 0 for the empty text.
int MyASC(const QString &text);

// Appends text as XML character data. Characters beyond Latin-1 become character references,
// so the request survives its ISO-8859-1 declaration; false when the text holds a character XML
// cannot carry at all.
bool appendEscaped(QString &out, const QString &text);

// Replies nest this deep at most; anything deeper, or anything with a document type, is treated
// as not well-formed. This keeps the document's recursive walks off the end of the stack and
// entity expansion out altogether.
inline constexpr int kMaxElementDepth = 256;

// A reply's text as a document. A text that is not well-formed XML gives an empty document;
// no document at all only when the parser itself fails, which the trace then records. Nothing
// outside the text is ever fetched: external entities stay unresolved.
std::optional<QDomDocument> LoadMSXML2(const QString &xml, QString &trace);

} // namespace cvxml
