/*
 * Checks how chosen recipients resolve to contacts in a small address book that is built afresh
 * for each test function. Lists are keyed by group number and contacts by their own number, so
 * names shared by several contacts or lists never decide who is reached. resolution passes each
 * data row to SeleccionarDestinatarios, which gives a ';'-joined line of names, and to
 * ContactosElegidos, which gives the contacts. choiceFollowsTheLine drives one Eleccion through
 * poner, seguir and claves, and lookups covers BuscarAlias and ListaAlias.
 */
#include "../sending_ui/Entorno.h"

#include "addressbook/Destinatarios.h"
#include "support/TestMain.h"

using destinatarios::Destino;

namespace {
// A list entry: the second field reads e.g. "Lista (2 Contactos)" and the key is the group number,
// so lista("Amigos", 2, 1) has key "1".
Destino lista(const QString &nombre, int miembros, int grupo)
{
    return {nombre, QStringLiteral("Lista (%1 Contactos)").arg(miembros), QString::number(grupo)};
}
// A contact entry uses its number as both shown value and key, so two contacts named alike stay
// apart.
Destino contacto(const QString &nombre, const QString &numero)
{
    return {nombre, numero, numero};
}
} // namespace

class tst_destinatarios final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Two contacts are named Ana, and a contact and two groups are named Familia. Group 0
        // holds Ana and Luis, group 1 Luis and Pedro, and group 4 only Pedro. Group 2's only
        // member has no contact row, and the quoted names check SQL quoting.
        m_e.reset(new Entorno);
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"));
        m_e->contacto(QStringLiteral("0034600000002"), QStringLiteral("Luis"));
        m_e->contacto(QStringLiteral("0034600000003"), QStringLiteral("Pedro"));
        m_e->contacto(QStringLiteral("0034600000004"), QStringLiteral("D'Artagnan"));
        m_e->contacto(QStringLiteral("0034600000005"), QStringLiteral("Ana"));
        m_e->contacto(QStringLiteral("0034600000008"), QStringLiteral("Familia"));
        m_e->sql(QStringLiteral("insert into Grupos values (0,'Familia'), (1,'Amigos'), "
                                "(2,'Vacía'), (3,'L''Equipe'), (4,'Familia')"));
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000001',0), "
                                "('0034600000002',0), ('0034600000002',1), ('0034600000003',1), "
                                "('0034600000004',3), ('0034600009999',2), ('0034600000003',4)"));
    }
    void cleanup() { m_e.reset(); }

    // The chosen lines reach their contacts by key, whatever names others share with them: the
    // names a recipients line shows, and the contacts a programmed send gets.
    void resolution_data()
    {
        QTest::addColumn<QList<Destino>>("elegidos");
        QTest::addColumn<QString>("nombres");
        QTest::addColumn<QStringList>("numeros");
        const QString ana = QStringLiteral("0034600000001");
        const QString luis = QStringLiteral("0034600000002");
        const QString pedro = QStringLiteral("0034600000003");
        const QString dartagnan = QStringLiteral("0034600000004");
        const QString otraAna = QStringLiteral("0034600000005");
        const QString familia = QStringLiteral("0034600000008");
        QTest::newRow("nothing chosen") << QList<Destino>{} << "" << QStringList{};
        // Luis is chosen directly and is also a member of Familia, yet he appears once.
        QTest::newRow("list first, contact reached through it once")
            << QList<Destino>{lista("Familia", 2, 0), contacto("Luis", luis),
                              contacto("Pedro", pedro)}
            << "Ana;Luis;Pedro" << QStringList{ana, luis, pedro};
        QTest::newRow("same list twice")
            << QList<Destino>{lista("Familia", 2, 0), contacto("Pedro", pedro),
                              lista("Familia", 2, 0)}
            << "Ana;Luis;Pedro" << QStringList{ana, luis, pedro};
        QTest::newRow("two lists sharing a member")
            << QList<Destino>{lista("Familia", 2, 0), lista("Amigos", 2, 1)} << "Ana;Luis;Pedro"
            << QStringList{ana, luis, pedro};
        // Names come out sorted, Ana before Pedro, whatever the order they were chosen in.
        QTest::newRow("only contacts, in name order, not their namesakes")
            << QList<Destino>{contacto("Pedro", pedro), contacto("Ana", ana)} << "Ana;Pedro"
            << QStringList{ana, pedro};
        // Both Anas are returned in number order, ...001 before ...005, though ...005 was chosen
        // first.
        QTest::newRow("two contacts of one name")
            << QList<Destino>{contacto("Ana", otraAna), contacto("Ana", ana)} << "Ana;Ana"
            << QStringList{ana, otraAna};
        // Group 4 shares the name Familia with group 0, yet its key reaches only Pedro.
        QTest::newRow("one of two lists of one name")
            << QList<Destino>{lista("Familia", 1, 4)} << "Pedro" << QStringList{pedro};
        // The member of group 2 has no contact row: the line gains an empty element at its end,
        // but no contact is returned for it.
        QTest::newRow("member without a contact row leaves an empty element")
            << QList<Destino>{lista("Vacía", 1, 2), lista("Amigos", 2, 1)} << "Luis;Pedro;"
            << QStringList{luis, pedro};
        // List members come first in the line and the chosen contact after them, while the
        // contacts come in number order; Familia's ...008 is last in both.
        QTest::newRow("list and contact of the same name side by side: both")
            << QList<Destino>{contacto("Familia", familia), lista("Familia", 2, 0)}
            << "Ana;Luis;Familia" << QStringList{ana, luis, familia};
        QTest::newRow("names with quotes")
            << QList<Destino>{lista("L'Equipe", 1, 3), contacto("D'Artagnan", dartagnan),
                              contacto("Ana", ana)}
            << "D'Artagnan;Ana" << QStringList{ana, dartagnan};
    }
    void resolution()
    {
        QFETCH(QList<Destino>, elegidos);
        QFETCH(QString, nombres);
        QFETCH(QStringList, numeros);
        // Both functions take the same choice; the contacts are compared by number only.
        QCOMPARE(destinatarios::SeleccionarDestinatarios(cnBaseDatos(), elegidos), nombres);
        QStringList directos;
        for (const destinatarios::Contacto &k :
             destinatarios::ContactosElegidos(cnBaseDatos(), elegidos))
            directos << k.codigo;
        QCOMPARE(directos, numeros);
    }

    // A recipients line keeps the picker's contacts while it names each of them as often as
    // the picker did; a name edited away or added to loses its choice for good.
    void choiceFollowsTheLine()
    {
        destinatarios::Eleccion e;
        // poner takes key and name pairs; the empty pair matches the trailing empty element of the
        // line, which maps to an empty key.
        e.poner({{QStringLiteral("1"), QStringLiteral("Ana")},
                 {QStringLiteral("2"), QStringLiteral("Ana")},
                 {QStringLiteral("3"), QStringLiteral("Luis")},
                 {QString(), QString()}});
        const QString linea = QStringLiteral("Ana;Ana;Luis;");
        e.seguir(linea);
        // Each repeated name takes its keys in the order poner gave them: the first Ana in the
        // list gets "1", the second "2".
        QCOMPARE(e.claves(linea.split(QLatin1Char(';'))), (QStringList{"1", "2", "3", QString()}));
        // Typed around the chosen ones, moved about: still theirs.
        QCOMPARE(e.claves({"Pedro", "Luis", "Ana", "600111222", "Ana"}),
                 (QStringList{QString(), "3", "1", QString(), "2"}));
        // Dropping one Ana takes the keys from both Anas, while Luis, still named as often as
        // before, keeps "3".
        e.seguir(QStringLiteral("Ana;Luis"));
        QCOMPARE(e.claves({"Ana", "Luis"}), (QStringList{QString(), "3"}));
        // Putting the line back as it was does not bring the lost keys back.
        e.seguir(QStringLiteral("Ana;Ana;Luis"));
        QCOMPARE(e.claves({"Ana", "Ana", "Luis"}), (QStringList{QString(), QString(), "3"}));
        // An empty line clears the whole choice.
        e.seguir(QString());
        QVERIFY(e.vacia());
    }

    void lookups()
    {
        // Lookup ignores case: d'artagnan finds the contact stored as D'Artagnan.
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), QStringLiteral("d'artagnan")),
                 QStringLiteral("0034600000004"));
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), QStringLiteral("  ")), QString());
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), QStringLiteral("Nadie")), QString());
        // A name several contacts bear is none of them.
        bool varios = false;
        // varios reports that more than one contact bears the name, and the call returns empty
        // instead of picking one of them.
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), QStringLiteral("ana"), &varios),
                 QString());
        QVERIFY(varios);
        // A later unique hit clears the same flag, so one variable can serve several calls.
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), QStringLiteral("Luis"), &varios),
                 QStringLiteral("0034600000002"));
        QVERIFY(!varios);
        // Every name is listed, sorted, with duplicates kept.
        QCOMPARE(destinatarios::ListaAlias(cnBaseDatos()),
                 QStringLiteral("Ana;Ana;D'Artagnan;Familia;Luis;Pedro"));
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_destinatarios)
#include "tst_destinatarios.moc"
