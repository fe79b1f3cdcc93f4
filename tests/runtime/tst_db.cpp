/*
 * Tests the db layer over SQLite: opening files in several modes, cursors and recordsets, errors
 * and their numbers, and case-blind collation and LIKE over accented letters. It also covers
 * transactions and how the write-ahead log is copied into the main file and shared with other
 * connections and programs. init empties the temporary folder, builds t.mdb from kScript and opens
 * m_c on it before every test, and cleanup closes it. LockHolder and rowsInCopy reach the file
 * through the SQLite C API directly, outside the layer, to hold locks or to read the main file
 * without its log. folderDigests snapshots the folder so that failed opens can be shown to leave
 * every file as it was.
 */
#include "runtime/db.h"
#include "support/TestMain.h"
#include "tests/support/FolderDigests.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include <sqlite3.h>

namespace {

// Three rows with Canal 0, 1 and 2, so their sum is 3, and row 3 has a NULL alias; envios starts
// empty, so its first insert gets Id 1. The NOCASE key on Codigo is what refuses X once x exists.
const QString kScript = QStringLiteral(
    "CREATE TABLE Abonados (Codigo TEXT COLLATE NOCASE PRIMARY KEY, Alias TEXT COLLATE NOCASE, "
    "Canal INTEGER);"
    "INSERT INTO Abonados VALUES ('1', 'andrés', 0), ('2', 'Luis', 1), ('3', NULL, 2);"
    "CREATE TABLE envios (Id INTEGER PRIMARY KEY AUTOINCREMENT, Registro DATETIME, Mensaje TEXT);");

// A second connection of our own, outside the layer under test, that holds a lock.
struct LockHolder
{
    // A raw handle owned by the holder and closed by the destructor, so any lock it takes lasts
    // until the holder goes out of scope.
    sqlite3 *handle = nullptr;
    explicit LockHolder(const QString &path) { sqlite3_open(QFile::encodeName(path), &handle); }
    ~LockHolder() { sqlite3_close(handle); }
    // Returns the SQLite result code, which the tests compare with SQLITE_OK; any error text is
    // discarded.
    int exec(const char *sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }
};

} // namespace

class tst_db final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("t.mdb"));
        // Every file goes, including -wal, -shm, copy and crash files left by an earlier test,
        // because createDatabase refuses a path that already exists.
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(name));
        QVERIFY(db::createDatabase(m_path, kScript));
        QVERIFY(m_c.open(m_path));
    }
    void cleanup() { m_c.close(); }

    void cursorStepsThroughRowsInPlace()
    {
        // The bound 0 lets all three rows through, ordered by code.
        db::Cursor filas(m_c,
                         QStringLiteral("SELECT Codigo, Alias, Canal FROM Abonados WHERE "
                                        "Canal >= ? ORDER BY Codigo"),
                         {0});
        QStringList alias;
        qint64 canales = 0;
        while (filas.next()) {
            // Row 3 has a NULL alias, checked with isNull before text is read, and canales sums 0
            // + 1 + 2 = 3.
            alias << (filas.isNull(1) ? QStringLiteral("<null>")
                                      : QString::fromUtf8(filas.text(1)));
            canales += filas.integer(2);
        }
        QCOMPARE(alias, (QStringList{"andrés", "Luis", "<null>"}));
        QCOMPARE(canales, 3);
        // A further next after the end still returns false.
        QVERIFY(!filas.next());
        // An unknown column raises db::Error when the Cursor is built, before any row is read.
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 db::Cursor(m_c, QStringLiteral("SELECT nada FROM Abonados")));
    }

    void collationIgnoresCaseOfAccentedLetters()
    {
        // ANDRÉS finds andrés because NOCASE folds the accented capital as well as the plain
        // letters.
        const auto rs = m_c.query(QStringLiteral("SELECT Codigo FROM Abonados WHERE Alias = ?"),
                                  {QStringLiteral("ANDRÉS")});
        QCOMPARE(rs.RecordCount(), 1);
        QCOMPARE(rs.field(QStringLiteral("codigo")).toString(), QStringLiteral("1"));
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT UCASE(Alias) FROM Abonados WHERE Codigo='1'"))
                     .toString(),
                 QStringLiteral("ANDRÉS"));
        // In the pattern ANDR_S%, the underscore stands for the single accented letter É.
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT Codigo FROM Abonados WHERE Alias LIKE ?"),
                            {QStringLiteral("ANDR_S%")})
                     .toString(),
                 QStringLiteral("1"));
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM Abonados WHERE Alias LIKE ?"),
                            {QStringLiteral("%É%")})
                     .toInt(),
                 1);
        // The key refuses a second contact whose number differs only by case.
        m_c.execute(QStringLiteral("INSERT INTO Abonados VALUES ('x', 'Ñandú', 0)"));
        // X collides with x under the NOCASE primary key, so execute raises db::Error.
        QVERIFY_THROWS_EXCEPTION(
            db::Error, m_c.execute(QStringLiteral("INSERT INTO Abonados VALUES ('X', 'otro', 0)")));
        // ñANDÚ and Ñandú differ in the case of both accented letters and still compare equal.
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT Codigo FROM Abonados WHERE Alias = 'ñANDÚ'"))
                     .toString(),
                 QStringLiteral("x"));
    }

    // The program's LIKE: "%" and "_" as wildcards, every letter compared without case.
    void likeMatches_data()
    {
        // An empty escape runs the two-argument LIKE; any other value runs LIKE ... ESCAPE with
        // that character.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("escape");
        QTest::addColumn<bool>("match");
        QTest::newRow("accented letter, any one") << "andrés"
                                                  << "ANDR_S%"
                                                  << "" << true;
        QTest::newRow("accented inside") << "andrés"
                                         << "%É%"
                                         << "" << true;
        QTest::newRow("ñ folded") << "Ñandú"
                                  << "ñ%Ú"
                                  << "" << true;
        // The empty text matches % but not _, which needs exactly one character.
        QTest::newRow("all") << ""
                             << "%"
                             << "" << true;
        QTest::newRow("one of none") << ""
                                     << "_"
                                     << "" << false;
        QTest::newRow("in order") << "aXbYc"
                                  << "a%b%c"
                                  << "" << true;
        QTest::newRow("last missing") << "aXbY"
                                      << "a%b%c"
                                      << "" << false;
        // The first bc at index 1 does not end the text, so %bc must be tried again at index 3.
        QTest::newRow("last run retried") << "abcbc"
                                          << "%bc"
                                          << "" << true;
        QTest::newRow("prefix and one more") << "Luz_1"
                                             << "luz_%"
                                             << "" << true;
        // luz_% needs at least one character after Luz, so Luz alone fails.
        QTest::newRow("prefix alone") << "Luz"
                                      << "luz_%"
                                      << "" << false;
        // The emoji is two UTF-16 units in a QString, yet _ takes it as one character.
        QTest::newRow("one beyond the basic plane") << "a😀b"
                                                    << "a_b"
                                                    << "" << true;
        // With backslash as escape, 50\% matches only a literal percent, so 500 does not match.
        QTest::newRow("escaped percent") << "50%"
                                         << "50\\%"
                                         << "\\" << true;
        QTest::newRow("escaped percent is no wildcard") << "500"
                                                        << "50\\%"
                                                        << "\\" << false;
        // likeLiteral escapes the wildcards in a%b, so the prefix must be that exact text: a%b_1
        // matches and aXb_1 does not.
        QTest::newRow("escaped prefix") << "a%b_1" << db::likeLiteral("a%b") + "_%"
                                        << "\\" << true;
        QTest::newRow("escaped prefix, other text") << "aXb_1" << db::likeLiteral("a%b") + "_%"
                                                    << "\\" << false;
        // likeLiteral also escapes the escape character itself, so a\b matches itself.
        QTest::newRow("escaped escape") << "a\\b" << db::likeLiteral("a\\b") << "\\" << true;
        // Each "%" would once have been tried at every place: years for this one.
        QTest::newRow("hostile") << QString(300, QLatin1Char('a'))
                                 << QString("%a").repeated(20) + "b"
                                 << "" << false;
        // With 300 letters a and twenty %a runs, both the failing row that ends in b and the
        // matching row that ends in % must finish quickly.
        QTest::newRow("hostile, matching")
            << QString(300, QLatin1Char('a')) << QString("%a").repeated(20) + "%"
            << "" << true;
    }
    void likeMatches()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, escape);
        QFETCH(bool, match);
        // Text, pattern and escape all go in as bound parameters, so the strings reach LIKE
        // unchanged.
        const QVariant result =
            escape.isEmpty()
                ? m_c.scalar(QStringLiteral("SELECT ? LIKE ?"), {text, pattern})
                : m_c.scalar(QStringLiteral("SELECT ? LIKE ? ESCAPE ?"), {text, pattern, escape});
        QCOMPARE(result.toBool(), match);
    }

    // A pattern is read once for the rows of a statement; patterns that change from row to row
    // or from one run to the next (of the same length here) are each read anew.
    void likePatternsChangingAcrossRowsAndRuns()
    {
        // The columns are untyped, so the values are stored as given.
        m_c.execute(QStringLiteral("CREATE TEMP TABLE casos (texto, patron, esc)"));
        m_c.execute(QStringLiteral("INSERT INTO casos VALUES ('abc', 'a%', '!'), ('abc', 'b%', "
                                   "'!'), ('b%c', 'b!%c', '!'), ('b%c', 'b!%c', '#'), ('bxc', "
                                   "'b!%c', '!')"));
        // Row by row: abc matches a% and not b%; b%c matches b!%c with ! as escape but not with #,
        // where ! is a plain character; bxc fails because the escaped % is literal.
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT group_concat(texto LIKE patron ESCAPE esc) "
                                           "FROM casos"))
                     .toString(),
                 QStringLiteral("1,0,1,0,0"));
        const QString porPatron =
            QStringLiteral("SELECT count(*) FROM casos WHERE texto LIKE ? ESCAPE '!'");
        // a% matches both abc rows, b% matches the two b%c rows and bxc, and b!%c matches only the
        // two b%c rows.
        QCOMPARE(m_c.scalar(porPatron, {QStringLiteral("a%")}).toInt(), 2);
        QCOMPARE(m_c.scalar(porPatron, {QStringLiteral("b%")}).toInt(), 3);
        QCOMPARE(m_c.scalar(porPatron, {QStringLiteral("b!%c")}).toInt(), 2);
    }

    // Another program reading the file must not take the running program's journal away, also
    // after this process opened the file a second time (the probe does, at every start).
    void outsideReaderLeavesOurJournalAlone()
    {
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        // Skips rather than fails where the sqlite3 shell is missing.
        if (sqlite3.isEmpty())
            QSKIP("the sqlite3 command is not installed");
        // Runs one statement through the sqlite3 shell on the same file and returns its trimmed
        // output, or failed: with the error text when the run fails or exits non-zero.
        auto outside = [&](const char *sql) {
            QProcess p;
            p.start(sqlite3, {m_path, QString::fromLatin1(sql)});
            if (!p.waitForFinished() || p.exitCode() != 0)
                return QByteArray("failed: ") + p.readAllStandardError();
            return p.readAllStandardOutput().trimmed();
        };
        m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('uno')"));
        {
            // probe opens the file read-only and second opens it again; both close at the end of
            // the block while m_c stays open.
            db::Connection probe;
            QVERIFY(probe.open(m_path, db::kModeRead));
            QCOMPARE(probe.scalar(QStringLiteral("SELECT count(*) FROM envios")).toInt(), 1);
            db::Connection second;
            QVERIFY(second.open(m_path));
        }
        QCOMPARE(outside("select count(*) from envios"), QByteArray("1"));
        // The outside read must not have removed the log that m_c is still using.
        QVERIFY(QFileInfo::exists(m_path + QStringLiteral("-wal")));
        m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('dos')"));
        QCOMPARE(outside("select count(*) from envios"), QByteArray("2"));
        m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('tres')"));
        m_c.close();
        // After m_c closes, all three messages are in the file for the outside reader.
        QCOMPARE(outside("select group_concat(Mensaje) from envios"), QByteArray("uno,dos,tres"));
    }

    void collationOrderIsTheFullComparison()
    {
        // The texts mix case, accents, Ñ, punctuation, the empty string and two texts that differ
        // only by a trailing space.
        const QStringList textos = {"abc", "ABD", "ab",     "a_b",    "aZ", "a[",      "Ñu",
                                    "ña",  "nz",  "abé",    "ABÉz",   "",   "0034600", "0034600 ",
                                    "z",   "_",   "Álvaro", "alvaro", "B",  "a"};
        m_c.execute(QStringLiteral("CREATE TABLE T (t TEXT COLLATE NOCASE)"));
        for (const QString &t : textos)
            m_c.execute(QStringLiteral("INSERT INTO T VALUES (?)"), {t});
        QStringList ordenados;
        db::Cursor filas(m_c, QStringLiteral("SELECT t FROM T ORDER BY t"));
        while (filas.next())
            ordenados << QString::fromUtf8(filas.text(0));
        QCOMPARE(ordenados.size(), textos.size());
        // Only neighbours are compared: each must not sort after the next under QString's
        // case-insensitive comparison, and the message names the pair that is out of order.
        for (qsizetype i = 1; i < ordenados.size(); ++i)
            QVERIFY2(ordenados.at(i - 1).compare(ordenados.at(i), Qt::CaseInsensitive) <= 0,
                     qPrintable(ordenados.at(i - 1) + QLatin1String(" > ") + ordenados.at(i)));
    }

    void recordsetNavigationAndDelete()
    {
        // Ordered by code, the recordset starts on row 1, neither before the first row nor after
        // the last.
        auto rs = m_c.query(QStringLiteral("SELECT * FROM Abonados ORDER BY Codigo"));
        QCOMPARE(rs.RecordCount(), 3);
        QVERIFY(!rs.Bof() && !rs.Eof());
        rs.MoveNext();
        QCOMPARE(rs.text(QStringLiteral("Alias")), QStringLiteral("Luis"));
        // Delete removes Luis from the table itself, as the count of 2 further down shows.
        rs.Delete();
        rs.MoveNext();
        QCOMPARE(rs.field(0).toString(), QStringLiteral("3"));
        // Row 3's NULL alias reads as a null field, but as an empty QString through text.
        QVERIFY(rs.field(QStringLiteral("Alias")).isNull());
        QCOMPARE(rs.text(QStringLiteral("Alias")), QString());
        rs.MoveNext();
        QVERIFY(rs.Eof());
        // Past the last row, reading a field raises db::Error.
        QVERIFY_THROWS_EXCEPTION(db::Error, rs.field(0));
        rs.MoveLast();
        QCOMPARE(rs.field(0).toString(), QStringLiteral("3"));
        rs.MoveFirst();
        // MovePrevious from the first row lands before it, so Bof turns true.
        rs.MovePrevious();
        QVERIFY(rs.Bof());
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM Abonados")).toInt(), 2);
        // Requery reruns the query: the deleted row is gone and the position is back at 0.
        rs.Requery();
        QCOMPARE(rs.RecordCount(), 2);
        QCOMPARE(rs.position(), 0);

        const auto none = m_c.query(QStringLiteral("SELECT * FROM Abonados WHERE Canal = 99"));
        QCOMPARE(none.RecordCount(), 0);
        // An empty result is at once before the first row and after the last.
        QVERIFY(none.Bof() && none.Eof());
    }

    void missingFieldByNameOrPosition()
    {
        const auto rs = m_c.query(QStringLiteral("SELECT Codigo FROM Abonados"));
        // Both a missing name and position 5, beyond the single column, must give the same kind
        // and number.
        for (auto read : {std::function<void()>([&] { rs.field(QStringLiteral("movil")); }),
                          std::function<void()>([&] { rs.field(5); })}) {
            try {
                read();
                QFAIL("no error raised");
            } catch (const db::Error &e) {
                QCOMPARE(e.kind(), db::ErrorKind::MissingField);
                QCOMPARE(e.number(), 3265);
            }
        }
    }

    void errorKinds_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("number");
        // Unknown columns in a select and in an insert give one number; a misspelled keyword and
        // an unknown table share another.
        QTest::newRow("missing field") << "SELECT movil FROM Abonados" << db::kMissingFieldNumber;
        QTest::newRow("missing field in insert")
            << "INSERT INTO Abonados (movil) VALUES (1)" << db::kMissingFieldNumber;
        QTest::newRow("command") << "SELEC * FROM Abonados" << db::kCommandErrorNumber;
        QTest::newRow("missing table") << "SELECT * FROM opciones" << db::kCommandErrorNumber;
        // Code '1' already exists, so the key refuses this row.
        QTest::newRow("duplicate")
            << "INSERT INTO Abonados VALUES ('1', 'x', 0)" << db::kConstraintNumber;
    }
    void errorKinds()
    {
        QFETCH(QString, sql);
        QFETCH(int, number);
        try {
            m_c.execute(sql);
            QFAIL("no error raised");
        } catch (const db::Error &e) {
            // Only the number is checked, so each row fixes which group its error falls in.
            QCOMPARE(e.number(), number);
        }
    }

    void closedConnectionRaises()
    {
        m_c.close();
        try {
            // After close, query raises an error of kind NotOpen.
            m_c.query(QStringLiteral("SELECT 1"));
            QFAIL("no error raised");
        } catch (const db::Error &e) {
            QCOMPARE(e.kind(), db::ErrorKind::NotOpen);
        }
    }

    void boundValuesAreStoredAsTyped()
    {
        // execute returns the count of changed rows, 1 here, and the apostrophe in O'Brien goes in
        // as bound data with no quoting.
        QCOMPARE(m_c.execute(QStringLiteral("INSERT INTO Abonados VALUES (?, ?, ?)"),
                             {QStringLiteral("4"), QStringLiteral("O'Brien"), 0}),
                 1);
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT Alias FROM Abonados WHERE Codigo = ?"), {"4"})
                     .toString(),
                 QStringLiteral("O'Brien"));
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
        // A QDateTime is stored as text in yyyy-MM-dd HH:mm:ss form and an invalid QVariant as
        // NULL; toDateTime reads the text back into the same value.
        m_c.execute(QStringLiteral("INSERT INTO envios (Registro, Mensaje) VALUES (?, ?)"),
                    {when, QVariant()});
        QCOMPARE(m_c.lastInsertId(), 1);
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT Registro FROM envios")).toString(),
                 QStringLiteral("2026-03-04 05:06:07"));
        QCOMPARE(db::toDateTime(m_c.scalar(QStringLiteral("SELECT Registro FROM envios"))), when);
        QVERIFY(m_c.scalar(QStringLiteral("SELECT Mensaje FROM envios")).isNull());
        // A bound QDate compares equal to date() of the stored text.
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM envios WHERE date(Registro) = ?"),
                            {QDate(2026, 3, 4)})
                     .toInt(),
                 1);
    }

    void transactionsCommitOrRollBack()
    {
        {
            // Leaving the block without commit rolls the delete back: all 3 rows remain and no
            // transaction is left open.
            db::Transaction t(m_c);
            m_c.execute(QStringLiteral("DELETE FROM Abonados"));
        }
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM Abonados")).toInt(), 3);
        QVERIFY(!m_c.inTransaction());
        {
            db::Transaction t(m_c);
            m_c.execute(QStringLiteral("DELETE FROM Abonados WHERE Codigo = '3'"));
            // With commit, only the delete of code 3 stays, leaving 2 rows.
            t.commit();
        }
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM Abonados")).toInt(), 2);
    }

    void readModeRefusesWritesAndLeavesNoCompanions()
    {
        m_c.close();
        // The digests are taken with the file closed, so any -wal or -shm that the read-only open
        // left would show as a difference.
        const auto before = folderDigests(m_dir.path());
        QVERIFY(m_c.open(m_path, db::kModeRead));
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM Abonados")).toInt(), 3);
        // A delete through a read-only connection raises.
        QVERIFY_THROWS_EXCEPTION(db::Error, m_c.execute(QStringLiteral("DELETE FROM Abonados")));
        m_c.close();
        QCOMPARE(folderDigests(m_dir.path()), before);
    }

    // None of these files opens, and trying leaves the folder exactly as it was.
    void unusableFilesFailCleanly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty") << "empty";
        QTest::newRow("text") << "text";
        QTest::newRow("truncated to half") << "half";
        QTest::newRow("truncated mid-page") << "midpage";
        QTest::newRow("header only") << "header";
        QTest::newRow("read-only") << "readonly";
    }
    void unusableFilesFailCleanly()
    {
        QFETCH(QString, kind);
        // m_c is closed, so only the fresh connection c writes to the file and then closes it.
        m_c.close();
        // Enough rows for several pages, so that a cut loses some of them.
        {
            db::Connection c;
            QVERIFY(c.open(m_path));
            // 400 rows of 100 characters pass 8 pages of 4096 bytes, which the size check
            // confirms.
            for (int i = 0; i < 400; ++i)
                c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES (?)"),
                          {QString(100, QLatin1Char('x'))});
        }
        QFile file(m_path);
        const qint64 size = file.size();
        QVERIFY(size > 8 * 4096);
        if (kind == QLatin1String("missing")) {
            QVERIFY(file.remove());
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(file.resize(0));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray("Codigo;Alias\n0034600000001;Ana\n").repeated(200));
            file.close();
        } else if (kind == QLatin1String("half")) {
            // Half the size, rounded down to whole pages: with 50000 bytes, 25000 / 4096 = 6
            // pages, so 24576 bytes.
            QVERIFY(file.resize(size / 2 / 4096 * 4096));
        } else if (kind == QLatin1String("midpage")) {
            // Dropping 1000 bytes leaves the last page partial.
            QVERIFY(file.resize(size - 1000));
        } else if (kind == QLatin1String("header")) {
            // Only the first 100 bytes stay.
            QVERIFY(file.resize(100));
        } else if (kind == QLatin1String("readonly")) {
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        // The snapshot is taken after the damage, so the open attempts alone must leave the folder
        // as it is; in the missing case, no file may be created.
        const auto before = folderDigests(m_dir.path());
        QString reason;
        // Both the shared mode and kModeReadWrite must fail, and the first also reports why.
        QVERIFY(!m_c.open(m_path, db::kModeShareDenyNone, &reason));
        QVERIFY(!reason.isEmpty());
        QVERIFY(!m_c.isOpen());
        QVERIFY(!m_c.open(m_path, db::kModeReadWrite));
        QCOMPARE(folderDigests(m_dir.path()), before);
        // Gives the owner write permission back so that the next init can remove the file.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // A kill while the log is copied into the file leaves it shorter than its header says, with
    // the log beside it: SQLite recovers that, so it opens with every row. A file whose missing
    // pages the log does not hold is refused, and neither it nor its log changes.
    void checkpointCutShortIsRecovered_data()
    {
        QTest::addColumn<int>("keptPages"); // pages of the checkpointed file left; 0: as before
        QTest::addColumn<bool>("opens");
        QTest::newRow("cut where it was before the copy") << 0 << true;
        QTest::newRow("cut a few pages further") << -3 << true;
        QTest::newRow("cut below what the log holds") << 2 << false;
    }
    void checkpointCutShortIsRecovered()
    {
        QFETCH(int, keptPages);
        QFETCH(bool, opens);
        for (int i = 0; i < 400; ++i)
            m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES (?)"),
                        {QString(100, QLatin1Char('a'))});
        // A TRUNCATE checkpoint moves the 400 rows into the main file and empties the log, so
        // before is the size of the file with everything in it.
        QCOMPARE(sqlite3_wal_checkpoint_v2(m_c.handle(), "main", SQLITE_CHECKPOINT_TRUNCATE,
                                           nullptr, nullptr),
                 SQLITE_OK);
        const qint64 before = QFileInfo(m_path).size();
        // The log grows with a large commit that nothing copies yet.
        QCOMPARE(
            sqlite3_exec(m_c.handle(), "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr),
            SQLITE_OK);
        {
            db::Transaction t(m_c);
            // 3000 rows of 200 characters in one transaction, with automatic checkpoints off, stay
            // only in the log.
            for (int i = 0; i < 3000; ++i)
                m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES (?)"),
                            {QString(200, QLatin1Char('b'))});
            t.commit();
        }
        const QString crash = m_dir.filePath(QStringLiteral("crash.mdb"));
        // The log as it stands after the commit becomes crash.mdb-wal, before any checkpoint
        // copies it.
        QVERIFY(QFile::copy(m_path + QStringLiteral("-wal"), crash + QStringLiteral("-wal")));
        // The copy writes the pages in order, the header first: a kill during it leaves the new
        // header on a file that ends where the copy stopped.
        QCOMPARE(sqlite3_wal_checkpoint_v2(m_c.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                           nullptr),
                 SQLITE_OK);
        // full is the main file's size once the PASSIVE checkpoint has copied the log in, and it
        // must exceed before by more than 8 pages.
        const qint64 full = QFileInfo(m_path).size();
        QVERIFY(full > before + 8 * 4096);
        // Zero keeps before bytes, as the file was before the copy; -3 keeps before + 3 * 4096,
        // three pages of the copy; 2 keeps 8192 bytes, less than before, so pages the log never
        // held are lost.
        const qint64 cut = keptPages > 0 ? keptPages * 4096 : before - keptPages * 4096;
        {
            QFile from(m_path), to(crash);
            QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly));
            // crash.mdb receives the first cut bytes of the grown file, whose header already gives
            // the full size.
            to.write(from.read(cut));
        }
        m_c.close();
        const auto untouched = [&] {
            auto d = folderDigests(m_dir.path(), QStringLiteral("crash.mdb"));
            d.remove(QStringLiteral("crash.mdb-shm")); // SQLite's scratch index, no data
            return d;
        };
        // Taken before any open, bytes is the state that a refusal must preserve.
        const auto bytes = untouched();

        QString reason;
        db::OpenFailure failure = db::OpenFailure::None;
        db::Connection probe;
        // The read-only open succeeds exactly when the log covers the missing pages, as the opens
        // column says.
        QCOMPARE(probe.open(crash, db::kModeRead, &reason, &failure), opens);
        if (!opens) {
            QCOMPARE(failure, db::OpenFailure::Damaged);
            QVERIFY2(reason.startsWith(
                         QStringLiteral("El fichero de base de datos está incompleto o dañado")),
                     qPrintable(reason));
            // A normal open refuses the file too, and the digests show that neither the file nor
            // its log changed.
            QVERIFY(!m_c.open(crash));
            QCOMPARE(untouched(), bytes);
            return;
        }
        // 400 rows from before plus 3000 from the log give 3400.
        QCOMPARE(probe.scalar(QStringLiteral("SELECT count(*) FROM envios")).toInt(), 3400);
        probe.close();
        // Opened shared, the file passes integrity_check and still holds every row.
        QVERIFY2(m_c.open(crash, db::kModeShareDenyNone, &reason), qPrintable(reason));
        QCOMPARE(m_c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM envios")).toInt(), 3400);
        // The interrupted copy is finished: the file is whole again.
        QCOMPARE(QFileInfo(crash).size(), full);
    }

    // A file another program holds exclusively does not open; nothing is left behind.
    void lockedFilesFailCleanly_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("rollback journal, write lock") << false;
        QTest::newRow("WAL, exclusive lock") << true;
    }
    void lockedFilesFailCleanly()
    {
        QFETCH(bool, wal);
        m_c.close();
        // holder opens its own connection and keeps its lock until it is destroyed at the end of
        // the test, after the checks.
        LockHolder holder(m_path);
        if (wal) {
            // In EXCLUSIVE locking mode the write takes a lock that SQLite keeps after the
            // statement ends.
            QCOMPARE(holder.exec("PRAGMA locking_mode=EXCLUSIVE"), SQLITE_OK);
            QCOMPARE(holder.exec("INSERT INTO envios (Mensaje) VALUES ('x')"), SQLITE_OK);
        } else {
            // With a rollback journal, BEGIN IMMEDIATE and an insert hold an uncommitted write
            // transaction.
            QCOMPARE(holder.exec("PRAGMA journal_mode=DELETE"), SQLITE_OK);
            QCOMPARE(holder.exec("BEGIN IMMEDIATE"), SQLITE_OK);
            QCOMPARE(holder.exec("INSERT INTO envios (Mensaje) VALUES ('x')"), SQLITE_OK);
        }
        const auto before = folderDigests(m_dir.path());
        // open must fail, leave m_c closed and create no file, which the digests check.
        QVERIFY(!m_c.open(m_path));
        QVERIFY(!m_c.isOpen());
        QCOMPARE(folderDigests(m_dir.path()), before);
    }

    // The shared connection denies others nothing: a second connection opens and reads while the
    // first one is writing.
    void writeLockOnWalFileStillLetsOthersRead()
    {
        // m_c deletes every row inside a transaction it keeps open.
        m_c.beginTransaction();
        m_c.execute(QStringLiteral("DELETE FROM Abonados"));
        db::Connection other;
        QVERIFY(other.open(m_path));
        // other opens in the default mode and still reads the three committed rows.
        QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM Abonados")).toInt(), 3);
        other.close();
        m_c.rollback();
    }

    // Statements are kept prepared between runs; a change of the schema must still show.
    void repeatedStatementsFollowSchemaChanges()
    {
        const QString all = QStringLiteral("SELECT * FROM Abonados");
        // The same text runs before and after the ALTER, and the second run must see the added
        // column.
        QCOMPARE(m_c.query(all).fieldCount(), 3);
        m_c.execute(QStringLiteral("ALTER TABLE Abonados ADD COLUMN Movil TEXT"));
        QCOMPARE(m_c.query(all).fieldCount(), 4);
        // Four values fit the four columns, but Codigo 1 already exists, so the insert is refused.
        QVERIFY_THROWS_EXCEPTION(db::Error, m_c.execute(QStringLiteral("INSERT INTO Abonados "
                                                                       "VALUES ('1','a',0,'')")));
        m_c.execute(QStringLiteral("DROP TABLE Abonados"));
        // After DROP TABLE the same query raises db::Error.
        QVERIFY_THROWS_EXCEPTION(db::Error, m_c.query(all));
    }

    // Shortly after a commit the file alone holds it. Another program reading the part of the
    // log not yet copied neither holds up nor fails the commit; the copy is made once it is done.
    void commitsReachTheFileAlone()
    {
        m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('uno')"));
        // rowsInCopy reads the main file without its log; QTRY_COMPARE polls, letting the event
        // loop run, until the commit has been copied in.
        QTRY_COMPARE(rowsInCopy(), 1);

        LockHolder reader(m_path);
        // reader keeps a read transaction open on a one-row snapshot, and in WAL mode frames
        // committed after it cannot be copied into the file while it lasts.
        QCOMPARE(reader.exec("BEGIN; SELECT count(*) FROM envios;"), SQLITE_OK);
        {
            db::Transaction t(m_c);
            m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('dos')"));
            t.commit();
        }
        m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('tres')"));
        // checkpoint returns false while the reader holds its snapshot, and the commits before it
        // went through anyway.
        QVERIFY(!m_c.checkpoint());
        QCOMPARE(rowsInCopy(), 1);
        // Once the reader commits, the pending copy goes through and the file alone holds all 3
        // rows.
        QCOMPARE(reader.exec("COMMIT"), SQLITE_OK);
        QTRY_COMPARE(rowsInCopy(), 3);
    }

    // A commit made on a thread whose event loop never runs (or that has none) is copied by the
    // main thread, and the commits after it still are.
    void commitsOnAWorkerReachTheFileAlone_data()
    {
        QTest::addColumn<bool>("qtThread");
        QTest::newRow("QThread without a loop") << true;
        QTest::newRow("std::thread") << false;
    }
    void commitsOnAWorkerReachTheFileAlone()
    {
        QFETCH(bool, qtThread);
        // The same insert runs on the worker and on the main thread, always on m_c.
        const auto insert = [this] {
            m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('x')"));
        };
        if (qtThread) {
            // QThread::create runs the function in the new thread without starting an event loop
            // there.
            std::unique_ptr<QThread> worker(QThread::create(insert));
            worker->start();
            QVERIFY(worker->wait());
        } else {
            std::thread(insert).join();
        }
        for (int i = 0; i < 4; ++i)
            insert();
        // 1 row from the worker plus 4 from the main thread; QTRY_COMPARE gives the main loop time
        // to copy them.
        QTRY_COMPARE(rowsInCopy(), 5);
    }

    // The main thread copies the log while a worker goes on committing on the same connection.
    void copyingWhileAWorkerCommits()
    {
        // stop ends the worker early, and failures counts the transactions that raised.
        std::atomic<bool> stop = false;
        std::atomic<int> failures = 0;
        std::thread worker([&] {
            // Each of up to 200 transactions inserts, reads a count and commits on the same m_c
            // that the main thread copies from.
            for (int i = 0; i < 200 && !stop; ++i) {
                try {
                    db::Transaction t(m_c);
                    m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('x')"));
                    m_c.scalar(QStringLiteral("SELECT count(*) FROM envios"));
                    t.commit();
                } catch (const db::Error &) {
                    ++failures;
                }
            }
        });
        // Runs on every exit, including a failed check that returns early, so the worker is
        // stopped and joined and the std::thread is never destroyed while joinable.
        const auto done = qScopeGuard([&] {
            stop = true;
            worker.join();
        });
        // Waits up to 20 s for all 200 rows to reach the main file, or stops at the first failure.
        QTRY_VERIFY_WITH_TIMEOUT(rowsInCopy() >= 200 || failures > 0, 20000);
        QCOMPARE(failures.load(), 0);
        // The worker commits at most 200 rows, so the copy holds exactly every row it committed.
        QCOMPARE(rowsInCopy(), 200);
    }

    // A routine of the program's own holds the write lock: a save on another connection of the
    // program is refused within a frame's wait with the routine's message, never after SQLite's
    // long wait nor blamed on another program. Another program's lock is still called that.
    void busyUnderOwnRoutineSaysTheRoutine()
    {
        const QString motivo = QStringLiteral("Corvane Dadovezo SMS está ahora mismo realizando "
                                              "una importación.");
        db::Connection rutina;
        QVERIFY(rutina.open(m_path));
        // setRoutine gives rutina the text that a refused save on another connection reports.
        rutina.setRoutine(motivo);
        rutina.beginTransaction();
        // The insert inside an open transaction holds the write lock.
        rutina.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('rutina')"));
        QElapsedTimer reloj;
        reloj.start();
        QString dicho;
        try {
            // m_c's insert is refused with a db::Error whose description is exactly motivo.
            m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('guardado')"));
        } catch (const db::Error &e) {
            dicho = e.description();
        }
        QCOMPARE(dicho, motivo);
        // It is refused within 1000 ms, so the long busy wait was not used.
        QVERIFY2(reloj.elapsed() < 1000, qPrintable(QString::number(reloj.elapsed())));
        // The refused save leaves othersWaiting true, which a routine can check before it yields.
        QVERIFY(db::Connection::othersWaiting());
        rutina.commit();
        // Once the routine commits, the same save goes through.
        m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('guardado')"));

        // Once it closes it is nobody's routine: what holds the file then is another program.
        rutina.close();
        LockHolder otro(m_path);
        // otro is a raw connection outside the program's layer, holding a write lock through BEGIN
        // IMMEDIATE.
        QCOMPARE(otro.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        // A zero busy timeout on m_c's handle makes the refusal immediate.
        sqlite3_busy_timeout(m_c.handle(), 0);
        try {
            m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('x')"));
            QFAIL("the insert went through a lock");
        } catch (const db::Error &e) {
            // This time the message must contain the phrase that names another program.
            QVERIFY2(e.description().contains(QStringLiteral("otro programa")),
                     qPrintable(e.description()));
        }
    }

    // A routine that writes in short transactions and lets a waiting save in between two of
    // them: every save goes through, none refused.
    void routineLetsWaitingSavesIn()
    {
        db::Connection rutina;
        QVERIFY(rutina.open(m_path));
        rutina.setRoutine(QStringLiteral("ocupado"));
        std::atomic<bool> stop = false;
        // Each round opens a transaction and inserts until othersWaiting turns true or 100000 rows
        // are written, then commits and calls letWaitersIn so that a waiting save gets the lock.
        std::thread worker([&] {
            while (!stop) {
                rutina.beginTransaction();
                for (int i = 0; i < 100000 && !db::Connection::othersWaiting(); ++i)
                    rutina.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('r')"));
                rutina.commit();
                db::Connection::letWaitersIn();
            }
        });
        // Stops and joins the worker on every exit, so rutina is no longer in use when it is
        // destroyed.
        const auto done = qScopeGuard([&] {
            stop = true;
            worker.join();
        });
        // Each of the 50 saves must go through while the routine keeps writing.
        for (int i = 0; i < 50; ++i)
            m_c.execute(QStringLiteral("INSERT INTO envios (Mensaje) VALUES ('guardado')"));
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM envios WHERE Mensaje = "
                                           "'guardado'"))
                     .toInt(),
                 50);
    }

    void closingLeavesOnlyTheFile()
    {
        // The write makes m_c use its log; after close only t.mdb may be left, with no -wal or
        // -shm beside it.
        m_c.execute(QStringLiteral("DELETE FROM Abonados"));
        m_c.close();
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.mdb")});
    }

    void createDatabaseRefusesExistingFileAndCleansUpAfterAFailedScript()
    {
        QString reason;
        // init already created m_path, so createDatabase must refuse it and say why.
        QVERIFY(!db::createDatabase(m_path, kScript, &reason));
        QVERIFY(!reason.isEmpty());
        const QString other = m_dir.filePath(QStringLiteral("other.mdb"));
        // The script fails on its second statement, and the half-made file must not stay behind.
        QVERIFY(!db::createDatabase(other, QStringLiteral("CREATE TABLE t (x); NONSENSE;")));
        QVERIFY(!QFile::exists(other));
    }

private:
    // The rows of a copy of the database file alone, without its log.
    int rowsInCopy()
    {
        const QString copy = m_dir.filePath(QStringLiteral("copy.mdb"));
        // Old copies and their companions go first, so SQLite cannot pair the new copy with a
        // stale log.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(copy + QLatin1String(suffix));
        // Only the main file is copied, never its log, so the count shows what checkpoints have
        // written.
        QFile::copy(m_path, copy);
        LockHolder c(copy);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(c.handle, "SELECT count(*) FROM envios", -1, &stmt, nullptr);
        // -1 stands for a count that could not be read.
        const int rows = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return rows;
    }

    // One folder for the whole test object; init clears it before each test.
    QTemporaryDir m_dir;
    // Set by init to t.mdb inside m_dir.
    QString m_path;
    // The connection most tests use: init opens it and cleanup closes it, so a test that closes it
    // early still finds it open in the next test.
    db::Connection m_c;
};

CVM_TEST_GUILESS_MAIN(tst_db)
#include "tst_db.moc"
