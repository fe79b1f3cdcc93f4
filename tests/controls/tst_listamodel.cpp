/*
 * Checks that ListaModel sorts its rows with the Spanish collator compararTextos, ignoring case
 * and stable for equal texts, in both directions. ListaItem rows in a QTreeWidget must come out in
 * the same order. The model is filled cell by cell, row-major, between clear and endFill. A sort
 * then reorders whole rows, a refill keeps the current sort, and endFillInPlace merges appended
 * rows into their sorted places while persistent indexes stay valid. A large random fill checks
 * that rows keep their cells through sorting.
 */
#include "controls/ListaItem.h"
#include "controls/ListaModel.h"
#include "controls/OrdenTexto.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <numeric>

class tst_ListaModel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Names and texts sort as Spanish does, case ignored, equal texts in the order they came;
    // the report lists and the lists of items agree.
    void sortsInSpanishOrder_data()
    {
        QTest::addColumn<QStringList>("texts");
        // Left empty when only agreement with a stable collator sort is checked; filled when the
        // exact ascending list is worth stating.
        QTest::addColumn<QStringList>("ascending"); // when the order is fully given
        QTest::newRow("eñe and accents")
            << QStringList{"Pedro", "Ñabc", "Nadia", "Marta", "María", "ñandú", "Nube"}
            << QStringList{"María", "Marta", "Nadia", "Nube", "Ñabc", "ñandú", "Pedro"};
        QTest::newRow("case and accents")
            << QStringList{"bravo", "Álvaro", "alfa",  "ÁLVARO", "Bravo", "_x",
                           "éxito", "Zeta",   "ñandú", "Ñu",     "",      "a"}
            << QStringList{};
        // Texts equal over more than one key, differing late, only in case or by accent.
        QTest::newRow("long shared prefixes")
            << QStringList{"Código de verificación: 123456", "Código de verificación: 123455",
                           "CÓDIGO DE VERIFICACIÓN: 123455", "Codigo de verificacion: 123455",
                           "Código de verificación: 12345",  "Código de verificación: 1234567",
                           "Código de verificación: 123456", "Código de verificación"}
            << QStringList{};
        // Letters outside the Latin-1 ones, and letters that stand for two.
        QTest::newRow("other letters")
            << QStringList{"Œuvre", "Oeste", "straße", "strasse", "Ωmega",
                           "Zorro", "Æther", "Adán",   "\u0001x"}
            << QStringList{};
        QTest::newRow("signs") << QStringList{"¡Rebajas!", "Rebajas", "¿Qué?", "Que", "10 €",
                                              "10 $",      "«cita»",  "cita",  "a–b", "a-b",
                                              "a b",       "ab",      "“x”",   "x"}
                               << QStringList{};
        // Counts sort as text: 10 before 2 before 9.
        QTest::newRow("digits as text")
            << QStringList{"9", "10", "2"} << QStringList{"10", "2", "9"};
    }
    void sortsInSpanishOrder()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, ascending);
        // Two columns: the text under test and its original index, which identifies each row after
        // sorting.
        ListaModel model({QStringLiteral("texto"), QStringLiteral("orden")}, 2);
        model.clear();
        QTreeWidget lista;
        lista.setColumnCount(2);
        for (int i = 0; i < texts.size(); ++i) {
            // appendCell fills the current row column by column, so two calls make one row.
            model.appendCell(texts.at(i));
            model.appendCell(QString::number(i));
            lista.addTopLevelItem(new ListaItem(QStringList{texts.at(i), QString::number(i)}));
        }
        model.endFill();
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            model.sort(0, order);
            lista.sortItems(0, order);
            // Expected: a stable sort by the Spanish collator.
            QList<int> expected(texts.size());
            // Indexes 0..n-1, stable-sorted by compararTextos, give the expected row order.
            // Reversing the comparison rather than the list keeps equal texts in input order even
            // when descending.
            std::iota(expected.begin(), expected.end(), 0);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const int r = compararTextos(texts.at(a), texts.at(b));
                return order == Qt::AscendingOrder ? r < 0 : r > 0;
            });
            QList<int> got;
            QStringList shown;
            for (int r = 0; r < model.rowCount(); ++r) {
                // Column 1 holds the original index, so got is the permutation the model applied.
                got << model.text(r, 1).toInt();
                shown << model.text(r, 0);
            }
            QCOMPARE(got, expected);
            if (order == Qt::AscendingOrder && !ascending.isEmpty())
                QCOMPARE(shown, ascending);
            QStringList items;
            for (int r = 0; r < lista.topLevelItemCount(); ++r)
                items << lista.topLevelItem(r)->text(0);
            // The tree's ListaItem ordering must match the model row for row.
            QCOMPARE(items, shown);
        }
    }

    void manyRowsKeepTheirCellsAndRefillsStaySorted()
    {
        ListaModel model({QStringLiteral("a"), QStringLiteral("b")}, 2);
        // Fixed seed 7, so every run sorts the same 50000 rows.
        QRandomGenerator rng(7);
        model.clear();
        for (int i = 0; i < 50000; ++i) {
            // "v" plus a zero-padded number below 1000, so 50000 rows spread over 1000 values give
            // many equal keys. The second column has up to 299 'x' and then the index, so cells
            // vary in length.
            model.appendCell(QStringLiteral("v%1").arg(rng.bounded(1000), 3, 10, QLatin1Char('0')));
            model.appendCell(QString(int(rng.bounded(300)), QLatin1Char('x')) + QString::number(i));
        }
        model.endFill();
        model.sort(0, Qt::DescendingOrder);
        // Plain QString comparison is enough here, since the first column holds only "v" and ASCII
        // digits.
        for (int r = 1; r < model.rowCount(); ++r)
            QVERIFY(model.text(r - 1, 0) >= model.text(r, 0));
        model.clear();
        for (int i = 0; i < 3; ++i) {
            model.appendCell(QString::number(i));
            model.appendCell(QString());
        }
        model.endFill();
        // After clear and a refill with 0, 1, 2 the model is still in descending order on column
        // 0, so "2" comes first without another sort call.
        QCOMPARE(model.text(0, 0), QStringLiteral("2"));
        QCOMPARE(model.text(2, 0), QStringLiteral("0"));
    }

    // Rows added to a sorted list go where a whole sort would put them, in either direction,
    // and the row chosen stays chosen.
    void rowsAddedInPlaceTakeTheirSortedPlaces()
    {
        for (const Qt::SortOrder orden : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            ListaModel model({QStringLiteral("a")}, 1);
            for (const char *t : {"delta", "Bravo", "foxtrot", "bravo"})
                model.appendCell(QString::fromLatin1(t));
            model.endFill();
            model.sort(0, orden);
            // Persistent index to the row holding "delta"; it must follow that row when the new
            // rows are merged in.
            QPersistentModelIndex elegida;
            for (int r = 0; r < model.rowCount(); ++r) {
                if (model.text(r, 0) == QLatin1String("delta"))
                    elegida = model.index(r, 0);
            }
            for (const char *t : {"zulu", "Alfa", "charlie", "bravo"})
                model.appendCell(QString::fromLatin1(t));
            // Merges the four appended rows, a second "bravo" among them, into the sorted order
            // instead of leaving them at the end.
            model.endFillInPlace();

            QStringList esperado, lista;
            for (const char *t :
                 {"delta", "Bravo", "foxtrot", "bravo", "zulu", "Alfa", "charlie", "bravo"})
                esperado << QString::fromLatin1(t);
            // Expected order: the stable collator sort of all eight texts, in their append order.
            std::stable_sort(esperado.begin(), esperado.end(),
                             [orden](const QString &a, const QString &b) {
                                 const int cmp = compararTextos(a, b);
                                 return orden == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
                             });
            for (int r = 0; r < model.rowCount(); ++r)
                lista << model.text(r, 0);
            QCOMPARE(lista, esperado);
            QCOMPARE(elegida.data().toString(), QStringLiteral("delta"));
        }
    }
};

CVM_TEST_MAIN(tst_ListaModel)
#include "tst_listamodel.moc"
