/*
 * Tests of the account-table routines of Canales, each run against real database rows rather than
 * mocks. Every test function gets a fresh EntornoCuentas from init and loses it in cleanup, so
 * rows inserted by one test never reach the next. The data-driven tests pair a _data function that
 * names columns and rows with a body that fetches them and checks one routine. A second class
 * builds its own environment from an older schema file to see the stores fail there, and main runs
 * both classes.
 */
#include "Entorno.h"

#include "accounts/mdoCanales.h"
#include "sending/PlatformService.h"
#include "shell/Secrets.h"
#include "support/Restaurar.h"
#include "support/TestMain.h"

#include <memory>

class tst_canales final : public QObject
{
    Q_OBJECT

    std::unique_ptr<EntornoCuentas> env;

    // The name and trailer carry apostrophes, so the insert and update rows show that quotes in
    // those fields are stored as typed; only the host loses them.
    static Canales::DatosEditor datos()
    {
        Canales::DatosEditor d;
        d.nombre = QStringLiteral("Tienda d'Ana");
        d.host = QStringLiteral("sms.example.net");
        d.usuario = QStringLiteral("ana");
        d.clave = QStringLiteral("s3creta");
        d.remitente = QStringLiteral("Tienda");
        d.remopc = 2;
        d.tini = QStringLiteral("Hola: ");
        d.tfin = QStringLiteral(" -- Ana's");
        d.imptextos = true;
        d.movil = QStringLiteral("0034611222333");
        return d;
    }

private Q_SLOTS:
    // QtTest calls init before each test function and each data row, so every row starts from an
    // untouched copy of the database; cleanup's reset ends that environment, which also clears the
    // shell opener it set.
    void init() { env = std::make_unique<EntornoCuentas>(); }
    void cleanup() { env.reset(); }

    void numberingThroughTheWindow()
    {
        // The recordset is read before any insert, so the first call sees an empty table and must
        // answer 0.
        auto rs = cnBaseDatos().query(QStringLiteral("select * from canales order by canal asc"));
        QCOMPARE(Canales::SiguienteNumero(rs), qint16(0));
        EntornoCuentas::cuentas({{0, 1}, {3, 0}});
        // Requery is needed because the recordset was read before the insert; the answer is one
        // above the highest number (3 + 1 = 4), not the free gap at 1.
        rs.Requery();
        QCOMPARE(Canales::SiguienteNumero(rs), qint16(4));
    }

    // The rows cover the principal rule: a lone account is made principal, with none principal the
    // lowest number wins (2 out of 5, 2, 9), and existing principals, one or several, are left as
    // they are.
    void principalCheck_data()
    {
        QTest::addColumn<Filas>("filas");
        QTest::addColumn<QString>("principales");
        QTest::newRow("empty table") << Filas{} << "";
        QTest::newRow("lone account becomes principal") << Filas{{0, 0}} << "0";
        QTest::newRow("none principal: the lowest") << Filas{{5, 0}, {2, 0}, {9, 0}} << "2";
        QTest::newRow("one principal stays") << Filas{{1, 0}, {4, 1}} << "4";
        QTest::newRow("several principal stay") << Filas{{1, 1}, {4, 1}} << "1,4";
    }
    void principalCheck()
    {
        QFETCH(Filas, filas);
        QFETCH(QString, principales);
        EntornoCuentas::cuentas(filas);
        Canales::msComprobarPrincipal();
        QCOMPARE(EntornoCuentas::principales(), principales);
    }

    // The check follows a stored or deleted account: a failure of its own neither reaches the
    // caller nor changes a row, whether the database refuses the update or is gone.
    void principalCheckIgnoresErrors()
    {
        // Rows 5 and 2 have no principal, so the check would mark 2; the trigger aborts every
        // update on canales to make that write fail.
        EntornoCuentas::cuentas({{5, 0}, {2, 0}});
        EntornoCuentas::exec(QStringLiteral("create trigger lleno before update on canales begin "
                                            "select raise(abort, 'disco lleno'); end"));
        // The refused update must neither throw nor leave a principal behind, and a closed
        // database must not throw either.
        QVERIFY_THROWS_NO_EXCEPTION(Canales::msComprobarPrincipal());
        QCOMPARE(EntornoCuentas::principales(), QString());
        cnBaseDatos().close();
        QVERIFY_THROWS_NO_EXCEPTION(Canales::msComprobarPrincipal());
    }

    void makePrincipalLeavesOne()
    {
        EntornoCuentas::cuentas({{0, 1}, {3, 1}, {4, 0}});
        // Accounts 0 and 3 both start principal; choosing 3 clears every other principal flag, so
        // only "3" remains.
        Canales::HacerPrincipal(3);
        QCOMPARE(EntornoCuentas::principales(), QStringLiteral("3"));
    }

    void contactsOfAnAccount()
    {
        EntornoCuentas::cuentas({{0, 1}, {1, 0}});
        EntornoCuentas::exec(QStringLiteral(
            "insert into abonados (codigo, alias, canal) values ('0034600000001', 'Luis', 1)"));
        // Only account 1 is named by the abonados row, so 0 counts no contacts and 1 counts one.
        QCOMPARE(Canales::QuienRetiene(0).contactos, 0);
        QCOMPARE(Canales::QuienRetiene(1).contactos, 1);
    }

    // The delete counts again where it deletes: a message queued for the account after the
    // window asked, or one taken back for change, still keeps it.
    void deleteChecksAgainWhereItDeletes()
    {
        EntornoCuentas::cuentas({{0, 1}, {1, 0}});
        // The first query finds account 1 free; the queued message is added afterwards, so only a
        // count taken inside EliminarCuenta can see it.
        QVERIFY(Canales::QuienRetiene(1).libre());
        EntornoCuentas::exec(QStringLiteral("insert into envios (Canal, Abonado, Mensaje) values "
                                            "(1, '0034600111222', 'Tarde')"));
        // The delete is refused with one message counted and both rows kept.
        QCOMPARE(Canales::EliminarCuenta(1).mensajes, 1);
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")), 2);
        EntornoCuentas::exec(QStringLiteral("update envios set Canal = 0"));
        // A message taken back for change goes back to the outbox with its account.
        EntornoCuentas::exec(QStringLiteral("insert into EnviosRetirados (Id, Canal, Abonado, "
                                            "Mensaje) values (9, 1, '0034600111222', 'Cambio')"));
        // With envios moved to account 0, the row in EnviosRetirados alone still holds account 1.
        QCOMPARE(Canales::EliminarCuenta(1).mensajes, 1);
        EntornoCuentas::exec(QStringLiteral("delete from EnviosRetirados"));
        // With nothing left that names account 1, the delete succeeds and only account 0 remains.
        QVERIFY(Canales::EliminarCuenta(1).libre());
        QCOMPARE(EntornoCuentas::rows(QStringLiteral("select canal from canales")),
                 QStringList{QStringLiteral("0")});
        // Gone by then: nothing else is deleted, and the caller hears of it.
        QVERIFY(Canales::EliminarCuenta(1).ausente);
        QCOMPARE(EntornoCuentas::rows(QStringLiteral("select canal from canales")),
                 QStringList{QStringLiteral("0")});
    }

    void updatedHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("stored");
        QTest::newRow("bare") << "sms.corvane.es"
                              << "HTTP://sms.corvane.es";
        QTest::newRow("scheme kept") << "HTTP://sms.corvane.es"
                                     << "HTTP://sms.corvane.es";
        QTest::newRow("lower-case scheme") << "http://127.0.0.1:80"
                                           << "http://127.0.0.1:80";
        QTest::newRow("quotes dropped") << "sms.cor'vane'.es"
                                        << "HTTP://sms.corvane.es";
        QTest::newRow("https is not http") << "https://x.es"
                                           << "HTTP://https://x.es";
    }
    void updatedHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, stored);
        QCOMPARE(Canales::HostActualizado(host), stored);
    }

    void topUpAddressEncodesTheUser()
    {
        // The secure web host comes from this environment variable, set for the duration of the
        // test.
        const cvm::test::VariableEntorno seguro("CVM_SECURE_WEB_HOST", "https://pago.example");
        // The user is percent-encoded as UTF-8: space becomes %20, é %C3%A9, & %26, = %3D and #
        // %23, so the name cannot add a parameter or a fragment to the address.
        QCOMPARE(
            Canales::UrlRecarga(QStringLiteral("ana pérez&u=x#1")),
            QStringLiteral(
                "https://pago.example/informacion/recarga_sms.php?u=ana%20p%C3%A9rez%26u%3Dx%231"));
    }

    // Sender text allows ASCII letters, digits, space and + _ - . * #; accented letters, ñ, @,
    // quotes, slashes and tabs are refused.
    void senderCharacters_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::newRow("letters digits") << "AZaz09" << true;
        QTest::newRow("signs") << " +_-.*#" << true;
        QTest::newRow("accented") << "á" << false;
        QTest::newRow("enye") << "ñ" << false;
        QTest::newRow("at") << "@" << false;
        QTest::newRow("quote") << "'" << false;
        QTest::newRow("slash") << "/" << false;
        QTest::newRow("tab") << "\t" << false;
    }
    void senderCharacters()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        // Each character of the row is checked on its own, so one row can cover several characters
        // with the same expected answer.
        for (QChar c : texto)
            QCOMPARE(Canales::CaracterRemitenteValido(c), valido);
    }

    // The balance text is stored just as given, negative numbers and the empty text included.
    void editorInsert_data()
    {
        QTest::addColumn<QString>("saldo");
        QTest::addColumn<QString>("guardado");
        QTest::newRow("balance") << "97"
                                 << "97";
        QTest::newRow("refused, saved anyway") << "-1"
                                               << "-1";
        QTest::newRow("unreachable") << "-2"
                                     << "-2";
        QTest::newRow("no number: unknown balance") << ""
                                                    << "";
    }
    void editorInsert()
    {
        QFETCH(QString, saldo);
        QFETCH(QString, guardado);
        Canales::InsertarDesdeEditor(7, datos(), saldo);
        QCOMPARE(EntornoCuentas::rows(QStringLiteral(
                     "select canal, nombre, maxmen, puerto, usuario, host, saldo, principal, "
                     "remitente, remopc, tini, tfin, imptextos, movil from canales")),
                 QStringList{QStringLiteral("7|Tienda d'Ana|160|80|ana|sms.example.net|") +
                             guardado +
                             QStringLiteral("|0|Tienda|2|Hola: | -- Ana's|1|0034611222333")});
    }

    void passwordStoredSealed()
    {
        // The typed password is sealed before storage: the stored text passes isSealed, lacks the
        // plain password, and ClaveLegible opens it again.
        Canales::InsertarDesdeEditor(0, datos(), QStringLiteral("5"));
        const QString stored =
            EntornoCuentas::scalar(QStringLiteral("select clave from canales")).toString();
        QVERIFY(Secrets::isSealed(stored));
        QVERIFY(!stored.contains(QLatin1String("s3creta")));
        QCOMPARE(Canales::ClaveLegible(stored), QStringLiteral("s3creta"));
        // A password stored with the character shift still reads, and what cannot be opened reads
        // as nothing.
        QCOMPARE(Canales::ClaveLegible(DesplazarTexto(QStringLiteral("vieja"), true)),
                 QStringLiteral("vieja"));
        // A sealed-looking value that cannot be opened, and a null value, both read as the empty
        // text.
        QCOMPARE(Canales::ClaveLegible(QStringLiteral("sb1:AAAA")), QString());
        QCOMPARE(Canales::ClaveLegible(QVariant()), QString());
    }

    void editorUpdateKeepsBalanceAndPrincipal()
    {
        EntornoCuentas::cuentas({{2, 1}});
        auto d = datos();
        d.host = QStringLiteral("sms.o'ld.es");
        d.remopc = 1;
        d.remitente = QStringLiteral("611222333");
        Canales::ActualizarDesdeEditor(2, d);
        QCOMPARE(EntornoCuentas::rows(QStringLiteral(
                     "select canal, nombre, maxmen, puerto, usuario, host, saldo, principal, "
                     "remitente, remopc, tini, tfin, imptextos, movil from canales")),
                 QStringList{QStringLiteral("2|Tienda d'Ana|160|80|ana|HTTP://sms.old.es|5|1|"
                                            "611222333|1|Hola: | -- Ana's|1|0034611222333")});
    }

    void firstRunStore_data()
    {
        QTest::addColumn<Filas>("filas");
        QTest::addColumn<bool>("guardada");
        QTest::addColumn<QString>("fila");
        const QString host = QStringLiteral("HTTP://") + PlatformService::defaultMessageHost();
        QTest::newRow("empty table")
            << Filas{} << true << "0|Cuenta_ana|160|80|" + host + "|ana|-2|1||0|0034699";
        QTest::newRow("after 0..4") << Filas{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}} << true
                                    << "5|Cuenta_ana5|160|80|" + host + "|ana|-2|1||0|0034699";
        // From 252 the next number is 253, still stored; from 253 it would be 254, which is
        // refused and adds nothing.
        QTest::newRow("253 is the last")
            << Filas{{252, 0}} << true
            << "253|Cuenta_ana253|160|80|" + host + "|ana|-2|1||0|0034699";
        QTest::newRow("254 is refused") << Filas{{253, 0}} << false << "";
    }
    void firstRunStore()
    {
        QFETCH(Filas, filas);
        QFETCH(bool, guardada);
        QFETCH(QString, fila);
        EntornoCuentas::cuentas(filas);
        // The count before and after proves that exactly one row, or none on refusal, was added.
        const int antes =
            EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")).toInt();
        const auto alta = Canales::AltaPrimeraVez(QStringLiteral("ana"), QStringLiteral("pw"),
                                                  QStringLiteral("-2"), QStringLiteral("0034699"));
        QCOMPARE(alta == Canales::Alta::Guardada, guardada);
        const QStringList nueva = EntornoCuentas::rows(
            QStringLiteral("select canal, nombre, maxmen, puerto, host, usuario, saldo, principal, "
                           "remitente, remopc, movil from canales where usuario='ana'"));
        QCOMPARE(nueva.value(0), fila);
        QCOMPARE(EntornoCuentas::scalar(QStringLiteral("select count(*) from canales")).toInt(),
                 antes + (guardada ? 1 : 0));
    }

    // The first-run store completes the principal account the first-run check found without a
    // usable password, instead of adding a second principal one; one completed meanwhile by
    // another program stays principal, and the typed account is added beside it.
    void firstRunStoreNeverMakesASecondPrincipal_data()
    {
        // Account 3 is principal; the rows give it no password, a sealed value no key here opens,
        // or a readable password.
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("filas");
        const QString completada =
            QStringLiteral("3|Cuenta3|ana|pw|40|1|0034699,5|Cuenta5|u5||5|0|");
        QTest::newRow("no password") << "" << completada;
        QTest::newRow("one no key here opens")
            << QStringLiteral("sb2:") + QString::fromLatin1(QByteArray(64, 'k').toBase64())
            << completada;
        QTest::newRow("completed meanwhile")
            << "suya"
            << "3|Cuenta3|u3|suya|5|1|,5|Cuenta5|u5||5|0|,6|Cuenta_ana6|ana|pw|40|0|0034699";
    }
    void firstRunStoreNeverMakesASecondPrincipal()
    {
        QFETCH(QString, clave);
        QFETCH(QString, filas);
        EntornoCuentas::cuentas({{3, 1}, {5, 0}});
        // A password not starting with "sb2:" is sealed through ClaveGuardada, as the program
        // stores it; the unopenable value is written raw.
        if (!clave.isEmpty())
            EntornoCuentas::exec(
                QStringLiteral("update canales set clave = ? where canal = 3"),
                {clave.startsWith(QLatin1String("sb2:")) ? clave : Canales::ClaveGuardada(clave)});
        // Without a readable password, account 3 is completed in place: it keeps its name and
        // principal flag and takes the typed user, password, balance and mobile.
        QVERIFY(Canales::AltaPrimeraVez(QStringLiteral("ana"), QStringLiteral("pw"),
                                        QStringLiteral("40"),
                                        QStringLiteral("0034699")) == Canales::Alta::Guardada);
        QStringList leidas;
        const db::Recordset rs = cnBaseDatos().query(
            QStringLiteral("select canal, nombre, usuario, clave, saldo, principal, movil from "
                           "canales order by canal"));
        // Passwords are read back through ClaveLegible, so the expected rows can hold plain text;
        // with a readable password, account 6 is added beside 3 as non-principal.
        for (const QVariantList &r : rs.rows())
            leidas << QStringList{r[0].toString(), r[1].toString(),
                                  r[2].toString(), Canales::ClaveLegible(r[3]),
                                  r[4].toString(), r[5].toString(),
                                  r[6].toString()}
                          .join(QLatin1Char('|'));
        QCOMPARE(leidas.join(QLatin1Char(',')), filas);
    }

    void webSignUpStore_data()
    {
        QTest::addColumn<Filas>("filas");
        QTest::addColumn<QString>("fila");
        const QString host = QStringLiteral("HTTP://") + PlatformService::defaultMessageHost();
        // The web sign-up names the account after the user with no prefix, stores balance 10, and
        // is principal in an empty table but not beside an existing principal; it is refused at
        // 254 as well.
        QTest::newRow("empty table") << Filas{} << "0|ana|160|80|" + host + "|ana|10|1||0|";
        QTest::newRow("after 0..2")
            << Filas{{0, 1}, {1, 0}, {2, 0}} << "3|ana|160|80|" + host + "|ana|10|0||0|";
        QTest::newRow("254 is refused") << Filas{{253, 1}} << "";
    }
    void webSignUpStore()
    {
        QFETCH(Filas, filas);
        QFETCH(QString, fila);
        EntornoCuentas::cuentas(filas);
        const auto alta = Canales::AltaRegistroWeb(QStringLiteral("ana"), QStringLiteral("pw"));
        QCOMPARE(alta == Canales::Alta::Guardada, !fila.isEmpty());
        QCOMPARE(EntornoCuentas::rows(
                     QStringLiteral("select canal, nombre, maxmen, puerto, host, usuario, "
                                    "saldo, principal, remitente, remopc, movil from canales "
                                    "where usuario='ana'"))
                     .value(0),
                 fila);
        // A stored account must read back its password through ClaveLegible.
        if (!fila.isEmpty())
            QCOMPARE(Canales::ClaveLegible(EntornoCuentas::scalar(
                         QStringLiteral("select clave from canales where usuario='ana'"))),
                     QStringLiteral("pw"));
    }
};

class tst_canales_antigua final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storesOnAnOldFileReportAMissingField()
    {
        // The old schema lacks the sender columns that both stores write.
        EntornoCuentas env(QStringLiteral(CVM_SOURCE_DIR "/tests/fixtures/old-schema.sql"));
        // The unary plus turns each captureless lambda into a plain function pointer, so the
        // braced list has one element type to iterate.
        for (auto store :
             {+[] {
                  Canales::AltaPrimeraVez(QStringLiteral("a"), QStringLiteral("b"),
                                          QStringLiteral("1"), QString());
              },
              +[] { Canales::AltaRegistroWeb(QStringLiteral("a"), QStringLiteral("b")); }}) {
            try {
                store();
                QFAIL("stored on a file without the sender columns");
            } catch (const db::Error &e) {
                // Each store must throw db::Error with the missing-field number rather than store
                // a partial row.
                QCOMPARE(e.number(), db::kMissingFieldNumber);
            }
        }
    }
};

int main(int argc, char **argv)
{
    // The core application gives both test classes the Qt runtime they need.
    QCoreApplication app(argc, argv);
    tst_canales a;
    tst_canales_antigua b;
    // The exit codes are combined with bitwise or, so a failure in either class makes the result
    // non-zero, and both classes always run.
    return cvm::test::exec(&a, argc, argv) | cvm::test::exec(&b, argc, argv);
}

#include "tst_canales.moc"
