/*
 * Checks the cvxml codec helpers and the XMLSendClass reply readers. MD5 digests are compared with
 * QCryptographicHash, Base64 with Qt's encoder plus CRLF line breaks, and hex and XML escaping
 * with fixed tables. Replies are plain strings built from the helpers below, mostly by editing
 * kAuthOk, and passed to ReadXMLResponse or ReadXMLListaResponse. Each test then inspects the
 * authentication fields, the AuTrace text, the message items or the list entries. errorOf turns a
 * raised automation::Error into its number, so a test can assert that a read raised nothing (0) or
 * a given error such as 91.
 */
#include "ErrorOf.h"
#include "cvXMLSend/Codec.h"
#include "cvXMLSend/XMLSendClass.h"
#include "cvXMLSend/cvMD5.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QTest>

using namespace cvxml;

namespace {

// Wraps an authentication block and any following result blocks in the RXEnvio root, with
// Autentificacion always first.
QString reply(const QString &auth, const QString &rest = {})
{
    return QStringLiteral("<RXEnvio><Autentificacion>") + auth +
           QStringLiteral("</Autentificacion>") + rest + QStringLiteral("</RXEnvio>");
}

// An accepted authentication block: Resultado is 1 and every field is present. Tests edit it with
// replace or remove on these exact substrings, so a change in spacing or order here makes those
// edits match nothing.
const QString kAuthOk = QStringLiteral("<Usuario>u</Usuario><Time>20240102030405</Time>"
                                       "<Resultado>1</Resultado><Comentario>OK</Comentario>"
                                       "<Saldo>95</Saldo><Movil>0034600</Movil>"
                                       "<Version>326</Version>");

QString mensaje(const QString &id, const QString &resultado, const QString &comentario)
{
    // The three-argument arg fills %1 to %3 in a single pass, so a value that itself contains "%1"
    // is not substituted again.
    return QStringLiteral("<Mensaje><Id>%1</Id><Resultado>%2</Resultado><Comentario>%3"
                          "</Comentario></Mensaje>")
        .arg(id, resultado, comentario);
}

// The text the trace ends with when a node the reader needs is absent. The leading blank is part
// of what is compared.
const QString kMissingObject =
    QStringLiteral(" Err: 91 - Object variable or With block variable not set");

} // namespace

// Each slot builds a fresh XMLSendClass, except for the build clock, which is a setting outside
// any object.
class tst_cvxmlsend_codec final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void digestMatchesQtForEveryLengthUpTo130()
    {
        // Lengths 0 to 130 pass through every MD5 padding case: 55 and 56 bytes, where the length
        // field no longer fits and an extra block is needed, 64, 119 and 120, and inputs of two
        // full blocks or more.
        for (int n = 0; n <= 130; ++n) {
            QString text;
            for (int i = 0; i < n; ++i)
                text += QChar(u'a' + (i * 7 + n) % 26);
            // The class returns uppercase hex, so the Qt digest is uppercased to compare.
            const QByteArray expected =
                QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5)
                    .toHex()
                    .toUpper();
            QCOMPARE(cvMD5().DigestStrToHexStr(text), QString::fromLatin1(expected));
        }
    }

    void digestTakesWindows1252Bytes()
    {
        // "ñ" is the single byte F1 and "€" the byte 80, not their UTF-8 forms.
        const QString text = QStringLiteral("usuarioñ20240101120000contraseña€");
        // Qt has no Windows-1252 codec here. Swapping € for U+0080 lets toLatin1 yield the byte
        // 0x80, and ñ is already the Latin-1 byte F1.
        QByteArray bytes = QString(text).replace(QChar(0x20AC), QChar(0x80)).toLatin1();
        // Guards the expected value itself: exactly one € must have been turned into 0x80.
        QCOMPARE(bytes.count('\x80'), 1);
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
        cvMD5 md5;
        QCOMPARE(md5.DigestStrToHexStr(text), expected);
        // One object serves several digests in turn.
        QCOMPARE(md5.DigestStrToHexStr(QString()),
                 QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    }

    void digestFedInPieces()
    {
        // 200 bytes is more than three 64-byte blocks, so the pieces cross block boundaries inside
        // the buffered state.
        const QByteArray data(200, 'x');
        cvMD5 md5;
        md5.MD5Init();
        // Pieces of 13 bytes: fifteen full pieces make 195 bytes, and qMin trims the last one to
        // 5.
        for (int i = 0; i < data.size(); i += 13)
            md5.MD5Update(qMin<qsizetype>(13, data.size() - i),
                          reinterpret_cast<const unsigned char *>(data.constData() + i));
        // The order Init, Update repeated, then Final must hold before GetValues gives the hex
        // digest.
        md5.MD5Final();
        QCOMPARE(md5.GetValues(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper()));
    }

    void base64MatchesQtWithLineBreaks()
    {
        for (int n = 0; n <= 200; ++n) {
            QString text;
            for (int i = 0; i < n; ++i)
                text += QChar(char16_t(0xA0 + (i * 31 + n) % 96)); // Latin-1 letters and signs
            const QByteArray plain = text.toLatin1().toBase64();
            QByteArray expected;
            // The expected output is cut into 76-character lines. CRLF follows every full line,
            // including a last line that is exactly 76 long, but never a shorter last line.
            for (qsizetype i = 0; i < plain.size(); i += 76) {
                expected += plain.mid(i, 76);
                if (i + 76 <= plain.size())
                    expected += "\r\n";
            }
            QCOMPARE(Base64Encode(text), QString::fromLatin1(expected));
        }
    }

    void base64LineEnds_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("size");
        // 57 bytes are 19 groups, which is exactly 76 characters, plus CRLF gives 78. The 56 and
        // 55 rows also give 76 characters but end in one or two '=' before the CRLF.
        QTest::newRow("57") << 57 << QStringLiteral("\r\n") << 78;
        QTest::newRow("56") << 56 << QStringLiteral("=\r\n") << 78;
        QTest::newRow("55") << 55 << QStringLiteral("==\r\n") << 78;
        // 54 bytes are 18 groups, 72 characters, a short line with no padding and no CRLF.
        QTest::newRow("54") << 54 << QString() << 72;
        // 114 bytes are 38 groups, 152 characters: two full lines, each followed by CRLF, giving
        // 156.
        QTest::newRow("114") << 114 << QStringLiteral("\r\n") << 156;
    }
    void base64LineEnds()
    {
        QFETCH(int, length);
        QFETCH(QString, tail);
        QFETCH(int, size);
        const QString out = Base64Encode(QString(length, QLatin1Char('z')));
        QCOMPARE(out.size(), size);
        if (!tail.isEmpty())
            QVERIFY(out.endsWith(tail));
        // Padding must close the last line and never be pushed past a line break.
        QVERIFY(!out.endsWith(QLatin1String("=\r\n=")));
    }

    void base64OfEuroUsesItsCodePageByte()
    {
        // € becomes the single byte 0x80, binary 10000000. Its first six bits give index 32 ('g'),
        // the remaining bits give 'A', and two '=' pad the group.
        QCOMPARE(Base64Encode(QStringLiteral("€")), QStringLiteral("gA=="));
        QCOMPARE(MyASC(QStringLiteral("€uro")), 0x80);
        // MyASC reads the code page byte of the first character, and an empty string gives 0
        // rather than raising.
        QCOMPARE(MyASC(QString()), 0);
    }

    // StrToHex keeps only the low byte of each UTF-16 unit, so characters outside Latin-1 lose
    // their high byte.
    void hexTakesTheLowByteOfEachUnit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("616263");
        QTest::newRow("control") << QStringLiteral("\n\t") << QStringLiteral("0A09");
        QTest::newRow("enye") << QStringLiteral("ñ") << QStringLiteral("F1");
        // € is U+20AC, and its low byte AC is all that is kept.
        QTest::newRow("euro") << QStringLiteral("€") << QStringLiteral("AC");
        QTest::newRow("blank") << QStringLiteral(" ") << QStringLiteral("20");
        // The emoji is the surrogate pair D83D DE00. Their low bytes 3D and 00 give "3D00", four
        // hex digits for one character.
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QStringLiteral("3D00");
    }
    void hexTakesTheLowByteOfEachUnit()
    {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(StrToHex(text), hex);
    }

    // Markup characters become entities, but quotes stay as they are. Latin-1 is kept literally,
    // and anything above it becomes a decimal character reference, one per code point even for a
    // surrogate pair.
    void escapingKeepsTheTextReadable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("ok");
        QTest::newRow("markup") << QStringLiteral("a&b<c>d\"'")
                                << QStringLiteral("a&amp;b&lt;c&gt;d\"'") << true;
        QTest::newRow("latin1 stays") << QStringLiteral("añá") << QStringLiteral("añá") << true;
        QTest::newRow("beyond latin1")
            << QStringLiteral("5€") << QStringLiteral("5&#8364;") << true;
        QTest::newRow("pair") << QStringLiteral("\U0001F600") << QStringLiteral("&#128512;")
                              << true;
        // A parser would read a bare CR back as a line feed.
        QTest::newRow("line breaks")
            << QStringLiteral("a\r\nb\tc\n") << QStringLiteral("a&#13;\nb\tc\n") << true;
        // For text that cannot be written as XML, appendEscaped reports false. The rows carry no
        // expected output because it is not compared.
        QTest::newRow("control") << QStringLiteral("a\x01") << QString() << false;
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QString() << false;
    }
    void escapingKeepsTheTextReadable()
    {
        QFETCH(QString, text);
        QFETCH(QString, xml);
        QFETCH(bool, ok);
        QString out;
        // The return value is checked on every row, and the output only when the text was
        // accepted.
        QCOMPARE(appendEscaped(out, text), ok);
        if (ok)
            QCOMPARE(out, xml);
    }

    void requestsOfOneSecondAreAlike()
    {
        // Pins the build time so two builds in the same second can be compared. The clock is a
        // setting that outlives the object.
        setBuildClock([] { return QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)); });
        XMLSendClass o;
        o.Usuario = QStringLiteral("u");
        o.Clave = QStringLiteral("c");
        o.mensajes()->Add(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
        // Building twice with the same clock must give the same XML and the same Hash, so the hash
        // depends only on the inputs and the second.
        const QString first = o.BuildXML();
        const QString hash = o.Hash;
        QCOMPARE(o.BuildXML(), first);
        QCOMPARE(o.Hash, hash);
        // The timestamp is year, month, day, hour, minute and second with no separators, and it
        // appears as is in the Time element.
        QCOMPARE(o.TimeStamp, QStringLiteral("20240102030405"));
        QVERIFY(first.contains(QLatin1String("<Time>20240102030405</Time>")));
        // Clears the fixed clock so later tests do not build with 2024-01-02 03:04:05.
        setBuildClock({});
    }

    void acceptedReplyFillsTheFieldsAndTheTrace()
    {
        XMLSendClass o;
        // The item is added as "a1" while the reply names "A1", so the match has to ignore case.
        o.mensajes()->Add(QStringLiteral("a1"), QStringLiteral("0034600000001"),
                          QStringLiteral("x"));
        // The exact ISO-8859-1 declaration is accepted, and the trace shows no sign of it.
        o.ReadXMLResponse(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") +
                          reply(kAuthOk, QStringLiteral("<Dadovezo>") +
                                             mensaje(QStringLiteral("A1"), QStringLiteral("True"),
                                                     QStringLiteral("Enviado")) +
                                             QStringLiteral("</Dadovezo>")));
        const auto &rx = *o.rxAutentificacion();
        // The trace layout is Ok or Ko, then (01), then the concatenated text of the whole
        // document in XML[...], the node path, then each authentication field in parentheses. The
        // field order is Usuario, Time, Resultado, Comentario, Saldo, Movil, Version.
        QCOMPARE(rx.AuTrace, QStringLiteral("Ok -> (01) (rootXML = XML[u20240102030405"
                                            "1OK950034600326A1TrueEnviado]) (oNode = "
                                            "RXEnvio/Autentificacion) (AutenXML = XML)(u)"
                                            "(20240102030405)(1)(OK)(95)(0034600)(326)"));
        QCOMPARE(rx.Saldo, QStringLiteral("95"));
        QCOMPARE(rx.Movil, QStringLiteral("0034600"));
        QCOMPARE(rx.Version, QStringLiteral("326"));
        // List positions start at 1, so the first item added is at(1).
        const auto item = o.mensajes()->list.at(1);
        QVERIFY(item->Resultado);
        QCOMPARE(item->Comentario, QStringLiteral("Enviado"));
    }

    void declarationIsCutOnlyWhenItMatches_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("upper case")
            << QStringLiteral(R"(<?XML VERSION="1.0" ENCODING="iso-8859-1"?>)");
        QTest::newRow("other spacing")
            << QStringLiteral(R"(<?xml version="1.0"  encoding="ISO-8859-1"?>)");
        QTest::newRow("other encoding")
            << QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    }
    void declarationIsCutOnlyWhenItMatches()
    {
        // A declaration left in place is still read: the reader takes it as what it is.
        QFETCH(QString, prefix);
        XMLSendClass o;
        // None of these prefixes is the exact declaration that gets cut, yet the reply is still
        // accepted and read.
        o.ReadXMLResponse(prefix + reply(kAuthOk, QStringLiteral("<Dadovezo/>")));
        QVERIFY(o.rxAutentificacion()->AuTrace.startsWith(
            QLatin1String("Ok -> (01) (rootXML = XML[u")));
    }

    void resultadoDecidesAcceptance_data()
    {
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<bool>("accepted");
        // Blanks around "1" are accepted, but "01", "0", a word or a trailing line feed are
        // refused. The check is textual after trimming spaces, not numeric.
        QTest::newRow("blanks") << QStringLiteral(" 1 ") << true;
        QTest::newRow("leading zero") << QStringLiteral("01") << false;
        QTest::newRow("ok") << QStringLiteral("ok") << false;
        QTest::newRow("zero") << QStringLiteral("0") << false;
        QTest::newRow("line break") << QStringLiteral("1\n") << false;
    }
    void resultadoDecidesAcceptance()
    {
        QFETCH(QString, resultado);
        QFETCH(bool, accepted);
        XMLSendClass o;
        const auto item = o.mensajes()->Add(QStringLiteral("1"), QString(), QString());
        QString auth = kAuthOk;
        // Only the Resultado value inside kAuthOk changes, and every other field stays as
        // accepted.
        auth.replace(QLatin1String("<Resultado>1</Resultado>"),
                     QLatin1String("<Resultado>") + resultado + QLatin1String("</Resultado>"));
        o.ReadXMLResponse(
            reply(auth, QStringLiteral("<Dadovezo>") +
                            mensaje(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("c")) +
                            QStringLiteral("</Dadovezo>")));
        // Resultado is stored as received, blanks and line breaks included, whatever the verdict.
        QCOMPARE(o.rxAutentificacion()->Resultado, resultado);
        QCOMPARE(o.rxAutentificacion()->AuTrace.left(6),
                 accepted ? QStringLiteral("Ok -> ") : QStringLiteral("Ko -> "));
        // A refused reply changes no item even when it carries results.
        QCOMPARE(item->Resultado, accepted);
        QCOMPARE(item->Comentario, accepted ? QStringLiteral("c") : QString());
    }

    void missingVersionLeavesAnEmptySegment()
    {
        XMLSendClass o;
        QString auth = kAuthOk;
        auth.remove(QLatin1String("<Version>326</Version>"));
        // A stale value proves a missing field is cleared rather than left from an earlier read.
        o.rxAutentificacion()->Version = QStringLiteral("old");
        o.ReadXMLResponse(reply(auth, QStringLiteral("<Dadovezo/>")));
        QVERIFY(o.rxAutentificacion()->AuTrace.endsWith(QLatin1String("(0034600)()")));
        // A missing Version yields an empty field and "()" at the end of the trace, not an error.
        QCOMPARE(o.rxAutentificacion()->Version, QString());
    }

    void postFailureTextCountsAsRefused()
    {
        XMLSendClass o;
        const auto item = o.mensajes()->Add(QStringLiteral("1"), QString(), QString());
        // Text that is not XML reaches the reader without raising, so a failed post is recorded
        // only in the trace.
        o.ReadXMLResponse(QStringLiteral("Error ENVXML : Couldn't connect to server"));
        // An unparsable document gives empty XML[] text, and the authentication node is shown as
        // Nothing with nothing in brackets, followed by the missing-object error.
        QCOMPARE(o.rxAutentificacion()->AuTrace,
                 QStringLiteral("Ko -> (01) (rootXML = XML[]) (oNode = Nothing [])") +
                     kMissingObject);
        QCOMPARE(o.rxAutentificacion()->Resultado, QString());
        // The item keeps its default false result.
        QVERIFY(!item->Resultado);
    }

    void wrongRootShowsTheDocument()
    {
        XMLSendClass o;
        o.ReadXMLResponse(QStringLiteral("<Otro><a>x</a></Otro>"));
        // A well-formed document with another root shows its text, here x, in XML[] and the raw
        // document in the Nothing brackets.
        QCOMPARE(o.rxAutentificacion()->AuTrace,
                 QStringLiteral("Ko -> (01) (rootXML = XML[x]) (oNode = Nothing [<Otro><a>x</a>"
                                "</Otro>])") +
                     kMissingObject);
    }

    void parseStopsAtTheFirstMissingField()
    {
        XMLSendClass o;
        auto &rx = *o.rxAutentificacion();
        // Seeded values show which fields the failed read overwrote and which it left alone.
        rx.Saldo = QStringLiteral("old saldo");
        rx.Resultado = QStringLiteral("old");
        // Without Comentario: the fields before it are new, the ones after it keep their values.
        o.ReadXMLResponse(reply(QStringLiteral("<Usuario>u</Usuario><Time>t</Time>"
                                               "<Resultado>0</Resultado><Saldo>5</Saldo>")));
        // Fields are read in order up to the first missing one: Usuario, Time and Resultado are
        // new, while Saldo, after the missing Comentario, keeps "old saldo".
        QCOMPARE(rx.Resultado, QStringLiteral("0"));
        QCOMPARE(rx.Saldo, QStringLiteral("old saldo"));
        QVERIFY(rx.AuTrace.endsWith(QLatin1String("(AutenXML = XML)(u)(t)(0)") + kMissingObject));
    }

    // The balance and the mobile only inform: an accepted reply without them still gives every
    // message its result, and the fields are empty, not those of an earlier reply.
    void acceptedReplyLackingBalanceOrMobile_data()
    {
        QTest::addColumn<QString>("quitar");
        QTest::addColumn<QString>("traza");
        QTest::newRow("no Saldo") << "<Saldo>95</Saldo>"
                                  << "(u)(20240102030405)(1)(OK)()(0034600)(326)";
        QTest::newRow("no Movil") << "<Movil>0034600</Movil>"
                                  << "(u)(20240102030405)(1)(OK)(95)()(326)";
    }
    void acceptedReplyLackingBalanceOrMobile()
    {
        QFETCH(QString, quitar);
        QFETCH(QString, traza);
        XMLSendClass o;
        auto &rx = *o.rxAutentificacion();
        rx.Saldo = QStringLiteral("old");
        rx.Movil = QStringLiteral("old");
        const auto item = o.mensajes()->Add(QStringLiteral("1"), {}, {});
        // errorOf returning 0 shows the read raised nothing even though a field is missing.
        QCOMPARE(errorOf([&] {
                     o.ReadXMLResponse(reply(QString(kAuthOk).remove(quitar),
                                             QStringLiteral("<Dadovezo>") +
                                                 mensaje(QStringLiteral("1"), QStringLiteral("1"),
                                                         QStringLiteral("enviado")) +
                                                 QStringLiteral("</Dadovezo>")));
                 }),
                 0);
        QVERIFY(item->Resultado);
        QCOMPARE(item->Comentario, QStringLiteral("enviado"));
        QVERIFY2(rx.AuTrace.startsWith(QLatin1String("Ok -> ")), qPrintable(rx.AuTrace));
        QVERIFY2(rx.AuTrace.endsWith(traza), qPrintable(rx.AuTrace));
        // Each row removes only one field, so only that field must be empty, and the other must
        // hold the reply's value rather than "old".
        QCOMPARE(rx.Saldo.isEmpty(), quitar.contains(QLatin1String("Saldo")));
        QCOMPARE(rx.Movil.isEmpty(), quitar.contains(QLatin1String("Movil")));
    }

    // An accepted reply without a result document leaves the messages as they were; a list
    // reply without one, or with its counters cut short, fails.
    void acceptedReplyWithoutResults_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("no Dadovezo nor LCS") << reply(kAuthOk);
        QTest::newRow("LCS without CERR")
            << reply(kAuthOk, QStringLiteral("<LCS><CADD>1</CADD><CUP>2</CUP></LCS>"));
    }
    void acceptedReplyWithoutResults()
    {
        QFETCH(QString, xml);
        XMLSendClass o;
        const auto item = o.mensajes()->Add(QStringLiteral("1"), {}, {});
        item->Comentario = QStringLiteral("kept");
        // ReadXMLResponse raises nothing for an accepted reply with no Dadovezo, and the item
        // keeps its false result and its comment.
        QCOMPARE(errorOf([&] { o.ReadXMLResponse(xml); }), 0);
        QVERIFY(!item->Resultado);
        QCOMPARE(item->Comentario, QStringLiteral("kept"));
        QVERIFY(o.rxAutentificacion()->AuTrace.startsWith(QLatin1String("Ok -> ")));
        // A second object so the list reader starts from a clean state.
        XMLSendClass lista;
        // The list reader raises 91 both when LCS is absent and when its CERR counter is missing.
        QCOMPARE(errorOf([&] { lista.ReadXMLListaResponse(xml); }), 91);
    }

    void messagesMatchByIdWithoutRegardToCase()
    {
        XMLSendClass o;
        auto &list = *o.mensajes();
        const auto a = list.Add(QStringLiteral("abc"), {}, {});
        const auto b = list.Add(QStringLiteral("Ñu"), {}, {});
        const auto c = list.Add(QStringLiteral("none"), {}, {});
        c->Comentario = QStringLiteral("kept");
        // Case is ignored beyond ASCII ("ñU" matches "Ñu"). "-1" reads as true and "false" as
        // false. The second "abc" message does not overwrite the first, and an item the reply
        // never names keeps its comment.
        o.ReadXMLResponse(reply(
            kAuthOk,
            QStringLiteral("<Dadovezo>") +
                mensaje(QStringLiteral("ñU"), QStringLiteral("false"), QStringLiteral("second")) +
                mensaje(QStringLiteral("ABC"), QStringLiteral("-1"), QStringLiteral("first")) +
                mensaje(QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("duplicate")) +
                QStringLiteral("</Dadovezo>")));
        QVERIFY(a->Resultado);
        QCOMPARE(a->Comentario, QStringLiteral("first"));
        QVERIFY(!b->Resultado);
        QCOMPARE(b->Comentario, QStringLiteral("second"));
        QVERIFY(!c->Resultado);
        QCOMPARE(c->Comentario, QStringLiteral("kept"));
    }

    // A message's result is a number or True/False; any other text is no result at all: its
    // item stays as it was, and the trace says why.
    void messageResultReadAsBoolean_data()
    {
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<bool>("leido");
        QTest::addColumn<bool>("value");
        // Any mix of case of True or False is read. Any number is read as true unless it is zero,
        // so "2.5" is true and " 0 " with blanks is false.
        QTest::newRow("TRUE") << QStringLiteral("TRUE") << true << true;
        QTest::newRow("fAlSe") << QStringLiteral("fAlSe") << true << false;
        QTest::newRow("2.5") << QStringLiteral("2.5") << true << true;
        QTest::newRow("zero with blanks") << QStringLiteral(" 0 ") << true << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("word") << QStringLiteral("Quizás") << false << false;
    }
    void messageResultReadAsBoolean()
    {
        QFETCH(QString, resultado);
        QFETCH(bool, leido);
        QFETCH(bool, value);
        XMLSendClass o;
        const auto item = o.mensajes()->Add(QStringLiteral("1"), {}, {});
        item->Comentario = QStringLiteral("sin resultado");
        const QString xml =
            reply(kAuthOk, QStringLiteral("<Dadovezo>") +
                               mensaje(QStringLiteral("1"), resultado, QStringLiteral("c")) +
                               QStringLiteral("</Dadovezo>"));
        // An unreadable result does not raise; it is recorded in the trace and the item is
        // skipped.
        QCOMPARE(errorOf([&] { o.ReadXMLResponse(xml); }), 0);
        QCOMPARE(item->Resultado, value);
        QCOMPARE(item->Comentario, leido ? QStringLiteral("c") : QStringLiteral("sin resultado"));
        // Only unread results add the type-mismatch note, naming the message's Id.
        QCOMPARE(o.rxAutentificacion()->AuTrace.endsWith(
                     QLatin1String(" (Mensaje 1 Err: 13 - Type mismatch)")),
                 !leido);
    }

    // One broken message of a reply costs no other message its result.
    void brokenReplyMessagesLeaveOnlyTheirItems()
    {
        XMLSendClass o;
        const auto first = o.mensajes()->Add(QStringLiteral("1"), {}, {});
        const auto second = o.mensajes()->Add(QStringLiteral("2"), {}, {});
        const auto third = o.mensajes()->Add(QStringLiteral("3"), {}, {});
        third->Comentario = QStringLiteral("kept");
        // Three broken messages: one without Id, one without Resultado for item 3, and one without
        // Comentario for item 2.
        const QString noId = QStringLiteral("<Mensaje><Resultado>1</Resultado>"
                                            "<Comentario>c</Comentario></Mensaje>");
        const QString noResult =
            QStringLiteral("<Mensaje><Id>3</Id><Comentario>c</Comentario></Mensaje>");
        const QString noComment =
            QStringLiteral("<Mensaje><Id>2</Id><Resultado>1</Resultado></Mensaje>");
        QCOMPARE(errorOf([&] {
                     o.ReadXMLResponse(
                         reply(kAuthOk, QStringLiteral("<Dadovezo>") + noId +
                                            mensaje(QStringLiteral("1"), QStringLiteral("1"),
                                                    QStringLiteral("one")) +
                                            noResult + noComment + QStringLiteral("</Dadovezo>")));
                 }),
                 0);
        QVERIFY(first->Resultado);
        QCOMPARE(first->Comentario, QStringLiteral("one"));
        QVERIFY(second->Resultado);
        // A missing Comentario in a message is not an error: the result is still applied and the
        // comment becomes empty.
        QCOMPARE(second->Comentario, QString());
        QVERIFY(!third->Resultado);
        // A message without Resultado leaves its item untouched, comment included.
        QCOMPARE(third->Comentario, QStringLiteral("kept"));
        const QString trace = o.rxAutentificacion()->AuTrace;
        QVERIFY2(trace.contains(QLatin1String(" (Mensaje sin Id)")), qPrintable(trace));
        // A message without Id is noted without a number, while one that fails after its Id is
        // read names it with the error 91 text.
        QVERIFY2(trace.contains(QLatin1String(" (Mensaje 3 Err: 91 - ")), qPrintable(trace));
    }

    void bothResultBlocksPreferMessages()
    {
        XMLSendClass o;
        auto &rx = *o.rxAutentificacion();
        rx.CADD = QStringLiteral("earlier");
        const auto item = o.mensajes()->Add(QStringLiteral("1"), {}, {});
        o.ReadXMLResponse(reply(
            kAuthOk, QStringLiteral("<LCS><CADD>9</CADD><CUP>9</CUP><CERR>9"
                                    "</CERR></LCS><Dadovezo>") +
                         mensaje(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("c")) +
                         QStringLiteral("</Dadovezo>")));
        // When a reply carries both Dadovezo and LCS, ReadXMLResponse reads the messages and
        // ignores the counters, so CADD keeps its earlier value.
        QCOMPARE(rx.CADD, QStringLiteral("earlier"));
        QVERIFY(item->Resultado);
    }

    void listRepliesAppendEntries()
    {
        XMLSendClass o;
        // Builds a list reply with fixed counters (CADD 2, CUP 1, CERR 0) around the given LC
        // entries.
        const auto lcs = [](const QString &entries) {
            return reply(kAuthOk, QStringLiteral("<LCS><CADD>2</CADD><CUP>1</CUP><CERR>0</CERR>") +
                                      entries + QStringLiteral("</LCS>"));
        };
        // Each entry has LCID, LCM, LCN and an empty LCC. Only LCID changes between entries.
        const QString entry = QStringLiteral(
            "<LC><LCID>%1</LCID><LCM>0034600</LCM><LCN>416E61</LCN><LCC></LCC></LC>");
        // Two reads of two and one entries show that entries are added to the existing list, not
        // replacing it, giving 3.
        o.ReadXMLListaResponse(lcs(entry.arg(1) + entry.arg(2)));
        o.ReadXMLListaResponse(lcs(entry.arg(3)));
        const auto &list = o.listas()->list;
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.at(3)->Key, QStringLiteral("3"));
        QCOMPARE(list.at(1)->Name, QStringLiteral("416E61")); // as received, not decoded
        // The counters are copied into the authentication fields on each list read.
        QCOMPARE(o.rxAutentificacion()->CADD, QStringLiteral("2"));

        // The entry lacks LCC, so the read raises 91.
        QCOMPARE(errorOf([&] {
                     o.ReadXMLListaResponse(
                         lcs(QStringLiteral("<LC><LCID>4</LCID><LCM>1</LCM><LCN>2</LCN></LC>")));
                 }),
                 91);
        // The failing entry is not added, so the count stays 3.
        QCOMPARE(list.Count(), 3);
    }

    void hostileRepliesAreReadAsText_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("external entity")
            << QStringLiteral("<!DOCTYPE RXEnvio [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>") +
                   reply(QStringLiteral("<Usuario>&x;</Usuario>"));
        // Ten entity levels, each ten copies of the one before. Expanding l9 would give 10^9
        // copies of "lol", about three billion characters.
        QString laughs = QStringLiteral("<!DOCTYPE RXEnvio [<!ENTITY l0 \"lol\">");
        for (int i = 1; i < 10; ++i)
            laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;"
                                     "&l%2;\">")
                          .arg(i)
                          .arg(i - 1);
        QTest::newRow("entity expansion")
            << laughs + QStringLiteral("]>") + reply(QStringLiteral("<Usuario>&l9;</Usuario>"));
        // 200000 nested elements, each one empty except for the next.
        QTest::newRow("deep nesting") << QString(QStringLiteral("<a>")).repeated(200000) +
                                             QString(QStringLiteral("</a>")).repeated(200000);
        // The first 60 characters cut the document mid-element.
        QTest::newRow("truncated") << reply(kAuthOk).left(60);
        QTest::newRow("nul characters") << QString(100, QChar(0));
    }
    void hostileRepliesAreReadAsText()
    {
        QFETCH(QString, xml);
        XMLSendClass o;
        o.mensajes()->Add(QStringLiteral("1"), {}, {});
        o.ReadXMLResponse(xml);
        const auto &rx = *o.rxAutentificacion();
        // Each hostile reply must end refused, with the trace starting "Ko -> (01)".
        QVERIFY(rx.AuTrace.startsWith(QLatin1String("Ko -> (01)")));
        // No text from the referenced file may appear in the trace.
        QVERIFY(!rx.AuTrace.contains(QLatin1String("root:")));
        // Entities must not be expanded into the trace.
        QVERIFY(!rx.AuTrace.contains(QLatin1String("lollollollollollollollollollollollol")));
        // Usuario must not receive an expanded entity; under 1000 characters rules that out.
        QVERIFY(rx.Usuario.size() < 1000);
    }

    void hugeReplyIsRead()
    {
        // About 50 MB of messages, none of them ours.
        QString xml = QStringLiteral("<RXEnvio><Autentificacion>") + kAuthOk +
                      QStringLiteral("</Autentificacion><Dadovezo>");
        const QString one = mensaje(QStringLiteral("x"), QStringLiteral("1"), QString(60, u'c'));
        // Reserving once keeps the build loop from reallocating a 50-million-character string many
        // times.
        xml.reserve(50'000'000 + one.size());
        // Copies of a 60-character-comment message with Id "x" are appended until the text reaches
        // 50 million characters, so no message matches the item.
        while (xml.size() < 50'000'000)
            xml += one;
        xml += QStringLiteral("</Dadovezo></RXEnvio>");
        XMLSendClass o;
        const auto item = o.mensajes()->Add(QStringLiteral("1"), {}, {});
        const int error = errorOf([&] { o.ReadXMLResponse(xml); });
        // The read may either finish or raise error 7; both are accepted, and no other number is.
        QVERIFY(error == 0 || error == 7);
        // Whatever the outcome, the item must keep its false result.
        QVERIFY(!item->Resultado);
    }
};

CVM_TEST_GUILESS_MAIN(tst_cvxmlsend_codec)
#include "tst_cvxmlsend_codec.moc"
