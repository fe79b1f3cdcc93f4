/*
 * Tests the address book rules in agenda. The cases cover which mobile numbers are accepted and
 * the message for each failure, and how the next list number is chosen near the limit of 250. They
 * also cover how contacts, lists and memberships are saved and deleted, each as one transaction.
 * init gives each case a fresh Entorno with a principal account, and cleanup drops it. Cases seed
 * rows through sql and add SQLite triggers that raise abort to make one step fail. Count queries
 * then check that nothing was half written and that no transaction is left open.
 */
#include "../sending_ui/Entorno.h"

#include "addressbook/Agenda.h"
#include "shell/mdoImport.h"
#include "support/TestMain.h"
#include "tests/support/EntornoBase.h"

using agenda::FalloGuardar;
using agenda::FalloNumero;

class tst_agenda final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        // Contacts made in these cases are on account 1; contactFoundByItsNumber puts one on
        // account 9, which has no account row.
        m_e->cuentaPrincipal();
    }
    void cleanup() { m_e.reset(); }

    void numberRules_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<FalloNumero>("fallo");
        QTest::newRow("valid") << "0034629000000" << FalloNumero::Ninguno;
        // Blanks at either end are accepted, but they do not help the length. " 0034629000 " fails
        // on length like "0034629000", while eleven characters such as "00346290000" pass.
        QTest::newRow("trailing blank") << "0034629000000 " << FalloNumero::Ninguno;
        QTest::newRow("leading blank") << " 0034629000000" << FalloNumero::Ninguno;
        // Both "+34" and "00" followed by another "00" fail on the international code rather than
        // on length.
        QTest::newRow("plus instead of 00") << "+34629000000" << FalloNumero::CodigoInternacional;
        QTest::newRow("no country code") << "000034629000000" << FalloNumero::CodigoInternacional;
        QTest::newRow("ten characters") << "0034629000" << FalloNumero::Longitud;
        QTest::newRow("ten characters and blanks") << " 0034629000 " << FalloNumero::Longitud;
        QTest::newRow("00 alone") << "00" << FalloNumero::Longitud;
        QTest::newRow("Spanish of seven digits") << "00346290000" << FalloNumero::Ninguno;
        QTest::newRow("landline") << "0034912345678" << FalloNumero::Ninguno;
        QTest::newRow("other country of eleven characters")
            << "00441234567" << FalloNumero::Ninguno;
        QTest::newRow("letters") << "0034629ABC000" << FalloNumero::NoNumerico;
        // An empty number is reported as not numeric, not as too short.
        QTest::newRow("empty") << "" << FalloNumero::NoNumerico;
        // Nothing could be sent to these: they are no telephone numbers.
        QTest::newRow("decimal comma") << "00346290,000" << FalloNumero::NoNumerico;
        QTest::newRow("two decimal commas") << "0034,629,000" << FalloNumero::NoNumerico;
        // A minus sign before 00 makes the number not numeric.
        QTest::newRow("sign then 00") << "-0034629000000" << FalloNumero::NoNumerico;
        QTest::newRow("apostrophe") << "0034'29000000" << FalloNumero::NoNumerico;
    }
    void numberRules()
    {
        QFETCH(QString, numero);
        QFETCH(FalloNumero, fallo);
        QCOMPARE(agenda::ComprobarNumero(numero), fallo);
        // Any failure gives four lines joined by CRLF, whose second and fourth lines are the same
        // for every failure; the first and third are not checked. No failure gives an empty
        // message.
        const QStringList lineas = agenda::MensajeNumero(fallo).split(QStringLiteral("\r\n"));
        if (fallo == FalloNumero::Ninguno) {
            QCOMPARE(agenda::MensajeNumero(fallo), QString());
            return;
        }
        QCOMPARE(lineas.size(), 4);
        QCOMPARE(lineas.at(1), QStringLiteral("Atención, el formato del Número de Móvil, no es "
                                              "correcto "));
        QCOMPARE(lineas.at(3), QStringLiteral("Ejemplo : para España (0034)629000000, el Número "
                                              "sería 0034629000000"));
    }

    void listNumbering_data()
    {
        QTest::addColumn<QList<int>>("existentes");
        QTest::addColumn<bool>("importacion");
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("rechazo");
        const QString inferior = QStringLiteral("Debe especificar un numero de Lista inferior");
        const QString masListas = QStringLiteral("No es posible añadir mas Listas");
        // The next number is the highest plus one, and gaps are not reused: {0, 7} gives 8. Up to
        // 250 is fine. Highest 250 gives 251, refused with the "inferior" text, and highest 251
        // gives 252, refused with the "mas Listas" text. An import may take 251 but not 252.
        QTest::newRow("none") << QList<int>{} << false << 0 << "";
        QTest::newRow("gap below highest not reused") << QList<int>{0, 7} << false << 8 << "";
        QTest::newRow("249") << QList<int>{249} << false << 250 << "";
        QTest::newRow("250") << QList<int>{250} << false << 251 << inferior;
        QTest::newRow("251") << QList<int>{251} << false << 252 << masListas;
        QTest::newRow("import at 250") << QList<int>{250} << true << 251 << "";
        QTest::newRow("import at 251") << QList<int>{251} << true << 252 << masListas;
    }
    void listNumbering()
    {
        QFETCH(QList<int>, existentes);
        QFETCH(bool, importacion);
        QFETCH(int, numero);
        QFETCH(QString, rechazo);
        for (int g : existentes)
            m_e->sql(QStringLiteral("insert into Grupos values (?, 'L')"), {g});
        // The flag marks the import path, which the window path refuses at 251.
        const agenda::NuevaLista n = agenda::SiguienteLista(cnBaseDatos(), importacion);
        QCOMPARE(n.numero, numero);
        QCOMPARE(n.rechazo, rechazo);
        // primera is true only when there were no lists before.
        QCOMPARE(n.primera, existentes.isEmpty());
    }

    void numberingAfterDeletions()
    {
        m_e->sql(QStringLiteral("insert into Grupos values (0,'a'), (1,'b'), (7,'c')"));
        // After list 7 is deleted, the highest is 1, so the next number follows the lists that
        // remain.
        agenda::EliminarLista(cnBaseDatos(), 7);
        QCOMPARE(agenda::SiguienteLista(cnBaseDatos()).numero, 2);
    }

    void importCreatesList251ThenTheWindowRefuses()
    {
        m_e->sql(QStringLiteral("insert into Grupos values (250, 'Última')"));
        // With an empty name, the list is named from its number. The window then refuses any
        // further list, since 251 is already taken.
        QCOMPARE(CrearListaImportacion(QString()), 251);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Grupos where Grupo = 251 and "
                                            "Nombre = 'Lista de Contactos Importada Nº251'")),
                 1);
        QCOMPARE(agenda::SiguienteLista(cnBaseDatos()).rechazo,
                 QStringLiteral("No es posible añadir mas Listas"));
    }

    void contactSavedWithItsListsExactlyAsTyped()
    {
        m_e->sql(QStringLiteral("insert into Grupos values (3,'Tres'), (7,'Siete')"));
        // A trailing blank and apostrophes are kept and stored exactly as typed.
        const agenda::Contacto k{QStringLiteral("0034629000000 "), QStringLiteral("O'Brien"),
                                 QStringLiteral("it's"), 1};
        // true inserts a new contact; the list numbers become its memberships.
        QCOMPARE(agenda::GuardarContacto(cnBaseDatos(), k, true, {3, 7}).fallo,
                 FalloGuardar::Ninguno);
        QCOMPARE(EntornoBase::rows(
                     QStringLiteral("select Codigo, Alias, Comentario, Canal from Abonados")),
                 QStringList{"0034629000000 |O'Brien|it's|1"});
        QCOMPARE(agenda::ListasDeContacto(cnBaseDatos(), k.codigo), (QList<qint64>{3, 7}));

        // Unticking 7 leaves one membership.
        agenda::Contacto cambiado = k;
        cambiado.alias = QStringLiteral("Otro ' nombre");
        // With false the row is updated, and the memberships are rewritten to exactly the lists
        // given.
        QCOMPARE(agenda::GuardarContacto(cnBaseDatos(), cambiado, false, {3}).fallo,
                 FalloGuardar::Ninguno);
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Abonado, Grupo from AboGrup")),
                 QStringList{"0034629000000 |3"});
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Alias from Abonados")),
                 QStringList{"Otro ' nombre"});
    }

    void duplicateNumberKeepsTheExistingContact()
    {
        m_e->sql(QStringLiteral("insert into Grupos values (3,'Tres'), (7,'Siete')"));
        const agenda::Contacto k{QStringLiteral("0034629000000"), QStringLiteral("Ana"), {}, 1};
        QCOMPARE(agenda::GuardarContacto(cnBaseDatos(), k, true, {3}).fallo, FalloGuardar::Ninguno);
        const agenda::Contacto otro{QStringLiteral("0034629000000"), QStringLiteral("Bea"), {}, 1};
        // A second insert with the same number fails at the contact step with the constraint
        // number. The first contact and its list 3 stay, list 7 is not added, and the transaction
        // is closed.
        const agenda::Guardado g = agenda::GuardarContacto(cnBaseDatos(), otro, true, {7});
        QCOMPARE(g.fallo, FalloGuardar::Contacto);
        QCOMPARE(g.numero, db::kConstraintNumber);
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Alias from Abonados")),
                 QStringList{"Ana"});
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Grupo from AboGrup")), QStringList{"3"});
        QVERIFY(!cnBaseDatos().inTransaction());
    }

    void failedMembershipRollsTheContactBack()
    {
        // The trigger refuses only list 9. The contact and its membership in list 1 are rolled
        // back, and the failure is reported as Listas.
        m_e->sql(QStringLiteral("create trigger t before insert on AboGrup when new.Grupo = 9 "
                                "begin select raise(abort, 'no'); end"));
        const agenda::Contacto k{QStringLiteral("0034629000000"), QStringLiteral("Ana"), {}, 1};
        QCOMPARE(agenda::GuardarContacto(cnBaseDatos(), k, true, {1, 9}).fallo,
                 FalloGuardar::Listas);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados")), 0);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup")), 0);
    }

    void contactDeletionCascadesOrRollsBack()
    {
        // Two contacts, each in list 1 and each with one AboAuto row.
        for (const char *n : {"0034600000001", "0034600000002"}) {
            m_e->contacto(QString::fromLatin1(n), QStringLiteral("X"));
            m_e->sql(QStringLiteral("insert into AboGrup values (?, 1)"), {QString::fromLatin1(n)});
            m_e->sql(QStringLiteral("insert into AboAuto (Automatico, Abonado, Mensaje) values "
                                    "(1, ?, 'hola')"),
                     {QString::fromLatin1(n)});
        }
        // Deleting one number removes its rows from Abonados, AboGrup and AboAuto, and leaves the
        // other contact's rows.
        agenda::EliminarContacto(cnBaseDatos(), QStringLiteral("0034600000001"));
        for (const char *tabla :
             {"Abonados where Codigo", "AboGrup where Abonado", "AboAuto where Abonado"}) {
            const QString q =
                QStringLiteral("select count(*) from %1 = ?").arg(QLatin1String(tabla));
            QCOMPARE(m_e->cuenta(q, {QStringLiteral("0034600000001")}), 0);
            QCOMPARE(m_e->cuenta(q, {QStringLiteral("0034600000002")}), 1);
        }

        m_e->sql(QStringLiteral("create trigger t before delete on Abonados begin select "
                                "raise(abort, 'refused'); end"));
        // The refused delete throws db::Error. The second contact's membership and AboAuto row
        // survive, so the three deletes are rolled back together.
        QVERIFY_THROWS_EXCEPTION(
            db::Error, agenda::EliminarContacto(cnBaseDatos(), QStringLiteral("0034600000002")));
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup")), 1);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboAuto")), 1);
        QVERIFY(!cnBaseDatos().inTransaction());
    }

    void listDeletionIsAllOrNothing()
    {
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"));
        m_e->sql(QStringLiteral("insert into Grupos values (4,'Cuatro')"));
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000001', 4)"));
        m_e->sql(QStringLiteral("create trigger t before delete on Grupos begin select "
                                "raise(abort, 'refused'); end"));
        // The refused delete throws and list 4 keeps its member. Once the trigger is dropped, the
        // list and its memberships go but the contact stays.
        QVERIFY_THROWS_EXCEPTION(db::Error, agenda::EliminarLista(cnBaseDatos(), 4));
        QCOMPARE(agenda::MiembrosDeLista(cnBaseDatos(), 4), 1);
        m_e->sql(QStringLiteral("drop trigger t"));
        agenda::EliminarLista(cnBaseDatos(), 4);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Grupos")), 0);
        QCOMPARE(agenda::MiembrosDeLista(cnBaseDatos(), 4), 0);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados")), 1);
    }

    void membersRewrittenAllOrNothing()
    {
        // No Abonados rows exist for these numbers; the memberships are written without them.
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000001', 4), "
                                "('0034600000002', 4), ('0034600000001', 5)"));
        // Replaces list 4's members with the given numbers, stored as typed; list 5 is left alone.
        agenda::GuardarMiembros(
            cnBaseDatos(), 4, {QStringLiteral("0034600000003 "), QStringLiteral("00346'0000004")});
        QCOMPARE(
            EntornoBase::rows(QStringLiteral("select Abonado, Grupo from AboGrup order by Grupo, "
                                             "Abonado")),
            (QStringList{"00346'0000004|4", "0034600000003 |4", "0034600000001|5"}));
        m_e->sql(QStringLiteral("create trigger t before insert on AboGrup when new.Abonado = "
                                "'bad' begin select raise(abort, 'no'); end"));
        // The second insert fails, so list 4 keeps its previous two members; an empty set clears
        // the list.
        QVERIFY_THROWS_EXCEPTION(
            db::Error, agenda::GuardarMiembros(cnBaseDatos(), 4,
                                               {QStringLiteral("ok"), QStringLiteral("bad")}));
        QCOMPARE(agenda::MiembrosDeLista(cnBaseDatos(), 4), 2);
        agenda::GuardarMiembros(cnBaseDatos(), 4, {});
        QCOMPARE(agenda::MiembrosDeLista(cnBaseDatos(), 4), 0);
    }

    // A contact is found by its number; one whose account is gone is not offered.
    void contactFoundByItsNumber()
    {
        // Two contacts share the alias "Ana", so only the comment shows that the lookup went by
        // number.
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"));
        m_e->contacto(QStringLiteral("0034600000002"), QStringLiteral("Ana"));
        m_e->sql(QStringLiteral("update Abonados set Comentario = 'segunda' where Codigo = "
                                "'0034600000002'"));
        m_e->contacto(QStringLiteral("0034600000003"), QStringLiteral("Eva"), 9);
        const std::optional<agenda::Contacto> k =
            agenda::ContactoPorCodigo(cnBaseDatos(), QStringLiteral("0034600000002"));
        QVERIFY(k);
        QCOMPARE(k->alias, QStringLiteral("Ana"));
        QCOMPARE(k->comentario, QStringLiteral("segunda"));
        QCOMPARE(k->canal, 1);
        // A contact whose account 9 does not exist is not returned, and neither is an unknown
        // number.
        QVERIFY(!agenda::ContactoPorCodigo(cnBaseDatos(), QStringLiteral("0034600000003")));
        QVERIFY(!agenda::ContactoPorCodigo(cnBaseDatos(), QStringLiteral("0034600000004")));
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_agenda)
#include "tst_agenda.moc"
