/*
 * Exercises the runtime layer under QtTest: the single-byte ANSI codec, per-user INI settings, the
 * single-instance lock file, the database lock, scripted message boxes and file-filter
 * translation. Each slot builds its own temporary folder or scripted dialog object and checks
 * results only through the public calls. Settings keep a folder in static state, so the settings
 * test points it into a temporary directory and empties it again before returning. The lock tests
 * rely on scope: a lock is free again once the object holding it is destroyed, which is what lets
 * a later object become first or find nothing held.
 */
#include "runtime/Ansi.h"
#include "runtime/DatabaseLock.h"
#include "runtime/QtDialogs.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/SingleInstance.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class tst_runtime final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every byte value 0..255 must map to a character and back to the same code. A buffer of all
    // 256 bytes must also survive toUnicode followed by fromUnicode unchanged, so the codec loses
    // nothing on any byte stream.
    void ansiRoundTripsEveryCode()
    {
        for (int code = 0; code < 256; ++code) {
            const QChar c = Ansi::fromCode(code);
            QCOMPARE(Ansi::code(c), code);
        }
        QByteArray all;
        for (int code = 0; code < 256; ++code)
            all.append(char(code));
        QCOMPARE(Ansi::fromUnicode(Ansi::toUnicode(all)), all);
    }

    // Rows pair text with its single-byte encoding. In the last row the CJK character has no code
    // and becomes one '?', while the euro sign still encodes to 0x80. The emoji is two UTF-16 code
    // units, so it yields two '?'.
    void ansiCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "Hola 1;" << QByteArray("Hola 1;");
        QTest::newRow("latin") << "ñÁÿ" << QByteArray("\xF1\xC1\xFF");
        QTest::newRow("1252 specials") << "€‚ŽŸ" << QByteArray("\x80\x82\x8E\x9F");
        QTest::newRow("not representable") << "a中€🙂" << QByteArray("a?\x80??");
    }
    void ansiCodes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Ansi::fromUnicode(text), bytes);
        // Decoding is checked only where nothing was replaced, because a '?' cannot be turned back
        // into the character it replaced.
        if (!bytes.contains('?'))
            QCOMPARE(Ansi::toUnicode(bytes), text);
    }

    void settingsKeepTextBySectionAndKey()
    {
        QTemporaryDir dir;
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
        // Before any set, get returns the supplied default and contains is false.
        QCOMPARE(runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Interval"),
                                        QStringLiteral("60")),
                 QStringLiteral("60"));
        QVERIFY(!runtime::Settings::contains(QStringLiteral("Tr"), QStringLiteral("Interval")));
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Interval"),
                               QStringLiteral("15"));
        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"),
                               QStringLiteral("/a b/mensajes.mdb"));
        QCOMPARE(runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Interval"),
                                        QStringLiteral("60")),
                 QStringLiteral("15"));
        // A key set in one section is not visible from another. With no default given, get returns
        // an empty QString.
        QCOMPARE(runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Interval")),
                 QString());
        // One file per user, named after the application.
        QCOMPARE(runtime::Settings::filePath(),
                 dir.filePath(QStringLiteral("cfg/Corvane Dadovezo SMS.ini")));
        // Reading the file directly with QSettings shows the value under INI section BD, key Path,
        // with the spaces in the path intact.
        QSettings raw(runtime::Settings::filePath(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("BD/Path")).toString(),
                 QStringLiteral("/a b/mensajes.mdb"));
        runtime::Settings::remove(QStringLiteral("Tr"), QStringLiteral("Interval"));
        QVERIFY(!runtime::Settings::contains(QStringLiteral("Tr"), QStringLiteral("Interval")));
        // Empties the static folder so that later tests do not write into this directory, which is
        // removed when dir goes out of scope.
        runtime::Settings::setFolder({});
    }

    void singleInstanceHoldsItsLock()
    {
        QTemporaryDir dir;
        // The lock sits in a subfolder that does not exist yet, so taking it must also create that
        // folder.
        const QString lock = dir.filePath(QStringLiteral("sub/cvmensms.lock"));
        {
            runtime::SingleInstance first(lock);
            QVERIFY(first.isFirst());
            // A second object on the same path, in the same process, is refused while the first
            // still exists.
            runtime::SingleInstance second(lock);
            QVERIFY(!second.isFirst());
        }
        // Both holders are gone at this point, so the path is free again.
        runtime::SingleInstance again(lock);
        QVERIFY(again.isFirst());
    }

    void singleInstanceTakesOverTheLockOfAProcessThatDied()
    {
        QTemporaryDir dir;
        const QString lock = dir.filePath(QStringLiteral("cvmensms.lock"));
        // Runs the short-lived `true` command only to get the id of a process that has ended
        // before the lock is written.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        // A lock as this machine writes them, but naming a process that has ended.
        QByteArray contents;
        {
            // A throwaway SingleInstance writes a real lock so its layout can be copied. It is
            // destroyed at the end of this block.
            runtime::SingleInstance model(lock);
            QFile f(lock);
            QVERIFY(f.open(QIODevice::ReadOnly));
            contents = f.readAll();
        }
        // Keeps everything from the first newline on and puts the dead pid before it, so the file
        // reads as a lock held by that process.
        contents = QByteArray::number(pid) + contents.mid(contents.indexOf('\n'));
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();
        // The named process is gone, so the new instance must take the lock over.
        runtime::SingleInstance instance(lock);
        QVERIFY(instance.isFirst());
    }

    // One holder at a time, whatever name reaches the file (a symbolic link, a hard link in
    // another folder, a path with "./" in it); the next one gets it once the holder lets go,
    // and nothing is ever made beside the database.
    void databaseLockHasOneHolder()
    {
        using State = runtime::DatabaseLock::State;
        // Builds four names for one file: the path itself, a symbolic link, a hard link in the
        // subfolder otra, and a path containing "./".
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("otra")));
        const QString base = dir.filePath(QStringLiteral("mensajes.mdb"));
        QFile f(base);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString simbolico = dir.filePath(QStringLiteral("enlace.mdb"));
        QVERIFY(QFile::link(base, simbolico));
        const QString duro = dir.filePath(QStringLiteral("otra/duro.mdb"));
        // POSIX link() creates the hard link and returns 0 on success.
        QCOMPARE(::link(QFile::encodeName(base).constData(), QFile::encodeName(duro).constData()),
                 0);
        const QStringList nombres{base, simbolico, duro,
                                  dir.filePath(QStringLiteral("./mensajes.mdb"))};
        // Lists every entry in both folders, hidden ones included. Any lock file or sidecar
        // created beside the database would then show up in the final comparison.
        auto contenido = [&] {
            QStringList out;
            for (const QString &carpeta : {dir.path(), dir.filePath(QStringLiteral("otra"))})
                out +=
                    QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            return out;
        };
        const QStringList antes = contenido();
        // Each name takes a turn as holder. The holder must guard every name, its own included,
        // and a fresh DatabaseLock on any of them must report HeldElsewhere.
        for (const QString &primero : nombres) {
            runtime::DatabaseLock holder(primero);
            QCOMPARE(holder.state(), State::Held);
            for (const QString &otro : nombres) {
                QVERIFY(holder.guards(otro));
                // The temporary lock is destroyed at the end of this statement, and later checks
                // still find the holder guarding the file.
                QCOMPARE(runtime::DatabaseLock(otro).state(), State::HeldElsewhere);
                QVERIFY(runtime::DatabaseLock::heldElsewhere(otro));
            }
            // The folder otra is a different file, so the holder does not guard it.
            QVERIFY(!holder.guards(dir.filePath(QStringLiteral("otra"))));
        }
        // With every holder gone, no name reports a lock.
        for (const QString &nombre : nombres)
            QVERIFY(!runtime::DatabaseLock::heldElsewhere(nombre));
        QCOMPARE(contenido(), antes);
    }

    // What cannot be locked says why, and holds nothing: no such file, a folder.
    void databaseLockLeavesNoTraceWhereItIsNotKept()
    {
        QTemporaryDir dir;
        // Two paths that cannot be locked: a file that does not exist, and a directory.
        for (const QString &ruta : {dir.filePath(QStringLiteral("falta.mdb")), dir.path()}) {
            runtime::DatabaseLock none(ruta);
            QCOMPARE(none.state(), runtime::DatabaseLock::State::Unavailable);
            // The error message names the path that failed.
            QVERIFY(none.error().contains(ruta));
            QVERIFY(!none.guards(ruta));
            QVERIFY(!runtime::DatabaseLock::heldElsewhere(ruta));
        }
        // No lock file is left behind, not even for the missing database, so the folder stays
        // empty.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void scriptedDialogsRecordAndAnswer()
    {
        // With a ScriptedDialogs present, the free MsgBox function and Dialogs::instance() reach
        // it. Boxes are therefore recorded and answered from its queues instead of being shown.
        runtime::ScriptedDialogs dialogs;
        // Unscripted boxes take their default button.
        QCOMPARE(runtime::MsgBox(QStringLiteral("¿Seguro?"), runtime::Icon::Question,
                                 runtime::Buttons::YesNo, {}, 2),
                 runtime::Answer::No);
        // A queued answer replaces the default button for the next box.
        dialogs.queueAnswer(runtime::Answer::Yes);
        QCOMPARE(runtime::MsgBox(QStringLiteral("Otra"), runtime::Icon::Critical,
                                 runtime::Buttons::YesNo, QStringLiteral("Título")),
                 runtime::Answer::Yes);
        QCOMPARE(dialogs.messages.size(), 2);
        // The first box passed no title, so the recorded title is the application title with its
        // version.
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Corvane Dadovezo SMS (v.3.2.5)"));
        QCOMPARE(dialogs.messages[0].defaultButton, 2);
        QCOMPARE(dialogs.messages[1].title, QStringLiteral("Título"));
        QCOMPARE(dialogs.messages[1].icon, runtime::Icon::Critical);
        // An input box with no queued text reports no value.
        QVERIFY(
            !runtime::Dialogs::instance().inputBox({QStringLiteral("Nombre"), {}, {}}, nullptr));
        // queueFile supplies the path that the next fileOpen returns.
        dialogs.queueFile(QStringLiteral("/tmp/x.txt"));
        QCOMPARE(runtime::Dialogs::instance().fileOpen({}, nullptr), QStringLiteral("/tmp/x.txt"));
    }

    // Descriptions and pattern lists alternate, separated by '|'. Each pair becomes one Qt filter,
    // with the ';' list turned into space-separated patterns in parentheses after the description.
    void fileFiltersBecomeQtNameFilters()
    {
        QCOMPARE(
            runtime::QtDialogs::nameFilters(QStringLiteral("Texto|*.txt;*.csv|Todos|*.*")),
            (QStringList{QStringLiteral("Texto (*.txt *.csv)"), QStringLiteral("Todos (*.*)")}));
        // A description that names its patterns keeps them once.
        QCOMPARE(
            runtime::QtDialogs::nameFilters(
                QStringLiteral("Bases de Datos (*.mdb)|*.mdb|Todos (*.*)|*.*")),
            (QStringList{QStringLiteral("Bases de Datos (*.mdb)"), QStringLiteral("Todos (*.*)")}));
    }
};

CVM_TEST_GUILESS_MAIN(tst_runtime)
#include "tst_runtime.moc"
