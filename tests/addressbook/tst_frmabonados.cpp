/*
 * Exercises the contacts window and its contact editor against a fresh environment in each test
 * function: a main account Empresa, a second account Tienda, three contacts with an account, one
 * contact whose channel 99 has no account, and two lists. The tests drive the window through its
 * buttons and header and answer its modal editors through Entorno::conModal. They queue answers
 * for the questions the window asks, then check the stored rows, the model's columns and every
 * message raised. Deletion is covered for a single row and for a selection. It is also covered for
 * the whole book run as a background routine, and for a deletion cut short and finished by the
 * pending-tasks pass.
 */
#include "../sending_ui/Entorno.h"

#include "addressbook/BorradoContactos.h"
#include "addressbook/ui/frmAbonados.h"
#include "addressbook/ui/frmNewUser.h"
#include "controls/ListaModel.h"
#include "controls/ShowHeaderIcon.h"
#include "runtime/BusyRoutine.h"
#include "scheduler/clsTareasPendientes.h"
#include "shell/Rutinas.h"
#include "shell/mdoMain.h"
#include "support/TestMain.h"
#include "tests/support/EntornoBase.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>

using runtime::Answer;

class tst_frmAbonados final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        // Account 1 is the main one, named Empresa; account 4 is added beside it, so the editor
        // offers two.
        m_e->cuentaPrincipal(1, QStringLiteral("Empresa"));
        m_e->sql(QStringLiteral("insert into Canales (Canal, Nombre, Principal) values (4, "
                                "'Tienda', 0)"));
        m_e->contacto(QStringLiteral("0034600000002"), QStringLiteral("Luis"));
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"));
        m_e->contacto(QStringLiteral("0034600000003"), QStringLiteral("Pedro"), 4);
        // Channel 99 has no row in Canales, so this contact is stored but never listed by the
        // window.
        m_e->contacto(QStringLiteral("0034600000009"), QStringLiteral("Sin cuenta"), 99);
        m_e->sql(QStringLiteral("insert into Grupos values (3,'Tres'), (7,'Siete')"));
        // CanalContacto is static; resetting it keeps an account picked in one test from becoming
        // the default of the next.
        frmNewUser::CanalContacto = 0;
    }
    void cleanup() { m_e.reset(); }

    void listsContactsWithAnAccount()
    {
        frmAbonados w;
        // Only the three contacts with an account appear, sorted by name.
        QCOMPARE(columna(w, 0), (QStringList{"Ana", "Luis", "Pedro"}));
        QCOMPARE(columna(w, 1), (QStringList{"0034600000001", "0034600000002", "0034600000003"}));
        QCOMPARE(columna(w, 3), (QStringList{"Empresa", "Empresa", "Tienda"}));
        QCOMPARE(w.lblcont->text(), QStringLiteral("3 Contactos"));
        // The header picture of the sorted column marks the direction: 0 while ascending, 1 while
        // descending.
        QCOMPARE(w.modelo->headerData(0, Qt::Horizontal, kHeaderPictureRole).toInt(), 0);

        // One toggle for the whole list: the first click sorts descending, the next ascending.
        Q_EMIT w.ListView1->header()->sectionClicked(1);
        QCOMPARE(columna(w, 1), (QStringList{"0034600000003", "0034600000002", "0034600000001"}));
        QCOMPARE(w.modelo->headerData(1, Qt::Horizontal, kHeaderPictureRole).toInt(), 1);
        // Only the sorted column carries a picture; the other columns return no value for that
        // role.
        QVERIFY(!w.modelo->headerData(0, Qt::Horizontal, kHeaderPictureRole).isValid());
        Q_EMIT w.ListView1->header()->sectionClicked(0);
        QCOMPARE(columna(w, 0), (QStringList{"Ana", "Luis", "Pedro"}));
        QCOMPARE(w.modelo->headerData(0, Qt::Horizontal, kHeaderPictureRole).toInt(), 0);
    }

    void editorRules_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("mensaje"); // first line; empty: saved
        QTest::newRow("accepted") << "0034629000000"
                                  << "Nuevo"
                                  << "";
        // The number must begin with 00: the same number written with + is refused.
        QTest::newRow("plus sign") << "+34629000000"
                                   << "Nuevo"
                                   << "( Código internacional inexistente o mal formado )";
        // Ten characters are refused for length, while the thirteen of the accepted row pass.
        QTest::newRow("ten characters") << "0034629000"
                                        << "Nuevo"
                                        << "( La longitud del Número de Móvil no es adecuada )";
        QTest::newRow("letters") << "0034629ABC000"
                                 << "Nuevo"
                                 << "El valor del número de Móvil debe ser numérico";
        // The number "letras" is invalid too, yet the name's semicolon is reported, so the name is
        // checked before the number.
        QTest::newRow("semicolon before the number")
            << "letras"
            << "A;B"
            << "Atención, el formato del Nombre de Contacto, contiene el caracter [;] y no esta "
               "permitido";
        QTest::newRow("no number") << ""
                                   << "Nuevo"
                                   << "El Número de Móvil debe de contener datos";
        QTest::newRow("no name") << "0034629000000"
                                 << ""
                                 << "El Nombre del Contacto debe de contener datos";
        // Ana's number, already stored, is refused even under another name.
        QTest::newRow("duplicate") << "0034600000001"
                                   << "Otra"
                                   << "Error Añadiendo datos, el Contacto ya existe";
    }
    void editorRules()
    {
        QFETCH(QString, numero);
        QFETCH(QString, nombre);
        QFETCH(QString, mensaje);
        // Ana's membership in list 3 is a row that every failing case must leave untouched.
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000001', 3)"));
        frmNewUser editor;
        QVERIFY(editor.msLoad());
        QCOMPARE(editor.windowTitle(), QStringLiteral("Nuevo Contacto"));
        editor.txtAbonado->setText(numero);
        editor.txtAlias->setText(nombre);
        editor.cmbCanales->setCurrentIndex(0);
        // Item 1 is list 7, Siete; item 0 is Tres, shown later as "003 - Tres".
        editor.lstGrupos->item(1)->setCheckState(Qt::Checked);
        editor.cmdAnadir->click();
        if (mensaje.isEmpty()) {
            QVERIFY(m_e->dialogos.messages.isEmpty());
            QCOMPARE(editor.result(), int(QDialog::Accepted));
            // A saved contact gets exactly the list that was ticked.
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup where Abonado = ? "
                                                "and Grupo = 7"),
                                 {numero}),
                     1);
            return;
        }
        QCOMPARE(m_e->dialogos.messages.size(), 1);
        QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Critical);
        // Only the first line of the message is compared; numberMessageHasFourLines checks that
        // the length message has more.
        QCOMPARE(m_e->dialogos.messages.first().text.split(QStringLiteral("\r\n")).first(),
                 mensaje);
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        // A refusal writes nothing: there are still four contacts and only Ana's list row.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados")), 4);
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Abonado, Grupo from AboGrup")),
                 QStringList{"0034600000001|3"});
    }

    void numberMessageHasFourLines()
    {
        frmNewUser editor;
        editor.msLoad();
        editor.txtAbonado->setText(QStringLiteral("0034629000"));
        editor.txtAlias->setText(QStringLiteral("X"));
        editor.cmbCanales->setCurrentIndex(0);
        editor.cmdAnadir->click();
        // The length message splits on CRLF into four lines.
        QCOMPARE(m_e->dialogos.texts().value(0).split(QStringLiteral("\r\n")).size(), 4);
    }

    void editUntickOneListThenNewContactKeepsTheAccount()
    {
        // Pedro is on account Tienda and in both lists, so the editor must show that account and
        // two ticks.
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000003', 3), "
                                "('0034600000003', 7)"));
        frmAbonados w;
        // Row 2 is Pedro in name order.
        selectRows(w, {2});
        bool visto = false;
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *editor = qobject_cast<frmNewUser *>(modal);
                QVERIFY(editor);
                QCOMPARE(editor->windowTitle(), QStringLiteral("Modificar Usuario"));
                QCOMPARE(editor->cmdAnadir->text(), QStringLiteral("&Modificar Usuario"));
                // In edit mode the number, which is the key, cannot change.
                QVERIFY(!editor->txtAbonado->isEnabled());
                QCOMPARE(editor->cmbCanales->currentText(), QStringLiteral("Tienda"));
                QCOMPARE(editor->lstGrupos->item(0)->text(), QStringLiteral("003 - Tres"));
                QCOMPARE(editor->lstGrupos->item(0)->checkState(), Qt::Checked);
                QCOMPARE(editor->lstGrupos->item(1)->checkState(), Qt::Checked);
                // Unticking list 7 must delete that one membership and keep list 3.
                editor->lstGrupos->item(1)->setCheckState(Qt::Unchecked);
                // The apostrophe checks that a quote is stored as typed.
                editor->txtComentario->setText(QStringLiteral("it's me"));
                editor->cmdAnadir->click();
                visto = true;
            },
            [&] { w.cmdEdit->click(); });
        // visto shows that the modal callback ran to its end; a failing QVERIFY inside it only
        // returns from the lambda.
        QVERIFY(visto);
        QVERIFY(!runtime::Forms::isLoaded<frmNewUser>());
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Abonado, Grupo from AboGrup")),
                 QStringList{"0034600000003|3"});
        // The list is read again after the save, so the new comment shows in column 2.
        QCOMPARE(columna(w, 2), (QStringList{"", "", "it's me"}));

        // Adding after the edit opens an empty, editable number but keeps Tienda, the account last
        // used.
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *editor = qobject_cast<frmNewUser *>(modal);
                QVERIFY(editor);
                QVERIFY(editor->txtAbonado->isEnabled());
                QVERIFY(editor->txtAbonado->text().isEmpty());
                QCOMPARE(editor->cmbCanales->currentText(), QStringLiteral("Tienda"));
                QCOMPARE(editor->lstGrupos->count(), 2);
                editor->CmdSalir->click();
            },
            [&] { w.cmdAdd->click(); });
    }

    // Imported contacts may hold more than the boxes take while typing: the editor shows them
    // whole and writes back only what the user changed.
    void storedValuesLongerThanTheBoxes_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("comentario");
        QTest::addColumn<QString>("cambio"); // "lista", "comentario", "nombre" or "nada"
        QTest::addColumn<QString>("fila");   // the row after the save
        QTest::addColumn<QStringList>("listas");

        const QString largo = QStringLiteral("00447700900123456"); // 17 characters
        const QString nombre =
            QStringLiteral("Nombre de contacto importado de un fichero de 52 ch.");
        // 100 characters, over the 50 the comment box takes.
        const QString nota = QString(100, QLatin1Char('n'));
        // Ticking list 7 must add one membership, while the 17-character number, over the 15 the
        // box takes, stays stored whole.
        QTest::newRow("17-character number, a list ticked")
            << largo << "Extranjero"
            << ""
            << "lista" << largo + "|Extranjero|" << QStringList{largo + "|3", largo + "|7"};
        QTest::newRow("52-character name, comment changed")
            << "0034600000010" << nombre << ""
            << "comentario"
            << "0034600000010|" + nombre + "|nuevo" << QStringList{"0034600000010|3"};
        QTest::newRow("100-character comment, name changed")
            << "0034600000010"
            << "Corto" << nota << "nombre"
            << "0034600000010|Otro|" + nota << QStringList{"0034600000010|3"};
        // With nothing changed, every long value must come back exactly as it was stored.
        QTest::newRow("all long, nothing changed")
            << largo << nombre << nota << "nada" << largo + "|" + nombre + "|" + nota
            << QStringList{largo + "|3"};
    }
    void storedValuesLongerThanTheBoxes()
    {
        QFETCH(QString, codigo);
        QFETCH(QString, alias);
        QFETCH(QString, comentario);
        QFETCH(QString, cambio);
        QFETCH(QString, fila);
        QFETCH(QStringList, listas);
        // Each row must exceed a box limit (30 for the name, 15 for the number, 50 for the
        // comment), or it would test nothing.
        QVERIFY(alias.size() > 30 || codigo.size() > 15 || comentario.size() > 50);
        // The book is emptied so that the stored contact is row 0; channel 1 is the main account.
        m_e->sql(QStringLiteral("delete from Abonados"));
        m_e->sql(QStringLiteral("insert into Abonados values (?, ?, ?, 1)"),
                 {codigo, alias, comentario});
        m_e->sql(QStringLiteral("insert into AboGrup values (?, 3)"), {codigo});
        frmAbonados w;
        selectRows(w, {0});
        bool visto = false;
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *editor = qobject_cast<frmNewUser *>(modal);
                QVERIFY(editor);
                QCOMPARE(editor->txtAbonado->text(), codigo);
                QCOMPARE(editor->txtAlias->text(), alias);
                QCOMPARE(editor->txtComentario->text(), comentario);
                QCOMPARE(editor->lstGrupos->item(0)->checkState(), Qt::Checked);
                QCOMPARE(editor->lstGrupos->item(1)->checkState(), Qt::Unchecked);
                // Typing goes no further than the box's limit or the stored length.
                editor->txtAlias->end(false);
                QTest::keyClicks(editor->txtAlias, QString(40, QLatin1Char('x')));
                // Forty characters typed at the end: "Extranjero" (10 characters) stops at 30,
                // while the 52-character name, already over the limit, stays at 52.
                QCOMPARE(editor->txtAlias->text().size(), qMax<qsizetype>(30, alias.size()));
                // The typed characters are undone before the chosen change, so only that change
                // reaches the save.
                editor->txtAlias->setText(alias);
                if (cambio == QLatin1String("lista"))
                    editor->lstGrupos->item(1)->setCheckState(Qt::Checked);
                else if (cambio == QLatin1String("comentario"))
                    editor->txtComentario->setText(QStringLiteral("nuevo"));
                else if (cambio == QLatin1String("nombre"))
                    editor->txtAlias->setText(QStringLiteral("Otro"));
                editor->cmdAnadir->click();
                QCOMPARE(editor->result(), int(QDialog::Accepted));
                visto = true;
            },
            [&] { w.cmdEdit->click(); });
        QVERIFY(visto);
        // No message appears: a value over a box limit is not refused on save.
        QVERIFY(m_e->dialogos.messages.isEmpty());
        QCOMPARE(
            EntornoBase::rows(QStringLiteral("select Codigo, Alias, Comentario from Abonados")),
            QStringList{fila});
        // Ordered by list, so the expected memberships compare in order.
        QCOMPARE(EntornoBase::rows(QStringLiteral("select Abonado, Grupo from AboGrup order by "
                                                  "Grupo")),
                 listas);
    }

    // A contact deleted while its editor was open: the save changes nothing and says so.
    void saveOfAContactThatIsGone()
    {
        frmNewUser editor;
        // EditarContacto puts the editor in edit mode for Ana before msLoad fills it.
        editor.EditarContacto(QStringLiteral("0034600000001"), 1, QStringLiteral("Ana"), QString());
        QVERIFY(editor.msLoad());
        // The contact vanishes between the load and the save.
        m_e->sql(QStringLiteral("delete from Abonados where Codigo = '0034600000001'"));
        editor.lstGrupos->item(0)->setCheckState(Qt::Checked);
        editor.txtComentario->setText(QStringLiteral("nuevo"));
        editor.cmdAnadir->click();
        QCOMPARE(m_e->dialogos.texts(),
                 QStringList{"Error Modificando datos, el Contacto no existe. No se ha guardado "
                             "ningún cambio"});
        QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Critical);
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        // Neither the ticked list nor the contact is written; the save does not create the row
        // again.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup")), 0);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados where Codigo = "
                                            "'0034600000001'")),
                 0);
    }

    // Names need not be unique: the line chosen is the contact edited and deleted; one gone
    // meanwhile opens nothing and is said.
    void sameNameEditsAndDeletesTheSelected()
    {
        // A second Luis makes rows 1 and 2 share a name; their numbers in column 1 tell them
        // apart.
        m_e->contacto(QStringLiteral("0034600000000"), QStringLiteral("Luis"));
        frmAbonados w;
        QCOMPARE(columna(w, 0), (QStringList{"Ana", "Luis", "Luis", "Pedro"}));
        const QString segundo = w.modelo->text(2, 1);
        const QString primero = w.modelo->text(1, 1);
        QVERIFY(primero != segundo);
        selectRows(w, {2});
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *editor = qobject_cast<frmNewUser *>(modal);
                QVERIFY(editor);
                QCOMPARE(editor->txtAbonado->text(), segundo);
                editor->txtComentario->setText(QStringLiteral("el segundo"));
                editor->cmdAnadir->click();
            },
            [&] { w.cmdEdit->click(); });
        const QString comentario =
            QStringLiteral("select Comentario from Abonados where Codigo = ?");
        // Only the edited contact gets the comment; the other Luis keeps an empty one.
        QCOMPARE(EntornoBase::scalar(comentario, {segundo}).toString(),
                 QStringLiteral("el segundo"));
        QCOMPARE(EntornoBase::scalar(comentario, {primero}).toString(), QString());

        // The list was read again after the editor closed.
        selectRows(w, {2});
        // The queued Yes answers the delete confirmation.
        m_e->dialogos.queueAnswer(Answer::Yes);
        w.cmdDelete->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados where Codigo = ?"),
                             {segundo}),
                 0);
        // One Luis remains, the one that was not selected.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados where Alias = 'Luis'")),
                 1);

        selectRows(w, {1});
        // The remaining Luis is deleted behind the window's back, so the selected line names a
        // contact that is gone.
        m_e->sql(QStringLiteral("delete from Abonados where Alias = 'Luis'"));
        w.cmdEdit->click();
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("El Contacto elegido ya no existe o ha cambiado; no se hace nada "
                                "con él."));
        QVERIFY(!runtime::Forms::isLoaded<frmNewUser>());
        // The window reloads and drops the missing Luis.
        QCOMPARE(columna(w, 0), (QStringList{"Ana", "Pedro"}));
    }

    void deleteThreeWithOneFailure()
    {
        // Luis also belongs to list 3, and his failed deletion must keep that membership.
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000002', 3)"));
        // The trigger aborts only Luis's deletion, with the text bloqueado, so two of the three
        // succeed.
        m_e->sql(QStringLiteral("create trigger t before delete on Abonados when old.Codigo = "
                                "'0034600000002' begin select raise(abort, 'bloqueado'); end"));
        frmAbonados w;
        selectRows(w, {0, 1, 2});
        m_e->dialogos.queueAnswer(Answer::Yes);
        w.cmdDelete->click();
        const auto &m = m_e->dialogos.messages;
        QCOMPARE(m.size(), 3);
        QCOMPARE(m.at(0).text, QStringLiteral("Esta a punto de eliminar los Contactos "
                                              "Seleccionados, ¿esta seguro?"));
        QCOMPARE(m.at(0).icon, runtime::Icon::Exclamation);
        QCOMPARE(m.at(0).buttons, runtime::Buttons::YesNo);
        QCOMPARE(m.at(0).defaultButton, 2);
        // The database error's own text is shown, between the question and the summary.
        QCOMPARE(m.at(1).text, QStringLiteral("bloqueado"));
        QCOMPARE(m.at(2).text, QStringLiteral("Se han borrado 2 Contactos con éxito.\r\n1 "
                                              "Contactos no se han podido borrar."));
        QCOMPARE(m.at(2).icon, runtime::Icon::Information);
        // Only the contact that could not be deleted stays listed, and the count label follows.
        QCOMPARE(columna(w, 0), QStringList{"Luis"});
        QCOMPARE(w.lblcont->text(), QStringLiteral("1 Contactos"));
        // Luis's list row survives with him.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup")), 1);
    }

    void deleteNothingSelectedAndDeleteAll()
    {
        frmAbonados w;
        m_e->dialogos.queueAnswer(Answer::Yes);
        // With nothing selected, the confirmation is still asked and the summary reports zero.
        w.cmdDelete->click();
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("Se han borrado 0 Contactos con éxito.\r\n"));
        QCOMPARE(w.modelo->rowCount(), 3);

        m_e->dialogos.queueAnswer(Answer::No);
        w.cmdDeletetodos->click();
        // Answering No leaves every row.
        QCOMPARE(w.modelo->rowCount(), 3);
        m_e->dialogos.queueAnswer(Answer::Yes);
        w.cmdDeletetodos->click();
        // Index 3: the earlier question and summary come first, then the refused question, then
        // this one.
        QCOMPARE(m_e->dialogos.texts().at(3), QStringLiteral("¿Quiere eliminar TODOS sus "
                                                             "Contactos?"));
        // Deleting all finishes after the click returns, so the summary is awaited.
        QTRY_COMPARE(m_e->dialogos.texts().last(),
                     QStringLiteral("Se han borrado 3 Contactos con éxito.\r\n"));
        QCOMPARE(w.modelo->rowCount(), 0);
        // The contact without an account was never listed, so it stays.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados")), 1);
    }

    // A book of many contacts, some of them recipients of programmed sends: the question says
    // the sends lose them; the deletion runs as a routine of the gate under a busy pointer, off
    // the windows' thread (quitting is refused meanwhile), and empties the book whole.
    void deleteAllOfALargeBook()
    {
        // 5000 generated contacts on the main account, plus the three listed ones, make 5003 rows.
        m_e->sql(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
            "insert into Abonados (Codigo, Alias, Canal) select printf('0034611%06d', i), "
            "printf('C%06d', i), 1 from n"));
        m_e->sql(QStringLiteral("insert into AboGrup (Abonado, Grupo) select Codigo, 3 from "
                                "Abonados where Alias like 'C%'"));
        m_e->sql(QStringLiteral("insert into Automaticos (Codigo, Nombre) values (1, 'P')"));
        // Every stored contact, the unlisted one included, becomes a recipient of programmed send
        // 1; these rows are what the question warns about.
        m_e->sql(QStringLiteral("insert into AboAuto (Automatico, Abonado, Mensaje) select 1, "
                                "Codigo, 'hola' from Abonados"));
        frmAbonados w;
        QCOMPARE(w.modelo->rowCount(), 5003);
        bool ocupado = false;
        // The hooks track the busy pointer: it is set when the routine starts and cleared when it
        // ends.
        runtime::BusyRoutine::setHooks([&ocupado] { ocupado = true; },
                                       [&ocupado] { ocupado = false; });
        m_e->dialogos.queueAnswer(Answer::Yes);
        w.cmdDeletetodos->click();
        QCOMPARE(m_e->dialogos.texts().first(),
                 QStringLiteral("¿Quiere eliminar TODOS sus Contactos?\r\n\r\nTambién se "
                                "quitarán de los Envíos Múltiples que los tienen como "
                                "destinatarios."));
        // This is checked right after the click: the routine is still running when cmdDeletetodos
        // returns.
        QCOMPARE(RutinaEnCurso::enCurso(), std::optional(Rutina::BorrarContactos));
        QVERIFY(ocupado);
        // Quitting while it runs is refused, and the refusal is told with a message.
        QVERIFY(RechazarSalida(&w));
        QVERIFY(m_e->dialogos.texts().last().contains(QStringLiteral("eliminando sus Contactos")));
        QTRY_COMPARE(m_e->dialogos.texts().last(),
                     QStringLiteral("Se han borrado 5003 Contactos con éxito.\r\n"));
        // The hooks are cleared only after the summary, so ocupado being false shows that the end
        // hook already ran.
        runtime::BusyRoutine::setHooks({}, {});
        QVERIFY(!ocupado);
        QVERIFY(!RutinaEnCurso::enCurso());
        QCOMPARE(w.modelo->rowCount(), 0);
        // Only the unlisted contact remains, with its one programmed-send row.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados")), 1);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboGrup")), 0);
        // The unlisted contact keeps its place.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from AboAuto")), 1);
    }

    // A kill midway leaves the deletion written down: the next due-run pass finishes it, so the
    // book is never left half; a contact stored after the deletion began stays.
    void deleteAllCutShortIsFinished()
    {
        m_e->sql(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 4500) "
            "insert into Abonados (Codigo, Alias, Canal) select printf('0034611%06d', i), "
            "printf('C%06d', i), 1 from n"));
        // Empezar writes the deletion down; a single Seguir removes one slice of
        // kContactosPorTramo contacts and stops, as a killed run would.
        borrado::Empezar(cnBaseDatos());
        QCOMPARE(borrado::Seguir(cnBaseDatos()), borrado::kContactosPorTramo);
        // A contact stored after Empezar falls outside the deletion.
        m_e->contacto(QStringLiteral("0034600000077"), QStringLiteral("Nuevo"));
        QVERIFY(borrado::Pendiente(cnBaseDatos()));
        // The pending-tasks reload completes the deletion that was written down.
        clsTareasPendientes().ReLoad();
        QVERIFY(!borrado::Pendiente(cnBaseDatos()));
        // Ana, Luis, Pedro and every generated contact are gone; the new contact and the one
        // without an account remain.
        QCOMPARE(cnBaseDatos()
                     .scalar(QStringLiteral("select group_concat(Alias, '|') from (select Alias "
                                            "from Abonados order by Alias)"))
                     .toString(),
                 QStringLiteral("Nuevo|Sin cuenta"));
    }

    void addWithoutAnAccount()
    {
        // No contacts and no accounts at all.
        m_e->sql(QStringLiteral("delete from Abonados"));
        m_e->sql(QStringLiteral("delete from Canales"));
        frmAbonados w;
        w.cmdAdd->click();
        // Adding asks for an account first, and no editor opens.
        QCOMPARE(m_e->dialogos.texts(),
                 QStringList{"Atención, primero debe crear una Cuenta, desea hacerlo en este "
                             "momento ?"});
        QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Critical);
        QVERIFY(!runtime::Forms::isLoaded<frmNewUser>());
    }

    void openedByName()
    {
        // The window is opened by its name string and must end up loaded and visible.
        runtime::Forms::run(QStringLiteral("frmAbonados.Show"));
        QVERIFY(runtime::Forms::isLoaded<frmAbonados>());
        QVERIFY(runtime::Forms::find<frmAbonados>()->isVisible());
    }

private:
    // Reads the column texts in the model's current row order, so a sort shows in the result.
    static QStringList columna(const frmAbonados &w, int column)
    {
        QStringList out;
        for (int i = 0; i < w.modelo->rowCount(); ++i)
            out << w.modelo->text(i, column);
        return out;
    }
    // Selects whole rows and moves the current index to the last one given, leaving the selection
    // unchanged; rows must not be empty, since last() is taken.
    static void selectRows(frmAbonados &w, const QList<int> &rows)
    {
        for (int r : rows)
            w.ListView1->selectionModel()->select(
                w.modelo->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.ListView1->selectionModel()->setCurrentIndex(w.modelo->index(rows.last(), 0),
                                                       QItemSelectionModel::NoUpdate);
    }

    // Rebuilt by init for each test function and released by cleanup.
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_frmAbonados)
#include "tst_frmabonados.moc"
