#include "ShellFixture.h"

#include "runtime/DurableFile.h"
#include "shell/Secrets.h"
#include "support/ClaveDeUsuario.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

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
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        const QString sealed = Secrets::encrypt(plain, base);
        QVERIFY(Secrets::isSealedForDatabase(sealed));
        if (!plain.isEmpty())
            QVERIFY(!sealed.contains(plain));
        // A fresh nonce each time: equal passwords do not give equal values.
        QVERIFY(Secrets::encrypt(plain, base) != sealed);
        QCOMPARE(Secrets::decrypt(sealed, base), std::optional<QString>(plain));
        // The open database's key is the one used without a path.
        QVERIFY(cnBaseDatos().open(base));
        QCOMPARE(Secrets::decrypt(sealed), std::optional<QString>(plain));
        QCOMPARE(Secrets::decrypt(Secrets::encrypt(plain), base), std::optional<QString>(plain));
    }

    // The key goes beside the database's own file, with its owner and, for whoever may write
    // the database, its permissions; the database widened later takes the key along.
    void keyFileTravelsWithTheDatabase_data()
    {
        QTest::addColumn<int>("modoBase");
        QTest::addColumn<int>("modoClave");
        QTest::addColumn<bool>("enlace");
        QTest::newRow("owner only") << 0600 << 0600 << false;
        QTest::newRow("group writes") << 0660 << 0660 << false;
        QTest::newRow("everyone writes") << 0666 << 0666 << false;
        QTest::newRow("others only read: not for them") << 0644 << 0600 << false;
        QTest::newRow("through a symbolic link") << 0600 << 0600 << true;
    }
    void keyFileTravelsWithTheDatabase()
    {
        QFETCH(int, modoBase);
        QFETCH(int, modoClave);
        QFETCH(bool, enlace);
        ShellFixture f;
        QDir().mkpath(f.path(QStringLiteral("datos")));
        const QString base = f.makeDatabase(QStringLiteral("datos/mensajes.mdb"),
                                            QStringLiteral("resources/schema.sql"));
        QVERIFY(::chmod(QFile::encodeName(base).constData(), mode_t(modoBase)) == 0);
        QString ruta = base;
        if (enlace) {
            ruta = f.path(QStringLiteral("enlace.mdb"));
            QVERIFY(QFile::link(base, ruta));
        }
        const QString clave = base + QStringLiteral("-clave");
        QCOMPARE(Secrets::keyFilePath(ruta), clave);
        QVERIFY(!QFile::exists(clave));
        const QString sealed = Secrets::encrypt(QStringLiteral("x"), ruta);
        auto modo = [](const QString &p) {
            struct stat st = {};
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
        };
        QCOMPARE(modo(clave), modoClave);
        // Written whole through a file of its own, which is gone: nothing else beside it.
        QCOMPARE(QFileInfo(clave).size(), 32);
        QCOMPARE(QDir(f.path(QStringLiteral("datos"))).entryList({QStringLiteral("*-clave*")}),
                 QStringList{QStringLiteral("mensajes.mdb-clave")});
        QVERIFY(!QFile::exists(ruta + QStringLiteral("-clave")) || !enlace);
        // Nothing in the settings folder.
        QVERIFY(!QFile::exists(Secrets::userKeyFilePath()));

        // Shared after its first use: the next reading brings the key to the database.
        QVERIFY(::chmod(QFile::encodeName(base).constData(), 0666) == 0);
        QCOMPARE(Secrets::decrypt(sealed, ruta), std::optional<QString>(QStringLiteral("x")));
        QCOMPARE(modo(clave), 0666);
    }

    // A key made meanwhile (the database under another name) is the one in use: never replaced.
    void keyFileMadeMeanwhileIsKept()
    {
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        const QString sealed = Secrets::encrypt(QStringLiteral("x"), base);
        QFile key(Secrets::keyFilePath(base));
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray bytes = key.readAll();
        key.close();
        QVERIFY(runtime::writeFileDurably(Secrets::keyFilePath(base), QByteArray(32, 'k'), false) ==
                false);
        QCOMPARE(Secrets::decrypt(sealed, base), std::optional<QString>(QStringLiteral("x")));
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), bytes);
    }

    // What older versions stored: shifted values, and values sealed under the user's own key.
    void olderFormsAreStillRead()
    {
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        const QString stored = DesplazarTexto(QStringLiteral("clave ñ"), true);
        QVERIFY(!Secrets::isSealed(stored));
        QCOMPARE(Secrets::decrypt(stored, base), std::optional<QString>(QStringLiteral("clave ñ")));
        QCOMPARE(Secrets::decrypt(QString(), base), std::optional<QString>(QString()));
        // A value that cannot have come from the shift.
        QCOMPARE(Secrets::decrypt(QString(QChar(3)), base), std::nullopt);
        const QString delUsuario =
            selladaConClaveDeUsuario(QStringLiteral("añ"), Secrets::userKeyFilePath());
        QVERIFY(Secrets::isSealed(delUsuario) && !Secrets::isSealedForDatabase(delUsuario));
        QCOMPARE(Secrets::decrypt(delUsuario, base), std::optional<QString>(QStringLiteral("añ")));
        // Reading makes no key.
        QVERIFY(!QFile::exists(Secrets::keyFilePath(base)));
        // Another user's (another settings folder) is not theirs to read.
        runtime::Settings::setFolder(f.path(QStringLiteral("otro")));
        QCOMPARE(Secrets::decrypt(delUsuario, base), std::nullopt);
    }

    void valuesThatDoNotOpenGiveNothing()
    {
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        const QString sealed = Secrets::encrypt(QStringLiteral("clave"), base);
        QString damaged = sealed;
        damaged[damaged.size() - 3] = damaged.at(damaged.size() - 3) == QLatin1Char('A')
                                          ? QLatin1Char('B')
                                          : QLatin1Char('A');
        QCOMPARE(Secrets::decrypt(damaged, base), std::nullopt);
        QCOMPARE(Secrets::decrypt(QStringLiteral("sb2:"), base), std::nullopt);
        QCOMPARE(Secrets::decrypt(QStringLiteral("sb2:%%%"), base), std::nullopt);
        // The database file alone, copied elsewhere: its passwords do not open there, and a key
        // made there does not open them either.
        QDir().mkpath(f.path(QStringLiteral("copia")));
        const QString copia = f.path(QStringLiteral("copia/mensajes.mdb"));
        QVERIFY(QFile::copy(base, copia));
        QCOMPARE(Secrets::decrypt(sealed, copia), std::nullopt);
        Secrets::encrypt(QStringLiteral("y"), copia);
        QCOMPARE(Secrets::decrypt(sealed, copia), std::nullopt);
        // A damaged key file.
        QFile key(Secrets::keyFilePath(base));
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("corta");
        key.close();
        QCOMPARE(Secrets::decrypt(sealed, base), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Secrets::encrypt(QStringLiteral("z"), base));
    }

    // Opening the database seals again, under its own key, what is read here in an older form;
    // what no key here opens is named, and stays as it was for the user whose key opens it.
    void openingSealsOlderFormsAgain()
    {
        ShellFixture f;
        const QString base =
            f.makeDatabase(QStringLiteral("mensajes.mdb"), QStringLiteral("resources/schema.sql"));
        QVERIFY(cnBaseDatos().open(base));
        const QString ajena = selladaConClaveDeUsuario(QStringLiteral("ajena"),
                                                       f.path(QStringLiteral("otro/clave.key")));
        const QList<std::pair<QString, QVariant>> cuentas = {
            {QStringLiteral("Desplazada"), DesplazarTexto(QStringLiteral("d€splazada"), true)},
            {QStringLiteral("De usuario"),
             selladaConClaveDeUsuario(QStringLiteral("usuario"), Secrets::userKeyFilePath())},
            {QStringLiteral("De la base"), Secrets::encrypt(QStringLiteral("base"), base)},
            {QStringLiteral("Ajena"), ajena},
            {QStringLiteral("Vacía"), QString()},
            {QStringLiteral("Sin clave"), QVariant()}};
        for (int i = 0; i < cuentas.size(); ++i)
            cnBaseDatos().execute(QStringLiteral("insert into Canales (Canal, Nombre, Clave, "
                                                 "Principal) values (?, ?, ?, 0)"),
                                  {i, cuentas.at(i).first, cuentas.at(i).second});
        QCOMPARE(Secrets::resealAccounts(cnBaseDatos()), QStringList{QStringLiteral("Ajena")});
        const QStringList claves = {QStringLiteral("d€splazada"), QStringLiteral("usuario"),
                                    QStringLiteral("base")};
        for (int i = 0; i < 3; ++i) {
            const QString ahora =
                cnBaseDatos()
                    .scalar(QStringLiteral("select Clave from Canales where Canal = ?"), {i})
                    .toString();
            QVERIFY2(Secrets::isSealedForDatabase(ahora), qPrintable(cuentas.at(i).first));
            QCOMPARE(Secrets::decrypt(ahora, base), std::optional<QString>(claves.at(i)));
        }
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select Clave from Canales where Canal = 3")),
                 QVariant(ajena));
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select Clave from Canales where Canal = 4")),
                 QVariant(QString()));
        QVERIFY(cnBaseDatos()
                    .scalar(QStringLiteral("select Clave from Canales where Canal = 5"))
                    .isNull());
        // Once sealed under the database's key, nothing more changes.
        auto guardadas = [] {
            const db::Recordset rs =
                cnBaseDatos().query(QStringLiteral("select Clave from Canales"));
            QStringList out;
            for (const QVariantList &r : rs.rows())
                out << r.at(0).toString();
            return out;
        };
        const QStringList antes = guardadas();
        QCOMPARE(Secrets::resealAccounts(cnBaseDatos()), QStringList{QStringLiteral("Ajena")});
        const QStringList despues = guardadas();
        QCOMPARE(despues, antes);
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
