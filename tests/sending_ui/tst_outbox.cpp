/*
 * Calls the outbox functions directly on the Entorno's database. Anadir splits a ';'-separated
 * recipient line into contacts and numbers and writes one envios row per accepted recipient. It
 * returns how many were queued, plus the rejected items joined back with ';', and logs one line
 * per rejection. The other tests cover the contacts-only option, which account entry is chosen
 * after a reload, and the round trip between an account key and its channel.
 */
#include "Entorno.h"

#include "sending/Outbox.h"
#include "support/TestMain.h"

class tst_outbox final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        m_e->cuentaPrincipal();
        m_e->contacto(QStringLiteral("0034600111222"), QStringLiteral("Ana"));
        // Stored with spaces around it; looking up "Luis" must queue it trimmed and with the 0034
        // prefix.
        m_e->contacto(QStringLiteral(" 612345678 "), QStringLiteral("Luis"));
        m_e->contacto(QStringLiteral("0034123"), QStringLiteral("Corto"));
        m_e->contacto(QStringLiteral("0034699000111"), QStringLiteral("O'Brien"));
    }
    void cleanup() { m_e.reset(); }

    void queuing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("soloContactos");
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QString>("rejected");
        QTest::addColumn<QStringList>("logs");
        // A nine-digit number gets the 0034 prefix, and a contact name resolves to its stored
        // number.
        QTest::newRow("contact and national number")
            << "Ana;600999888" << false << QStringList{"0034600111222", "0034600999888"} << ""
            << QStringList{};
        QTest::newRow("contact number stored trimmed, normalised")
            << "Luis" << false << QStringList{"0034612345678"} << "" << QStringList{};
        // Eight digits are prefixed too, then rejected; the rejected text and the log show the
        // prefixed form.
        QTest::newRow("eight digits") << "60011122" << false << QStringList{} << "003460011122"
                                      << QStringList{"Número no válido --> 003460011122"};
        QTest::newRow("word and short number")
            << "Pepe;123" << false << QStringList{} << "Pepe;0034123"
            << QStringList{"Contacto no encontrado --> Pepe", "Número no válido --> 0034123"};
        QTest::newRow("blank after separator")
            << "Ana; Luis" << false << QStringList{"0034600111222"} << " Luis"
            << QStringList{"Contacto no encontrado -->  Luis"};
        QTest::newRow("trailing separator") << "Ana;" << false << QStringList{"0034600111222"} << ""
                                            << QStringList{"Contacto no encontrado --> "};
        // The empty item between the separators is rejected as an unknown contact with an empty
        // name, so the rejected text keeps its trailing ';'.
        QTest::newRow("empty item after a rejection")
            << "Pepe;;Ana" << false << QStringList{"0034600111222"} << "Pepe;"
            << QStringList{"Contacto no encontrado --> Pepe", "Contacto no encontrado --> "};
        // A contact whose number is invalid is rejected as that number, not as its name.
        QTest::newRow("contact whose number fails stays as its number")
            << "Corto" << false << QStringList{} << "0034123"
            << QStringList{"Número no válido --> 0034123"};
        // With contacts only, a typed number is refused even when it belongs to a contact, while
        // the same contact given by name is queued.
        QTest::newRow("contacts only refuses a typed number even of a contact")
            << "0034600111222;Ana" << true << QStringList{"0034600111222"} << "0034600111222"
            << QStringList{"Número no válido. Solo se permite enviar a Contactos dados de alta "
                           "--> 0034600111222"};
        QTest::newRow("name with an apostrophe")
            << "O'Brien" << false << QStringList{"0034699000111"} << "" << QStringList{};
        QTest::newRow("contact names ignore case")
            << "ana" << false << QStringList{"0034600111222"} << "" << QStringList{};
    }
    void queuing()
    {
        QFETCH(QString, line);
        QFETCH(bool, soloContactos);
        QFETCH(QStringList, queued);
        QFETCH(QString, rejected);
        QFETCH(QStringList, logs);
        const QString mensaje = QStringLiteral("Hola, l'agenda de hoy ");
        // The 1 passed here is what every row stores as canal.
        const outbox::Resultado r = outbox::Anadir(cnBaseDatos(), line, mensaje, 1, soloContactos);
        QCOMPARE(r.rechazados, rejected);
        QCOMPARE(r.encolados, int(queued.size()));
        QCOMPARE(m_e->lineasLog(), logs);
        const db::Recordset rs = cnBaseDatos().query(
            QStringLiteral("select abonado, mensaje, intento, registro, canal from envios "
                           "order by id"));
        QStringList numeros;
        for (const QVariantList &row : rs.rows()) {
            numeros << row.at(0).toString();
            QCOMPARE(row.at(1).toString(), mensaje);
            // Every queued row gets the message as given, intento 2 and the same registro value.
            QCOMPARE(row.at(2).toInt(), 2);
            QCOMPARE(row.at(3).toString(), QStringLiteral("2024-03-05 10:30:15"));
            QCOMPARE(row.at(4).toInt(), 1);
        }
        QCOMPARE(numeros, queued);
    }

    void failedInsertKeepsTheRecipient()
    {
        // The trigger aborts every insert into envios, so nothing is queued.
        m_e->sql(QStringLiteral("create trigger nada before insert on envios begin select "
                                "raise(abort, 'disco lleno'); end"));
        const outbox::Resultado r = outbox::Anadir(cnBaseDatos(), QStringLiteral("Ana;Pepe"),
                                                   QStringLiteral("x"), 1, false);
        QCOMPARE(r.encolados, 0);
        // Ana's resolved number joins the rejected items next to Pepe as typed, and the first log
        // line names the save failure for that number.
        QCOMPARE(r.rechazados, QStringLiteral("0034600111222;Pepe"));
        QVERIFY(m_e->lineasLog().first().startsWith(
            QStringLiteral("No se pudo guardar el mensaje --> 0034600111222 (")));
    }

    void contactsOnlyOption()
    {
        // False by default, true once the option is set, and false rather than an error when
        // opciones is missing.
        QVERIFY(!outbox::SoloContactos(cnBaseDatos()));
        m_e->sql(QStringLiteral("update opciones set solocontactos=1"));
        QVERIFY(outbox::SoloContactos(cnBaseDatos()));
        m_e->sql(QStringLiteral("drop table opciones"));
        QVERIFY(!outbox::SoloContactos(cnBaseDatos()));
    }

    // Accounts 5 (principal), 7 and 9, in that order.
    void accountChosen_data()
    {
        QTest::addColumn<int>("seleccionada");
        QTest::addColumn<int>("anterior");
        QTest::addColumn<bool>("hayPrincipal");
        QTest::addColumn<int>("entrada");
        // entrada is an index into cuentas: the selected id 9 is at index 2.
        QTest::newRow("the selected one") << 9 << 7 << true << 2;
        QTest::newRow("none selected keeps the one before") << -1 << 7 << true << 1;
        // An id that is not listed falls back to the principal, at index 0, and with no principal
        // and nothing found the result is -1.
        QTest::newRow("selected one deleted: the principal") << 8 << 7 << true << 0;
        QTest::newRow("one before deleted: the principal") << -1 << 8 << true << 0;
        QTest::newRow("first load: the principal") << -1 << -1 << true << 0;
        QTest::newRow("no principal and none listed") << -1 << 8 << false << -1;
        QTest::newRow("no principal, the selected one") << 7 << -1 << false << 1;
    }
    void accountChosen()
    {
        QFETCH(int, seleccionada);
        QFETCH(int, anterior);
        QFETCH(bool, hayPrincipal);
        QFETCH(int, entrada);
        const QList<outbox::CuentaEnvio> cuentas{{5, QStringLiteral("A"), 0, hayPrincipal},
                                                 {7, QStringLiteral("B"), 0, false},
                                                 {9, QStringLiteral("C"), 0, false}};
        QCOMPARE(outbox::CuentaElegida(cuentas, seleccionada, anterior), entrada);
        // An empty account list gives -1 whatever was selected.
        QCOMPARE(outbox::CuentaElegida({}, seleccionada, anterior), -1);
    }

    void accountKeys()
    {
        // A key made by ClaveCuenta reads back as its channel; each malformed key listed gives -1.
        QCOMPARE(outbox::CanalDeClave(outbox::ClaveCuenta(12)), 12);
        for (const char *clave : {"", "c", "cx", "12", "C12", "c12x"})
            QCOMPARE(outbox::CanalDeClave(QLatin1String(clave)), -1);
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_outbox)
#include "tst_outbox.moc"
