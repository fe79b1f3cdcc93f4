/*
 * Makes one HTTP or HTTPS post with libcurl and turns the reply bytes into text. httpPost refuses
 * an address without a scheme, or any option libcurl rejects, before sending anything. It collects
 * the body and the last status line into an Exchange through onBody and onHeader, and reports
 * failures as Spanish texts in HttpReply::error. decodeBody then takes the charset from the
 * Content-Type header, else from the XML declaration, else UTF-8, with Windows-1252 as the
 * fallback. initCurl runs the global libcurl setup once per process, before any handle is made.
 */
#include "Transport.h"

#include "runtime/Ansi.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace cvxml {

namespace {

// Shared by both callbacks of one transfer; tooLarge tells a size abort apart from any other write
// failure.
struct Exchange
{
    QByteArray body;
    QByteArray statusLine;
    bool tooLarge = false;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *x = static_cast<Exchange *>(user);
    const size_t n = size * count;
    // Returning less than n makes libcurl abort the transfer with a write error; tooLarge lets
    // httpPost report the size instead. The check is on the running total, so a body of exactly
    // kMaxReplyBytes is kept.
    if (x->body.size() + qsizetype(n) > kMaxReplyBytes) {
        x->tooLarge = true;
        return 0;
    }
    x->body.append(data, qsizetype(n));
    return n;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *x = static_cast<Exchange *>(user);
    const size_t n = size * count;
    const QByteArray line(data, qsizetype(n));
    // The last status line counts: an interim 100 Continue comes before the real one.
    if (line.startsWith("HTTP/"))
        x->statusLine = line.trimmed();
    return n;
}

QString reasonPhrase(const QByteArray &statusLine)
{
    // "HTTP/1.1 500 Internal Server Error": everything after the code.
    const qsizetype first = statusLine.indexOf(' ');
    if (first < 0)
        return {};
    const qsizetype second = statusLine.indexOf(' ', first + 1);
    // A status line without a reason phrase, such as "HTTP/2 200", gives an empty text.
    if (second < 0)
        return {};
    return QString::fromLatin1(statusLine.mid(second + 1));
}

void initCurl()
{
    static std::once_flag once;
    // call_once runs the global setup at most once, even when several threads make their first
    // post at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Deleters so unique_ptr frees the easy handle and the header list on every return path.
struct EasyDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct ListDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

QByteArray charsetOf(const QByteArray &contentType)
{
    // Takes the charset parameter, quoted or not: 'text/xml; charset="UTF-8"' gives "utf-8". It is
    // lower-cased so later comparisons can be exact.
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9._:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

QByteArray declaredEncoding(const QByteArray &body)
{
    // Only a body that starts exactly with the declaration counts; leading whitespace yields no
    // encoding.
    if (!body.startsWith("<?xml"))
        return {};
    const qsizetype end = body.indexOf("?>");
    if (end < 0)
        return {};
    // Matches e.g. encoding='ISO-8859-1' inside the declaration, giving "iso-8859-1".
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)"));
    const auto m = re.match(QString::fromLatin1(body.left(end)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

bool isSingleByteWestern(const QByteArray &charset)
{
    // These names are decoded as Latin-1 with the 80..9F bytes mapped through the code page.
    return charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1" ||
           charset == "windows-1252" || charset == "cp1252" || charset == "us-ascii";
}

// Why a post failed, for the log and the boxes: libcurl's own texts are English.
QString causaDeLaConexion(CURLcode rc)
{
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("La dirección usa un protocolo que no se admite");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("La dirección del servidor no es válida");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("No se encuentra el proxy");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("No se encuentra el servidor: compruebe la dirección y la conexión "
                              "a Internet");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("No se puede conectar con el servidor");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("El servidor no ha respondido a tiempo");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Se ha cortado la conexión con el servidor");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("El servidor ha cerrado la conexión sin responder");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("La respuesta del servidor no es válida");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("El servidor redirige la petición demasiadas veces");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("No hay memoria suficiente");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("No se ha podido establecer la conexión segura con el servidor");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("No se puede comprobar el certificado del servidor");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("La petición se ha interrumpido");
    default:
        break;
    }
    // Any code not listed above is reported by its number.
    return QStringLiteral("Error de la conexión con el servidor (código %1)").arg(int(rc));
}

} // namespace

HttpReply httpPost(const QString &url, const QByteArray &method, const QByteArray &body)
{
    initCurl();
    HttpReply reply;
    // An address without its scheme is not posted: libcurl would guess one, where the
    // platform's clients have always refused it.
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        reply.error = QStringLiteral("URL sin protocolo: ") + url;
        return reply;
    }
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        reply.error = QStringLiteral("No se puede preparar la conexión con el servidor");
        return reply;
    }
    curl_slist *raw = nullptr;
    raw = curl_slist_append(raw, "Accept: */*");
    raw = curl_slist_append(raw, "Content-Type: application/x-www-form-urlencoded");
    // No "Expect: 100-continue" round trip before larger bodies.
    raw = curl_slist_append(raw, "Expect:");
    // The header list must outlive curl_easy_perform, since the handle keeps only its pointer.
    std::unique_ptr<curl_slist, ListDeleter> headers(raw);

    Exchange x;
    const QByteArray address = url.toUtf8();
    CURL *c = curl.get();
    // An option libcurl refuses (one this build of it does not know, CURLOPT_PROTOCOLS_STR on an
    // old one) would post with its default in place: the post is not made.
    CURLcode set = CURLE_OK;
    const char *refusedOption = nullptr;
    // Once one option is refused, no later one is set; refusedOption names the first refused
    // option and set keeps its code for the error text.
    auto option = [&](CURLoption o, const char *name, auto value) {
        if (set == CURLE_OK && (set = curl_easy_setopt(c, o, value)) != CURLE_OK)
            refusedOption = name;
    };
    option(CURLOPT_URL, "URL", address.constData());
    option(CURLOPT_PROTOCOLS_STR, "PROTOCOLS_STR", "http,https");
    // Redirects are not followed, so a 3xx status comes back as the reply.
    option(CURLOPT_FOLLOWLOCATION, "FOLLOWLOCATION", 0L);
    // Timeouts then work without signals, which a library loaded into another process should not
    // raise.
    option(CURLOPT_NOSIGNAL, "NOSIGNAL", 1L);
    option(CURLOPT_CONNECTTIMEOUT, "CONNECTTIMEOUT", 15L);
    option(CURLOPT_TIMEOUT, "TIMEOUT", 60L);
    option(CURLOPT_HTTPHEADER, "HTTPHEADER", headers.get());
    option(CURLOPT_POST, "POST", 1L);
    // CUSTOMREQUEST replaces only the verb, e.g. "PUT", while the body is still sent as a post.
    if (method != "POST")
        option(CURLOPT_CUSTOMREQUEST, "CUSTOMREQUEST", method.constData());
    // The size is given explicitly, so a body holding zero bytes is sent whole rather than cut at
    // the first one.
    option(CURLOPT_POSTFIELDSIZE_LARGE, "POSTFIELDSIZE_LARGE", curl_off_t(body.size()));
    option(CURLOPT_POSTFIELDS, "POSTFIELDS", body.constData());
    option(CURLOPT_WRITEFUNCTION, "WRITEFUNCTION", onBody);
    option(CURLOPT_WRITEDATA, "WRITEDATA", &x);
    option(CURLOPT_HEADERFUNCTION, "HEADERFUNCTION", onHeader);
    option(CURLOPT_HEADERDATA, "HEADERDATA", &x);
    if (set != CURLE_OK) {
        reply.error = QStringLiteral("La biblioteca de conexión no admite la opción %1: %2")
                          .arg(QLatin1String(refusedOption), causaDeLaConexion(set));
        return reply;
    }

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // A body over kMaxReplyBytes ends in a write error; tooLarge turns it into the size
        // message, e.g. "más de 64 MB".
        if (x.tooLarge)
            reply.error =
                QStringLiteral("La respuesta del servidor es demasiado grande (más de %1 MB)")
                    .arg(kMaxReplyBytes / (1024 * 1024));
        else
            reply.error = causaDeLaConexion(rc);
        return reply;
    }
    // Any HTTP status counts as completed, 404 and 500 included; the caller judges the status.
    reply.completed = true;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    const char *type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.contentType = type;
    reply.statusText = reasonPhrase(x.statusLine);
    reply.body = std::move(x.body);
    return reply;
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset = charsetOf(contentType);
    // The declaration is consulted only when the header names no charset and no UTF-8 byte order
    // mark starts the body; with a mark, the charset stays empty and UTF-8 decoding follows.
    if (charset.isEmpty() && !body.startsWith("\xEF\xBB\xBF"))
        charset = declaredEncoding(body);
    if (isSingleByteWestern(charset)) {
        // Latin-1 differs from the code page only in 80..9F, which replies rarely hold.
        QString text = QString::fromLatin1(body);
        // Bytes 80..9F, which Latin-1 reads as control characters, are replaced by the code page's
        // characters for the same codes.
        for (QChar &c : text) {
            if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
                c = Ansi::fromCode(c.unicode());
        }
        return text;
    }
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        // A charset Qt does not know, or one that fails on this body, falls through to UTF-8.
        if (auto decoder = QStringDecoder(charset.constData()); decoder.isValid()) {
            QString text = decoder(body);
            if (!decoder.hasError())
                return text;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(body);
    // Bytes that are not valid UTF-8 are decoded in the ANSI code page instead.
    return utf8.hasError() ? Ansi::toUnicode(body) : text;
}

} // namespace cvxml
