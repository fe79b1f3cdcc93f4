/*
 * Exercises the cvXMLSend automation classes through the runtime's late-bound Object wrapper, with
 * no server to reach. Each test creates objects by class name, sets and reads members, and calls
 * the collection methods or the send methods. No URL is set, so every send fails at the transport.
 * The request it built still comes back in the first in-out argument, where the tests parse it as
 * XML and check its tags, its hex fields and its MD5 Hash. initTestCase must run first to point
 * the class registry at a temporary file. The registration test switches to another file and
 * points back to the first at its end.
 */
#include "ErrorOf.h"
#include "runtime/automation.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using automation::Object;

namespace {

// Reads each decoded byte as one Latin-1 character, undoing the hex form the request gives names
// and texts, so a field can be compared with the text that was set.
QString fromHex(const QString &hex)
{
    return QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()));
}

// Collects only element children in document order, skipping text nodes, so a comparison catches a
// missing tag, an extra tag and a reordered one alike.
QStringList childNames(const QDomElement &e)
{
    QStringList names;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        names << c.tagName();
    return names;
}

// Holds what one send gives back: its boolean return and the two in-out strings the call fills.
struct Sent
{
    bool result = false;
    // The request as built (plain or Base64), or the refusal text when there was nothing to send.
    QString sBuffer;
    // The transport's answer or error text; it also ends up in RXXML.
    QString response;
};

// The library refuses to post anywhere without an address, which leaves the request it built.
Sent send(const Object &o, const QString &member, bool encode = false)
{
    // The two empty strings are in-out slots the call overwrites; encode goes third and, when
    // true, makes the request come back in Base64 (see encodedRequestIsBase64).
    QVariantList args{QString(), QString(), encode};
    Sent s;
    // callInOut writes the method's results back into args, so the reads below see the library's
    // values, not the empty strings passed in.
    s.result = o.callInOut(member, args).toBool();
    s.sBuffer = args[0].toString();
    s.response = args[1].toString();
    return s;
}

} // namespace

class tst_cvxmlsend_objects final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Without a valid temporary directory there is no place for the registry file, so nothing
        // else can run.
        QVERIFY(m_dir.isValid());
        // Never the user's own registry: the library next to the program serves the tests.
        automation::registry::setPath(m_dir.filePath(QStringLiteral("classes.ini")));
    }

    // A new XMLSendClass holds an empty message list, an empty SendParam, EnviarTodo false and an
    // RXAutentificacion whose eleven fields all read as empty strings.
    void freshObjectStartsEmpty()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        QCOMPARE(o.ref()->className(), QStringLiteral("cvXMLSend.XMLSendClass"));
        QCOMPARE(o.getObject(QStringLiteral("XMLMensajes")).get(QStringLiteral("Count")).toInt(),
                 0);
        QCOMPARE(o.get(QStringLiteral("SendParam")).toString(), QString());
        QCOMPARE(o.get(QStringLiteral("EnviarTodo")), QVariant(false));
        const Object rx = o.getObject(QStringLiteral("RXAutentificacion"));
        for (const char *name : {"Usuario", "Time", "Resultado", "Comentario", "Saldo", "Movil",
                                 "Version", "AuTrace", "CADD", "CUP", "CERR"})
            QCOMPARE(rx.get(QLatin1String(name)), QVariant(QString()));
        // The same held object comes back on every read.
        QCOMPARE(o.getObject(QStringLiteral("RXAutentificacion")).ref(), rx.ref());
    }

    // Class names and member names match in any case, but a name that only resembles a member
    // ("Usuarios") or a member that cannot be assigned (RXXML) raises 438.
    void membersResolveWithoutRegardToCase()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.xmlSENDclass"));
        o.set(QStringLiteral("usuario"), QStringLiteral("ana"));
        o.set(QStringLiteral("url"), QStringLiteral("http://x"));
        QCOMPARE(o.get(QStringLiteral("USUARIO")).toString(), QStringLiteral("ana"));
        QCOMPARE(o.get(QStringLiteral("Url")).toString(), QStringLiteral("http://x"));
        QCOMPARE(o.getObject(QStringLiteral("rxautentificacion")).get(QStringLiteral("saldo")),
                 QVariant(QString()));
        QCOMPARE(errorOf([&] { o.get(QStringLiteral("Usuarios")); }), 438);
        QCOMPARE(errorOf([&] { o.set(QStringLiteral("RXXML"), QStringLiteral("x")); }), 438);
    }

    void collectionsWorkByPosition()
    {
        const Object list = automation::createObject(QStringLiteral("cvXMLSend.XMLMensajes"));
        // An empty collection rejects position 1 with 9, so positions are checked against Count
        // before any item exists.
        QCOMPARE(errorOf([&] { list.get(QStringLiteral("Item"), {1}); }), 9);
        // Add returns the new item. Its three arguments become Key, Destino and Mensaje, as the
        // checks on items 1 and 3 show. Resultado starts false.
        const Object first = Object(automation::toObject(
            list.call(QStringLiteral("Add"),
                      {QStringLiteral("k1"), QStringLiteral("600"), QStringLiteral("hola")})));
        QCOMPARE(first.get(QStringLiteral("Key")).toString(), QStringLiteral("k1"));
        QCOMPARE(first.get(QStringLiteral("Resultado")), QVariant(false));
        list.call(QStringLiteral("AddContacto"),
                  {2, QStringLiteral("601"), QStringLiteral("Ana"), QStringLiteral("nota")});
        // Arguments that are not text are turned into text: true becomes "True" and 1.5 becomes
        // "1.5".
        list.call(QStringLiteral("Add"), {3, true, 1.5});
        QCOMPARE(list.get(QStringLiteral("Count")).toInt(), 3);

        // Items carry no key: a text index fails even when it looks like a number.
        QCOMPARE(errorOf([&] { list.get(QStringLiteral("Item"), {QStringLiteral("1")}); }), 5);
        // Position 0 and position Count+1 (4 here) both raise 9, so the valid range is 1..Count.
        QCOMPARE(errorOf([&] { list.get(QStringLiteral("Item"), {0}); }), 9);
        QCOMPARE(errorOf([&] { list.get(QStringLiteral("Item"), {4}); }), 9);
        const Object third = list.getObject(QStringLiteral("Item"), {3});
        QCOMPARE(third.get(QStringLiteral("Destino")).toString(), QStringLiteral("True"));
        QCOMPARE(third.get(QStringLiteral("Mensaje")).toString(), QStringLiteral("1.5"));
        // The default member is Item.
        const Object second = list.getObject(QString(), {2});
        QCOMPARE(second.get(QStringLiteral("Comentario")).toString(), QStringLiteral("nota"));
        QCOMPARE(list.ref()->defaultMember(), QStringLiteral("Item"));

        // Removing position 1 shifts later items down: Count goes from 3 to 2 and the former
        // second item is now at position 1.
        list.call(QStringLiteral("Remove"), {1});
        QCOMPARE(list.get(QStringLiteral("Count")).toInt(), 2);
        QCOMPARE(list.getObject(QStringLiteral("Item"), {1}).ref(), second.ref());
        // Remove rejects a text argument with 5, and a position past the new Count (3 > 2) with 9.
        QCOMPARE(errorOf([&] { list.call(QStringLiteral("Remove"), {QStringLiteral("x")}); }), 5);
        QCOMPARE(errorOf([&] { list.call(QStringLiteral("Remove"), {3}); }), 9);

        // The standard enumeration walks XMLMensajes in order.
        const Object e = list.getObject(QStringLiteral("_NewEnum"));
        // Next yields the items in order (the former second item, then the one keyed "3") and an
        // invalid variant past the end. Reset starts the walk again from the first item.
        QCOMPARE(automation::toObject(e.call(QStringLiteral("Next"))), second.ref());
        QCOMPARE(e.getObject(QStringLiteral("Next")).get(QStringLiteral("Key")).toString(),
                 QStringLiteral("3"));
        QVERIFY(!e.call(QStringLiteral("Next")).isValid());
        e.call(QStringLiteral("Reset"));
        QCOMPARE(automation::toObject(e.call(QStringLiteral("Next"))), second.ref());
    }

    // XMLListas takes four arguments in Add and answers Item by name. An empty member name and
    // _NewEnum both raise 438 here; enumeration goes through NewEnum instead.
    void listasHasNoDefaultMember()
    {
        const Object listas = automation::createObject(QStringLiteral("cvXMLSend.XMLListas"));
        listas.call(QStringLiteral("Add"),
                    {1, QStringLiteral("600"), QStringLiteral("Ana"), QStringLiteral("c")});
        QCOMPARE(listas.getObject(QStringLiteral("Item"), {1}).get(QStringLiteral("Movil")),
                 QVariant(QStringLiteral("600")));
        QCOMPARE(errorOf([&] { listas.get(QString(), {1}); }), 438);
        QCOMPARE(errorOf([&] { listas.get(QStringLiteral("_NewEnum")); }), 438);
        const Object e = listas.getObject(QStringLiteral("NewEnum"));
        QCOMPARE(e.getObject(QStringLiteral("Next")).get(QStringLiteral("Name")).toString(),
                 QStringLiteral("Ana"));
    }

    void argumentsAreCheckedLikeLateBinding()
    {
        const Object list = automation::createObject(QStringLiteral("cvXMLSend.XMLMensajes"));
        // A Null database value cannot become a text.
        QCOMPARE(errorOf([&] {
                     // The null in the third argument raises 94, and no contact is added.
                     list.call(QStringLiteral("AddContacto"), {1, 2, QVariant(), 4});
                 }),
                 94);
        // Two arguments where Add needs three raise 450, and nothing is added, as Count 0
        // confirms.
        QCOMPARE(errorOf([&] { list.call(QStringLiteral("Add"), {1, 2}); }), 450);
        QCOMPARE(list.get(QStringLiteral("Count")).toInt(), 0);
        // Add reached through getObject still adds the item and hands it back as an object.
        const Object item = list.getObject(QStringLiteral("Add"), {1, 2, 3});
        // Resultado converts the text "true" and the number 0 to booleans; "si" has no boolean
        // form and raises 13.
        item.set(QStringLiteral("Resultado"), QStringLiteral("true"));
        QCOMPARE(item.get(QStringLiteral("Resultado")), QVariant(true));
        item.set(QStringLiteral("Resultado"), 0);
        QCOMPARE(item.get(QStringLiteral("Resultado")), QVariant(false));
        QCOMPARE(errorOf([&] { item.set(QStringLiteral("Resultado"), QStringLiteral("si")); }), 13);
    }

    void objectReferencesFollowTheirRules()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        const Object rx = o.getObject(QStringLiteral("RXAutentificacion"));
        rx.set(QStringLiteral("AuTrace"), QStringLiteral("old"));
        // Assigning an empty Object drops the held RXAutentificacion. The next read builds a fresh
        // one with empty fields, while the old reference keeps its own value.
        o.setRef(QStringLiteral("RXAutentificacion"), Object());
        const Object fresh = o.getObject(QStringLiteral("RXAutentificacion"));
        QVERIFY(fresh.ref() != rx.ref());
        QCOMPARE(fresh.get(QStringLiteral("AuTrace")).toString(), QString());
        QCOMPARE(rx.get(QStringLiteral("AuTrace")).toString(), QStringLiteral("old"));

        // A list of another class does not fit; a value is not an object.
        const Object listas = automation::createObject(QStringLiteral("cvXMLSend.XMLListas"));
        // XMLMensajes accepts only an object of its own class by reference (an XMLListas gives
        // 13); a plain value set on it raises 438.
        QCOMPARE(errorOf([&] { o.setRef(QStringLiteral("XMLMensajes"), listas); }), 13);
        QCOMPARE(errorOf([&] { o.set(QStringLiteral("XMLMensajes"), 1); }), 438);
        o.setRef(QStringLiteral("XMLListas"), listas);
        QCOMPARE(o.getObject(QStringLiteral("XMLListas")).ref(), listas.ref());

        // Options gives back whatever was stored, object or value.
        o.set(QStringLiteral("Options"), 42);
        QCOMPARE(o.get(QStringLiteral("Options")).toInt(), 42);
        o.setRef(QStringLiteral("Options"), listas);
        QCOMPARE(o.getObject(QStringLiteral("Options")).ref(), listas.ref());
    }

    void replacedListIsTheOneSent()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        const Object other = automation::createObject(QStringLiteral("cvXMLSend.XMLMensajes"));
        other.call(QStringLiteral("Add"),
                   {QStringLiteral("otro"), QStringLiteral("600"), QStringLiteral("x")});
        // After setRef, SendXML serializes the replacement list: its "otro" item appears and the
        // old list's item 1 does not.
        o.setRef(QStringLiteral("XMLMensajes"), other);
        const Sent s = send(o, QStringLiteral("SendXML"));
        QVERIFY(s.sBuffer.contains(QLatin1String("<Id>otro</Id>")));
        QVERIFY(!s.sBuffer.contains(QLatin1String("<Id>1</Id>")));
    }

    void messageRequestIsBuiltExactly()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        // Both Usuario and Clave carry non-ASCII Latin-1 characters, so they exercise the hex
        // encoding and the bytes fed to the hash.
        o.set(QStringLiteral("Usuario"), QStringLiteral("usuário"));
        o.set(QStringLiteral("Clave"), QStringLiteral("clave ñ"));
        o.set(QStringLiteral("EnviarTodo"), true);
        const Object list = o.getObject(QStringLiteral("XMLMensajes"));
        // Id and Destino contain XML special characters, so the escaping can be checked. The
        // second message has an empty text, which must give an empty Texto element.
        list.call(QStringLiteral("Add"),
                  {QStringLiteral("A&1"), QStringLiteral("0034<6"), QStringLiteral("Año 5ÿ")});
        list.call(QStringLiteral("Add"),
                  {QStringLiteral("2"), QStringLiteral("0034600"), QString()});

        const Sent s = send(o, QStringLiteral("SendXML"));
        // With no URL the send fails. The response starts with the ENVXML prefix, RXXML mirrors
        // it, and AuTrace records a Ko with an empty root, since no reply was parsed.
        QVERIFY(!s.result);
        QVERIFY(s.response.startsWith(QLatin1String("Error ENVXML : ")));
        QCOMPARE(o.get(QStringLiteral("RXXML")).toString(), s.response);
        QVERIFY(
            o.getObject(QStringLiteral("RXAutentificacion"))
                .get(QStringLiteral("AuTrace"))
                .toString()
                .startsWith(QLatin1String("Ko -> (01) (rootXML = XML[]) (oNode = Nothing [])")));

        const QString declaration =
            QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1"?>)");
        QVERIFY(s.sBuffer.startsWith(declaration));
        const QString body = s.sBuffer.mid(declaration.size()).trimmed();
        // The body is written without indentation, so no whitespace may sit between a closing and
        // an opening tag.
        QVERIFY(!body.contains(QRegularExpression(QStringLiteral(">\\s+<"))));
        QDomDocument doc;
        QVERIFY(doc.setContent(s.sBuffer));
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.tagName(), QStringLiteral("TXEnvio"));
        // The root carries exactly one attribute, the dt namespace declaration.
        QCOMPARE(root.attributes().count(), 1);
        QCOMPARE(root.attribute(QStringLiteral("xmlns:dt")),
                 QStringLiteral("urn:schemas-microsoft-com:datatypes"));
        QCOMPARE(childNames(root), QStringList({"Autentificacion", "Dadovezo"}));

        const QDomElement auth = root.firstChildElement();
        QCOMPARE(childNames(auth), QStringList({"Usuario", "Remitente", "App", "Time", "Hash"}));
        const auto text = [](const QDomElement &parent, const char *name) {
            return parent.firstChildElement(QLatin1String(name)).text();
        };
        // Usuario and App are hex-coded. Remitente stays empty when it was never set. The default
        // App also reads back from the object after the send.
        QCOMPARE(fromHex(text(auth, "Usuario")), QStringLiteral("usuário"));
        QCOMPARE(text(auth, "Remitente"), QString());
        QCOMPARE(fromHex(text(auth, "App")), QStringLiteral("DLLv2-1-0"));
        QCOMPARE(o.get(QStringLiteral("App")).toString(), QStringLiteral("DLLv2-1-0"));
        const QString time = text(auth, "Time");
        // Time has fourteen digits, and the same value is stored in TimeStamp, so the expected
        // hash can be recomputed from it.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{14}$")).match(time).hasMatch());
        QCOMPARE(o.get(QStringLiteral("TimeStamp")).toString(), time);
        // Hash is the upper-case hex MD5 of the Latin-1 bytes of user, time and password joined in
        // that order. The password itself never appears among the Autentificacion children.
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(QStringLiteral("usuário%1clave ñ").arg(time).toLatin1(),
                                     QCryptographicHash::Md5)
                .toHex()
                .toUpper());
        QCOMPARE(text(auth, "Hash"), hash);
        QCOMPARE(o.get(QStringLiteral("Hash")).toString(), hash);

        const QDomElement batch = auth.nextSiblingElement();
        // Control and Total (2 for two messages) come first, then one Mensaje per item in list
        // order.
        QCOMPARE(childNames(batch), QStringList({"Control", "Total", "Mensaje", "Mensaje"}));
        QCOMPARE(text(batch, "Control"), QStringLiteral("1"));
        QCOMPARE(text(batch, "Total"), QStringLiteral("2"));
        const QDomElement first = batch.firstChildElement(QStringLiteral("Mensaje"));
        QCOMPARE(childNames(first), QStringList({"Id", "Destino", "Texto"}));
        QCOMPARE(text(first, "Id"), QStringLiteral("A&1"));
        QCOMPARE(text(first, "Destino"), QStringLiteral("0034<6"));
        // text() returns unescaped content, so the raw buffer is checked separately for &amp; and
        // &lt;.
        QVERIFY(s.sBuffer.contains(QLatin1String("<Id>A&amp;1</Id><Destino>0034&lt;6</Destino>")));
        // Each character gives its ISO-8859-1 byte: "ñ" F1, "ÿ" FF.
        QCOMPARE(text(first, "Texto"), QStringLiteral("41F16F2035FF"));
        QCOMPARE(text(first.nextSiblingElement(), "Texto"), QString());
    }

    void listRequestIsBuiltExactly()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        // App " " is hex-coded to 20 (one byte for a space), and Autentificacion gains a trailing
        // lista element, here reading 1.
        o.set(QStringLiteral("App"), QStringLiteral(" "));
        o.set(QStringLiteral("Lacc"), QStringLiteral("U"));
        o.set(QStringLiteral("Ltag"), QStringLiteral("a&b"));
        o.set(QStringLiteral("Lpri"), QStringLiteral("1"));
        o.getObject(QStringLiteral("XMLMensajes"))
            .call(QStringLiteral("AddContacto"),
                  {7, QStringLiteral("0034600"), QStringLiteral("Ana"), QStringLiteral("ñ")});
        const Sent s = send(o, QStringLiteral("SendXMLLista"));
        QDomDocument doc;
        QVERIFY(doc.setContent(s.sBuffer));
        const QDomElement auth = doc.documentElement().firstChildElement();
        QCOMPARE(childNames(auth),
                 QStringList({"Usuario", "Remitente", "App", "Time", "Hash", "lista"}));
        QCOMPARE(auth.firstChildElement(QStringLiteral("App")).text(), QStringLiteral("20"));
        QCOMPARE(auth.lastChildElement().text(), QStringLiteral("1"));
        const QDomElement sync = auth.nextSiblingElement();
        QCOMPARE(sync.tagName(), QStringLiteral("SyncLista"));
        QCOMPARE(childNames(sync), QStringList({"lacc", "lborrar", "nborrar", "lpass", "ltag",
                                                "lresp", "lpri", "ltotal", "LCS"}));
        // ltag is plain text, not hex, so "a&b" comes back unchanged after escaping. ltotal counts
        // the contacts sent.
        QCOMPARE(sync.firstChildElement(QStringLiteral("ltag")).text(), QStringLiteral("a&b"));
        QCOMPARE(sync.firstChildElement(QStringLiteral("ltotal")).text(), QStringLiteral("1"));
        const QDomElement lc = sync.lastChildElement().firstChildElement();
        QCOMPARE(childNames(lc), QStringList({"LCID", "LCM", "LCN", "LCC"}));
        // LCN and LCC are hex, one byte per character: "Ana" gives three bytes and "ñ" gives the
        // single byte F1.
        QCOMPARE(lc.firstChildElement(QStringLiteral("LCN")).text(), QStringLiteral("416E61"));
        QCOMPARE(lc.firstChildElement(QStringLiteral("LCC")).text(), QStringLiteral("F1"));
    }

    // Once SendXML has run, a later list request on the same object carries the App value that
    // send left behind. A fresh object that only sends a list gets a different default.
    void defaultTagStaysWithTheObject()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        send(o, QStringLiteral("SendXML"));
        const Sent lista = send(o, QStringLiteral("SendXMLLista"));
        QVERIFY(lista.sBuffer.contains(QLatin1String("<App>444C4C76322D312D30</App>")));

        const Object p = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        p.set(QStringLiteral("Lacc"), QStringLiteral("S"));
        send(p, QStringLiteral("SendXMLLista"));
        QCOMPARE(p.get(QStringLiteral("App")).toString(), QStringLiteral("DLLv2-2-0"));
    }

    // For messages and for Lacc U, lowercase s or empty, an empty list is refused with a message;
    // for S and D the list request goes out with no contacts. Since s refuses and S sends, Lacc is
    // matched case-sensitively.
    void nothingToSend_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("lacc");
        QTest::addColumn<QString>("refusal");
        const QString contactos = QStringLiteral("No existen Contactos a enviar...");
        QTest::newRow("messages") << "SendXML" << QString()
                                  << QStringLiteral("No existen Dadovezo a enviar...");
        QTest::newRow("lista U") << "SendXMLLista"
                                 << "U" << contactos;
        QTest::newRow("lista s") << "SendXMLLista"
                                 << "s" << contactos;
        QTest::newRow("lista empty") << "SendXMLLista" << QString() << contactos;
        QTest::newRow("lista S") << "SendXMLLista"
                                 << "S" << QString();
        QTest::newRow("lista D") << "SendXMLLista"
                                 << "D" << QString();
    }
    void nothingToSend()
    {
        QFETCH(QString, member);
        QFETCH(QString, lacc);
        QFETCH(QString, refusal);
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        o.set(QStringLiteral("Lacc"), lacc);
        QVariantList args{QString(), QStringLiteral("untouched")};
        QCOMPARE(o.callInOut(member, args), QVariant(false));
        // An empty refusal marks the rows that reached the transport.
        if (refusal.isEmpty()) {
            // Sent without contacts, so it reached the transport.
            QVERIFY(args[0].toString().contains(QLatin1String("<ltotal>0</ltotal><LCS></LCS>")));
            QVERIFY(args[1].toString().startsWith(QLatin1String("Error ENVXML : ")));
        } else {
            // The refusal text replaces the first argument, the second keeps its value, and RXXML
            // and AuTrace stay empty: no request was attempted.
            QCOMPARE(args[0].toString(), refusal);
            QCOMPARE(args[1].toString(), QStringLiteral("untouched"));
            QCOMPARE(o.get(QStringLiteral("RXXML")).toString(), QString());
            QCOMPARE(
                o.getObject(QStringLiteral("RXAutentificacion")).get(QStringLiteral("AuTrace")),
                QVariant(QString()));
        }
    }

    void encodedRequestIsBase64()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        const Sent s = send(o, QStringLiteral("SendXML"), true);
        // The encoded request is broken with CRLF into lines of 76 characters, and decoding it
        // gives back the Latin-1 XML with its declaration.
        const QStringList lines = s.sBuffer.split(QStringLiteral("\r\n"));
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines.first().size(), 76);
        const QString xml = QString::fromLatin1(QByteArray::fromBase64(s.sBuffer.toLatin1()));
        QVERIFY(xml.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")));
        QVERIFY(xml.contains(QLatin1String("<Id>1</Id>")));
    }

    void requestThatCannotBeXmlIsNotSent()
    {
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        // The \x01 control character in the Id cannot appear in XML, so the send returns false
        // with an empty buffer and leaves the response untouched.
        o.getObject(QStringLiteral("XMLMensajes"))
            .call(QStringLiteral("Add"), {QStringLiteral("a\x01"), 2, 3});
        QVariantList args{QString(), QStringLiteral("untouched")};
        QCOMPARE(o.callInOut(QStringLiteral("SendXML"), args), QVariant(false));
        QCOMPARE(args[0].toString(), QString());
        QCOMPARE(args[1].toString(), QStringLiteral("untouched"));
    }

    // A hex field carries one ISO-8859-1 byte a character: a character beyond that set is
    // refused, the request is not built, and the object keeps what it had.
    void textsBeyondLatin1AreNotSent_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<bool>("lista");
        QTest::addColumn<QString>("texto");
        // Three texts outside Latin-1, each tried in every hex field of both requests, give 3 × (4
        // + 3) = 21 rows.
        for (const auto &[nombre, texto] : {std::pair{"euro", QStringLiteral("20€")},
                                            std::pair{"emoji", QStringLiteral("\U0001F600")},
                                            std::pair{"Arabic", QStringLiteral("مرحبا")}}) {
            for (const char *campo : {"Usuario", "Remitente", "App", "Texto"})
                QTest::addRow("%s in %s", nombre, campo) << campo << false << texto;
            for (const char *campo : {"Usuario", "LCN", "LCC"})
                QTest::addRow("%s in list %s", nombre, campo) << campo << true << texto;
        }
    }
    void textsBeyondLatin1AreNotSent()
    {
        QFETCH(QString, campo);
        QFETCH(bool, lista);
        QFETCH(QString, texto);
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        // Lacc U makes the list request one that would be sent. The URL targets a port meant to
        // refuse connections, so any request that got through would show up as a transport error.
        o.set(QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:1/"));
        o.set(QStringLiteral("Lacc"), QStringLiteral("U"));
        // Usuario, Remitente and App are object members; Texto, LCN and LCC enter through the
        // item's arguments.
        if (campo == QLatin1String("Usuario") || campo == QLatin1String("Remitente") ||
            campo == QLatin1String("App"))
            o.set(campo, texto);
        const Object items = o.getObject(QStringLiteral("XMLMensajes"));
        if (lista)
            items.call(QStringLiteral("AddContacto"),
                       {1, QStringLiteral("0034600000001"),
                        campo == QLatin1String("LCN") ? texto : QStringLiteral("Ana"),
                        campo == QLatin1String("LCC") ? texto : QString()});
        else
            items.call(QStringLiteral("Add"),
                       {1, QStringLiteral("0034600000001"),
                        campo == QLatin1String("Texto") ? texto : QStringLiteral("hola")});
        QVariantList args{QStringLiteral("buffer"), QStringLiteral("respuesta")};
        // The refusal raises 5 and leaves both arguments, RXXML, TimeStamp and Hash as they were,
        // so it happens before any of them is written.
        QCOMPARE(errorOf([&] {
                     o.callInOut(lista ? QStringLiteral("SendXMLLista") : QStringLiteral("SendXML"),
                                 args);
                 }),
                 5);
        QCOMPARE(args, (QVariantList{QStringLiteral("buffer"), QStringLiteral("respuesta")}));
        QCOMPARE(o.get(QStringLiteral("RXXML")).toString(), QString());
        QCOMPARE(o.get(QStringLiteral("TimeStamp")).toString(), QString());
        QCOMPARE(o.get(QStringLiteral("Hash")).toString(), QString());
    }

    // The Hash takes the user name in the bytes its field carries (a C1 control is its own
    // byte there, not the code page's "?"), and the password, never sent, in the code page.
    void hashCoversTheUserAsSent()
    {
        // U+0085 is a C1 control with its own Latin-1 byte, so the hex field must carry 85 for it
        // and F1 for "ñ".
        const QString usuario = QStringLiteral("ana\u0085ñ");
        const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLSendClass"));
        o.set(QStringLiteral("Usuario"), usuario);
        o.set(QStringLiteral("Clave"), QStringLiteral("clave€"));
        o.getObject(QStringLiteral("XMLMensajes")).call(QStringLiteral("Add"), {1, 2, 3});
        const Sent s = send(o, QStringLiteral("SendXML"));
        QDomDocument doc;
        QVERIFY(doc.setContent(s.sBuffer));
        const QDomElement auth = doc.documentElement().firstChildElement();
        const QByteArray enviado = QByteArray::fromHex(
            auth.firstChildElement(QStringLiteral("Usuario")).text().toLatin1());
        QCOMPARE(enviado, QByteArray("ana\x85\xF1"));
        const QByteArray digerido =
            enviado + auth.firstChildElement(QStringLiteral("Time")).text().toLatin1() +
            QByteArray("clave\x80");
        QCOMPARE(
            auth.firstChildElement(QStringLiteral("Hash")).text(),
            QString::fromLatin1(
                QCryptographicHash::hash(digerido, QCryptographicHash::Md5).toHex().toUpper()));
    }

    // Uses its own registry file so registration does not disturb the one the other tests use, and
    // points back to classes.ini at the end.
    void registrationWritesTheLibraryPath()
    {
        const QString registry = m_dir.filePath(QStringLiteral("register.ini"));
        automation::registry::setPath(registry);
        const QString path = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("libcvXMLSend.so"));
        QLibrary lib(path);
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        // The three entry points share the RegisterFn signature and return integer status codes.
        const auto reg = reinterpret_cast<automation::RegisterFn>(lib.resolve("cvRegisterServer"));
        const auto unreg =
            reinterpret_cast<automation::RegisterFn>(lib.resolve("cvUnregisterServer"));
        const auto canUnload =
            reinterpret_cast<automation::RegisterFn>(lib.resolve("cvCanUnloadNow"));
        QVERIFY(reg && unreg && canUnload);

        // Registering returns 0 and maps each of the three class names to this library, compared
        // by canonical path so that symlinks do not matter.
        QCOMPARE(reg(), 0);
        for (const char *progId :
             {"cvXMLSend.XMLSendClass", "cvXMLSend.XMLMensajes", "cvXMLSend.XMLListas"})
            QCOMPARE(QFileInfo(automation::registry::libraryFor(QLatin1String(progId)))
                         .canonicalFilePath(),
                     QFileInfo(path).canonicalFilePath());
        {
            const Object o = automation::createObject(QStringLiteral("cvXMLSend.XMLListas"));
            QCOMPARE(canUnload(), 1);
        }
        QCOMPARE(canUnload(), 0);
        // After unregistering, the class no longer maps to any library, and creating a name that
        // is not registered raises 429.
        QCOMPARE(unreg(), 0);
        QCOMPARE(automation::registry::libraryFor(QStringLiteral("cvXMLSend.XMLSendClass")),
                 QString());
        QCOMPARE(errorOf([] { automation::createObject(QStringLiteral("cvXMLSend.XMLMensaje")); }),
                 429);
        automation::registry::setPath(m_dir.filePath(QStringLiteral("classes.ini")));
    }

private:
    // Holds the registry files for the whole run and is removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

CVM_TEST_GUILESS_MAIN(tst_cvxmlsend_objects)
#include "tst_cvxmlsend_objects.moc"
