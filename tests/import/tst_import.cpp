/*
 * Tests the import of message and contact files, which queues messages in envios and writes
 * contacts into abonados, grupos and abogrup. Each test writes its input into the per-test Entorno
 * folder, runs importacionEntera, then checks the log lines, the database rows and which files are
 * left on disk. The third argument of importacionEntera marks the file as the exchange file, which
 * goes once its lines are stored, while a file imported by hand stays. Inamovible, POSIX locks,
 * file-size limits and a page cap on the import's connection make deletion, copying and storing
 * fail on purpose.
 */
#include "Entorno.h"

#include "accounts/mdoCanales.h"
#include "addressbook/Agenda.h"
#include "runtime/Ansi.h"
#include "runtime/Causas.h"
#include "runtime/DatabaseLock.h"
#include "runtime/Settings.h"
#include "sending/Outbox.h"
#include "shell/Opciones.h"
#include "shell/mdoImport.h"
#include "support/Ciclo.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a file undeletable for the life of the object: the immutable flag for the administrator,
// whom folder permissions do not stop, a read-only folder for anybody else.
class Inamovible
{
public:
    // As root, folder permissions do not stop a delete, so the file itself gets the immutable
    // flag. Any other user instead loses write permission on the folder, which stops entries from
    // being removed from it. m_activo records whether the chosen way worked, and callers skip the
    // test when it did not.
    explicit Inamovible(const QString &fichero) : m_fichero(fichero)
    {
        // The effective user id decides the branch, since that id is the one the kernel checks
        // when a file is deleted.
        if (::geteuid() == 0) {
            m_inmutable = true;
            m_activo = marcar(true);
        } else {
            m_carpeta = QFileInfo(fichero).absolutePath();
            // Only read and search are left for the owner, so the import can still open the file
            // but cannot unlink it.
            m_activo = QFile::setPermissions(m_carpeta, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    // Undoing the change here lets the Entorno folder be removed at cleanup even when a test ends
    // early.
    ~Inamovible() { soltar(); }
    bool activo() const { return m_activo; }
    // Can be called more than once: m_activo is cleared after the first call, so the destructor
    // undoes nothing a second time.
    void soltar()
    {
        if (!m_activo)
            return;
        if (m_inmutable)
            marcar(false);
        else
            QFile::setPermissions(m_carpeta,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_activo = false;
    }

private:
    // Reads the file's flag word and sets or clears only the immutable bit, so other flags on the
    // file are kept. It returns false if the open or either ioctl fails, for instance on a file
    // system without these flags.
    bool marcar(bool si)
    {
        const int fd = ::open(QFile::encodeName(m_fichero).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        // ok stays false when the get fails, and the set is then never tried, so the flag word is
        // never written from the zero start value.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = si ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    // The path passed in; marcar opens it by this name each time.
    QString m_fichero;
    // Set only in the non-root branch: the folder whose permissions are changed and later
    // restored.
    QString m_carpeta;
    // Records which branch the constructor took, so soltar undoes the same one.
    bool m_inmutable = false;
    // True while the file is held undeletable. soltar and the destructor act only while it is set.
    bool m_activo = false;
};

// Qt Test class. init builds a fresh Entorno and accounts before every test slot, and cleanup
// drops it, so no rows, settings or files carry over between slots or data rows.
class tst_import final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Entorno> env;

    // Accounts 1 (principal) and 3.
    void cuentas()
    {
        // Account 1 is the principal one: message lines with no account field are queued on it,
        // and account 3 is the one lines name explicitly.
        Entorno::exec(QStringLiteral("insert into canales (canal, nombre, principal) values "
                                     "(1, 'Uno', 1), (3, 'Tres', 0)"));
    }
    // Writes contenido as entrada.txt in the test folder and imports it in full. lista "-1" means
    // no list, and borrar passes on as the exchange-file flag. The path is returned so tests can
    // check the log lines that quote it and whether the file still exists.
    QString importar(const QByteArray &contenido, bool soloContactos = false,
                     const QString &lista = QStringLiteral("-1"), bool agregar = false,
                     bool borrar = false)
    {
        const QString f = env->writeFile(QStringLiteral("entrada.txt"), contenido);
        importacionEntera(f, soloContactos, borrar, lista, agregar);
        return f;
    }

private Q_SLOTS:
    // Runs before each test slot and each data row. The settings and logs read back by the tests
    // come from this environment.
    void init()
    {
        env = std::make_unique<Entorno>();
        cuentas();
    }
    // Destroying the Entorno removes its folder and state before the next slot starts.
    void cleanup() { env.reset(); }

    // Reading with false uses the Import section, the settings of an import of messages by hand.
    void settingsOfAnImportByHand()
    {
        using runtime::Settings::set;
        // With nothing stored, the list is "-1", contacts are not added and no file is set.
        AjustesImportacion m = LeerAjustesImportacion(false);
        QCOMPARE(m.lista, QStringLiteral("-1"));
        QVERIFY(!m.agregarContactos);
        QVERIFY(!m.hayFichero());
        set(QStringLiteral("Import"), QStringLiteral("Path"), QStringLiteral("C:\\"));
        set(QStringLiteral("Import"), QStringLiteral("Lista"), QStringLiteral("Nueva"));
        set(QStringLiteral("Import"), QStringLiteral("AddContactos"), QStringLiteral("1"));
        m = LeerAjustesImportacion(false);
        QVERIFY(!m.hayFichero());
        QCOMPARE(m.lista, QStringLiteral("Nueva"));
        QVERIFY(m.agregarContactos);
        set(QStringLiteral("Import"), QStringLiteral("AddContactos"), QStringLiteral("quizá"));
        // AddContactos counts as true for "1" but not for any other word, so "quizá" turns it off
        // again.
        QVERIFY(!LeerAjustesImportacion(false).agregarContactos);

        // Contacts read their own section; they always join the address book.
        AjustesImportacion c = LeerAjustesImportacion(true);
        // Contacts read the ImportUser section: their list is empty, not "-1", and
        // agregarContactos is set without any stored setting.
        QCOMPARE(c.lista, QString());
        QVERIFY(c.agregarContactos);
        set(QStringLiteral("ImportUser"), QStringLiteral("Path"), QStringLiteral("C:\\a"));
        c = LeerAjustesImportacion(true);
        QVERIFY(c.hayFichero());
        QCOMPARE(c.ruta, QStringLiteral("C:\\a"));
    }

    // Each row is one line in a file of one line. logged is the third log line, the one that
    // judges this line.
    void messageLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("logged");
        // Rows are joined with "|", in the order of the select in messageLine. An empty value
        // means the line must queue nothing.
        QTest::addColumn<QString>("queued"); // canal|abonado|mensaje|intento, empty: none

        // The text of the log line for an accepted message; the number and the text follow it.
        const QString ok = QStringLiteral("Mensaje Importado para el Destino : ");
        // With three fields, the account comes first. A nine-digit number gets 0034 in front, so
        // 612345678 becomes 0034612345678.
        QTest::newRow("account;number;text")
            << QByteArray("3;612345678;Hola") << ok + "0034612345678, Texto: Hola"
            << "3|0034612345678|Hola|2";
        // With two fields, the first is the number and the account is the principal one, 1. A
        // leading 34 is followed by a 00.
        QTest::newRow("34 prefix, principal account")
            << QByteArray("34612345678;Hola") << ok + "0034612345678, Texto: Hola"
            << "1|0034612345678|Hola|2";
        // A line with only a number queues an empty message, and the log still ends with "Texto:
        // ".
        QTest::newRow("number alone") << QByteArray("612345678") << ok + "0034612345678, Texto: "
                                      << "1|0034612345678||2";
        // Each field is trimmed of blanks at both ends before it is checked.
        QTest::newRow("fields trimmed")
            << QByteArray(" 3 ; 612345678 ;  Hola  ") << ok + "0034612345678, Texto: Hola"
            << "3|0034612345678|Hola|2";
        // Only the first two semicolons split the fields. The text is everything after them, inner
        // semicolons and blanks included.
        QTest::newRow("further semicolons stay in the text")
            << QByteArray("3;612345678;a;b; c") << ok + "0034612345678, Texto: a;b; c"
            << "3|0034612345678|a;b; c|2";
        // The apostrophe reaches the row unchanged, so the insert does not break on quotes.
        QTest::newRow("apostrophe")
            << QByteArray("3;612345678;D'Artagnan") << ok + "0034612345678, Texto: D'Artagnan"
            << "3|0034612345678|D'Artagnan|2";
        // A number already starting with 00 is kept as it is, whatever country code follows.
        QTest::newRow("other country")
            << QByteArray("00447911123456;Hi") << ok + "00447911123456, Texto: Hi"
            << "1|00447911123456|Hi|2";
        // A foreign number of nine digits with its 00 is accepted. The length rule for 0034
        // numbers does not apply to it.
        QTest::newRow("other country, short")
            << QByteArray("006834002;Hi") << ok + "006834002, Texto: Hi"
            << "1|006834002|Hi|2";
        // Numbers starting with 7 pass the mobile check like those starting with 6.
        QTest::newRow("mobile of 7")
            << QByteArray("3;712345678;x") << ok + "0034712345678, Texto: x"
            << "3|0034712345678|x|2";
        // A number starting with 9 is refused after 0034 is added. The log shows the full number,
        // and nothing is queued.
        QTest::newRow("not a mobile")
            << QByteArray("3;912345678;x")
            << "ERROR en número de movil para el Destino : 0034912345678" << QString();
        // A leading plus sign is read as 00.
        QTest::newRow("plus sign") << QByteArray("+34612345678;x") << ok + "0034612345678, Texto: x"
                                   << "1|0034612345678|x|2";
        // The decimal point makes the line fail, and the log shows the number as written, with no
        // prefix added.
        QTest::newRow("not a telephone number")
            << QByteArray("0034612345678.5;x")
            << "ERROR en número de movil para el Destino : 0034612345678.5" << QString();
        // Eight digits still get 0034 in front: 61234567 becomes 003461234567, and only then is it
        // refused as a mobile number.
        QTest::newRow("short") << QByteArray("61234567;x")
                               << "ERROR en número de movil para el Destino : 003461234567"
                               << QString();
        QTest::newRow("account not numeric")
            << QByteArray("abc;612345678;x") << "Error en el formato de la Cuenta, no es numerico"
            << QString();
        // nan and inf are refused as not numeric, like letters, though a floating-point parse
        // would accept both.
        QTest::newRow("account nan")
            << QByteArray("nan;612345678;x") << "Error en el formato de la Cuenta, no es numerico"
            << QString();
        QTest::newRow("account inf")
            << QByteArray("inf;612345678;x") << "Error en el formato de la Cuenta, no es numerico"
            << QString();
        // A numeric account above 255 gets its own message, apart from a missing account.
        QTest::newRow("account above 255")
            << QByteArray("300;612345678;x")
            << "Error en el formato de la Cuenta, Valor superior a 255" << QString();
        // An account in range with no row in canales is named in the log by the code the line
        // gave.
        QTest::newRow("account missing")
            << QByteArray("7;612345678;x")
            << "Error en Campo Cuenta, No existe una Cuenta definida con el codigo 7" << QString();
        // "1,5" gets past the numeric check and is then looked up as an account code, which no
        // account has.
        QTest::newRow("decimal account")
            << QByteArray("1,5;612345678;x")
            << "Error en Campo Cuenta, No existe una Cuenta definida con el codigo 1,5"
            << QString();
    }
    // Every row has the same four log lines: preparing, the file name, the line's verdict and the
    // count of lines queued out of one.
    void messageLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, logged);
        QFETCH(QString, queued);
        // The file always ends in CR LF, so the row tests the fields and not the end of the line.
        const QString f = importar(line + "\r\n");
        QCOMPARE(
            Entorno::log(),
            QStringList(
                {"Preparando importacion de Dadovezo", "Importando Dadovezo del fichero " + f,
                 logged,
                 QStringLiteral("Importados %1 Dadovezo de 1").arg(queued.isEmpty() ? 0 : 1)}));
        const QStringList rows =
            Entorno::rows(QStringLiteral("select canal, abonado, mensaje, intento from envios"));
        // queued names intento as well: an imported message is stored with intento 2.
        QCOMPARE(rows, queued.isEmpty() ? QStringList() : QStringList{queued});
        // registro is stamped from the Entorno clock, so it compares exactly with a fixed text.
        if (!queued.isEmpty())
            QCOMPARE(Entorno::scalar(QStringLiteral("select registro from envios")).toString(),
                     QStringLiteral("2026-12-13 10:44:32"));
    }

    // Each row gives raw file bytes and the texts expected in envios, in file order.
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Every line here is valid, so the count line reads N of N.
        QTest::addColumn<QStringList>("textos"); // queued, in order; the lines are all valid
        QTest::newRow("CR LF, blank lines skipped")
            << QByteArray("612345678;uno\r\n\r\n612345679;dos\r\n") << QStringList{"uno", "dos"};
        // When a file has CR LF, only that pair ends a line, so a lone LF inside is part of the
        // text.
        QTest::newRow("LF alone in a CR LF file stays in the text")
            << QByteArray("612345678;Hola\nAdios\r\n612345679;dos")
            << QStringList{"Hola\nAdios", "dos"};
        // CR alone ends lines too, and the last CR ends the file with no empty line after it.
        QTest::newRow("CR alone") << QByteArray("612345678;uno\r612345679;dos\r")
                                  << QStringList{"uno", "dos"};
        // A file with no CR at all is split on LF, and blank lines are skipped.
        QTest::newRow("LF in a file without CR")
            << QByteArray("612345678;uno\n\n612345679;dos\n") << QStringList{"uno", "dos"};
        // An LF between two CR LF pairs forms a blank line and is skipped, not kept as text.
        QTest::newRow("stray LF between line ends")
            << QByteArray("612345678;uno\r\n\n\r\n612345679;dos") << QStringList{"uno", "dos"};
        // The byte-order mark is dropped before the first number is read.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "612345678;uno\n")
                                         << QStringList{"uno"};
        // Files with no line carrying content queue nothing and log 0 of 0.
        QTest::newRow("empty") << QByteArray("\r\n\n") << QStringList();
        QTest::newRow("a mark alone") << QByteArray("\xEF\xBB\xBF") << QStringList();
        QTest::newRow("a mark and a blank line") << QByteArray("\xEF\xBB\xBF\r\n") << QStringList();
        // 200000 bytes of text in one line, so the reader must join pieces of the line across more
        // than one read.
        const QByteArray larga(200000, 'x'); // longer than a read block
        QTest::newRow("a line longer than a block")
            << QByteArray("612345678;" + larga + "\r\n612345679;dos")
            << QStringList{QString::fromLatin1(larga), "dos"};
    }
    // Imports as the exchange file (last argument true), so the file's fate is checked too.
    void lineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, textos);
        const QString f = importar(bytes, false, QStringLiteral("-1"), false, true);
        QCOMPARE(Entorno::log().last(),
                 QStringLiteral("Importados %1 Dadovezo de %1").arg(textos.size()));
        // Ordering by id shows that lines are queued in the order of the file.
        QCOMPARE(Entorno::rows(QStringLiteral("select mensaje from envios order by id")), textos);
        // The exchange file goes after an import that read a line, and only then.
        QCOMPARE(QFileInfo::exists(f), textos.isEmpty());
        // After any import, no working copy named Import_* is left in the folder.
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
    }

    // The example files the README describes import as it says.
    void shippedExamples()
    {
        // CVM_SOURCE_DIR points at the source tree, so the files in the examples folder are read
        // where they lie.
        const QString mensajes = QStringLiteral(CVM_SOURCE_DIR "/examples/mensajes.txt");
        // Imported by hand, with contacts not added, so only envios changes.
        importacionEntera(mensajes, false, false, QStringLiteral("-1"), false);
        QCOMPARE(Entorno::log().last(), QStringLiteral("Importados 3 Dadovezo de 3"));
        QCOMPARE(Entorno::rows(QStringLiteral("select canal, abonado, mensaje from envios "
                                              "order by id")),
                 QStringList({QStringLiteral("1|0034612345678|Su cita es mañana a las 10:00"),
                              QStringLiteral("3|0034612345679|Pedido enviado; llega el jueves"),
                              QStringLiteral("1|0044207946000|Hello from Madrid")}));

        const QString contactos = QStringLiteral(CVM_SOURCE_DIR "/examples/contactos.txt");
        // Contacts mode with agregar true. A line with no name gets its number as its alias, as
        // the 0034600000003 row shows.
        importacionEntera(contactos, true, false, QStringLiteral("-1"), true);
        QCOMPARE(Entorno::log().last(), QStringLiteral("Importados 3 Contactos de 3"));
        QCOMPARE(Entorno::rows(QStringLiteral("select codigo, alias, canal from abonados order by "
                                              "codigo")),
                 QStringList({QStringLiteral("0034600000003|0034600000003|1"),
                              QStringLiteral("0034612345678|Ana Pérez|1"),
                              QStringLiteral("0034612345679|Taller Ruiz|3")}));
        // Imported by hand, the examples stay where they are.
        QVERIFY(QFileInfo::exists(mensajes) && QFileInfo::exists(contactos));
    }

    // Of four lines, the 9 prefix and the non-numeric account are refused. The count line gives
    // queued lines over all non-blank lines.
    void refusedLinesCount()
    {
        importar("3;612345678;uno\r\n3;912345678;mal\r\nabc;1;x\r\n612345671;dos\r\n");
        QCOMPARE(Entorno::log().last(), QStringLiteral("Importados 2 Dadovezo de 4"));
    }

    // 2000 lines of long text are enough to need more than the two free pages allowed below.
    void failedStoreKeepsEverything()
    {
        // A full database: not one line is stored, the exchange file's lines wait in its working
        // file and one line says why; the next import takes every line once.
        QByteArray lineas;
        // Numbers 612100000 to 612101999 keep every line valid and every text different, so
        // duplicates show up in the count of distinct texts.
        for (int i = 0; i < 2000; ++i)
            lineas += "612" + QByteArray::number(100000 + i) + ";linea " + QByteArray::number(i) +
                      " con bastante texto para llenar paginas\r\n";
        // The hook runs on the import's own connection. Capping max_page_count at its current size
        // plus two makes the inserts fail as a full disk.
        ObservarConexionImportacion([](db::Connection &c) {
            const qint64 paginas = c.scalar(QStringLiteral("pragma page_count")).toLongLong();
            c.scalar(QStringLiteral("pragma max_page_count = %1").arg(paginas + 2));
        });
        // If a check below returns early, the guard still removes the hook, so the cap does not
        // reach later tests.
        auto sinLimite = qScopeGuard([] { ObservarConexionImportacion(nullptr); });
        const QString f = importar(lineas, false, QStringLiteral("-1"), false, true);
        // Three lines: preparing, the file being imported and the error. No count line is written
        // after a failed store.
        QCOMPARE(Entorno::log().size(), 3);
        QCOMPARE(Entorno::log().last(),
                 "Error importando el fichero " + f +
                     " :: El disco de la base de datos está lleno (las líneas que faltan se "
                     "importarán más tarde)");
        // No row at all is kept, so the lines are stored together or not at all.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);

        // The hook is removed by hand here, so the guard is dismissed to keep it from running
        // twice.
        sinLimite.dismiss();
        ObservarConexionImportacion(nullptr);
        // The log is cleared, so the contains check below looks only at the second run.
        logModel().clear();
        // The same path imported again as the exchange file takes the lines that were kept from
        // the first run.
        importacionEntera(f, false, true, QStringLiteral("-1"), false);
        QVERIFY2(Entorno::log().contains(QStringLiteral("Importados 2000 Dadovezo de 2000")),
                 qPrintable(Entorno::log().join('\n')));
        // 2000 distinct texts mean each line was queued once, neither lost nor taken twice.
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(distinct mensaje) from envios")).toInt(),
            2000);
        QVERIFY(!QFileInfo::exists(f));
        // Once the lines are stored and the file is gone, the Importaciones table holds no entry
        // for the file.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from Importaciones")).toInt(), 0);
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
    }

    void undeletableExchangeFile()
    {
        // Imported once, then left alone with a line saying why, for as long as it is there.
        const QString f = env->writeFile(QStringLiteral("entrada.txt"), "612345678;uno\r\n");
        // Held until the end of this scope, or until soltar is called.
        Inamovible bloqueo(f);
        if (!bloqueo.activo())
            QSKIP("this file system cannot make a file undeletable");
        // The first run imports the line and then fails to delete the file. The log line gives the
        // path as passed and the cause after "::".
        importacionEntera(f, false, true, QStringLiteral("-1"), false);
        QVERIFY2(Entorno::log().last().startsWith("No se puede borrar el fichero " + f + " :: "),
                 qPrintable(Entorno::log().join('\n')));
        // Two more runs show the file is not imported again on any later run while it stays.
        for (int i = 0; i < 2; ++i) {
            logModel().clear();
            // The clock is moved on between runs, so each run is a later import of the same file.
            env->clock.advance(1000);
            importacionEntera(f, false, true, QStringLiteral("-1"), false);
            // Only the preparing line and a line that the file was already imported: no import
            // line and no count line.
            QCOMPARE(Entorno::log().size(), 2);
            // This message gives the absolute path, unlike the first run's line, which gives the
            // path as passed.
            QVERIFY(Entorno::log().last().startsWith("El fichero " +
                                                     QFileInfo(f).absoluteFilePath() +
                                                     " ya se importó y no se puede borrar :: "));
        }
        // Three runs, and still only the one message from the first run.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 1);

        // Once it can go, it goes without being imported again.
        bloqueo.soltar();
        logModel().clear();
        // With the file deletable again, this run deletes it and queues nothing.
        importacionEntera(f, false, true, QStringLiteral("-1"), false);
        QVERIFY(!QFileInfo::exists(f));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 1);
        // Nothing about the file is left in Importaciones or in the folder once it is gone.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from Importaciones")).toInt(), 0);
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());

        // A new file at the same place is new lines.
        env->writeFile(QStringLiteral("entrada.txt"), "612345678;uno\r\n");
        // The same path and content are imported again once the file was deleted, because nothing
        // about the old one was kept.
        importacionEntera(f, false, true, QStringLiteral("-1"), false);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 2);
    }

    // Whichever import comes next, by hand or of the exchange file.
    void leftoverWorkingCopiesGo_data()
    {
        // true imports as the exchange file, false as a file chosen by hand. Leftover copies go in
        // both cases.
        QTest::addColumn<bool>("intercambio");
        QTest::newRow("exchange file") << true;
        QTest::newRow("import by hand") << false;
    }
    void leftoverWorkingCopiesGo()
    {
        QFETCH(bool, intercambio);
        // Copies left by imports that were stopped before their lines were stored, named as
        // older versions named them and as they are named now.
        env->writeFile(QStringLiteral("Import_261213090000.txt"), "612345678;viejo\r\n");
        env->writeFile(QStringLiteral("Import_261213090000_2.txt"), "612345678;viejo\r\n");
        // A name starting with Import_ but not shaped like a copy is left alone, even though its
        // text is not a valid line.
        env->writeFile(QStringLiteral("Import_mio.txt"), "no es una copia\r\n");
        // Another program working in this folder reads this one now: it holds it locked.
        const QString ajena =
            env->writeFile(QStringLiteral("Import_261213104432_9.txt"), "612345678;ajeno\r\n");
        // O_CLOEXEC keeps the descriptor, and with it the lock, out of any process started from
        // this one.
        const int fd = ::open(QFile::encodeName(ajena).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Closing the descriptor releases the lock when the test ends.
        const auto cerrar = qScopeGuard([fd] { ::close(fd); });
        // Zeroed, so l_start and l_len are 0, which locks the whole file.
        struct flock bloqueo = {};
        bloqueo.l_type = F_WRLCK;
        bloqueo.l_whence = SEEK_SET;
        // An open-file-description write lock, taken without waiting. The import must see the copy
        // as in use and keep it.
        if (::fcntl(fd, F_OFD_SETLK, &bloqueo) != 0)
            QSKIP("this file system takes no locks");
        importar("612345679;nuevo\r\n", false, QStringLiteral("-1"), false, intercambio);
        // Only the locked copy and the file not shaped like a copy remain, and none of the old
        // copies' lines were queued.
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}),
                 QStringList({"Import_261213104432_9.txt", "Import_mio.txt"}));
        QCOMPARE(Entorno::rows(QStringLiteral("select mensaje from envios")), QStringList{"nuevo"});
    }

    // Two imports in the same second, the send loop's of the exchange file and one by hand, in
    // either order: each makes and reads its own copy to the end.
    void twoImportsInOneSecond_data()
    {
        // true runs the hand import first and then the exchange one, and false the other way
        // round.
        QTest::addColumn<bool>("automaticaDentro");
        QTest::newRow("exchange file after an import by hand") << true;
        QTest::newRow("import by hand after the exchange file's") << false;
    }
    void twoImportsInOneSecond()
    {
        QFETCH(bool, automaticaDentro);
        // Four lines per file, with different text prefixes, so the rows show which file each
        // message came from.
        const QString manual =
            env->writeFile(QStringLiteral("manual.txt"),
                           "612345670;m1\r\n612345671;m2\r\n612345672;m3\r\n612345673;m4\r\n");
        const QString intercambio =
            env->writeFile(QStringLiteral("intercambio.txt"),
                           "612345680;a1\r\n612345681;a2\r\n612345682;a3\r\n612345683;a4\r\n");
        // Hand import: the third argument false, so manual.txt stays.
        const std::function<void()> importarManual = [&] {
            importacionEntera(manual, false, false, QStringLiteral("-1"), false);
        };
        // Exchange-file import: the third argument true, so intercambio.txt is deleted once its
        // lines are stored.
        const std::function<void()> importarIntercambio = [&] {
            importacionEntera(intercambio, false, true, QStringLiteral("-1"), false);
        };
        // One import at a time: the second starts the moment the first ends, in its second.
        if (automaticaDentro) {
            importarManual();
            importarIntercambio();
        } else {
            importarIntercambio();
            importarManual();
        }
        // All eight texts, each once, so neither import read the other's copy or stopped short.
        QCOMPARE(Entorno::rows(QStringLiteral("select mensaje from envios order by mensaje")),
                 QStringList({"a1", "a2", "a3", "a4", "m1", "m2", "m3", "m4"}));
        // Two count lines of 4 of 4, one for each import.
        QCOMPARE(Entorno::log().filter(QStringLiteral("Importados ")),
                 QStringList({"Importados 4 Dadovezo de 4", "Importados 4 Dadovezo de 4"}));
        QVERIFY(!QFileInfo::exists(intercambio));
        QVERIFY(QFileInfo::exists(manual));
        // Both working copies are deleted once their imports end.
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}), QStringList());
    }

    void manualImportKeepsSource()
    {
        // A hand import of a valid line ends with the source still in place.
        const QString f = importar("612345678;x\n");
        QVERIFY(QFileInfo::exists(f));
    }

    // The exchange file is missing whenever no message waits in it; a file the user chose and
    // that is gone since is not found.
    void missingFileAndEmptyPath_data()
    {
        // true makes a contact import, whose first log line names Usuarios instead of Dadovezo.
        QTest::addColumn<bool>("contactos");
        QTest::addColumn<bool>("intercambio");
        QTest::addColumn<QString>("linea");
        // The exchange file being missing is normal, so its line says there are no messages rather
        // than that the file was not found.
        QTest::newRow("exchange file") << false << true << "No existen Dadovezo en el fichero ";
        QTest::newRow("chosen messages") << false << false << "No se encuentra el fichero ";
        QTest::newRow("chosen contacts") << true << false << "No se encuentra el fichero ";
    }
    void missingFileAndEmptyPath()
    {
        QFETCH(bool, contactos);
        QFETCH(bool, intercambio);
        QFETCH(QString, linea);
        // An empty path is not an error: nothing is logged at all, not even the preparing line.
        importacionEntera(QString(), contactos, intercambio, QStringLiteral("-1"), false);
        QVERIFY(logModel().lines().isEmpty());
        const QString f = env->path(QStringLiteral("no-esta.txt"));
        // The final argument is true but makes no difference, since the file does not exist.
        importacionEntera(f, contactos, intercambio, QStringLiteral("-1"), true);
        // Exactly two lines: preparing, then the missing-file line with the full path. Nothing
        // else is tried.
        QCOMPARE(Entorno::log(), QStringList({contactos ? "Preparando importacion de Usuarios"
                                                        : "Preparando importacion de Dadovezo",
                                              linea + f}));
    }

    // First part: a folder holds the first name a working copy would take, so the copy has to go
    // under another name.
    void copyFailure()
    {
        // A name something else holds is passed over.
        QVERIFY(QDir(env->dir.path()).mkdir(QStringLiteral("Import_261213104432_1.txt")));
        // 2000 lines make the copy larger than the 4096-byte limit set below.
        QByteArray lineas;
        for (int i = 0; i < 2000; ++i)
            lineas += "612" + QByteArray::number(100000 + i) + ";linea\r\n";
        const QString f = env->writeFile(QStringLiteral("entrada.txt"), lineas);
        importacionEntera(f, false, false, QStringLiteral("-1"), false);
        QCOMPARE(Entorno::log().last(), QStringLiteral("Importados 2000 Dadovezo de 2000"));

        // A copy the disk cannot take whole (here: a limit on the size of files this process
        // writes) is not read, and goes.
        logModel().clear();
        // The current limits are saved, so both the limit and the signal handler can be restored
        // right after the import.
        rlimit antes{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &antes), 0);
        // Writing past RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with EFBIG instead.
        const auto senal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limite = antes;
        limite.rlim_cur = 4096;
        // The soft limit is capped at 4096 bytes, a size the working copy goes past.
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limite), 0);
        importacionEntera(f, false, false, QStringLiteral("-1"), false);
        ::setrlimit(RLIMIT_FSIZE, &antes);
        std::signal(SIGXFSZ, senal);
        // Two lines: preparing and the copy error. No line of the partial copy was read.
        QCOMPARE(Entorno::log().size(), 2);
        // The cause in Spanish, whatever the machine's language.
        QCOMPARE(Entorno::log().at(1),
                 "Error copiando fichero " + f + " :: " + runtime::causaDelSistema(EFBIG));
        // Still the 2000 rows from the first part: the failed second run queued none.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 2000);
        // QDir::Files leaves out the folder made above, so this checks that the partial copy was
        // deleted.
        QCOMPARE(QDir(env->dir.path()).entryList({QStringLiteral("Import_*")}, QDir::Files),
                 QStringList());
    }

    // The same text in three encodings: UTF-8, UTF-8 with a byte-order mark, and Windows-1252
    // through Ansi::fromUnicode.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("canción ñandú €");
        // The text has accented letters, ñ and the euro sign, whose encodings differ between UTF-8
        // and Windows-1252.
        QTest::newRow("utf-8") << ("612345678;" + text.toUtf8());
        QTest::newRow("utf-8 with BOM") << ("\xEF\xBB\xBF"
                                            "612345678;" +
                                            text.toUtf8());
        QTest::newRow("windows-1252") << ("612345678;" + Ansi::fromUnicode(text));
    }
    // Each row must give the same decoded text in the log, however it was encoded in the file.
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        importar(bytes + "\r\n");
        // Each character read as itself: "€" is no control of its Windows-1252 byte, and the
        // line names it, since the platform cannot receive it.
        QVERIFY2(Entorno::log().contains(
                     QStringLiteral("ERROR en el Texto para el Destino : 0034612345678, el "
                                    "carácter «€» (U+20AC) no se puede enviar a la plataforma, "
                                    "Texto: canción ñandú €")),
                 qPrintable(Entorno::log().join(QLatin1Char('\n'))));
        // The line with the euro sign is refused, so no message is queued.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }

    // The first line is valid UTF-8, the second holds a byte that is not valid UTF-8. Because the
    // second fails, the whole file is read as Windows-1252.
    void oneBadByteMakesTheWholeFileWindows1252()
    {
        // The first line's two UTF-8 bytes for ñ become two Windows-1252 characters, Ã±, and the
        // second line's single byte becomes ñ.
        importar("612345678;" + QStringLiteral("ñ").toUtf8() + "\n612345679;\xF1\n");
        QCOMPARE(Entorno::rows(QStringLiteral("select mensaje from envios order by id")),
                 QStringList({QStringLiteral("Ã±"), QStringLiteral("ñ")}));
    }

    void contactImport()
    {
        // List 4 exists already, so the import adds members to it and creates no list.
        Entorno::exec(QStringLiteral("insert into grupos values (4, 'Amigos')"));
        // Ana has a number the file repeats. Luz and luz_1 are there to show that a name being
        // taken does not refuse a new number.
        Entorno::exec(QStringLiteral(
            "insert into abonados values ('0034600000001', 'Ana', '', 1), ('0034600000009', "
            "'Luz', '', 1), ('0034600000008', 'luz_1', '', 1)"));
        // A contact import (true) into list 4 with contacts added (true). The comments on each
        // line give the case it covers.
        importar("3;612345678;Pepe\n"
                 "600000001;Ana\n" // number already a contact
                 "600000002;luz\n" // a name may repeat: only numbers are unique
                 "600000003\n"     // no name: named by its number
                 "3;612345679;O'Neil\n",
                 true, QStringLiteral("4"), true);
        // mid(2) skips the preparing and file lines. Each line has a contact line and a list line,
        // and a refused contact is still added to the list.
        QCOMPARE(
            Entorno::log().mid(2),
            QStringList({"Contacto: Pepe Importado, Número: 0034612345678",
                         "Contacto: Pepe Añadido a lista: 004",
                         "ERROR: Contacto: Ana NO Importado, Número: 0034600000001",
                         "Contacto: Ana Añadido a lista: 004",
                         "Contacto: luz Importado, Número: 0034600000002",
                         "Contacto: luz Añadido a lista: 004",
                         "Contacto:  Importado, Número: 0034600000003",
                         "Contacto:  Añadido a lista: 004",
                         "Contacto: O'Neil Importado, Número: 0034612345679",
                         "Contacto: O'Neil Añadido a lista: 004", "Importados 4 Contactos de 5"}));
        // Names are stored as given, with no renaming. The line with no name gets its number as
        // alias, and the account field sets canal.
        QCOMPARE(Entorno::rows(QStringLiteral("select codigo, alias, comentario, canal from "
                                              "abonados order by codigo")),
                 QStringList({"0034600000001|Ana||1", "0034600000002|luz||1",
                              "0034600000003|0034600000003||1", "0034600000008|luz_1||1",
                              "0034600000009|Luz||1", "0034612345678|Pepe||3",
                              "0034612345679|O'Neil||3"}));
        // Five memberships, Ana's included, though her contact was not imported again.
        QCOMPARE(
            Entorno::scalar(QStringLiteral("select count(*) from abogrup where grupo = 4")).toInt(),
            5);
        // A contact import queues no messages.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
    }

    // Recipients travel between windows as names joined by ";": a name holding one would
    // address other contacts. Such a line is refused on its own; the file's other lines go on.
    void contactNameWithSemicolon_data()
    {
        // The whole line, in the account;number;name form.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name"); // as logged
        // Each row's name keeps every ";" after the second field, and the name as a whole is
        // trimmed: "; ;Ana" gives ";Ana".
        QTest::newRow("two names") << QByteArray("1;0034600000012;Ana;Maria") << "Ana;Maria";
        QTest::newRow("blank after") << QByteArray("1;0034600000012;Ana; Maria") << "Ana; Maria";
        QTest::newRow("at the end") << QByteArray("1;0034600000012;Ana;") << "Ana;";
        QTest::newRow("at the start") << QByteArray("1;0034600000012; ;Ana") << ";Ana";
        QTest::newRow("nothing else") << QByteArray("1;0034600000012;;") << ";";
        // A number already in the book still gets the semicolon error, not the error for a
        // repeated contact.
        QTest::newRow("number in the book")
            << QByteArray("1;0034600000001;Ana;Maria") << "Ana;Maria";
    }
    void contactNameWithSemicolon()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        Entorno::exec(QStringLiteral("insert into grupos values (4, 'Amigos')"));
        Entorno::exec(QStringLiteral("insert into abonados values ('0034600000001', 'Ana', '', "
                                     "1), ('0034600000002', 'Maria', '', 1)"));
        // Eva follows the bad line to show the file goes on after a refused line.
        importar(line + "\r\n3;600000020;Eva\r\n", true, QStringLiteral("4"), true);
        // The number is logged as the line gave it, so it is taken from the line's second field.
        const QString numero = QString::fromLatin1(line.split(';').at(1));
        QCOMPARE(
            Entorno::log().mid(2),
            QStringList({"ERROR: Contacto: " + name +
                             " NO Importado, el Nombre de Contacto contiene el caracter [;] "
                             "y no esta permitido, Número: " +
                             numero,
                         "Contacto: Eva Importado, Número: 0034600000020",
                         "Contacto: Eva Añadido a lista: 004", "Importados 1 Contactos de 2"}));
        // Ana and Maria are unchanged, and only Eva is added.
        QCOMPARE(
            Entorno::rows(QStringLiteral("select codigo, alias from abonados order by codigo")),
            QStringList({"0034600000001|Ana", "0034600000002|Maria", "0034600000020|Eva"}));
        // The refused line joins no list, unlike a contact refused as repeated.
        QCOMPARE(Entorno::rows(QStringLiteral("select abonado from abogrup")),
                 QStringList({"0034600000020"}));
        // No alias with ";" was stored under any path.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abonados where alias like "
                                                "'%;%'"))
                     .toInt(),
                 0);
    }

    // A name from the file is a literal prefix when a repeated contact is renamed: its "%" are
    // no wildcards, and a name full of them takes no longer than any other.
    void repeatedContactWithWildcardsInItsName()
    {
        // Ten "%a" followed by forty "a", sixty characters in all, stored as the alias of an
        // existing number.
        const QString nombre = QString("%a").repeated(10) + QString(40, QLatin1Char('a'));
        Entorno::exec(QStringLiteral("insert into abonados values ('0034600000001', '%1', '', 1)")
                          .arg(nombre));
        // Both lines repeat the existing number under the same name, so both are refused.
        importar(("600000001;" + nombre + "\n600000001;" + nombre + "\n").toUtf8(), true,
                 QStringLiteral("-1"), true);
        // Two refusals and 0 of 2: the "%" characters match nothing beyond their own place in the
        // prefix.
        QCOMPARE(Entorno::log().mid(2),
                 QStringList({"ERROR: Contacto: " + nombre + " NO Importado, Número: 0034600000001",
                              "ERROR: Contacto: " + nombre + " NO Importado, Número: 0034600000001",
                              "Importados 0 Contactos de 2"}));
    }

    // A database that keeps names unique refuses a new number under a taken name: that contact
    // is stored under the name with the next free number after it.
    void takenNameInABookOfUniqueNames()
    {
        // Only for this test, the book refuses two contacts with the same alias.
        Entorno::exec(QStringLiteral("create unique index alias_unico on abonados (alias)"));
        Entorno::exec(QStringLiteral("insert into abonados values ('0034600000009', 'Luz', '', "
                                     "1), ('0034600000008', 'luz_1', '', 1)"));
        // luz is a new number whose name collides. Luz repeats an existing number and is refused,
        // whatever its name.
        importar("600000002;luz\n600000009;Luz\n", true, QStringLiteral("-1"), true);
        // The log keeps the name as read, luz, though it is stored under another name.
        QCOMPARE(Entorno::log().mid(2),
                 QStringList({"Contacto: luz Importado, Número: 0034600000002",
                              "ERROR: Contacto: Luz NO Importado, Número: 0034600000009",
                              "Importados 1 Contactos de 2"}));
        // luz_1 is taken, so the new contact is stored as luz_2, the next suffix free.
        QCOMPARE(Entorno::rows(QStringLiteral("select codigo, alias from abonados order by "
                                              "codigo")),
                 QStringList({"0034600000002|luz_2", "0034600000008|luz_1", "0034600000009|Luz"}));
    }

    // A message import with agregar true adds each recipient as a contact named by its number.
    void messageImportAddsContactsNamedByNumber()
    {
        importar("3;612345678;Hola\n", false, QStringLiteral("-1"), true);
        QCOMPARE(Entorno::log().mid(2),
                 QStringList({"Mensaje Importado para el Destino : 0034612345678, Texto: Hola",
                              "Contacto: 0034612345678 Importado, Número: 0034612345678",
                              "Importados 1 Dadovezo de 1"}));
        QCOMPARE(Entorno::rows(QStringLiteral("select codigo, alias from abonados")),
                 QStringList({"0034612345678|0034612345678"}));
        // With list "-1", no membership is written.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abogrup")).toInt(), 0);
    }

    // A message line counts as imported when its message is queued, whatever became of its
    // contact, which says so on its own line.
    void messageImportOfNumbersInTheBookCountsItsMessages()
    {
        // Two of the three numbers are already contacts, so their contact lines are refused.
        Entorno::exec(QStringLiteral("insert into abonados values ('0034612345671', 'Ana', '', "
                                     "1), ('0034612345672', 'Eva', '', 1)"));
        importar("612345671;uno\r\n612345672;dos\r\n612345673;tres\r\n", false,
                 QStringLiteral("-1"), true);
        // Each message line is logged before its contact line, and a refused contact does not stop
        // its message.
        QCOMPARE(Entorno::log().mid(2),
                 QStringList({"Mensaje Importado para el Destino : 0034612345671, Texto: uno",
                              "ERROR: Contacto: 0034612345671 NO Importado, Número: 0034612345671",
                              "Mensaje Importado para el Destino : 0034612345672, Texto: dos",
                              "ERROR: Contacto: 0034612345672 NO Importado, Número: 0034612345672",
                              "Mensaje Importado para el Destino : 0034612345673, Texto: tres",
                              "Contacto: 0034612345673 Importado, Número: 0034612345673",
                              "Importados 3 Dadovezo de 3"}));
        // Three queued messages: the count line and the table agree.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from envios")).toInt(), 3);
    }

    // Contacts mode with agregar false: the lines are read and counted, but nothing is stored.
    void contactImportWithoutAddingWritesNothing()
    {
        importar("612345678;Ana\n612345679;Eva\n", true, QStringLiteral("Clientes"), false);
        QCOMPARE(Entorno::log().mid(2), QStringList({"Importados 0 Contactos de 2"}));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abonados")).toInt(), 0);
        // The list named Clientes is not created either, since no contact joins it.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from grupos")).toInt(), 0);
    }

    void newLists_data()
    {
        // Group numbers inserted before the import, each with the name x.
        QTest::addColumn<QString>("existing"); // Grupo values already there, ";"-separated
        QTest::addColumn<QString>("lista");
        // The one grupos row expected for the new list.
        QTest::addColumn<QString>("created"); // grupo|nombre
        // An empty list name with group 0 free creates group 0 with a blank before its number in
        // the default name.
        QTest::newRow("empty table, default name")
            << ""
            << "" << QStringLiteral("0|Lista de Contactos Importada Nº 0");
        // Otherwise the new group is one past the largest (4 gives 5), and the default name has no
        // blank before the number.
        QTest::newRow("default name without blank")
            << "0;4"
            << "" << QStringLiteral("5|Lista de Contactos Importada Nº5");
        QTest::newRow("a name") << "2"
                                << "Clientes"
                                << "3|Clientes";
        // A number that matches no existing list is taken as a name, and the new list gets the
        // next number, 3, not 7.
        QTest::newRow("a number no list has") << "2"
                                              << "7"
                                              << "3|7";
        // Past 250 a new list can still be made: 250 gives 251.
        QTest::newRow("250 still grows") << "250"
                                         << "Otra"
                                         << "251|Otra";
    }
    void newLists()
    {
        QFETCH(QString, existing);
        QFETCH(QString, lista);
        QFETCH(QString, created);
        // SkipEmptyParts turns an empty existing into no insert, which leaves grupos empty.
        for (const QString &g : existing.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            Entorno::exec(QStringLiteral("insert into grupos values (?, 'x')"), {g.toInt()});
        // Contacts added into the list named by lista, which does not exist yet, so one is
        // created.
        importar("612345678;Ana\n", true, lista, true);
        QVERIFY(Entorno::log().contains(QStringLiteral("Creando Nueva lista de Contactos")));
        const QString grupo = created.section(QLatin1Char('|'), 0, 0);
        QCOMPARE(Entorno::rows(QStringLiteral("select grupo, nombre from grupos where grupo = ") +
                               grupo),
                 QStringList{created});
        QCOMPARE(Entorno::rows(QStringLiteral("select abonado, grupo from abogrup")),
                 QStringList{"0034612345678|" + grupo});
        // Creating a list shows no dialog.
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void listNumberWrittenAsDecimal()
    {
        Entorno::exec(QStringLiteral("insert into grupos values (4, 'Amigos')"));
        // "4.0" resolves to the existing list 4, so no list is created.
        importar("612345678;Ana\n", true, QStringLiteral("4.0"), true);
        QVERIFY(!Entorno::log().contains(QStringLiteral("Creando Nueva lista de Contactos")));
        QCOMPARE(Entorno::rows(QStringLiteral("select abonado, grupo from abogrup")),
                 QStringList{"0034612345678|4"});
    }

    // With list 251 there, no new list may be made.
    void noMoreLists()
    {
        Entorno::exec(QStringLiteral("insert into grupos values (251, 'x')"));
        // "Nueva" asks for a new list, so the error dialog appears.
        importar("612345678;Ana\n", true, QStringLiteral("Nueva"), true);
        QCOMPARE(env->dialogs.texts(), QStringList{"No es posible añadir mas Listas"});
        // The dialog uses the critical icon.
        QCOMPARE(env->dialogs.messages.first().icon, runtime::Icon::Critical);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from grupos")).toInt(), 1);
        // The contact is still taken, without joining any list.
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abonados")).toInt(), 1);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abogrup")).toInt(), 0);
        // CrearListaImportacion with no name also gives 0 while list 251 exists.
        QCOMPARE(CrearListaImportacion(QString()), qint16(0));
    }

    // "-1" is the value for no list: no list is created and no membership is written, even with
    // contacts added.
    void listMinusOneAddsNoMemberships()
    {
        importar("612345678;Ana\n", true, QStringLiteral("-1"), true);
        QVERIFY(!Entorno::log().contains(QStringLiteral("Creando Nueva lista de Contactos")));
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from abogrup")).toInt(), 0);
        QCOMPARE(Entorno::scalar(QStringLiteral("select count(*) from grupos")).toInt(), 0);
    }
};

CVM_TEST_GUILESS_MAIN(tst_import)
#include "tst_import.moc"
