/*
 * Drives the frmMenPro window through its buttons against a new Entorno per test. Each input box
 * and confirmation the window will ask for is queued in m_e->dialogos before the click that
 * consumes it. Results are then read two ways: from the MenPro table through cnBaseDatos(), and
 * from the rows of ListView1. The private helpers do the opening, the selecting and the reading,
 * so the tests themselves only queue answers, click and compare.
 */
#include "Entorno.h"

#include "controls/ShowHeaderIcon.h"
#include "sending/ui/frmMenPro.h"
#include "support/TestMain.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

class tst_frmMenPro final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test gets its own Entorno, so the dialog queue and its recorded boxes start empty every
    // time.
    void init() { m_e.reset(new Entorno); }
    void cleanup() { m_e.reset(); }

    void numbering()
    {
        frmMenPro *w = abrir();
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        for (const char *t : {"uno", "dos", "tres"}) {
            m_e->dialogos.queueInput(QString::fromLatin1(t));
            w->cmdAdd->click();
        }
        // Numbers start at 0 and follow one per add, so three adds give 0, 1 and 2.
        QCOMPARE(numeros(), (QList<int>{0, 1, 2}));
        QCOMPARE(m_e->dialogos.inputs.first().title,
                 QStringLiteral("Alta de Dadovezo Programados"));
        QCOMPARE(m_e->dialogos.inputs.first().prompt,
                 QStringLiteral("Inserte el texto para el nuevo mensaje"));

        // Deleting the highest lets the next text take its number again.
        seleccionar(w, QStringLiteral("tres"));
        // Delete asks for confirmation first, so the Yes must already be queued when the click
        // happens.
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdDelete->click();
        QCOMPARE(m_e->dialogos.messages.last().text,
                 QStringLiteral("Esta a punto de eliminar un Mensaje, esta seguro ?"));
        QCOMPARE(m_e->dialogos.messages.last().defaultButton, 2);
        m_e->dialogos.queueInput(QStringLiteral("otra"));
        w->cmdAdd->click();
        // With 0 and 1 left, the new text takes 2 again: the next number follows the highest row
        // still in the table.
        QCOMPARE(numeros(), (QList<int>{0, 1, 2}));
        QCOMPARE(textos(w), (QStringList{"uno", "dos", "otra"}));
    }

    void limitsQuotesAndCancels()
    {
        frmMenPro *w = abrir();
        // 161 characters is one too many: a critical box is shown and nothing is added, while 160
        // is accepted.
        m_e->dialogos.queueInput(QString(161, QLatin1Char('x')));
        w->cmdAdd->click();
        QCOMPARE(m_e->dialogos.texts(),
                 QStringList{QStringLiteral("El nombre introducido es demasiado grande")});
        QCOMPARE(m_e->dialogos.messages.last().icon, runtime::Icon::Critical);
        m_e->dialogos.queueInput(QString(160, QLatin1Char('x')));
        w->cmdAdd->click();
        // A typed apostrophe is stored as the acute accent ´, as the expected texts show.
        m_e->dialogos.queueInput(QStringLiteral("l'agenda"));
        w->cmdAdd->click();
        // A text of only spaces is kept, while an empty answer and a cancelled box add nothing and
        // show no box, leaving the too-long warning as the single message.
        m_e->dialogos.queueInput(QStringLiteral("   "));
        w->cmdAdd->click();
        m_e->dialogos.queueInput(QString());
        w->cmdAdd->click();
        w->cmdAdd->click(); // cancelled
        QCOMPARE(textos(w), (QStringList{QString(160, QLatin1Char('x')), QStringLiteral("l´agenda"),
                                         QStringLiteral("   ")}));
        QCOMPARE(m_e->dialogos.messages.size(), 1);

        seleccionar(w, QStringLiteral("l´agenda"));
        // Editing to 161 characters warns with its own wording, and the box opens with the current
        // text as its default.
        m_e->dialogos.queueInput(QString(161, QLatin1Char('y')));
        w->cmdEdit->click();
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("El texto introducido es demasiado grande"));
        QCOMPARE(m_e->dialogos.inputs.last().defaultText, QStringLiteral("l´agenda"));
        QCOMPARE(m_e->dialogos.inputs.last().title, QStringLiteral("Edicion de Dadovezo"));
        seleccionar(w, QStringLiteral("l´agenda"));
        m_e->dialogos.queueInput(QStringLiteral("it's"));
        w->cmdEdit->click();
        // Edit applies the same apostrophe replacement as add.
        QCOMPARE(textos(w).at(1), QStringLiteral("it´s"));
    }

    // Texts need not be unique: each line acts on its own number; a line whose row is gone or
    // was changed meanwhile acts on nothing and says so.
    void equalTextsActOnTheChosenLine()
    {
        // Rows are written before the window opens so it loads them: numbers have gaps and two
        // rows share a text.
        m_e->sql(QStringLiteral("insert into MenPro values (4,'igual'), (2,'igual'), (7,'otro')"));
        frmMenPro *w = abrir();
        // With nothing selected, edit and delete return without opening any box.
        w->ListView1->clearSelection();
        w->cmdEdit->click();
        w->cmdDelete->click();
        QVERIFY(m_e->dialogos.inputs.isEmpty() && m_e->dialogos.messages.isEmpty());

        // The list's second row is number 4, as the expected table after the edit shows.
        w->ListView1->topLevelItem(1)->setSelected(true);
        m_e->dialogos.queueInput(QStringLiteral("cambiado"));
        w->cmdEdit->click();
        QCOMPARE(filas(), (QStringList{"2|igual", "4|cambiado", "7|otro"}));
        // Only number 2 still reads "igual", so that is the row deleted.
        seleccionar(w, QStringLiteral("igual"));
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdDelete->click();
        QCOMPARE(filas(), (QStringList{"4|cambiado", "7|otro"}));

        const QString ausente = QStringLiteral(
            "El Mensaje elegido ya no existe o ha cambiado; no se hace nada con él.");
        seleccionar(w, QStringLiteral("cambiado"));
        // The text changes behind the window (only its case), so the edit finds its row changed
        // and does nothing.
        m_e->sql(QStringLiteral("update MenPro set Texto = 'Cambiado' where Mensaje = 4"));
        m_e->dialogos.queueInput(QStringLiteral("mío"));
        w->cmdEdit->click();
        seleccionar(w, QStringLiteral("otro"));
        // Row 7 vanishes behind the window, so the delete finds nothing to remove.
        m_e->sql(QStringLiteral("delete from MenPro where Mensaje = 7"));
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdDelete->click();
        QCOMPARE(m_e->dialogos.texts().filter(ausente).size(), 2);
        // Row 4 keeps the outside change rather than "mío", and the list is reloaded to match the
        // table.
        QCOMPARE(filas(), QStringList{"4|Cambiado"});
        QCOMPARE(textos(w), QStringList{"Cambiado"});
    }

    void headerClicksAlternateForTheRun()
    {
        // Listed in number order at first, with the header arrow at 0.
        m_e->sql(QStringLiteral("insert into MenPro values (0,'b'), (1,'C'), (2,'a')"));
        frmMenPro *w = abrir();
        QCOMPARE(textos(w), (QStringList{"b", "C", "a"}));
        QCOMPARE(flecha(w), 0);
        // First click sorts descending, ignoring case (C, b, a) and sets the arrow to 1; the
        // second sorts ascending.
        Q_EMIT w->ListView1->header()->sectionClicked(0);
        QCOMPARE(textos(w), (QStringList{"C", "b", "a"}));
        QCOMPARE(flecha(w), 1);
        Q_EMIT w->ListView1->header()->sectionClicked(0);
        QCOMPARE(textos(w), (QStringList{"a", "b", "C"}));
        QCOMPARE(flecha(w), 0);

        // The toggle outlives the window; a change keeps the list sorted.
        runtime::Forms::unload<frmMenPro>();
        w = abrir();
        Q_EMIT w->ListView1->header()->sectionClicked(0);
        QCOMPARE(flecha(w), 1);
        m_e->dialogos.queueInput(QStringLiteral("d"));
        w->cmdAdd->click();
        // A new row is placed into the current descending order, so "d" comes first.
        QCOMPARE(textos(w), (QStringList{"d", "C", "b", "a"}));
    }

private:
    frmMenPro *abrir()
    {
        // Opens the window the way the program's own command does, then fetches that instance.
        runtime::Forms::run(QStringLiteral("frmMenPro.Show"));
        return runtime::Forms::find<frmMenPro>();
    }
    // Numbers straight from the table, ascending, whatever the list's order.
    QList<int> numeros()
    {
        QList<int> out;
        const db::Recordset rs =
            cnBaseDatos().query(QStringLiteral("select Mensaje from MenPro order by 1"));
        for (const QVariantList &row : rs.rows())
            out << row.at(0).toInt();
        return out;
    }
    // Each row as "number|text", ascending by number.
    QStringList filas()
    {
        QStringList out;
        const db::Recordset rs =
            cnBaseDatos().query(QStringLiteral("select Mensaje, Texto from MenPro order by 1"));
        for (const QVariantList &row : rs.rows())
            out << row.at(0).toString() + QLatin1Char('|') + row.at(1).toString();
        return out;
    }
    // Column 0 of the list's top-level rows in display order.
    static QStringList textos(frmMenPro *w)
    {
        QStringList out;
        for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i)
            out << w->ListView1->topLevelItem(i)->text(0);
        return out;
    }
    // Clears first so at most one row is selected; a text not found leaves nothing selected, and
    // with duplicates the first row shown wins.
    static void seleccionar(frmMenPro *w, const QString &texto)
    {
        w->ListView1->clearSelection();
        const auto items = w->ListView1->findItems(texto, Qt::MatchExactly);
        if (!items.isEmpty())
            items.first()->setSelected(true);
    }
    // The arrow value stored in column 0's header data; -1 when the header has none for that role.
    static int flecha(frmMenPro *w)
    {
        const QVariant v = w->ListView1->model()->headerData(0, Qt::Horizontal, kHeaderPictureRole);
        return v.isValid() ? v.toInt() : -1;
    }

    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_frmMenPro)
#include "tst_frmmenpro.moc"
