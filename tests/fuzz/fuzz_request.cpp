// libFuzzer target for the request builder: any texts as the fields of a message or list request.
// What comes out is well-formed XML, or nothing when a field cannot be written as XML at all;
// every field read back gives what went in: the hex fields the low byte of each character, the
// others the text itself.
#include "cvXMLSend/XMLSendClass.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Ends the run through qFatal, so the fuzzer records a crash whose message names the broken rule
// and shows the offending text.
[[noreturn]] void fail(const char *what, const QString &detail)
{
    qFatal("%s: %s", what, qPrintable(detail));
}

// What the hex form keeps of a text.
QString lowBytes(const QString &text)
{
    // Keeps only the low eight bits of each character, which is all the hex form can hold; for
    // example U+0141 becomes U+0041, 'A'.
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(text.at(i).unicode() & 0xFF);
    return out;
}

QString fromHex(const QString &hex)
{
    // Each pair of digits becomes one character in U+0000..U+00FF; an odd length fails.
    if (hex.size() % 2 != 0)
        fail("odd hex", hex);
    QString out;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        bool ok = false;
        const uint byte = hex.mid(i, 2).toUInt(&ok, 16);
        // The lower-case check is separate because toUInt accepts lower-case digits, while the
        // written hex must be upper-case.
        if (!ok || hex.at(i).isLower() || hex.at(i + 1).isLower())
            fail("not upper-case hex", hex);
        out += QChar(char16_t(byte));
    }
    return out;
}

// Characters XML 1.0 cannot carry even as references.
bool xmlCannotCarry(const QString &text)
{
    // Rejects control characters below 0x20 other than tab, LF and CR, U+FFFE and U+FFFF, and any
    // surrogate not part of a high-then-low pair; a valid pair skips both halves.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            return true;
        if (u == 0xFFFE || u == 0xFFFF)
            return true;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(u))
            return true;
    }
    return false;
}

// The texts of the leaf elements, in document order.
QList<std::pair<QString, QString>> elements(const QString &xml)
{
    // A stack of open elements; a parent is marked non-leaf as soon as a child starts, so
    // <a><b>x</b></a> yields only (b, x). Text arriving in several Characters tokens is joined.
    QList<std::pair<QString, QString>> out;
    struct Open
    {
        QString name, text;
        bool leaf = true;
    };
    QList<Open> open;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!open.isEmpty())
                open.last().leaf = false;
            open.append({reader.name().toString(), {}, true});
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (open.last().leaf)
                out.append({open.last().name, open.last().text});
            open.removeLast();
            break;
        default:
            break;
        }
    }
    // Checked after the loop, so any parse error fails the run with the reader's message and the
    // whole request.
    if (reader.hasError())
        fail("request is not well-formed", reader.errorString() + QStringLiteral(": ") + xml);
    return out;
}

// The fields in the order they must appear with the text each should read back as, plus the texts
// sent as character data, which alone decide whether the builder may refuse.
struct Expected
{
    QList<std::pair<QString, QString>> fields; // name, text as read back
    QStringList plainTexts;                    // the texts written as character data
    void hex(const char *name, const QString &text)
    {
        fields.append({QLatin1String(name), lowBytes(text)});
    }
    void plain(const char *name, const QString &text)
    {
        fields.append({QLatin1String(name), text});
        plainTexts << text;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Bit 0 of the first byte picks a list request and bit 1 sets EnviarTodo; the rest is UTF-8
    // split at U+001F into fields taken in turn, with an empty text once they run out.
    const bool lista = data[0] & 1;
    QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))
            .split(QChar(0x1F));
    auto next = [&parts]() { return parts.isEmpty() ? QString() : parts.takeFirst(); };

    // A fixed build clock makes the Time field a known constant that can be checked.
    cvxml::setBuildClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); });
    cvxml::XMLSendClass request;
    request.Usuario = next();
    request.Remitente = next();
    request.App = next();
    request.Clave = next();
    request.EnviarTodo = data[0] & 2;
    QString *listFields[] = {&request.Lacc, &request.Lborrar, &request.Nborrar, &request.Lpass,
                             &request.Ltag, &request.Lresp,   &request.Lpri};
    if (lista) {
        for (QString *field : listFields)
            *field = next();
    }

    Expected expected;
    expected.hex("Usuario", request.Usuario);
    expected.hex("Remitente", request.Remitente);
    // An empty App is expected to come out as a default name, different for list and message
    // requests.
    expected.hex("App", request.App.isEmpty() ? QLatin1String(lista ? "DLLv2-2-0" : "DLLv2-1-0")
                                              : request.App);
    expected.plain("Time", QStringLiteral("20261214100000"));
    // Leftover parts are used four at a time and fewer than four are dropped; message requests
    // consume the fourth part but do not use it.
    while (parts.size() >= 4) {
        const QString id = next(), destino = next(), texto = next(), comentario = next();
        if (lista)
            request.mensajes()->AddContacto(id, destino, texto, comentario);
        else
            request.mensajes()->Add(id, destino, texto);
        if (lista) {
            expected.plain("LCID", id);
            expected.plain("LCM", destino);
            expected.hex("LCN", texto);
            expected.hex("LCC", comentario);
        } else {
            expected.plain("Id", id);
            expected.plain("Destino", destino);
            expected.hex("Texto", texto);
        }
    }
    // The list fields only count toward refusal; they are not read back.
    if (lista) {
        for (QString *field : listFields)
            expected.plainTexts << *field;
    }

    const QString xml = lista ? request.BuildXMLLista() : request.BuildXML();
    // Hex fields are left out because their encoding can carry any character.
    const bool refusable =
        std::any_of(expected.plainTexts.cbegin(), expected.plainTexts.cend(), xmlCannotCarry);
    // Empty output is correct only when some plain text is uncarriable, and non-empty output is
    // wrong in that case.
    if (xml.isEmpty()) {
        if (!refusable)
            fail("request refused without cause", request.Usuario);
        return 0;
    }
    if (refusable)
        fail("request carries a character XML cannot", xml);

    // Each expected field, in order, among the request's leaf elements.
    const auto got = elements(xml);
    // The scan only moves forward, so each expected field must appear after the previous one;
    // other leaf elements between them are skipped.
    qsizetype at = 0;
    for (const auto &[name, text] : expected.fields) {
        while (at < got.size() && got.at(at).first != name)
            ++at;
        if (at == got.size())
            fail("field missing", name);
        const QString &written = got.at(at).second;
        // These names are the ones Expected::hex added, so their text is decoded before comparing.
        const bool isHex = name == QLatin1String("Usuario") || name == QLatin1String("Remitente") ||
                           name == QLatin1String("App") || name == QLatin1String("Texto") ||
                           name == QLatin1String("LCN") || name == QLatin1String("LCC");
        if ((isHex ? fromHex(written) : written) != text)
            fail("field read back differs", name + QStringLiteral(": ") + written);
        ++at;
    }
    return 0;
}
