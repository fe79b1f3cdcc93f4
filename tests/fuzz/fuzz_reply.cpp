// libFuzzer target for the reply parser: any bytes a server may send, read the way SendXML and
// SendXMLLista read them. Only the library's own errors may come out.
#include "cvXMLSend/Transport.h"
#include "cvXMLSend/XMLSendClass.h"

#include <cstddef>
#include <cstdint>

namespace {

// Raw replies rarely get past the document; also splice the input into the parts of a valid
// reply where the per-message and per-entry rules live.
QString shape(std::uint8_t mode, const QString &input)
{
    const QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><RXEnvio><Autentificacion><Usuario>u"
        "</Usuario><Time>t</Time><Resultado>1</Resultado><Comentario>c</Comentario><Saldo>1"
        "</Saldo><Movil>m</Movil>");
    switch (mode % 4) {
    case 1:
        return head + QStringLiteral("</Autentificacion><Dadovezo>") + input +
               QStringLiteral("</Dadovezo></RXEnvio>");
    case 2:
        return head +
               QStringLiteral("</Autentificacion><LCS><CADD>1</CADD><CUP>0</CUP><CERR>0"
                              "</CERR>") +
               input + QStringLiteral("</LCS></RXEnvio>");
    case 3:
        return head + input;
    default:
        return input;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray contentType =
        (data[0] & 4) ? QByteArray("text/xml; charset=utf-8") : QByteArray("text/xml");
    const QString reply = shape(data[0], cvxml::decodeBody(bytes, contentType));
    try {
        cvxml::XMLSendClass messages;
        for (const char *id : {"1", "2", "a", "A", ""})
            messages.mensajes()->Add(QLatin1String(id), QStringLiteral("0034600000000"),
                                     QStringLiteral("x"));
        messages.ReadXMLResponse(reply);
    } catch (const automation::Error &) {
    }
    try {
        cvxml::XMLSendClass lists;
        lists.ReadXMLListaResponse(reply);
    } catch (const automation::Error &) {
    }
    return 0;
}
