/*
 * Drives the destination picker: contacts and lists on the left, chosen destinations on the right,
 * and the result handed back through the sDestinos global and frmSeleccion::elegidos(). Each test
 * gets a fresh Entorno with three contacts, a list 5 with two members and an empty list 0, plus a
 * picker built on them. Tests that open the modal through runtime::Forms delete that picker first
 * and drive the modal with Entorno::conModal. The large-book test checks that contacts are read
 * while the window is up and that its controls stay disabled until the read ends.
 */
#include "../sending_ui/Entorno.h"

#include "addressbook/ui/frmSeleccion.h"
#include "controls/ShowHeaderIcon.h"
#include "support/TestMain.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

class tst_frmSeleccion final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        m_e->contacto(QStringLiteral("0034600000003"), QStringLiteral("Pedro"));
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"));
        m_e->contacto(QStringLiteral("0034600000002"), QStringLiteral("Luis"));
        // List number 0 checks that a zero code is still shown, padded as "000", with a zero
        // count.
        m_e->sql(QStringLiteral("insert into Grupos values (5,'Familia'), (0,'Vacía')"));
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000001',5), "
                                "('0034600000002',5)"));
        // Built after the data so its load sees it; the raw pointer is owned by the test and
        // deleted in cleanup.
        m_w = new frmSeleccion;
    }
    void cleanup()
    {
        // The picker goes before the environment it reads from.
        delete m_w;
        m_e.reset();
    }

    void loadFillsContactsAndLists()
    {
        QCOMPARE(columna(m_w->lstcontactos, 0), (QStringList{"Ana", "Luis", "Pedro"}));
        QCOMPARE(columna(m_w->lstcontactos, 1),
                 (QStringList{"0034600000001", "0034600000002", "0034600000003"}));
        // List codes are padded to three digits in column 0, and member counts sit in column 2.
        QCOMPARE(columna(m_w->lstlistas, 0), (QStringList{"000", "005"}));
        QCOMPARE(columna(m_w->lstlistas, 2), (QStringList{"0", "2"}));
        for (QTreeWidget *list : {m_w->lstcontactos, m_w->lstlistas, m_w->lstdestinos})
            QCOMPARE(list->model()->headerData(0, Qt::Horizontal, kHeaderPictureRole).toInt(), 0);
    }

    void movesCopiesAndTheExampleResolution()
    {
        // Lists are copied, not moved: two clicks add Familia twice and the left side keeps both
        // lists, each line describing its member count.
        m_w->lstlistas->topLevelItem(1)->setSelected(true);
        m_w->Command2->click();
        m_w->Command2->click();
        QCOMPARE(m_w->lstlistas->topLevelItemCount(), 2);
        QCOMPARE(columna(m_w->lstdestinos, 1),
                 (QStringList{"Lista (2 Contactos)", "Lista (2 Contactos)"}));

        // Contacts are moved: Luis and Pedro leave the left and land after the lists, Pedro first,
        // the reverse of their rows.
        m_w->lstcontactos->topLevelItem(1)->setSelected(true);
        m_w->lstcontactos->topLevelItem(2)->setSelected(true);
        m_w->Command1->click();
        QCOMPARE(columna(m_w->lstcontactos, 0), QStringList{"Ana"});
        QCOMPARE(columna(m_w->lstdestinos, 0),
                 (QStringList{"Familia", "Familia", "Pedro", "Luis"}));

        // Preset so the check proves the value is overwritten. Familia resolves to Ana and Luis,
        // the second Familia and the later Luis are dropped as repeats, and Pedro keeps his place,
        // giving "Ana;Luis;Pedro".
        sDestinos = QStringLiteral("sin tocar");
        m_w->cmdAdd->click();
        QCOMPARE(sDestinos, QStringLiteral("Ana;Luis;Pedro"));
    }

    void doubleClicksAndEmptying()
    {
        // A double click with no row does nothing.
        m_w->lstdestinos->itemDoubleClicked(nullptr, 0);
        QCOMPARE(m_w->lstdestinos->topLevelItemCount(), 0);

        m_w->lstcontactos->setCurrentItem(m_w->lstcontactos->topLevelItem(0));
        Q_EMIT m_w->lstcontactos->itemDoubleClicked(m_w->lstcontactos->currentItem(), 0);
        m_w->lstlistas->setCurrentItem(m_w->lstlistas->topLevelItem(0));
        Q_EMIT m_w->lstlistas->itemDoubleClicked(m_w->lstlistas->currentItem(), 0);
        QCOMPARE(columna(m_w->lstdestinos, 0), (QStringList{"Ana", "Vacía"}));

        // A contact goes back where it came from; a list only leaves the chosen ones.
        for (int i = 0; i < 2; ++i) {
            m_w->lstdestinos->setCurrentItem(m_w->lstdestinos->topLevelItem(0));
            Q_EMIT m_w->lstdestinos->itemDoubleClicked(m_w->lstdestinos->currentItem(), 0);
        }
        QCOMPARE(m_w->lstdestinos->topLevelItemCount(), 0);
        QCOMPARE(m_w->lstcontactos->topLevelItemCount(), 3);
        QCOMPARE(m_w->lstlistas->topLevelItemCount(), 2);

        // All three contacts are moved and both lists copied, giving 5. Emptying sends the
        // contacts back to the left.
        m_w->cmdTodos->click();
        m_w->cmdTodoslista->click();
        QCOMPARE(m_w->lstdestinos->topLevelItemCount(), 5);
        QCOMPARE(m_w->lstcontactos->topLevelItemCount(), 0);
        m_w->cmdVaciarLista->click();
        QCOMPARE(m_w->lstdestinos->topLevelItemCount(), 0);
        QCOMPARE(m_w->lstcontactos->topLevelItemCount(), 3);
    }

    void search()
    {
        // Search selects the first name starting with the text, here "lu" selecting Luis.
        m_w->txtBuscar->setText(QStringLiteral("lu"));
        QCOMPARE(seleccion(), QStringList{"Luis"});
        // No name starts with it: the last one, when it contains it.
        m_w->txtBuscar->setText(QStringLiteral("dr"));
        QCOMPARE(seleccion(), QStringList{"Pedro"});
        // With no match, an information message is shown and the previous selection stays;
        // clearing the box selects the first row.
        m_w->txtBuscar->setText(QStringLiteral("zz"));
        QCOMPARE(m_e->dialogos.texts(), QStringList{QStringLiteral("Usuario inexistente")});
        QCOMPARE(m_e->dialogos.messages.last().icon, runtime::Icon::Information);
        QCOMPARE(seleccion(), QStringList{"Pedro"});
        m_w->txtBuscar->clear();
        QCOMPARE(seleccion(), QStringList{"Ana"});
    }

    void columnSortPerList()
    {
        // The first click on the code column sorts descending, with picture 1. Column 0 loses its
        // picture, so only the sorted column carries one.
        Q_EMIT m_w->lstcontactos->header()->sectionClicked(1);
        QCOMPARE(columna(m_w->lstcontactos, 0), (QStringList{"Pedro", "Luis", "Ana"}));
        QCOMPARE(
            m_w->lstcontactos->model()->headerData(1, Qt::Horizontal, kHeaderPictureRole).toInt(),
            1);
        QVERIFY(!m_w->lstcontactos->model()
                     ->headerData(0, Qt::Horizontal, kHeaderPictureRole)
                     .isValid());
        // Sorting stays on: a contact moved back takes its place.
        m_w->lstcontactos->topLevelItem(1)->setSelected(true);
        m_w->Command1->click();
        m_w->lstdestinos->setCurrentItem(m_w->lstdestinos->topLevelItem(0));
        Q_EMIT m_w->lstdestinos->itemDoubleClicked(m_w->lstdestinos->currentItem(), 0);
        QCOMPARE(columna(m_w->lstcontactos, 0), (QStringList{"Pedro", "Luis", "Ana"}));
    }

    // Rows moved in a lot into a chosen list sorted by a header click take their sorted places.
    void manyIntoASortedChosenList()
    {
        // Ana and Pedro arrive as Pedro, Ana. After adding all lists and contacts, the five names
        // stand in descending name order with Luis's code at index 2.
        Q_EMIT m_w->lstdestinos->header()->sectionClicked(0); // descending
        m_w->lstcontactos->topLevelItem(0)->setSelected(true);
        m_w->lstcontactos->topLevelItem(2)->setSelected(true);
        m_w->Command1->click();
        QCOMPARE(columna(m_w->lstdestinos, 0), (QStringList{"Pedro", "Ana"}));
        QCOMPARE(columna(m_w->lstcontactos, 0), QStringList{"Luis"});
        m_w->cmdTodoslista->click();
        m_w->cmdTodos->click();
        QCOMPARE(columna(m_w->lstdestinos, 0),
                 (QStringList{"Vacía", "Pedro", "Luis", "Familia", "Ana"}));
        QCOMPARE(columna(m_w->lstdestinos, 1).at(2), QStringLiteral("0034600000002"));
        QCOMPARE(m_w->lstcontactos->topLevelItemCount(), 0);
    }

    // A large book is read while the picker is up: it lists every contact once read, in the
    // order the window shows, takes no choice on rows not yet there, and hands over what a small
    // book's picker does.
    void aLargeBookIsListedOnceRead()
    {
        // The fixture's picker is deleted so the one opened through Forms is the only one.
        delete m_w;
        m_w = nullptr;
        // Adds 6000 contacts whose codes run up from 0034611000001 while their aliases run down
        // from "Zoe 006000". Name order is therefore the reverse of code order.
        m_e->sql(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
            "insert into Abonados (Codigo, Alias, Comentario, Canal) select "
            "printf('0034611%06d', i), printf('Zoe %06d', 6001 - i), '', 1 from n"));
        // Gives list 0 one member, the contact with code ...000001, whose alias is Zoe 006000.
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034611000001',0)"));
        sDestinos.clear();
        Entorno::conModal(
            [](QWidget *modal) {
                auto *picker = qobject_cast<frmSeleccion *>(modal);
                QVERIFY(picker);
                // Polls the event loop until all 6003 contacts are read, after which the buttons
                // are enabled.
                QTRY_COMPARE(picker->lstcontactos->topLevelItemCount(), 6003);
                QVERIFY(picker->cmdTodos->isEnabled());
                QCOMPARE(columna(picker->lstcontactos, 0).mid(0, 4),
                         (QStringList{"Ana", "Luis", "Pedro", "Zoe 000001"}));
                QCOMPARE(columna(picker->lstcontactos, 0).last(), QStringLiteral("Zoe 006000"));
                // List 000 now counts 1 and list 005 counts 2.
                QCOMPARE(columna(picker->lstlistas, 2), (QStringList{"1", "2"}));
                // List 000 resolves to Zoe 006000. Contact rows 1 and 3 are Luis and Zoe 000001,
                // whose code is 0034611006000.
                picker->lstlistas->topLevelItem(0)->setSelected(true);
                picker->Command2->click();
                picker->lstcontactos->topLevelItem(1)->setSelected(true);
                picker->lstcontactos->topLevelItem(3)->setSelected(true);
                picker->Command1->click();
                picker->cmdAdd->click();
            },
            [] { runtime::Forms::run(QStringLiteral("frmSeleccion.ShowModal")); });
        QCOMPARE(sDestinos, QStringLiteral("Zoe 006000;Luis;Zoe 000001"));
        QCOMPARE(frmSeleccion::elegidos().size(), 3);
        QCOMPARE(frmSeleccion::elegidos().at(2).codigo, QStringLiteral("0034611006000"));

        // A header click sorts it elsewhere, nothing acting on its rows meanwhile.
        m_w = new frmSeleccion;
        m_w->show();
        QVERIFY(!m_w->cmdTodos->isEnabled());
        QVERIFY(!m_w->lstcontactos->isEnabled());
        QTRY_VERIFY(m_w->cmdTodos->isEnabled());
        // The list's direction lives for the program's run: clicked until it is descending.
        do {
            // Each click sorts again in the background and disables the buttons until done. The
            // loop stops once descending, because the direction lasts the program's run.
            Q_EMIT m_w->lstcontactos->header()->sectionClicked(0);
            QVERIFY(!m_w->cmdTodos->isEnabled());
            QTRY_VERIFY(m_w->cmdTodos->isEnabled());
        } while (m_w->lstcontactos->header()->sortIndicatorOrder() != Qt::DescendingOrder);
        QCOMPARE(columna(m_w->lstcontactos, 0).mid(0, 2),
                 (QStringList{"Zoe 006000", "Zoe 005999"}));
        // Indices 6000 to 6002 are the last three rows, where the original contacts fall in
        // descending order.
        QCOMPARE(columna(m_w->lstcontactos, 0).mid(6000), (QStringList{"Pedro", "Luis", "Ana"}));
        // A contact put back takes its place in that order.
        m_w->lstcontactos->topLevelItem(1)->setSelected(true);
        m_w->Command1->click();
        m_w->lstdestinos->setCurrentItem(m_w->lstdestinos->topLevelItem(0));
        Q_EMIT m_w->lstdestinos->itemDoubleClicked(m_w->lstdestinos->currentItem(), 0);
        QCOMPARE(columna(m_w->lstcontactos, 0).mid(0, 3),
                 (QStringList{"Zoe 006000", "Zoe 005999", "Zoe 005998"}));

        // Closed before the book is read again: it goes once the read is over, with nothing
        // chosen.
        sDestinos = QStringLiteral("del llamador");
        // Emptying starts another read, and a close asked for during it waits until the read ends.
        // The dialog then hides as rejected, leaving sDestinos and the message list untouched.
        m_w->cmdVaciarLista->click();
        QVERIFY(!m_w->cmdTodos->isEnabled());
        m_w->cmdClose->click();
        QVERIFY(m_w->isVisible());
        QTRY_VERIFY(!m_w->isVisible());
        QCOMPARE(m_w->result(), int(QDialog::Rejected));
        QCOMPARE(sDestinos, QStringLiteral("del llamador"));
        QVERIFY(m_e->dialogos.texts().isEmpty());
    }

    void cancelLeavesTheCallersValue()
    {
        delete m_w;
        m_w = nullptr;
        sDestinos = QStringLiteral("del llamador");
        // Moving everything and then closing hands nothing back and unloads the form.
        Entorno::conModal(
            [](QWidget *modal) {
                auto *picker = qobject_cast<frmSeleccion *>(modal);
                QVERIFY(picker);
                picker->cmdTodos->click();
                picker->cmdClose->click();
            },
            [] { runtime::Forms::run(QStringLiteral("frmSeleccion.ShowModal")); });
        QCOMPARE(sDestinos, QStringLiteral("del llamador"));
        QVERIFY(!runtime::Forms::isLoaded<frmSeleccion>());
    }

private:
    // Row texts of one column in display order, so the comparisons check order too.
    static QStringList columna(QTreeWidget *list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    // Names of the selected contacts, in the order selectedItems gives them.
    QStringList seleccion() const
    {
        QStringList out;
        for (QTreeWidgetItem *item : m_w->lstcontactos->selectedItems())
            out << item->text(0);
        return out;
    }

    std::unique_ptr<Entorno> m_e;
    // Raw and owned by the test; tests that delete it early set it to null, so cleanup's delete
    // does nothing then.
    frmSeleccion *m_w = nullptr;
};

CVM_TEST_MAIN(tst_frmSeleccion)
#include "tst_frmseleccion.moc"
