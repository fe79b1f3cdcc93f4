/*
 * Tests the shell's main module against observable results. It checks that menu items follow their
 * groups, and that the reversible ten-code shift of single-byte text works, including its range
 * limits. It checks how logged buffers escape codes, how log lines are stamped under a fixed
 * clock, and how the principal account is looked up. It also checks how addresses and the help
 * file are opened through a test opener. Tests that touch the log, dialogs or database build a
 * ShellFixture first; the pure text functions are called bare.
 */
#include "ShellFixture.h"

#include "runtime/Clock.h"
#include "runtime/ShellOpen.h"
#include "shell/MenuPrincipal.h"
#include "shell/mdoDB.h"
#include "support/Restaurar.h"
#include "support/TestMain.h"

#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <stdexcept>

class tst_mdoMain final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window hangs each item from the menu made for its group: a group listed later, or
    // none, would leave it nowhere to go.
    void menuItemsHangFromGroupsBeforeThem()
    {
        // Holds the keys of top-level items seen so far, so a child passes only if its parent came
        // earlier in the list.
        QSet<QString> grupos;
        QSet<QString> claves;
        for (const menuprincipal::ItemMenu &item : menuprincipal::ItemsMenu()) {
            const QString clave = QLatin1String(item.key);
            // A repeated key fails here, with the key as the message.
            QVERIFY2(!claves.contains(clave), item.key);
            claves.insert(clave);
            if (!item.parent)
                grupos.insert(clave);
            else
                QVERIFY2(grupos.contains(QLatin1String(item.parent)), item.key);
        }
    }

    void shiftRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << "clave123";
        QTest::newRow("accents and symbols") << "Añó €uro ¿?";
        // Code 10 is the lowest that survives a shift down (10 - 10 = 0), and 0xF5 (245) the
        // highest that survives a shift up (245 + 10 = 255).
        QTest::newRow("lowest code") << QString(QChar(10));
        QTest::newRow("highest code") << QString(QChar(0xF5));
    }
    void shiftRoundTrips()
    {
        QFETCH(QString, text);
        const QString up = DesplazarTexto(text, true);
        QCOMPARE(up.size(), text.size());
        QCOMPARE(DesplazarTexto(up, false), text);
        // Every code moves by ten, so any non-empty text must come out different.
        if (!text.isEmpty())
            QVERIFY(up != text);
    }

    void shiftMovesSingleByteCodesByTen()
    {
        // 'a', 'b', 'c' are 97, 98, 99; adding ten gives 107, 108, 109, which are 'k', 'l', 'm'.
        QCOMPARE(DesplazarTexto(QStringLiteral("abc"), true), QStringLiteral("klm"));
        QCOMPARE(DesplazarTexto(QStringLiteral("klm"), false), QStringLiteral("abc"));
        // Through the code page: "x" (120) becomes code 130, which is "‚" there.
        QCOMPARE(DesplazarTexto(QStringLiteral("x"), true), QString(QChar(0x201A)));
        // A character the code page lacks counts as "?".
        QCOMPARE(DesplazarTexto(QStringLiteral("中"), true), QStringLiteral("I"));
    }

    void shiftOutOfRangeFails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("up");
        // Each row leaves the 0..255 range: 0 - 10, 9 - 10, 255 ('ÿ') + 10 and 246 + 10 = 256.
        QTest::newRow("code 0 down") << QString(QChar(0)) << false;
        QTest::newRow("code 9 down") << QStringLiteral("ab") + QChar(9) << false;
        QTest::newRow("ÿ up") << "ÿ" << true;
        QTest::newRow("code 246 up") << QString(QChar(0xF6)) << true;
    }
    void shiftOutOfRangeFails()
    {
        QFETCH(QString, text);
        QFETCH(bool, up);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, DesplazarTexto(text, up));
    }

    void bufferEscapesCodesOutside32To127_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // Codes are taken from the code page, not Unicode: 'ñ' gives 241 and '€' gives 128. CR and
        // LF are escaped as 13 and 10.
        QTest::newRow("line break") << "a\r\nb"
                                    << "a<13><10>b";
        QTest::newRow("ñ") << "año"
                           << "a<241>o";
        QTest::newRow("euro") << "5€"
                              << "5<128>";
        // The range edges stay as they are: space (32), '~' (126) and 127.
        QTest::newRow("edges") << " ~\x7f"
                               << " ~\x7f";
        QTest::newRow("tab") << "\t"
                             << "<9>";
    }
    void bufferEscapesCodesOutside32To127()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(FormatearBuffer(text), escaped);
    }

    void logLines_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        const QDateTime morning(QDate(2026, 3, 4), QTime(5, 6, 7));
        QTest::newRow("plain") << morning << "Conectando"
                               << "04/03/2026 05:06:07 - Conectando";
        // An instant of exactly midnight loses its time part, while one second later keeps
        // "00:00:01".
        QTest::newRow("midnight has no time") << QDateTime(QDate(2026, 12, 31), QTime(0, 0)) << "x"
                                              << "31/12/2026 - x";
        QTest::newRow("a second after midnight")
            << QDateTime(QDate(2026, 12, 31), QTime(0, 0, 1)) << "x"
            << "31/12/2026 00:00:01 - x";
        QTest::newRow("buffer") << morning << "Buffer: \tñ"
                                << "04/03/2026 05:06:07 - Buffer: <9><241>";
        // Escaping applies only after the exact prefix "Buffer: ", so a lower-case prefix or a
        // missing blank leaves the tab raw.
        QTest::newRow("lower-case buffer") << morning << "buffer: \t"
                                           << "04/03/2026 05:06:07 - buffer: \t";
        QTest::newRow("buffer without blank") << morning << "Buffer:\t"
                                              << "04/03/2026 05:06:07 - Buffer:\t";
    }
    void logLines()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        QFETCH(QString, line);
        ShellFixture f;
        runtime::FixedClock clock(when);
        // The scoped clock makes every timestamp in this test the fixed instant, so the expected
        // lines can be written out in full.
        runtime::ScopedClock scoped(clock);
        QSignalSpy appended(&logModel(), &LogModel::lineAppended);
        msLog(QStringLiteral("primera"));
        msLog(text);
        QCOMPARE(logModel().lines().size(), 2);
        QCOMPARE(logModel().lines().last(), line);
        QCOMPARE(appended.size(), 2);
        // The signal carries the new line's row, which is 1 for the second line.
        QCOMPARE(appended.last().at(0).toInt(), 1);
    }

    // A line only goes into the log: nothing waiting in the event loop (a tick, a close) runs
    // inside the work that writes it.
    void logLetsNoEventRun()
    {
        ShellFixture f;
        bool ran = false;
        // A zero-delay single shot only queues the lambda. It runs only if the event loop is
        // entered, so 'ran' still being false proves the log calls processed no events.
        QTimer::singleShot(0, [&] { ran = true; });
        msLog(QStringLiteral("x"));
        msLogLineas({QStringLiteral("y"), QStringLiteral("z")});
        QVERIFY(!ran);
        QCOMPARE(logModel().lines().size(), 3);
        // QTRY_VERIFY spins the event loop, so here the queued call does run.
        QTRY_VERIFY(ran);
    }

    void principalAccount()
    {
        ShellFixture f;
        // No database open: 0, and nothing shown.
        QCOMPARE(CuentaPrincipal(), qint16(0));
        QVERIFY(f.dialogs.messages.isEmpty());
        const QString path =
            f.makeDatabase(QStringLiteral("m.mdb"), QStringLiteral("resources/schema.sql"));
        QVERIFY(AbrirBaseDatos(path));
        QCOMPARE(CuentaPrincipal(), qint16(0));
        cnBaseDatos().execute(QStringLiteral("INSERT INTO Canales (Canal,Nombre,Principal) VALUES "
                                             "(0,'a',0),(4,'b',0)"));
        QCOMPARE(CuentaPrincipal(), qint16(0));
        cnBaseDatos().execute(QStringLiteral("UPDATE Canales SET Principal=1 WHERE Canal=4"));
        QCOMPARE(CuentaPrincipal(), qint16(4));
        // A number beyond the 16-bit result is an overflow, which gives 0.
        cnBaseDatos().execute(QStringLiteral("UPDATE Canales SET Canal=40000 WHERE Canal=4"));
        QCOMPARE(CuentaPrincipal(), qint16(0));
        // A table without the account column: 0.
        cnBaseDatos().execute(QStringLiteral("DROP TABLE Canales"));
        QCOMPARE(CuentaPrincipal(), qint16(0));
        QVERIFY(f.dialogs.messages.isEmpty());
    }

    void addressesAndHelpGoToTheDesktop()
    {
        ShellFixture f;
        QStringList opened;
        // The opener sits in an optional, so it can be swapped by emplace (which destroys the
        // previous one) and removed by reset.
        std::optional<cvm::test::AbridorPrueba> abridor;
        abridor.emplace([&](const QString &target) {
            opened << target;
            return true;
        });
        // An empty address must never reach the opener.
        msAbrirURL(QString());
        QVERIFY(opened.isEmpty());
        msAbrirURL(QStringLiteral("mailto:info@example.com"));
        // Without the help file the user hears of it.
        msAyuda();
        // The message gives the full path where the help file was looked for.
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("No se encuentra el fichero de "
                                                               "ayuda ") +
                                                f.path(QStringLiteral("Corvane Dadovezo.chm"))});
        // Creating an empty file at that path is enough for the second call to open it.
        QFile ayuda(f.path(QStringLiteral("Corvane Dadovezo.chm")));
        QVERIFY(ayuda.open(QIODevice::WriteOnly));
        ayuda.close();
        msAyuda();
        QCOMPARE(opened, (QStringList{QStringLiteral("mailto:info@example.com"),
                                      f.path(QStringLiteral("Corvane Dadovezo.chm"))}));

        // A desktop with nothing to open an address with: a message instead of nothing.
        f.dialogs.clear();
        abridor.emplace([](const QString &) { return false; });
        msAbrirURL(QStringLiteral("www.example.com/recarga"));
        // The failing opener is dropped right after its one use, before the dialogs are checked.
        abridor.reset();
        QCOMPARE(f.dialogs.texts(),
                 QStringList{QStringLiteral("No se ha podido abrir www.example.com/recarga\r\n\r\n"
                                            "No hay ningún programa en este equipo que pueda "
                                            "abrirlo.")});
        // The failure is shown with an exclamation icon.
        QCOMPARE(f.dialogs.messages.first().icon, runtime::Icon::Exclamation);
    }
};

CVM_TEST_GUILESS_MAIN(tst_mdoMain)
#include "tst_mdoMain.moc"
