#include "runtime/db.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_db final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("t.mdb"));
        QFile::remove(m_path);
        // Every test starts from a fresh database file.
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(m_c.open(m_path));
        m_c.executeScript(QStringLiteral(
            "CREATE TABLE Abonados (Codigo TEXT COLLATE NOCASE PRIMARY KEY, Alias TEXT COLLATE "
            "NOCASE, Canal INTEGER);"
            "INSERT INTO Abonados VALUES ('1', 'andrés', 0), ('2', 'Luis', 1), ('3', NULL, 2);"));
    }
    void cleanup() { m_c.close(); }

    void collationIgnoresCaseOfAccentedLetters()
    {
        const auto rs = m_c.query(QStringLiteral("SELECT Codigo FROM Abonados WHERE Alias = ?"),
                                  {QStringLiteral("ANDRÉS")});
        QCOMPARE(rs.RecordCount(), 1);
        QCOMPARE(rs.field(QStringLiteral("codigo")).toString(), QStringLiteral("1"));
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT UCASE(Alias) FROM Abonados WHERE Codigo='1'"))
                     .toString(),
                 QStringLiteral("ANDRÉS"));
    }

    void recordsetNavigationAndDelete()
    {
        auto rs = m_c.query(QStringLiteral("SELECT * FROM Abonados ORDER BY Codigo"));
        QCOMPARE(rs.RecordCount(), 3);
        QVERIFY(!rs.Bof() && !rs.Eof());
        rs.MoveNext();
        QCOMPARE(rs.text(QStringLiteral("Alias")), QStringLiteral("Luis"));
        rs.Delete();
        rs.MoveNext();
        QCOMPARE(rs.field(0).toString(), QStringLiteral("3"));
        QVERIFY(rs.field(QStringLiteral("Alias")).isNull());
        rs.MoveNext();
        QVERIFY(rs.Eof());
        rs.MoveLast();
        QCOMPARE(rs.field(0).toString(), QStringLiteral("3"));
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT count(*) FROM Abonados")).toInt(), 2);
        rs.Requery();
        QCOMPARE(rs.RecordCount(), 2);
    }

    void errorKinds_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("number");
        QTest::newRow("missing field") << "SELECT movil FROM Abonados" << db::kMissingFieldNumber;
        QTest::newRow("command") << "SELEC * FROM Abonados" << db::kCommandErrorNumber;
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
            QCOMPARE(e.number(), number);
        }
    }

    void apostropheIsStoredAsTyped()
    {
        m_c.execute(QStringLiteral("INSERT INTO Abonados VALUES (?, ?, ?)"),
                    {QStringLiteral("4"), QStringLiteral("O'Brien"), 0});
        QCOMPARE(m_c.scalar(QStringLiteral("SELECT Alias FROM Abonados WHERE Codigo = ?"), {"4"})
                     .toString(),
                 QStringLiteral("O'Brien"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    db::Connection m_c;
};

QTEST_GUILESS_MAIN(tst_db)
#include "tst_db.moc"
