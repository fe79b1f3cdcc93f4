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

QString strToHex(const QString &text)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const int low = c.unicode() & 0xFF;
        out.append(QLatin1Char(digits[low >> 4]));
        out.append(QLatin1Char(digits[low & 0xF]));
    }
    return out;
}

std::optional<QString> hexToText(const QString &hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QString out;
    out.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = digitValue(hex[i]);
        const int low = digitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(QChar(char16_t(high * 16 + low)));
    }
    return out;
}

QString authHash(const QString &user, const QString &time, const QString &password)
{
    const QByteArray bytes = toWindows1252(user) + toWindows1252(time) + toWindows1252(password);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
        .toUpper();
}

QString xmlEscape(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString htmlEscape(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace sim
