#include "ShellFixture.h"

#include "runtime/DurableFile.h"
#include "shell/Secrets.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>

class tst_secrets final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sealedValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << "clave";
        QTest::newRow("accents, quotes, 中") << "Añó'\"中 ;<>";
    }
    void sealedValuesRoundTrip()
    {
        QFETCH(QString, plain);
        ShellFixture f;
        const QString sealed = Secrets::encrypt(plain);
        QVERIFY(Secrets::isSealed(sealed));
        if (!plain.isEmpty())
            QVERIFY(!sealed.contains(plain));
        // A fresh nonce each time: equal passwords do not give equal values.
        QVERIFY(Secrets::encrypt(plain) != sealed);
        QCOMPARE(Secrets::decrypt(sealed), std::optional<QString>(plain));
    }

    void keyFileIsTheUsersOnly()
    {
        ShellFixture f;
        QVERIFY(!QFile::exists(Secrets::keyFilePath()));
        Secrets::encrypt(QStringLiteral("x"));
        QVERIFY(Secrets::keyFilePath().startsWith(f.path(QStringLiteral("cfg"))));
        // Mode 0600: the owner's bits and nobody else's.
        const QFile::Permissions everyone(0x7077);
        QCOMPARE(QFile::permissions(Secrets::keyFilePath()) & everyone,
                 QFile::ReadOwner | QFile::WriteOwner);
        // Written whole through a file of its own, which is gone: nothing else beside it.
        QCOMPARE(QFileInfo(Secrets::keyFilePath()).size(), 32);
        QCOMPARE(QDir(f.path(QStringLiteral("cfg"))).entryList({QStringLiteral("clave.key*")}),
                 QStringList{QStringLiteral("clave.key")});
    }

    // A key another instance made first is the one in use: never replaced.
    void keyFileMadeMeanwhileIsKept()
    {
        ShellFixture f;
        const QString sealed = Secrets::encrypt(QStringLiteral("x"));
        QFile key(Secrets::keyFilePath());
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray bytes = key.readAll();
        key.close();
        QVERIFY(runtime::writeFileDurably(Secrets::keyFilePath(), QByteArray(32, 'k'), false) ==
                false);
        QCOMPARE(Secrets::decrypt(sealed), std::optional<QString>(QStringLiteral("x")));
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), bytes);
    }

    void oldShiftedValuesAreStillRead()
    {
        ShellFixture f;
        const QString stored = DesplazarTexto(QStringLiteral("clave ñ"), true);
        QVERIFY(!Secrets::isSealed(stored));
        QCOMPARE(Secrets::decrypt(stored), std::optional<QString>(QStringLiteral("clave ñ")));
        QCOMPARE(Secrets::decrypt(QString()), std::optional<QString>(QString()));
        // A value that cannot have come from the shift.
        QCOMPARE(Secrets::decrypt(QString(QChar(3))), std::nullopt);
        // Reading creates no key.
        QVERIFY(!QFile::exists(Secrets::keyFilePath()));
    }

    void valuesThatDoNotOpenGiveNothing()
    {
        ShellFixture f;
        const QString sealed = Secrets::encrypt(QStringLiteral("clave"));
        QString damaged = sealed;
        damaged[damaged.size() - 3] = damaged.at(damaged.size() - 3) == QLatin1Char('A')
                                          ? QLatin1Char('B')
                                          : QLatin1Char('A');
        QCOMPARE(Secrets::decrypt(damaged), std::nullopt);
        QCOMPARE(Secrets::decrypt(QStringLiteral("sb1:")), std::nullopt);
        QCOMPARE(Secrets::decrypt(QStringLiteral("sb1:%%%")), std::nullopt);
        // Another user's key (another settings folder), or none at all.
        runtime::Settings::setFolder(f.path(QStringLiteral("otro")));
        QCOMPARE(Secrets::decrypt(sealed), std::nullopt);
        Secrets::encrypt(QStringLiteral("y"));
        QCOMPARE(Secrets::decrypt(sealed), std::nullopt);
    }

    void accessPasswordIsHashed()
    {
        const QString hash = AccessPassword::hash(QStringLiteral("secreto"));
        QVERIFY(AccessPassword::isHash(hash));
        QVERIFY(!hash.contains(QStringLiteral("secreto")));
        QVERIFY(hash != AccessPassword::hash(QStringLiteral("secreto")));
        QVERIFY(AccessPassword::verify(hash, QStringLiteral("secreto")));
        QVERIFY(!AccessPassword::verify(hash, QStringLiteral("Secreto")));
        QVERIFY(!AccessPassword::verify(hash, QString()));
        // Only a hash verifies; a stored plain text or the no-password marker never does.
        QVERIFY(!AccessPassword::isHash(QStringLiteral("secreto")));
        QVERIFY(!AccessPassword::verify(QStringLiteral("secreto"), QStringLiteral("secreto")));
        QVERIFY(!AccessPassword::verify(QLatin1String(kSinClaveAcceso),
                                        QLatin1String(kSinClaveAcceso)));
        QVERIFY(AccessPassword::verify(AccessPassword::hash(QStringLiteral("añ中")),
                                       QStringLiteral("añ中")));
    }
};

CVM_TEST_GUILESS_MAIN(tst_secrets)
#include "tst_secrets.moc"
