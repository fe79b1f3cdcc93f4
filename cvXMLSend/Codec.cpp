/*
 * Turns request texts into the forms a request carries, and turns reply texts into DOM documents.
 * The forms are two hex digits per unit's low byte, Base64 of Windows-1252 bytes, and escaped
 * character data. Before any parse, withinLimits scans the raw text once for a document type and
 * for nesting deeper than kMaxElementDepth. LoadMSXML2 hands the text to QDomDocument only when
 * that scan passes. appendEscaped and withinLimits rely on allowedInXml for which code points XML
 * can hold; none of the routines keeps state between calls.
 */
#include "Codec.h"

#include "runtime/Ansi.h"

namespace cvxml {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// True for the code points XML 1.0 admits: of the controls only tab, LF and CR, no surrogate half
// on its own, neither U+FFFE nor U+FFFF, and nothing above U+10FFFF.
bool allowedInXml(char32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Replies never carry a document type, and a document type is what entity tricks need, so one
// refuses the reply outright. Nesting is counted on the raw text, ahead of the real parse, so that
// no over-deep tree is ever built.
bool withinLimits(QStringView xml)
{
    const qsizetype n = xml.size();
    int depth = 0;
    qsizetype i = 0;
    // Index just past the next marker at or after from, or n when the marker never comes, which
    // ends the scan: an unclosed comment swallows the rest of the text.
    const auto skipPast = [&](QStringView marker, qsizetype from) {
        const qsizetype at = xml.indexOf(marker, from);
        return at < 0 ? n : at + marker.size();
    };
    while ((i = xml.indexOf(u'<', i)) >= 0) {
        const QStringView rest = xml.mid(i);
        if (rest.startsWith(u"<!--")) {
            i = skipPast(u"-->", i + 4);
        } else if (rest.startsWith(u"<![CDATA[")) {
            i = skipPast(u"]]>", i + 9);
        } else if (rest.startsWith(u"<!")) {
            // Any other "<!" construct, a DOCTYPE among them, makes the whole reply count as not
            // well-formed.
            return false;
        } else if (rest.startsWith(u"<?")) {
            i = skipPast(u"?>", i + 2);
        } else if (rest.startsWith(u"</")) {
            // Closing tags are not matched against opening ones; depth only counts, may drop below
            // zero on unmatched closers, and only its upper bound is checked.
            --depth;
            i = skipPast(u">", i + 2);
        } else {
            // With kMaxElementDepth at 256, the 257th element open at once fails here.
            if (++depth > kMaxElementDepth)
                return false;
            // To the end of the tag, past quoted attribute values, which may hold '>'.
            qsizetype j = i + 1;
            while (j < n && xml[j] != u'>') {
                if (xml[j] == u'"' || xml[j] == u'\'') {
                    // Skips to the next quote of the same kind; an unclosed quote runs the scan to
                    // the end of the text.
                    const qsizetype close = xml.indexOf(xml[j], j + 1);
                    j = close < 0 ? n : close;
                }
                ++j;
            }
            // "/>" closes the element it just opened, so <a/> leaves depth unchanged; j never
            // equals i here, so xml[j - 1] is always inside the tag.
            if (j < n && xml[j - 1] == u'/')
                --depth;
            i = j + 1;
        }
        if (i >= n)
            break;
    }
    return true;
}
} // namespace

// Example: 'A' (0x41) gives "41", 'é' (0xE9) gives "E9", but U+0141 would also give "41", which is
// why callers check FirstOutsideLatin1 first. The output is exactly twice the input length, so it
// is allocated uninitialised and filled in place.
QString StrToHex(const QString &text)
{
    QString out(text.size() * 2, Qt::Uninitialized);
    QChar *p = out.data();
    for (QChar c : text) {
        const unsigned low = c.unicode() & 0xFF;
        *p++ = QLatin1Char(kHexDigits[low >> 4]);
        *p++ = QLatin1Char(kHexDigits[low & 15]);
    }
    return out;
}

qsizetype FirstOutsideLatin1(QStringView text)
{
    // Counts UTF-16 units, so the index is a unit position; a surrogate pair is found at its high
    // half, whose value is above 0xFF.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > 0xFF)
            return i;
    }
    return -1;
}

int MyASC(const QString &text)
{
    return text.isEmpty() ? 0 : Ansi::code(text.at(0));
}

QString Base64Encode(const QString &text)
{
    const QByteArray bytes = Ansi::fromUnicode(text);
    const qsizetype n = bytes.size();
    // Three bytes give four characters, rounded up: 4 bytes give 2 groups and 8 characters, the
    // last two of them '='.
    const qsizetype groups = (n + 2) / 3;
    QString out;
    // Room for every character plus one CR LF per 19 groups, with one line's worth to spare.
    out.reserve(groups * 4 + (groups / 19 + 1) * 2);
    for (qsizetype g = 0; g < groups; ++g) {
        const qsizetype i = g * 3;
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        const unsigned b1 = i + 1 < n ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned b2 = i + 2 < n ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const unsigned bits = (b0 << 16) | (b1 << 8) | b2;
        out += QLatin1Char(kBase64[(bits >> 18) & 63]);
        out += QLatin1Char(kBase64[(bits >> 12) & 63]);
        // A last group with one byte ends "xx==", one with two bytes ends "xxx=".
        out += QLatin1Char(i + 1 < n ? kBase64[(bits >> 6) & 63] : '=');
        out += QLatin1Char(i + 2 < n ? kBase64[bits & 63] : '=');
        // After every 19th group, i.e. every 76 characters, a CR LF; a text of a multiple of 57
        // bytes therefore ends with one.
        if ((g + 1) % 19 == 0)
            out += QLatin1String("\r\n");
    }
    return out;
}

// Returns false at the first character XML cannot hold, leaving out with the text before it
// already appended; the builders then drop the whole request.
bool appendEscaped(QString &out, const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u < 0x80) {
            if (u == '&')
                out += QLatin1String("&amp;");
            else if (u == '<')
                out += QLatin1String("&lt;");
            else if (u == '>')
                out += QLatin1String("&gt;");
            // A parser reads a bare CR as a line feed; the reference keeps it.
            else if (u == '\r')
                out += QLatin1String("&#13;");
            else if (u < 0x20 && !allowedInXml(u))
                return false;
            else
                out += c;
            continue;
        }
        // Latin-1 characters stay literal: the document is declared ISO-8859-1 and is posted as
        // Latin-1 bytes.
        if (u <= 0xFF) {
            out += c;
            continue;
        }
        char32_t code = u;
        // A valid surrogate pair becomes one reference to its full code point, e.g. U+1F600 as
        // "&#128512;"; a lone surrogate keeps its own value and fails allowedInXml.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        if (!allowedInXml(code))
            return false;
        out += QLatin1String("&#") + QString::number(quint32(code)) + QLatin1Char(';');
    }
    return true;
}

// A failed scan or parse gives an empty document rather than nullopt; only running out of memory
// gives nullopt, with the whole reply appended to trace. Namespace processing is off.
std::optional<QDomDocument> LoadMSXML2(const QString &xml, QString &trace)
{
    try {
        QDomDocument doc;
        if (withinLimits(xml) && doc.setContent(xml, false))
            return doc;
        return QDomDocument();
    } catch (const std::bad_alloc &) {
        trace += QLatin1String("(LoadMSXML2 Error: Out of memory >> ") + xml + QLatin1Char(')');
        return std::nullopt;
    }
}

} // namespace cvxml
