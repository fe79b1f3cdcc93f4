#include "../sending_ui/Entorno.h"

#include "addressbook/Destinatarios.h"
#include "scheduler/Programados.h"
#include "support/TestMain.h"

using destinatarios::Destino;

namespace {
Destino lista(const QString &nombre, int miembros)
{
    return {nombre, QStringLiteral("Lista (%1 Contactos)").arg(miembros)};
}
Destino contacto(const QString &nombre, const QString &numero)
{
    return {nombre, numero};
}
} // namespace

class tst_destinatarios final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"));
        m_e->contacto(QStringLiteral("0034600000002"), QStringLiteral("Luis"));
        m_e->contacto(QStringLiteral("0034600000003"), QStringLiteral("Pedro"));
        m_e->contacto(QStringLiteral("0034600000004"), QStringLiteral("D'Artagnan"));
        m_e->sql(QStringLiteral("insert into Grupos values (0,'Familia'), (1,'Amigos'), "
                                "(2,'Vacía'), (3,'L''Equipe')"));
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000001',0), "
                                "('0034600000002',0), ('0034600000002',1), ('0034600000003',1), "
                                "('0034600000004',3), ('0034600009999',2)"));
    }
    void cleanup() { m_e.reset(); }

    void resolution_data()
    {
        QTest::addColumn<QList<Destino>>("elegidos");
        QTest::addColumn<QString>("resultado");
        QTest::newRow("nothing chosen") << QList<Destino>{} << "";
        QTest::newRow("list first, contact reached through it once")
            << QList<Destino>{lista("Familia", 2), contacto("Luis", "0034600000002"),
                              contacto("Pedro", "0034600000003")}
            << "Ana;Luis;Pedro";
        QTest::newRow("same list twice")
            << QList<Destino>{lista("Familia", 2), contacto("Pedro", "x"), lista("Familia", 2)}
            << "Ana;Luis;Pedro";
        QTest::newRow("two lists sharing a member")
            << QList<Destino>{lista("Familia", 2), lista("Amigos", 2)} << "Ana;Luis;Pedro";
        QTest::newRow("only contacts, in name order")
            << QList<Destino>{contacto("Pedro", "x"), contacto("Ana", "y")} << "Ana;Pedro";
        QTest::newRow("member without a contact row leaves an empty element")
            << QList<Destino>{lista("Vacía", 1), lista("Amigos", 2)} << "Luis;Pedro;";
        QTest::newRow("list and contact of the same name side by side: first wins")
            << QList<Destino>{contacto("Familia", "0034600000009"), lista("Familia", 2)} << "";
        QTest::newRow("names with quotes")
            << QList<Destino>{lista("L'Equipe", 1), contacto("D'Artagnan", "x"),
                              contacto("Ana", "y")}
            << "D'Artagnan;Ana";
    }
    void resolution()
    {
        QFETCH(QList<Destino>, elegidos);
        QFETCH(QString, resultado);
        QCOMPARE(destinatarios::SeleccionarDestinatarios(cnBaseDatos(), elegidos), resultado);
    }

    // The contacts read straight from the database are those the names reach, one by one: a
    // homonym of a member in another case, a contact of an empty name for a member missing from
    // the book, and every line of the table above.
    void contactsAsTheNamesReachThem_data() { resolution_data(); }
    void contactsAsTheNamesReachThem()
    {
        QFETCH(QList<Destino>, elegidos);
        m_e->contacto(QStringLiteral("0034600000005"), QStringLiteral("ana"));
        m_e->contacto(QStringLiteral("0034600000006"), QString(""));
        db::Connection &c = cnBaseDatos();
        const QString nombres = destinatarios::SeleccionarDestinatarios(c, elegidos);
        QStringList porNombre;
        if (!nombres.isEmpty()) {
            for (const programados::Destino &d :
                 programados::DestinosPorNombre(c, nombres.split(QLatin1Char(';'))))
                porNombre << d.codigo + QLatin1Char('|') + d.alias;
        }
        porNombre.sort();
        porNombre.removeDuplicates();
        QStringList directos;
        for (const destinatarios::Contacto &k : destinatarios::ContactosElegidos(c, elegidos))
            directos << k.codigo + QLatin1Char('|') + k.alias;
        QCOMPARE(directos, porNombre);
    }

    void lookups()
    {
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), QStringLiteral("d'artagnan")),
                 QStringLiteral("0034600000004"));
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), QStringLiteral("  ")), QString());
        QCOMPARE(destinatarios::BuscarAlias(cnBaseDatos(), QStringLiteral("Nadie")), QString());
        QCOMPARE(destinatarios::ListaAlias(cnBaseDatos()),
                 QStringLiteral("Ana;D'Artagnan;Luis;Pedro"));
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_destinatarios)
#include "tst_destinatarios.moc"
