/*
 * Fills a two-column ListaModel cell by cell, in the order clear, appendCell per cell, endFill,
 * and then sorts column 0. One test puts each text's original index in the second column, so the
 * order the model settles on can be checked against a stable case-folded sort. The other fills
 * 50,000 random rows, sorts them descending, then refills the model and checks that the new rows
 * come back in the same order without another sort call.
 */
#include "sending/ui/ListaModel.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>

class tst_ListaModel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsLikeACaseBlindTextCompare_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("case and accents")
            << QStringList{"bravo", "Álvaro", "alfa",  "ÁLVARO", "Bravo", "_x",
                           "éxito", "Zeta",   "ñandú", "Ñu",     "",      "a"};
        // Texts equal over more than one sixteen-byte key, differing late or only in case.
        QTest::newRow("long shared prefixes")
            << QStringList{"Código de verificación: 123456",  "Código de verificación: 123455",
                           "CÓDIGO DE VERIFICACIÓN: 123455",  "Código de verificación: 12345",
                           "Código de verificación: 1234567", "Código de verificación: 123456",
                           "Código de verificación"};
    }
    void sortsLikeACaseBlindTextCompare()
    {
        QFETCH(QStringList, texts);
        ListaModel model({QStringLiteral("texto"), QStringLiteral("orden")}, 2);
        model.clear();
        // Two appendCell calls fill one row: the text, then its original index.
        for (int i = 0; i < texts.size(); ++i) {
            model.appendCell(texts.at(i));
            model.appendCell(QString::number(i));
        }
        model.endFill();
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            model.sort(0, order);
            // Expected: a stable sort by case-folded comparison.
            QList<int> expected(texts.size());
            std::iota(expected.begin(), expected.end(), 0);
            // A stable sort keeps texts that fold equal ("Álvaro" and "ÁLVARO") in fill order in
            // both directions, since the descending comparator also returns false for ties.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const int r = texts.at(a).toCaseFolded().compare(texts.at(b).toCaseFolded());
                return order == Qt::AscendingOrder ? r < 0 : r > 0;
            });
            QList<int> got;
            for (int r = 0; r < model.rowCount(); ++r)
                got << model.text(r, 1).toInt();
            QCOMPARE(got, expected);
        }
    }

    void manyRowsKeepTheirCellsAndRefillsStaySorted()
    {
        ListaModel model({QStringLiteral("a"), QStringLiteral("b")}, 2);
        // A fixed seed makes the data repeatable; with only 1000 padded values over 50,000 rows,
        // ties are many.
        QRandomGenerator rng(7);
        model.clear();
        for (int i = 0; i < 50000; ++i) {
            model.appendCell(QStringLiteral("v%1").arg(rng.bounded(1000), 3, 10, QLatin1Char('0')));
            model.appendCell(QString(int(rng.bounded(300)), QLatin1Char('x')) + QString::number(i));
        }
        model.endFill();
        model.sort(0, Qt::DescendingOrder);
        for (int r = 1; r < model.rowCount(); ++r)
            QVERIFY(model.text(r - 1, 0) >= model.text(r, 0));
        model.clear();
        for (int i = 0; i < 3; ++i) {
            model.appendCell(QString::number(i));
            model.appendCell(QString());
        }
        // The refill comes back in the last order chosen, descending, so "2" is first and "0"
        // last.
        model.endFill();
        QCOMPARE(model.text(0, 0), QStringLiteral("2"));
        QCOMPARE(model.text(2, 0), QStringLiteral("0"));
    }
};

CVM_TEST_MAIN(tst_ListaModel)
#include "tst_listamodel.moc"
