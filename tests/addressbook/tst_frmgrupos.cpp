/*
 * Drives the local-lists window and the member editor it opens, against a fresh Entorno built for
 * each test with three contacts. Each test first queues the input and yes/no answers through
 * dialogos, then clicks the window's buttons. It then checks the recorded prompts and messages and
 * the Grupos and AboGrup tables. Modal windows are driven by Entorno::conModal: the first lambda
 * acts on the modal that the second lambda opens. Names repeat on purpose, so lists are picked by
 * their three-digit code.
 */
#include "../sending_ui/Entorno.h"

#include "addressbook/ui/frmGrupos.h"
#include "addressbook/ui/frmSubirListaWeb.h"
#include "addressbook/ui/frmUserGroup.h"
#include "controls/ShowHeaderIcon.h"
#include "controls/XPButton.h"
#include "support/TestMain.h"
#include "tests/support/EntornoBase.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using runtime::Answer;

namespace {

// Collects one column's text from every top-level row in display order, so a comparison checks
// both the content and the order; an empty tree gives an empty list.
QStringList columna(QTreeWidget *list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

} // namespace

class tst_frmGrupos final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A new environment per test, so no list, membership or queued answer carries over.
        // Contacts go in out of code order, and the third code ends in a blank that a later test
        // expects to be kept exactly.
        m_e.reset(new Entorno);
        m_e->cuentaPrincipal();
        m_e->contacto(QStringLiteral("0034600000003"), QStringLiteral("Carlos"));
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("ana"));
        m_e->contacto(QStringLiteral("0034600000002 "), QStringLiteral("Bea"));
    }
    void cleanup() { m_e.reset(); }

    // existentes are list numbers already in Grupos, nombre is the typed answer (empty means the
    // input box is cancelled), mensaje is the one message expected, and numero is the new list's
    // number. For example, with 249 present the new list is 250, while 250 or 251 present gives no
    // list and two different refusals. 50 characters pass and 51 are refused.
    void newList_data()
    {
        QTest::addColumn<QList<int>>("existentes");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<int>("numero"); // -1: none made
        QTest::newRow("first list is 0") << QList<int>{} << "Clientes"
                                         << "" << 0;
        QTest::newRow("after 249") << QList<int>{249} << "Otra"
                                   << "" << 250;
        QTest::newRow("after 250") << QList<int>{250} << "Otra"
                                   << "Debe especificar un numero de Lista inferior" << -1;
        QTest::newRow("after 251") << QList<int>{251} << "Otra"
                                   << "No es posible añadir mas Listas" << -1;
        QTest::newRow("50 characters") << QList<int>{} << QString(50, QLatin1Char('x')) << "" << 0;
        QTest::newRow("51 characters") << QList<int>{} << QString(51, QLatin1Char('x'))
                                       << "El nombre introducido es demasiado grande" << -1;
        QTest::newRow("blanks only") << QList<int>{} << "   "
                                     << "" << 0;
        QTest::newRow("apostrophe") << QList<int>{} << "L'Équipe"
                                    << "" << 0;
        QTest::newRow("cancelled") << QList<int>{} << ""
                                   << "" << -1;
    }
    void newList()
    {
        QFETCH(QList<int>, existentes);
        QFETCH(QString, nombre);
        QFETCH(QString, mensaje);
        QFETCH(int, numero);
        for (int g : existentes)
            m_e->sql(QStringLiteral("insert into Grupos values (?, 'L')"), {g});
        frmGrupos w;
        // An empty name is queued as no answer, which stands for the user cancelling the input
        // box.
        m_e->dialogos.queueInput(nombre.isEmpty() ? std::nullopt : std::optional(nombre));
        QString caption;
        // -2 differs from both -1 and every valid number, so the comparison below fails if the
        // editor never opened.
        int lista = -2;
        if (numero >= 0) {
            // When a list is expected, Add opens the member editor modally. The handler records
            // its caption and number, checks that all three contacts are offered, and closes it.
            Entorno::conModal(
                [&](QWidget *modal) {
                    auto *editor = qobject_cast<frmUserGroup *>(modal);
                    QVERIFY(editor);
                    caption = editor->windowTitle();
                    lista = editor->NumeroLista;
                    QCOMPARE(editor->lstcontactos->topLevelItemCount(), 3);
                    editor->cmdClose->click();
                },
                [&] { w.cmdAdd->click(); });
            // The caption upper-cases the typed name, so "Clientes" gives "Contactos de la Lista:
            // CLIENTES".
            QCOMPARE(caption, QStringLiteral("Contactos de la Lista: ") + nombre.toUpper());
            QCOMPARE(lista, numero);
            // Exactly one row holds the number and the name as typed, including the blanks-only
            // and apostrophe cases.
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Grupos where Grupo = ? and "
                                                "Nombre = ?"),
                                 {numero, nombre}),
                     1);
        } else {
            // No modal is expected here, and the table keeps just the rows inserted above.
            w.cmdAdd->click();
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Grupos")), existentes.size());
        }
        // The name is asked for in every row, including the ones refused afterwards.
        QCOMPARE(m_e->dialogos.inputs.first().prompt,
                 QStringLiteral("Inserte un nombre para la nueva Lista"));
        QCOMPARE(m_e->dialogos.inputs.first().title, QStringLiteral("Alta de Listas"));
        QCOMPARE(m_e->dialogos.texts(), mensaje.isEmpty() ? QStringList() : QStringList{mensaje});
        // The window reloads its list, gaining one line only when a list was made.
        QCOMPARE(w.ListView1->topLevelItemCount(), existentes.size() + (numero >= 0 ? 1 : 0));
    }

    // Only a duplicate number reads as one: any other refusal says what it was.
    void newListRefusedByTheDatabase()
    {
        // The trigger makes every insert into Grupos abort with its own text, so the failure is
        // not a duplicate number. The message then carries the database text after its prefix,
        // with the critical icon, and nothing is stored.
        m_e->sql(QStringLiteral("create trigger falla before insert on Grupos begin select "
                                "raise(abort, 'disco lleno'); end"));
        frmGrupos w;
        m_e->dialogos.queueInput(QStringLiteral("Clientes"));
        w.cmdAdd->click();
        QCOMPARE(m_e->dialogos.texts(), QStringList{"Error creando la Lista: disco lleno"});
        QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Critical);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Grupos")), 0);
    }

    // Names need not be unique: each action lands on the list of the line chosen, found by its
    // number; a list gone or renamed meanwhile is acted on by nothing, and said.
    void sameNamesActOnTheChosenLine()
    {
        // Three lists share one name, and lists 1 and 9 each get one member, shown as 1 in the
        // count column below.
        m_e->sql(QStringLiteral("insert into Grupos values (1,'Igual'), (2,'Igual'), "
                                "(3,'Igual'), (9,'Otra')"));
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000001', 1), "
                                "('0034600000003', 9)"));
        const QString grupos = QStringLiteral("select Grupo, Nombre from Grupos order by Grupo");
        frmGrupos w;
        QCOMPARE(columna(w.ListView1, 2), (QStringList{"1", "0", "0", "1"}));
        // Deleting list 002 asks with the name and the padded code, removes only that number, and
        // leaves list 1's membership.
        elegir(w, "002");
        m_e->dialogos.queueAnswer(Answer::Yes);
        w.cmdDelete->click();
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("Esta a punto de eliminar la Lista   'Igual' (Código 002)   , "
                                "¿esta seguro ?"));
        QCOMPARE(EntornoBase::rows(grupos), (QStringList{"1|Igual", "3|Igual", "9|Otra"}));
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup where Grupo = 1")), 1);

        elegir(w, "003");
        // The new name holds an apostrophe and an accent and is stored exactly as typed. The input
        // box offers the current name as its default text.
        m_e->dialogos.queueInput(QStringLiteral("Renombrada ' sí"));
        w.cmdEdit->click();
        QCOMPARE(m_e->dialogos.inputs.last().defaultText, QStringLiteral("Igual"));
        QCOMPARE(m_e->dialogos.inputs.last().title, QStringLiteral("Edicion de Lista"));
        QCOMPARE(EntornoBase::rows(grupos),
                 (QStringList{"1|Igual", "3|Renombrada ' sí", "9|Otra"}));

        // Deleting a list with members: No keeps everything, Yes removes list and memberships.
        elegir(w, "009");
        m_e->dialogos.queueAnswer(Answer::No);
        w.cmdDelete->click();
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("La Lista   'Otra' (Código 009)   tiene Contactos asignados. "
                                "¿Quiere eliminar la Lista ?"));
        // Pins which button the question is shown with as default.
        QCOMPARE(m_e->dialogos.messages.last().defaultButton, 2);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup where Grupo = 9")), 1);
        elegir(w, "009");
        m_e->dialogos.queueAnswer(Answer::Yes);
        w.cmdDelete->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Grupos where Grupo = 9")), 0);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup where Grupo = 9")), 0);
        // Deleting a list removes its memberships but not the contacts themselves.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados")), 3);

        // Renamed, then deleted, by another program since they were listed.
        const QString ausente = QStringLiteral("La Lista elegida ya no existe o ha cambiado; no "
                                               "se hace nada con ella.");
        elegir(w, "001");
        // Renamed behind the window's back, the line no longer matches number and name. Edit
        // reports it without asking for a name, so the input count stays the same.
        m_e->sql(QStringLiteral("update Grupos set Nombre = 'Otro nombre' where Grupo = 1"));
        const qsizetype preguntas = m_e->dialogos.inputs.size();
        w.cmdEdit->click();
        QCOMPARE(m_e->dialogos.texts().last(), ausente);
        QCOMPARE(m_e->dialogos.inputs.size(), preguntas);
        elegir(w, "001");
        // Deleted underneath, the list is reported even with Yes queued, and its leftover
        // membership row is not touched.
        m_e->sql(QStringLiteral("delete from Grupos where Grupo = 1"));
        m_e->dialogos.queueAnswer(Answer::Yes);
        w.cmdDelete->click();
        QCOMPARE(m_e->dialogos.texts().last(), ausente);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup where Grupo = 1")), 1);
        // Lists 2 and 9 were deleted and list 1 is gone, so the reloaded window shows only 003.
        QCOMPARE(columna(w.ListView1, 0), QStringList{"003"});
    }

    void countsSortAsNumbers()
    {
        // Loaded in name order as 9, 10, 2: neither order of the numbers, nor of their texts, is
        // the order the rows come in.
        m_e->sql(QStringLiteral("insert into Grupos values (1,'Alfa'), (2,'Beta'), (3,'Gamma')"));
        // Lists 1, 2 and 3 get 9, 10 and 2 members. The numeric order 2, 9, 10 differs from the
        // text order 10, 2, 9 and from the load order, so each sort is told apart.
        const int miembros[] = {9, 10, 2};
        for (int g = 0; g < 3; ++g) {
            for (int i = 0; i < miembros[g]; ++i)
                m_e->sql(QStringLiteral("insert into AboGrup values (?, ?)"),
                         {QString::number(i), g + 1});
        }
        frmGrupos w;
        // At load, the header picture of column 0 is 0.
        QCOMPARE(w.ListView1->model()->headerData(0, Qt::Horizontal, kHeaderPictureRole).toInt(),
                 0);
        QCOMPARE(columna(w.ListView1, 2), (QStringList{"9", "10", "2"}));
        // The toggle outlives the window: whichever state a previous test left, two clicks
        // give both directions.
        QList<int> flechas;
        for (int click = 0; click < 2; ++click) {
            // Emitting the header signal stands in for a click without needing mouse geometry.
            // Picture 0 goes with ascending counts and any other value with descending.
            Q_EMIT w.ListView1->header()->sectionClicked(2);
            const int flecha =
                w.ListView1->model()->headerData(2, Qt::Horizontal, kHeaderPictureRole).toInt();
            flechas << flecha;
            QCOMPARE(columna(w.ListView1, 2),
                     flecha == 0 ? QStringList({"2", "9", "10"}) : QStringList({"10", "9", "2"}));
        }
        // The two clicks must flip the arrow, whatever state they started from.
        QVERIFY(flechas.at(0) != flechas.at(1));
    }

    void memberEditorMovesSaveAndCancel()
    {
        m_e->sql(QStringLiteral("insert into Grupos values (4,'Club')"));
        frmUserGroup editor;
        // Name and number must be set before loading. The load offers the contacts not yet in the
        // list, upper-cased and in name order, on the left, and the saved members on the right.
        editor.NombreLista = QStringLiteral("Club");
        editor.NumeroLista = 4;
        editor.msCargarUsuariosParaGrupo();
        QCOMPARE(editor.lblcont->text(), QStringLiteral("0 Contactos en la lista"));
        QCOMPARE(columna(editor.lstcontactos, 0), (QStringList{"ANA", "BEA", "CARLOS"}));
        QCOMPARE(editor.lstLista->topLevelItemCount(), 0);

        // A double click where no row is selected does nothing.
        Q_EMIT editor.lstLista->itemDoubleClicked(nullptr, 0);
        // Moving everything lists the right side as CARLOS, BEA, ANA. The label still reads 0,
        // since it counts saved members and not pending moves.
        editor.cmdTodos->click();
        QCOMPARE(columna(editor.lstLista, 0), (QStringList{"CARLOS", "BEA", "ANA"}));
        QCOMPARE(editor.lblcont->text(), QStringLiteral("0 Contactos en la lista"));
        // Row 1 on the right is BEA, so removing it leaves BEA alone on the left.
        editor.lstLista->topLevelItem(1)->setSelected(true);
        editor.cmdQuitar->click();
        QCOMPARE(columna(editor.lstcontactos, 0), QStringList{"BEA"});
        editor.cmdAdd->click();
        // A successful save clears the editor's list number and name.
        QCOMPARE(editor.NumeroLista, -1);
        QVERIFY(editor.NombreLista.isEmpty());
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Abonado from AboGrup order by Abonado")),
                 (QStringList{"0034600000001", "0034600000003"}));

        // A second editor on the same list shows the saved state: two members with their codes in
        // column 1. Emptying and closing without saving changes nothing.
        frmUserGroup otra;
        otra.NombreLista = QStringLiteral("Club");
        otra.NumeroLista = 4;
        otra.msCargarUsuariosParaGrupo();
        QCOMPARE(otra.lblcont->text(), QStringLiteral("2 Contactos en la lista"));
        QCOMPARE(columna(otra.lstLista, 1), (QStringList{"0034600000001", "0034600000003"}));
        otra.cmdquitarTodos->click();
        otra.cmdClose->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup")), 2);
    }

    void memberKeepsTheNumberExactlyAndAFailedSaveSaysSo()
    {
        m_e->sql(QStringLiteral("insert into Grupos values (4,'Club')"));
        frmUserGroup editor;
        editor.NumeroLista = 4;
        editor.msCargarUsuariosParaGrupo();
        // Row 1 in name order is BEA, whose code ends in a blank; the double click moves it to the
        // right with that blank kept.
        editor.lstcontactos->setCurrentItem(editor.lstcontactos->topLevelItem(1));
        Q_EMIT editor.lstcontactos->itemDoubleClicked(editor.lstcontactos->currentItem(), 0);
        QCOMPARE(columna(editor.lstLista, 1), QStringList{"0034600000002 "});

        m_e->sql(QStringLiteral("create trigger t before insert on AboGrup begin select "
                                "raise(abort, 'sin sitio'); end"));
        // With the trigger, the save fails with the database text. The list number stays 4 and the
        // dialog is not accepted, so the same click can be retried once the trigger is dropped.
        editor.cmdAdd->click();
        QCOMPARE(m_e->dialogos.texts(), QStringList{"Error inesperado:\r\nsin sitio"});
        QCOMPARE(editor.NumeroLista, 4);
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        m_e->sql(QStringLiteral("drop trigger t"));
        editor.cmdAdd->click();
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Abonado from AboGrup")),
                 QStringList{"0034600000002 "});
        // The member is still the contact: it is on the right when the list is opened again.
        frmUserGroup otra;
        // Reopening matches the stored code, blank included, back to the contact BEA.
        otra.NumeroLista = 4;
        otra.msCargarUsuariosParaGrupo();
        QCOMPARE(columna(otra.lstLista, 0), QStringList{"BEA"});
    }

    void membersAndPublishOpenOnTheSelectedList()
    {
        m_e->sql(QStringLiteral("insert into Grupos values (2,'Club'), (3,'Club')"));
        frmGrupos w;
        // Both lists are named Club, so only the chosen code says which list the editor and the
        // publish window open on.
        elegir(w, "003");
        int numero = -2;
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *editor = qobject_cast<frmUserGroup *>(modal);
                QVERIFY(editor);
                numero = editor->NumeroLista;
                editor->cmdTodos->click();
                // After moving all and saving, only list 3 gains members.
                editor->cmdAdd->click();
            },
            [&] { Q_EMIT w.ListView1->itemDoubleClicked(w.ListView1->currentItem(), 0); });
        QCOMPARE(numero, 3);
        QCOMPARE(EntornoBase::rows(QStringLiteral("select distinct Grupo from AboGrup")),
                 QStringList{"3"});

        elegir(w, "003");
        QString nombre;
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *publicar = qobject_cast<frmSubirListaWeb *>(modal);
                QVERIFY(publicar);
                nombre = publicar->Nombre->text() + QLatin1Char('/') + publicar->contactos->text();
                publicar->XPButton1->click();
            },
            [&] { QTest::mousePress(w.cmdPublicar, Qt::RightButton); });
        // The publish window shows the list name and its member count, 3 after the save above.
        QCOMPARE(nombre, QStringLiteral("Club/3"));
        // Its first button closes and unloads the publish window, and the caller's button caption
        // is unchanged.
        QVERIFY(!runtime::Forms::isLoaded<frmSubirListaWeb>());
        QCOMPARE(w.cmdPublicar->Caption(), QStringLiteral("Publicar Lista Web"));
    }

    // Set up as the other hover buttons of the program: its picture at the left, its caption
    // at the right, 8.25 points, light orange (red 255, green 192, blue 128) for both colours.
    void publishButtonLook()
    {
        frmGrupos w;
        XPButton *b = w.cmdPublicar;
        QCOMPARE(b->BackgroundColor(), OleColor(0x0080C0FF));
        QCOMPARE(b->HoverColor(), OleColor(0x0080C0FF));
        QCOMPARE(b->PictureAlignH(), 1);
        QCOMPARE(b->TextAlignH(), 2);
        QCOMPARE(b->Font().pointSizeF(), 8.25);
        QVERIFY(!b->Picture().isNull());
        // The window must be exposed before grab renders real pixels. The corner and a point just
        // inside the right edge, at mid-height, must both show the background colour.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage img = b->grab().toImage();
        QCOMPARE(img.pixelColor(0, 0), QColor(255, 192, 128));
        QCOMPARE(img.pixelColor(img.width() - 2, img.height() / 2), QColor(255, 192, 128));
    }

    void openedByName()
    {
        // Opens the form by a "Form.Method" name string, the way the rest of the program does.
        runtime::Forms::run(QStringLiteral("frmGrupos.Show"));
        QVERIFY(runtime::Forms::isLoaded<frmGrupos>());
        QCOMPARE(runtime::Forms::find<frmGrupos>()->windowTitle(),
                 QStringLiteral("Listas Locales"));
    }

private:
    // The line of that list number, as the user would pick it among lines of one name.
    static void elegir(frmGrupos &w, const char *codigo)
    {
        // Codes are padded to three digits and matched exactly in column 0. A failed count check
        // records the failure and returns only from this helper.
        const auto items = w.ListView1->findItems(QString::fromLatin1(codigo), Qt::MatchExactly, 0);
        QCOMPARE(items.size(), 1);
        w.ListView1->setCurrentItem(items.first());
    }

    // Owned here and reset in cleanup, so each test's environment is gone before the next init.
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_frmGrupos)
#include "tst_frmgrupos.moc"
