#include "../sending_ui/Entorno.h"

#include "addressbook/ui/frmAbonados.h"
#include "addressbook/ui/frmGrupos.h"
#include "addressbook/ui/frmSeleccionMensaje.h"
#include "addressbook/ui/frmUserGroup.h"
#include "controls/ShowHeaderIcon.h"
#include "support/TestMain.h"

#include <QHeaderView>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Names whose Spanish order differs from the database's: accented initials among the plain
// ones, "ñ" after "n", case ignored.
const QStringList kEspanol{"Álvaro", "Ana",  "Ángela", "Élida", "Luis", "Nuria",
                           "ñandú",  "Ñoño", "Olga",   "Óscar", "Zoe"};

// One window's list as the user first sees it.
struct Lista
{
    // Owns the window, so the view pointer stays valid as long as the Lista lives.
    std::unique_ptr<QWidget> ventana;
    QTreeView *vista;
    int columna;
};

using Abrir = std::function<Lista()>;

QStringList textos(QTreeView *vista, int columna)
{
    QStringList out;
    const QAbstractItemModel *m = vista->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, columna).data().toString();
    return out;
}

// The member view of list grupo when dentro is set, otherwise the view of contacts outside it;
// list 2 has no members, so all eleven appear there.
Lista miembros(qint64 grupo, bool dentro)
{
    auto w = std::make_unique<frmUserGroup>();
    w->NumeroLista = qint16(grupo);
    w->msCargarUsuariosParaGrupo();
    QTreeView *vista = dentro ? w->lstLista : w->lstcontactos;
    return {std::move(w), vista, 0};
}

// Both pickers expose their contact list as lstcontactos, with names in column 0.
template <class Selector> Lista selector()
{
    auto w = std::make_unique<Selector>();
    QTreeView *vista = w->lstcontactos;
    return {std::move(w), vista, 0};
}

} // namespace

// Lets Abrir be a QTest data column.
Q_DECLARE_METATYPE(Abrir)

class tst_orden_nombres final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        m_e->cuentaPrincipal();
        // Stored out of order, so that neither insertion nor the database gives the answer.
        const QStringList desordenados{"Zoe",  "ñandú", "Ana",  "Óscar",  "Luis",  "Élida",
                                       "Ñoño", "Nuria", "Olga", "Álvaro", "Ángela"};
        m_e->sql(QStringLiteral("insert into Grupos values (1, 'Todos'), (2, 'Nadie')"));
        int n = 0;
        for (const QString &nombre : desordenados) {
            // Numbers padded to two digits: the first contact gets 0034600000001, the eleventh
            // 0034600000011.
            const QString numero =
                QStringLiteral("00346000000%1").arg(++n, 2, 10, QLatin1Char('0'));
            m_e->contacto(numero, nombre);
            m_e->sql(QStringLiteral("insert into AboGrup values (?, 1)"), {numero});
        }
        n = 0;
        for (const QString &nombre : desordenados)
            m_e->sql(QStringLiteral("insert into Grupos values (?, ?)"), {10 + n++, nombre});
    }
    void cleanup() { m_e.reset(); }

    // Every list filled in name order shows the Spanish order at once, the order a header click
    // then gives it.
    void firstOrderIsTheHeaderClickOrder_data()
    {
        QTest::addColumn<Abrir>("abrir");
        QTest::addColumn<QStringList>("esperado");
        QStringList mayusculas;
        for (const QString &nombre : kEspanol)
            mayusculas << nombre.toUpper();

        QTest::newRow("contacts window") << Abrir([] {
            auto w = std::make_unique<frmAbonados>();
            QTreeView *vista = w->ListView1;
            return Lista{std::move(w), vista, 0};
        }) << kEspanol;
        QTest::newRow("list members") << Abrir([] { return miembros(1, true); }) << mayusculas;
        QTest::newRow("contacts outside a list")
            << Abrir([] { return miembros(2, false); }) << mayusculas;
        QTest::newRow("recipient picker") << Abrir(selector<frmSeleccion>) << kEspanol;
        QTest::newRow("recipient-and-text picker")
            << Abrir(selector<frmSeleccionMensaje>) << kEspanol;
        QTest::newRow("lists window") << Abrir([] {
            auto w = std::make_unique<frmGrupos>();
            QTreeView *vista = w->ListView1;
            // The lists window shows names in column 1.
            return Lista{std::move(w), vista, 1};
        }) << QStringList{"Álvaro", "Ana",  "Ángela", "Élida", "Luis",  "Nadie", "Nuria",
                          "ñandú",  "Ñoño", "Olga",   "Óscar", "Todos", "Zoe"};
    }
    void firstOrderIsTheHeaderClickOrder()
    {
        QFETCH(Abrir, abrir);
        QFETCH(QStringList, esperado);
        const Lista l = abrir();
        QCOMPARE(textos(l.vista, l.columna), esperado);

        // The toggle may live longer than the window: clicked until it sorts ascending.
        QAbstractItemModel *m = l.vista->model();
        // At most two clicks reach ascending order, marked by header picture role 0, whatever
        // state the toggle starts in.
        for (int i = 0; i < 2; ++i) {
            Q_EMIT l.vista->header()->sectionClicked(l.columna);
            if (m->headerData(l.columna, Qt::Horizontal, kHeaderPictureRole).toInt() == 0)
                break;
        }
        QCOMPARE(m->headerData(l.columna, Qt::Horizontal, kHeaderPictureRole).toInt(), 0);
        QCOMPARE(textos(l.vista, l.columna), esperado);
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_orden_nombres)
#include "tst_orden_nombres.moc"
