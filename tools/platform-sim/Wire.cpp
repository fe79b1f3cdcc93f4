/*
 * Converts text to and from the platform's wire encodings, keeping no state. toWindows1252 passes
 * code units that Latin-1 and Windows-1252 share straight through and looks the rest up in a
 * 32-entry table. hexToBytes and hexToText decode hex fields pair by pair, and authHash joins
 * these byte forms before taking an MD5 digest. The two escapers make arbitrary text fit an XML or
 * HTML reply.
 */
#include "Wire.h"

#include <QCryptographicHash>

#include <array>

namespace sim {

namespace {

// Code points of bytes 0x80..0x9F in Windows-1252; 0 where the code page leaves the byte unused
// (Windows maps the C1 control of that number onto it).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char windows1252(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i))
            return char(0x80 + i);
    }
    return '?';
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QByteArray toWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(windows1252(c.unicode()));
    return out;
}

std::optional<QByteArray> hexToBytes(const QString &hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(hex.size() / 2);
    // Digits are read high then low, in either case: "4a" gives 4*16+10 = 74. An empty string
    // yields an empty array, not an empty optional.
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = digitValue(hex[i]);
        const int low = digitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
    }
    return out;
}

std::optional<QString> hexToText(const QString &hex)
{
    const std::optional<QByteArray> bytes = hexToBytes(hex);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(*bytes);
}

QString authHash(const QByteArray &user, const QString &time, const QString &password)
{
    // The three parts are joined without separators, so only their concatenation decides the
    // digest.
    const QByteArray bytes = user + time.toLatin1() + toWindows1252(password);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
        .toUpper();
}

QString xmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '&')
            out += QLatin1String("&amp;");
        else if (u == '<')
            out += QLatin1String("&lt;");
        else if (u == '>')
            out += QLatin1String("&gt;");
        else if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            out += QLatin1Char('?');
        else
            out += c;
    }
    return out;
}

QString htmlEscape(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace sim
