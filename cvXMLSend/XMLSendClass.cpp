/*
 * Builds the ISO-8859-1 request documents for sending messages (TXEnvio with Dadovezo) and for
 * syncing contact lists (TXEnvio with SyncLista), posts them, and reads the RXEnvio reply back
 * into the objects. send is the common path: it checks there is something to send and builds the
 * document, whose builder first refuses texts a hex field cannot carry. It then Base64-encodes the
 * document when asked, posts it with PostXML, keeps the reply in RXXML and passes it to
 * readResponse. readResponse parses through clsRXAutentificacion::ParseRXEnvio and, only when
 * Resultado is "1", updates the message items or adds contacts to the lists. The three child
 * objects are created on first use and can be replaced through their object properties.
 */
#include "XMLSendClass.h"

#include "Codec.h"
#include "Transport.h"
#include "cvMD5.h"
#include "runtime/Ansi.h"

#include <QHash>

namespace cvxml {

namespace {

const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");

// Empty by default, so now() reads the system clock; setBuildClock installs another one, which
// fixes the time stamp and so the hash.
std::function<QDateTime()> &buildClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime now()
{
    return buildClock() ? buildClock()() : QDateTime::currentDateTime();
}

void openTag(QString &out, const char *name)
{
    out += QLatin1Char('<');
    out += QLatin1String(name);
    out += QLatin1Char('>');
}

void closeTag(QString &out, const char *name)
{
    out += QLatin1String("</");
    out += QLatin1String(name);
    out += QLatin1Char('>');
}

// Both tags are written even when escaping fails; the false result makes the builder return an
// empty request.
bool plain(QString &out, const char *name, const QString &value)
{
    openTag(out, name);
    const bool ok = appendEscaped(out, value);
    closeTag(out, name);
    return ok;
}

// A hex field carries the ISO-8859-1 byte of each character. A character beyond that set has no
// such byte, and its low byte alone is another character: the request is refused whole, before
// anything of it is built, rather than posting a text its caller never wrote.
void requireCarried(const char *name, const QString &value)
{
    const qsizetype at = FirstOutsideLatin1(value);
    if (at < 0)
        return;
    // The whole code point is reported, so a surrogate pair names its character, e.g. U+1F600,
    // rather than its high half.
    const char32_t code = QStringView(value).mid(at).toUcs4().value(0);
    raise(automation::kErrInvalidCall,
          QStringLiteral("Invalid procedure call or argument: %1 holds U+%2, which the request's "
                         "ISO-8859-1 cannot carry")
              .arg(QLatin1String(name),
                   QString::number(quint32(code), 16).toUpper().rightJustified(4, u'0')));
}

// Callers must have passed the value through requireCarried first, since StrToHex keeps only low
// bytes.
void hex(QString &out, const char *name, const QString &value)
{
    openTag(out, name);
    out += StrToHex(value);
    closeTag(out, name);
}

// Blanks only: a result code with a tab or a line break around it is not the code.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    // Only spaces are stripped: " 1 " gives "1", but "1\t" stays as it is.
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Removes the exact declaration this library writes, compared regardless of case; any other
// declaration is left for the parser.
QString withoutDeclaration(const QString &reply)
{
    if (reply.size() >= kDeclaration.size() &&
        QStringView(reply).left(kDeclaration.size()).compare(kDeclaration, Qt::CaseInsensitive) ==
            0)
        return reply.mid(kDeclaration.size());
    return reply;
}

QDomElement requiredChild(const QDomElement &parent, const QString &name)
{
    QDomElement e = parent.firstChildElement(name);
    // A missing child raises the missing-object error, which ParseRXEnvio's catch turns into a
    // line of the trace.
    if (e.isNull())
        raiseMissingObject();
    return e;
}

QString optionalText(const QVariantList &args, int i)
{
    // A missing or Empty argument reads as an empty text rather than raising "Invalid use of
    // Null".
    if (i >= args.size() || !args.at(i).isValid())
        return {};
    return toText(args.at(i));
}

QVariant sendMember(XMLSendClass &o, QVariantList &args, bool lista)
{
    requireArgs(args, 0, 3);
    QString sBuffer = optionalText(args, 0);
    QString response = optionalText(args, 1);
    // Encoding is off when the third argument is left out or Empty.
    const bool encode = args.size() > 2 && args.at(2).isValid() ? toBoolean(args.at(2)) : false;
    // The caller's variables change even when the send raises an error.
    struct WriteBack
    {
        QVariantList &args;
        QString &sBuffer;
        QString &response;
        // Runs on every exit, a thrown error included. The caller's first variable then holds the
        // request or the reason for not sending it, and the second holds the reply or the error
        // text.
        ~WriteBack()
        {
            setOutArg(args, 0, sBuffer);
            setOutArg(args, 1, response);
        }
    } writeBack{args, sBuffer, response};
    return lista ? o.SendXMLLista(sBuffer, response, encode) : o.SendXML(sBuffer, response, encode);
}

// Reading goes through the accessor, which makes the child on first read. Setting Nothing clears
// the field, so the next read makes a fresh child. An object of any other class is a type
// mismatch.
template <class Held, class T>
Member<T> objectProperty(const char *name, const std::shared_ptr<Held> &(T::*accessor)(),
                         std::shared_ptr<Held> T::*field)
{
    Member<T> m{name, {}, {}, {}, {}};
    m.get = [accessor](T &o, QVariantList &args) {
        requireArgs(args, 0, 0);
        return automation::toVariant((o.*accessor)());
    };
    m.putRef = [field](T &o, const automation::ObjectRef &ref, QVariantList &args) {
        requireArgs(args, 0, 0);
        if (!ref) {
            (o.*field).reset();
            return;
        }
        auto held = std::dynamic_pointer_cast<Held>(ref);
        if (!held)
            raise(automation::kErrTypeMismatch, QStringLiteral("Type mismatch"));
        o.*field = std::move(held);
    };
    return m;
}

} // namespace

void setBuildClock(std::function<QDateTime()> clock)
{
    buildClock() = std::move(clock);
}

// --- clsRXAutentificacion -------------------------------------------------------------------

const ClassInfo clsRXAutentificacion::info{
    "clsRXAutentificacion", "", "{98A4B9A3-CEDF-481F-A156-F71C6707631B}",
    "{0FE7A700-D23D-4910-890C-43B7F9607929}", "{B61F8596-D59B-4FEF-A1A7-2E69695607E6}"};

QString clsRXAutentificacion::className() const
{
    return QStringLiteral("cvXMLSend.clsRXAutentificacion");
}

const MemberTable<clsRXAutentificacion> &clsRXAutentificacion::table()
{
    using T = clsRXAutentificacion;
    // Only AuTrace is writable; every other field is filled by ParseRXEnvio.
    static const MemberTable<T> t{
        textProperty<T>("Saldo", &T::Saldo, false),
        textProperty<T>("Comentario", &T::Comentario, false),
        textProperty<T>("Resultado", &T::Resultado, false),
        textProperty<T>("Time", &T::Time, false),
        textProperty<T>("Usuario", &T::Usuario, false),
        textProperty<T>("AuTrace", &T::AuTrace),
        textProperty<T>("Version", &T::Version, false),
        textProperty<T>("Movil", &T::Movil, false),
        textProperty<T>("CADD", &T::CADD, false),
        textProperty<T>("CUP", &T::CUP, false),
        textProperty<T>("CERR", &T::CERR, false),
    };
    return t;
}

// Fills the fields from an RXEnvio reply and returns its Dadovezo element or, lacking one, its LCS
// element, with CADD, CUP and CERR read from it. Every failure comes out of the catch as false,
// its number and text appended to AuTrace. That includes a reply that is not RXEnvio or lacks
// Autentificacion. Fields read before the failure keep their new values, the rest their old ones,
// and result is left unset.
bool clsRXAutentificacion::ParseRXEnvio(const QString &xml, std::optional<QDomElement> &result)
{
    using T = clsRXAutentificacion;
    // The trace starts over with each parse.
    AuTrace = QStringLiteral("(01)");
    try {
        const std::optional<QDomDocument> doc = LoadMSXML2(xml, AuTrace);
        // Only a parse that runs out of memory gives no document; malformed text gives an empty
        // one, whose empty root tag fails the RXEnvio test below.
        if (!doc) {
            AuTrace += QLatin1String(" (rootXML = Nothing)");
            raiseMissingObject();
        }
        const QDomElement root = doc->documentElement();
        AuTrace += QLatin1String(" (rootXML = XML[") + root.text() + QLatin1String("])");

        const bool isReply = root.tagName() == QLatin1String("RXEnvio");
        const QDomElement auth =
            isReply ? root.firstChildElement(QStringLiteral("Autentificacion")) : QDomElement();
        if (auth.isNull()) {
            // The whole parsed document is added to the trace without indentation.
            AuTrace +=
                QLatin1String(" (oNode = Nothing [") + doc->toString(-1) + QLatin1String("])");
            raiseMissingObject();
        }
        AuTrace += QLatin1String(" (oNode = RXEnvio/Autentificacion)");
        AuTrace += QLatin1String(" (AutenXML = XML)");

        const std::pair<const char *, QString clsRXAutentificacion::*> fields[] = {
            {"Usuario", &T::Usuario},
            {"Time", &T::Time},
            {"Resultado", &T::Resultado},
            {"Comentario", &T::Comentario}};
        // Usuario, Time, Resultado and Comentario are required: the first missing one stops the
        // parse, leaving the later ones as they were.
        for (const auto &[name, field] : fields) {
            this->*field = requiredChild(auth, QLatin1String(name)).text();
            AuTrace += QLatin1Char('(') + this->*field + QLatin1Char(')');
        }
        // The balance, the mobile and the version only inform: a reply that lacks one is read
        // all the same, its results with it, and the field is empty. An accepted batch whose
        // results were dropped for want of a balance would be posted, and charged, again.
        const std::pair<const char *, QString clsRXAutentificacion::*> optional[] = {
            {"Saldo", &T::Saldo}, {"Movil", &T::Movil}, {"Version", &T::Version}};
        for (const auto &[name, field] : optional) {
            const QDomElement e = auth.firstChildElement(QLatin1String(name));
            this->*field = e.isNull() ? QString() : e.text();
            AuTrace += QLatin1Char('(') + this->*field + QLatin1Char(')');
        }

        // A message reply carries Dadovezo; without it, a list reply's LCS and its three counters
        // are required.
        QDomElement element = root.firstChildElement(QStringLiteral("Dadovezo"));
        if (element.isNull()) {
            const QDomElement lcs = root.firstChildElement(QStringLiteral("LCS"));
            if (lcs.isNull())
                raiseMissingObject();
            CADD = requiredChild(lcs, QStringLiteral("CADD")).text();
            CUP = requiredChild(lcs, QStringLiteral("CUP")).text();
            CERR = requiredChild(lcs, QStringLiteral("CERR")).text();
            element = lcs;
        }
        result = element;
        return true;
    } catch (const automation::Error &e) {
        AuTrace += QLatin1String(" Err: ") + QString::number(e.number) + QLatin1String(" - ") +
                   e.description;
        return false;
    }
}

// --- XMLSendClass ---------------------------------------------------------------------------

const ClassInfo XMLSendClass::info{
    "XMLSendClass", "cvXMLSend.XMLSendClass", "{09F13CAF-4FB7-41FC-8C23-671E727871AE}",
    "{6C225CDC-A90F-41EB-B6CE-7471D4A605FF}", "{A13B685C-B8A6-44DA-A06F-A4D266811F9E}"};

QString XMLSendClass::className() const
{
    return QStringLiteral("cvXMLSend.XMLSendClass");
}

XMLSendClass::~XMLSendClass()
{
    // Releases the children in a fixed order: messages, lists, then the reply reader.
    m_mensajes.reset();
    m_listas.reset();
    m_rx.reset();
}

const MemberTable<XMLSendClass> &XMLSendClass::table()
{
    using T = XMLSendClass;
    // Options takes any value, whether assigned plainly or set as an object, and returns it
    // exactly as stored.
    Member<T> options{"Options", {}, {}, {}, {}};
    options.put = [](T &o, const QVariant &v, QVariantList &args) {
        requireArgs(args, 0, 0);
        o.Options = v;
    };
    options.putRef = [](T &o, const automation::ObjectRef &ref, QVariantList &args) {
        requireArgs(args, 0, 0);
        o.Options = automation::toVariant(ref);
    };
    options.get = [](T &o, QVariantList &args) {
        requireArgs(args, 0, 0);
        return o.Options;
    };
    // Built once, on the first call; the order here is the interface order, and MemberTable
    // matches names regardless of case.
    static const MemberTable<T> t{
        options,
        textProperty<T>("RXXML", &T::RXXML, false),
        booleanProperty<T>("EnviarTodo", &T::EnviarTodo),
        textProperty<T>("Autentificacion", &T::Autentificacion),
        textProperty<T>("URL", &T::URL),
        objectProperty<clsRXAutentificacion, T>("RXAutentificacion", &T::rxAutentificacion,
                                                &T::m_rx),
        objectProperty<XMLMensajes, T>("XMLMensajes", &T::mensajes, &T::m_mensajes),
        method<T>("SendXML", [](T &o, QVariantList &args) { return sendMember(o, args, false); }),
        textProperty<T>("TimeStamp", &T::TimeStamp, false),
        textProperty<T>("Hash", &T::Hash, false),
        textProperty<T>("Clave", &T::Clave),
        textProperty<T>("Usuario", &T::Usuario),
        textProperty<T>("SendParam", &T::SendParam),
        objectProperty<XMLListas, T>("XMLListas", &T::listas, &T::m_listas),
        method<T>("SendXMLLista",
                  [](T &o, QVariantList &args) { return sendMember(o, args, true); }),
        textProperty<T>("Remitente", &T::Remitente),
        textProperty<T>("App", &T::App),
        textProperty<T>("Ltag", &T::Ltag),
        textProperty<T>("Lpass", &T::Lpass),
        textProperty<T>("Lborrar", &T::Lborrar),
        textProperty<T>("Nborrar", &T::Nborrar),
        textProperty<T>("Lresp", &T::Lresp),
        textProperty<T>("Lpri", &T::Lpri),
        textProperty<T>("Lacc", &T::Lacc),
    };
    return t;
}

const std::shared_ptr<XMLMensajes> &XMLSendClass::mensajes()
{
    // The child is made on first use, so a fresh XMLSendClass always has an empty message list to
    // read.
    if (!m_mensajes)
        m_mensajes = std::make_shared<XMLMensajes>();
    return m_mensajes;
}

const std::shared_ptr<XMLListas> &XMLSendClass::listas()
{
    if (!m_listas)
        m_listas = std::make_shared<XMLListas>();
    return m_listas;
}

const std::shared_ptr<clsRXAutentificacion> &XMLSendClass::rxAutentificacion()
{
    if (!m_rx)
        m_rx = std::make_shared<clsRXAutentificacion>();
    return m_rx;
}

// Writes the Autentificacion block. As side effects, it fills App with defaultApp when App is
// empty and sets TimeStamp and Hash. Hash is the MD5 hex of the user name, the 14-digit
// yyyyMMddHHmmss time and the password, in that order. With user "u1" and password "p", the digest
// is of "u1", the 14 digits, then "p".
bool XMLSendClass::appendAutentificacion(QString &out, const char *defaultApp, bool lista)
{
    out += QLatin1String("<Autentificacion>");
    hex(out, "Usuario", Usuario);
    hex(out, "Remitente", Remitente);
    if (App.isEmpty())
        App = QLatin1String(defaultApp);
    hex(out, "App", App);
    // The clock is read once, so the Time element, TimeStamp and the hash all agree.
    const QString time = now().toString(QStringLiteral("yyyyMMddHHmmss"));
    SetTimeStamp(time);
    bool ok = plain(out, "Time", time);
    // The digest covers the user name in the very bytes its field carries; the password, which
    // is never sent, goes in as the platform has always taken it, in the ANSI code page.
    cvMD5 digest;
    SetHash(digest.DigestBytesToHexStr(Usuario.toLatin1() + time.toLatin1() +
                                       Ansi::fromUnicode(Clave)));
    // Each plain call comes before "&& ok", so it always runs and its element is always written,
    // even after an earlier failure; only the flag changes.
    ok = plain(out, "Hash", Hash) && ok;
    // The list flag is an extra element inside Autentificacion.
    if (lista)
        ok = plain(out, "lista", QStringLiteral("1")) && ok;
    out += QLatin1String("</Autentificacion>");
    return ok;
}

// Runs before anything is built, so an uncarryable text raises "Invalid procedure call or
// argument" and no partial request exists. App is checked before appendAutentificacion may give it
// a default.
void XMLSendClass::requireTextsCarried(bool lista)
{
    requireCarried("Usuario", Usuario);
    requireCarried("Remitente", Remitente);
    requireCarried("App", App);
    for (const auto &item : mensajes()->list.items()) {
        requireCarried(lista ? "LCN" : "Texto", item->Mensaje);
        if (lista)
            requireCarried("LCC", item->Comentario);
    }
}

QString XMLSendClass::BuildXML()
{
    requireTextsCarried(false);
    const auto &items = mensajes()->list.items();
    // Capacity estimate only: 400 fixed, plus per item 80, the key, the destination and twice the
    // message for its hex. An item with a 3-character key, a 9-character destination and a
    // 20-character message adds 132.
    qsizetype size = 400;
    for (const auto &item : items)
        size += 80 + item->Key.size() + item->Destino.size() + 2 * item->Mensaje.size();
    QString out;
    out.reserve(size);
    out += kDeclaration;
    out += QLatin1String("\r\n<TXEnvio xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">");
    bool ok = appendAutentificacion(out, "DLLv2-1-0", false);
    out += QLatin1String("<Dadovezo>");
    ok = plain(out, "Control", EnviarTodo ? QStringLiteral("1") : QStringLiteral("0")) && ok;
    // Total is the number of Mensaje elements that follow.
    ok = plain(out, "Total", QString::number(items.size())) && ok;
    for (const auto &item : items) {
        out += QLatin1String("<Mensaje>");
        ok = plain(out, "Id", item->Key) && ok;
        ok = plain(out, "Destino", item->Destino) && ok;
        hex(out, "Texto", item->Mensaje);
        out += QLatin1String("</Mensaje>");
    }
    out += QLatin1String("</Dadovezo></TXEnvio>\r\n");
    // An empty request tells send that some plain field held a character XML cannot carry.
    return ok ? out : QString();
}

QString XMLSendClass::BuildXMLLista()
{
    requireTextsCarried(true);
    const auto &items = mensajes()->list.items();
    qsizetype size = 600;
    // As in BuildXML, with 600 fixed and 60 per item; both the name and the comment go as hex,
    // hence twice each.
    for (const auto &item : items)
        size += 60 + item->Key.size() + item->Destino.size() +
                2 * (item->Mensaje.size() + item->Comentario.size());
    QString out;
    out.reserve(size);
    out += kDeclaration;
    out += QLatin1String("\r\n<TXEnvio xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">");
    bool ok = appendAutentificacion(out, "DLLv2-2-0", true);
    out += QLatin1String("<SyncLista>");
    // The list settings are written in this fixed order, each as escaped text, even when empty.
    const std::pair<const char *, const QString *> fields[] = {
        {"lacc", &Lacc}, {"lborrar", &Lborrar}, {"nborrar", &Nborrar}, {"lpass", &Lpass},
        {"ltag", &Ltag}, {"lresp", &Lresp},     {"lpri", &Lpri}};
    for (const auto &[name, value] : fields)
        ok = plain(out, name, *value) && ok;
    ok = plain(out, "ltotal", QString::number(items.size())) && ok;
    out += QLatin1String("<LCS>");
    for (const auto &item : items) {
        out += QLatin1String("<LC>");
        ok = plain(out, "LCID", item->Key) && ok;
        ok = plain(out, "LCM", item->Destino) && ok;
        hex(out, "LCN", item->Mensaje);
        hex(out, "LCC", item->Comentario);
        out += QLatin1String("</LC>");
    }
    out += QLatin1String("</LCS></SyncLista></TXEnvio>\r\n");
    return ok ? out : QString();
}

bool XMLSendClass::PostXML(const QString &request, const QString &url,
                           const QString &authentication, bool lineBreak, QString &response,
                           const QString &method)
{
    Q_UNUSED(authentication); // kept for the callers; the platform authenticates by Hash
    try {
        QByteArray body;
        body.reserve(SendParam.size() + request.size() + 2);
        // SendParam is put in front of the request only when it is longer than one character.
        if (SendParam.size() > 1)
            body += SendParam.toLatin1();
        // A request from BuildXML or BuildXMLLista holds only Latin-1 characters, higher ones
        // having been refused or turned into references, and a Base64 one only ASCII.
        body += request.toLatin1();
        if (lineBreak)
            body += "\r\n";
        const HttpReply reply = httpPost(url, method.toLatin1(), body);
        if (!reply.completed) {
            // A transport failure: no HTTP status came back, and the error text from httpPost is
            // the response.
            response = QLatin1String("Error ENVXML : ") + reply.error;
            return false;
        }
        const QString text = decodeBody(reply.body, reply.contentType);
        // Only status 200 succeeds. Any other status gives e.g. "Fallo el envio, Error: 500
        // Internal Server Error Respuesta: " followed by the decoded body.
        if (reply.status == 200) {
            response = text;
            return true;
        }
        response = QLatin1String("Fallo el envio, Error: ") + QString::number(reply.status) +
                   QLatin1Char(' ') + reply.statusText + QLatin1String(" Respuesta: ") + text;
        return false;
    } catch (const std::bad_alloc &) {
        response = QStringLiteral("Error ENVXML : No hay memoria suficiente");
        return false;
    }
}

bool XMLSendClass::send(QString &sBuffer, QString &response, bool encode, bool lista)
{
    if (lista) {
        // A list sync whose Lacc is "S" or "D" is sent even with no contacts; any other value
        // needs at least one.
        if (Lacc != QLatin1String("S") && Lacc != QLatin1String("D") &&
            mensajes()->list.Count() < 1) {
            sBuffer = QStringLiteral("No existen Contactos a enviar...");
            return false;
        }
        sBuffer = BuildXMLLista();
    } else {
        if (mensajes()->list.Count() < 1) {
            sBuffer = QStringLiteral("No existen Dadovezo a enviar...");
            return false;
        }
        sBuffer = BuildXML();
    }
    // A failed build returns false with sBuffer empty and nothing posted.
    if (sBuffer.isEmpty())
        return false;
    // The encoded text is both what is posted and what the caller's sBuffer receives.
    if (encode)
        sBuffer = Base64Encode(sBuffer);
    const bool posted =
        PostXML(sBuffer, URL, Autentificacion, true, response, QStringLiteral("POST"));
    // The reply, or the error text in its place, is kept in RXXML and parsed even when the post
    // failed.
    RXXML = response;
    readResponse(response, lista);
    return posted;
}

bool XMLSendClass::SendXML(QString &sBuffer, QString &response, bool encode)
{
    return send(sBuffer, response, encode, false);
}

bool XMLSendClass::SendXMLLista(QString &sBuffer, QString &response, bool encode)
{
    return send(sBuffer, response, encode, true);
}

void XMLSendClass::ReadXMLResponse(const QString &reply)
{
    readResponse(reply, false);
}

void XMLSendClass::ReadXMLListaResponse(const QString &reply)
{
    readResponse(reply, true);
}

void XMLSendClass::readResponse(const QString &reply, bool lista)
{
    const std::shared_ptr<clsRXAutentificacion> rx = rxAutentificacion();
    std::optional<QDomElement> result;
    rx->ParseRXEnvio(withoutDeclaration(reply), result);
    // Acceptance rests on Resultado alone, with spaces around it allowed; ParseRXEnvio's own
    // result is not consulted here.
    if (trimBlanks(rx->Resultado) == QLatin1String("1")) {
        // The trace is prefixed "Ok -> " or "Ko -> " so it shows which way the reply was judged.
        rx->AuTrace = QLatin1String("Ok -> ") + rx->AuTrace;
        if (lista)
            LoadListasFromResponse(result);
        else
            UpdateMensajeResults(result);
    } else {
        rx->AuTrace = QLatin1String("Ko -> ") + rx->AuTrace;
    }
}

void XMLSendClass::UpdateMensajeResults(const std::optional<QDomElement> &result)
{
    const auto items = mensajes()->list.items();
    // Nothing changes with no items, with no result element, or when the result is a list reply's
    // LCS.
    if (items.empty() || !result || result->tagName() != QLatin1String("Dadovezo"))
        return;
    // Each item takes the first reply message with its Id, indexed once to stay linear. The
    // platform took the request: what cannot be read of one message (no Id, a result that is
    // no Boolean) leaves the items it may concern as they were, and never costs the others
    // their results. The trace says which.
    QHash<QString, QDomElement> byId;
    const QString mensajeTag = QStringLiteral("Mensaje");
    const QString idTag = QStringLiteral("Id");
    for (QDomElement m = result->firstChildElement(mensajeTag); !m.isNull();
         m = m.nextSiblingElement(mensajeTag)) {
        const QDomElement id = m.firstChildElement(idTag);
        if (id.isNull()) {
            rxAutentificacion()->AuTrace += QLatin1String(" (Mensaje sin Id)");
            continue;
        }
        // Ids are compared upper-cased, so "ab1" matches "AB1"; the first Mensaje with a given Id
        // wins and later ones are ignored.
        const QString key = id.text().toUpper();
        if (!byId.contains(key))
            byId.insert(key, m);
    }
    for (const auto &item : items) {
        const auto match = byId.constFind(item->Key.toUpper());
        if (match == byId.cend())
            continue;
        const QDomElement resultado = match->firstChildElement(QStringLiteral("Resultado"));
        bool aceptado = false;
        try {
            if (resultado.isNull())
                raiseMissingObject();
            // "1" or "-1" gives true and "0" false; text such as "si" raises, is traced, and
            // leaves the item as it was.
            aceptado = textToBoolean(resultado.text());
        } catch (const automation::Error &e) {
            rxAutentificacion()->AuTrace += QLatin1String(" (Mensaje ") + item->Key +
                                            QLatin1String(" Err: ") + QString::number(e.number) +
                                            QLatin1String(" - ") + e.description + QLatin1Char(')');
            continue;
        }
        item->Resultado = aceptado;
        // A reply message without Comentario gives the item an empty comment.
        item->Comentario = match->firstChildElement(QStringLiteral("Comentario")).text();
    }
}

void XMLSendClass::LoadListasFromResponse(const std::optional<QDomElement> &result)
{
    // A missing result raises the missing-object error out of readResponse, and from there out of
    // the send member.
    if (!result)
        raiseMissingObject();
    // A Dadovezo result adds nothing to the lists.
    if (result->tagName() != QLatin1String("LCS"))
        return;
    const QString lcTag = QStringLiteral("LC");
    for (QDomElement lc = result->firstChildElement(lcTag); !lc.isNull();
         lc = lc.nextSiblingElement(lcTag)) {
        // Each LC needs all four children: a missing one raises and stops the loop, leaving the
        // contacts before it already added.
        const QString id = requiredChild(lc, QStringLiteral("LCID")).text();
        const QString movil = requiredChild(lc, QStringLiteral("LCM")).text();
        const QString name = requiredChild(lc, QStringLiteral("LCN")).text();
        const QString comentario = requiredChild(lc, QStringLiteral("LCC")).text();
        listas()->Add(id, movil, name, comentario);
    }
}

} // namespace cvxml
