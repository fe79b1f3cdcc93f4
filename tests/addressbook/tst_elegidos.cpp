#include "../sending_ui/VentanaEnvio.h"

#include "addressbook/ui/frmSeleccionMensaje.h"
#include "controls/crtAutoComplete.h"
#include "scheduler/ui/frmNewMenAuto2.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

const QString kAna1 = QStringLiteral("0034600000001");
const QString kAna2 = QStringLiteral("0034600000002");
const QString kLuis = QStringLiteral("0034600000003");
const QString kFamilia = QStringLiteral("0034600000004");

// Chooses in a picker, as the user does, the contacts of these numbers and the lists of these
// three-digit numbers, each with its own "Para >".
void elegir(frmSeleccion *picker, const QStringList &claves)
{
    for (const QString &clave : claves) {
        const bool lista = clave.size() == 3;
        QTreeWidget *origen = lista ? picker->lstlistas : picker->lstcontactos;
        const QList<QTreeWidgetItem *> filas =
            origen->findItems(clave, Qt::MatchExactly, lista ? 0 : 1);
        QCOMPARE(filas.size(), 1);
        origen->clearSelection();
        filas.first()->setSelected(true);
        (lista ? picker->Command2 : picker->Command1)->click();
    }
}

} // namespace

// The contacts and lists chosen in a picker are exactly those that get the message, each once,
// whatever names they share with others: the send window and a programmed send both.
class tst_elegidos final : public VentanaEnvio
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        m_e->cuentaPrincipal();
        m_e->contacto(kAna1, QStringLiteral("Ana"));
        m_e->contacto(kAna2, QStringLiteral("Ana"));
        m_e->contacto(kLuis, QStringLiteral("Luis"));
        m_e->contacto(kFamilia, QStringLiteral("Familia"));
        m_e->sql(QStringLiteral("insert into Grupos values (1,'Clientes'), (2,'Clientes'), "
                                "(3,'Familia')"));
        m_e->sql(QStringLiteral("insert into AboGrup values (?,1), (?,2), (?,3), (?,3)"),
                 {kAna1, kLuis, kAna1, kAna2});
    }
    void cleanup() { m_e.reset(); }

    void chosenThroughTheSendWindow_data()
    {
        QTest::addColumn<QStringList>("claves");
        QTest::addColumn<QStringList>("numeros");
        QTest::newRow("the second of two contacts of one name")
            << QStringList{kAna2} << QStringList{kAna2};
        QTest::newRow("both contacts of one name")
            << QStringList{kAna2, kAna1} << QStringList{kAna1, kAna2};
        QTest::newRow("one of two lists of one name") << QStringList{"002"} << QStringList{kLuis};
        QTest::newRow("a list whose members share a name")
            << QStringList{"003"} << QStringList{kAna1, kAna2};
        QTest::newRow("a list beside a contact of its name")
            << QStringList{kFamilia, "003"} << QStringList{kAna1, kAna2, kFamilia};
        QTest::newRow("a contact also reached through a chosen list")
            << QStringList{"001", kAna1, kAna2} << QStringList{kAna1, kAna2};
    }

    void chosenThroughTheSendWindow()
    {
        QFETCH(QStringList, claves);
        QFETCH(QStringList, numeros);
        frmEnvio *w = abrir();
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *picker = qobject_cast<frmSeleccion *>(modal);
                QVERIFY(picker);
                elegir(picker, claves);
                picker->cmdAdd->click();
            },
            [w] { w->cmdAbonados->click(); });
        w->txtMensaje->setPlainText(QStringLiteral("hola"));
        w->cmdAnadir->click();
        QCOMPARE(filas(QStringLiteral("select Abonado from envios order by Abonado")), numeros);
        QCOMPARE(w->crtAutoComplete1->Texto(), QString());
        QCOMPARE(m_e->lineasLog(), QStringList());
    }

    void chosenForAProgrammedSend_data() { chosenThroughTheSendWindow_data(); }
    void chosenForAProgrammedSend()
    {
        QFETCH(QStringList, claves);
        QFETCH(QStringList, numeros);
        frmNewMenAuto2 w;
        w.setCodigo(1);
        w.txtNombre->setText(QStringLiteral("Aviso"));
        QSignalSpy fin(&w, &frmNewMenAuto2::contactosAnadidos);
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *picker = qobject_cast<frmSeleccionMensaje *>(modal);
                QVERIFY(picker);
                elegir(picker, claves);
                picker->txtMensaje->setPlainText(QStringLiteral("hola"));
                picker->cmdAdd->click();
            },
            [&w] { w.msAgregarContactos(); });
        QVERIFY(fin.wait(20000));
        QCOMPARE(filas(QStringLiteral("select Abonado from AboAuto order by Abonado")), numeros);
    }

    // A name typed by hand goes to its contact when only one has it; one that several contacts
    // share stays in the line with a word, never given to the first of them. A chosen contact
    // keeps its number while the line names it as the picker left it.
    void typedNames()
    {
        frmEnvio *w = abrir();
        w->crtAutoComplete1->setTexto(QStringLiteral("Ana;Luis"));
        w->txtMensaje->setPlainText(QStringLiteral("hola"));
        w->cmdAnadir->click();
        QCOMPARE(filas(QStringLiteral("select Abonado from envios")), QStringList{kLuis});
        QCOMPARE(w->crtAutoComplete1->Texto(), QStringLiteral("Ana"));
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("hola"));
        const QString repetido = QStringLiteral(
            "Hay varios contactos con este nombre; elíjalo con \"Para ...\" --> Ana");
        QCOMPARE(m_e->lineasLog(), QStringList{repetido});

        // The second Ana chosen in the picker, then that very name typed once more: which Ana
        // the typed one is cannot be told, so neither goes.
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *picker = qobject_cast<frmSeleccion *>(modal);
                elegir(picker, {kAna2});
                picker->cmdAdd->click();
            },
            [w] { w->cmdAbonados->click(); });
        QCOMPARE(w->crtAutoComplete1->Texto(), QStringLiteral("Ana"));
        w->crtAutoComplete1->Text1->setText(QStringLiteral("Ana;Ana"));
        w->cmdAnadir->click();
        QCOMPARE(filas(QStringLiteral("select Abonado from envios")), QStringList{kLuis});
        QCOMPARE(w->crtAutoComplete1->Texto(), QStringLiteral("Ana;Ana"));

        // Taken back to the one name the picker gave, it is still not the chosen one: the
        // choice went with the edit.
        w->crtAutoComplete1->Text1->setText(QStringLiteral("Ana"));
        w->cmdAnadir->click();
        QCOMPARE(filas(QStringLiteral("select Abonado from envios")), QStringList{kLuis});
    }

    // No length of a box drops a chosen recipient.
    void wholeAddressBook()
    {
        m_e->sql(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 50000) "
            "insert into Abonados (Codigo, Alias, Comentario, Canal) select "
            "printf('0034611%06d', i), printf('Contacto %06d', i), '', 1 from n"));
        const int contactos = m_e->cuenta(QStringLiteral("select count(*) from Abonados"));
        frmEnvio *w = abrir();
        Entorno::conModal(
            [&](QWidget *modal) {
                auto *picker = qobject_cast<frmSeleccion *>(modal);
                // A book this large is listed once it is read.
                QTRY_COMPARE(picker->lstcontactos->topLevelItemCount(), contactos);
                picker->cmdTodos->click();
                picker->cmdAdd->click();
            },
            [w] { w->cmdAbonados->click(); });
        w->txtMensaje->setPlainText(QStringLiteral("hola a todos"));
        w->cmdAnadir->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(distinct Abonado) from envios")),
                 contactos);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), contactos);
        QCOMPARE(w->crtAutoComplete1->Texto(), QString());
    }
};

CVM_TEST_MAIN(tst_elegidos)
#include "tst_elegidos.moc"
