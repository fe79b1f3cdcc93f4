/*
 * Drives the recipient auto-complete box with real key events in a shown window. Typed text is
 * matched against a delimiter-separated search list, matches appear as offers in a list, arrow
 * keys move the choice, and Enter writes the chosen entry into the segment under the caret. Each
 * init builds a new host with the box and a message editor, sets ";" as the delimiter and a
 * five-name list, and focuses the box; cleanup destroys the host and everything in it. The
 * data-driven case fixes the starting line, caret and keys, then checks the offers, the line and
 * the final caret.
 */
#include "controls/crtAutoComplete.h"
#include "runtime/Twips.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using Key = Qt::Key;

// How a line is put in front of the box before the keys of a case run.
struct Preparado
{
    QString texto;
    int caret; // -1: at the end
};

class tst_crtAutoComplete final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_host.reset(new QWidget);
        auto *layout = new QVBoxLayout(m_host.get());
        m_box = new crtAutoComplete(m_host.get());
        m_message = new QPlainTextEdit(m_host.get());
        // enterWithoutOffersMovesToTheMessage expects focus to land on this editor.
        m_message->setObjectName(QStringLiteral("txtMensaje"));
        layout->addWidget(m_box);
        layout->addWidget(m_message);
        m_host->resize(400, 300);
        m_host->show();
        QApplication::setActiveWindow(m_host.get());
        // Focus changes, and the tests that depend on them, need an active window, so the test
        // fails here if none is obtained.
        QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
        m_box->setDelimeter(QStringLiteral(";"));
        m_box->setSearchList(QStringLiteral("Ana;Andrés;Mariana;anabel;Pedro"));
        m_box->Text1->setFocus();
    }
    void cleanup() { m_host.reset(); }

    void completion_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("offers");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("caretAfter");
        const QList<int> none;
        // Matching is by prefix and ignores case. Mariana contains "an" but does not start with
        // it, so only three of the five names are offered, in list order.
        QTest::newRow("same first letter, anywhere")
            << "" << -1 << "an" << none << QStringList{"Ana", "Andrés", "anabel"} << "an" << 2;
        QTest::newRow("case ignored")
            << "" << -1 << "AN" << none << QStringList{"Ana", "Andrés", "anabel"} << "AN" << 2;
        QTest::newRow("contained but another first letter")
            << "" << -1 << "na" << none << QStringList{} << "na" << 2;
        // Typing selects the first offer; Down moves to Andrés, and Enter replaces "an" with it,
        // leaving the caret at 6, the end.
        QTest::newRow("down then enter")
            << "" << -1 << "an" << QList<int>{Qt::Key_Down, Qt::Key_Return} << QStringList{}
            << "Andrés" << 6;
        // Only the segment after the last separator is completed: "Pedro;Ana" is 9 characters, and
        // the caret ends there.
        QTest::newRow("later entry") << "Pedro;" << -1 << "an" << QList<int>{Qt::Key_Return}
                                     << QStringList{} << "Pedro;Ana" << 9;
        // The caret sits at 2, inside the first segment, and nothing is typed. A bare Shift
        // release is enough to offer for "an", and Enter replaces only that segment, leaving the
        // caret after "Ana" at 3.
        QTest::newRow("first entry before others")
            << "an;Pedro" << 2 << "" << QList<int>{Qt::Key_Shift, Qt::Key_Return} << QStringList{}
            << "Ana;Pedro" << 3;
        // The blank after the separator is not kept when the entry is written.
        QTest::newRow("leading blank dropped")
            << "Pedro; " << -1 << "an" << QList<int>{Qt::Key_Return} << QStringList{} << "Pedro;Ana"
            << 9;
        QTest::newRow("right after the first separator")
            << "" << -1 << "an;" << none << QStringList{} << "an;" << 3;
        // With the caret right after a later separator, the segment before it, "Pe", is matched,
        // and Pedro stays on offer.
        QTest::newRow("right after a later separator: the entry before it")
            << "Ana;" << -1 << "Pe;" << none << QStringList{"Pedro"} << "Ana;Pe;" << 7;
        QTest::newRow("enter without offers keeps the line")
            << "" << -1 << "zz" << QList<int>{Qt::Key_Return} << QStringList{} << "zz" << 2;
        QTest::newRow("up from the first offer, enter keeps the line")
            << "" << -1 << "an" << QList<int>{Qt::Key_Up, Qt::Key_Return} << QStringList{} << "an"
            << 2;
        // With three offers, the fourth Down stays on the last one, anabel.
        QTest::newRow("down at the last stays")
            << "" << -1 << "an"
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
            << QStringList{} << "anabel" << 6;
    }
    void completion()
    {
        QFETCH(QString, start);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, offers);
        QFETCH(QString, line);
        QFETCH(int, caretAfter);
        m_box->setTexto(start);
        m_box->Text1->setCursorPosition(caret < 0 ? int(start.size()) : caret);
        QTest::keyClicks(m_box->Text1, typed);
        for (int key : keys) {
            // A Shift entry is sent as a release alone.
            if (key == Qt::Key_Shift)
                QTest::keyRelease(m_box->Text1, Qt::Key_Shift);
            else
                QTest::keyClick(m_box->Text1, Key(key));
        }
        QCOMPARE(offered(), offers);
        QCOMPARE(m_box->List1->isVisible(), !offers.isEmpty());
        QCOMPARE(m_box->Texto(), line);
        QCOMPARE(m_box->Text1->cursorPosition(), caretAfter);
    }

    void enterWithoutOffersMovesToTheMessage()
    {
        QTest::keyClicks(m_box->Text1, QStringLiteral("zz"));
        QTest::keyClick(m_box->Text1, Qt::Key_Return);
        // Polled, since the focus change may need a turn of the event loop.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_message));
    }

    void downAndUpMoveTheChoice()
    {
        QTest::keyClicks(m_box->Text1, QStringLiteral("an"));
        // Typing selects the first offer; Up from it clears the choice to -1, a second Up stays
        // there, and neither key changes the line.
        QCOMPARE(m_box->List1->currentRow(), 0);
        QTest::keyClick(m_box->Text1, Qt::Key_Up);
        QCOMPARE(m_box->List1->currentRow(), -1);
        QTest::keyClick(m_box->Text1, Qt::Key_Up);
        QCOMPARE(m_box->List1->currentRow(), -1);
        QTest::keyClick(m_box->Text1, Qt::Key_Down);
        QCOMPARE(m_box->List1->currentRow(), 0);
        QCOMPARE(m_box->Texto(), QStringLiteral("an"));
    }

    // Two to five rows of offers; three or four show whole, without a scroll bar.
    void listHeights_data()
    {
        QTest::addColumn<QString>("searchList");
        QTest::addColumn<int>("rows");
        // A single offer still gets the height of two rows.
        QTest::newRow("one") << "Ana" << 2;
        QTest::newRow("two") << "Ana;Ane" << 2;
        QTest::newRow("three") << "Ana;Ane;Ani" << 3;
        QTest::newRow("four") << "Ana;Ane;Ani;Ano" << 4;
        QTest::newRow("five") << "Ana;Ane;Ani;Ano;Anu" << 5;
        // Six matches are still shown in five rows, which is when a scroll bar appears.
        QTest::newRow("six") << "Ana;Ane;Ani;Ano;Anu;Any" << 5;
    }
    void listHeights()
    {
        QFETCH(QString, searchList);
        QFETCH(int, rows);
        m_box->setSearchList(searchList);
        QTest::keyClicks(m_box->Text1, QStringLiteral("a"));
        QListWidget *list = m_box->List1;
        // The height is the larger of the rows' pixel height plus the frame and the rows at 210
        // twips each; three rows, for example, are 630 twips.
        QCOMPARE(list->height(), qMax(rows * list->sizeHintForRow(0) + 2 * list->frameWidth(),
                                      runtime::Twips::toPixels(rows * 210)));
        // Lets the scroll bar's range update after layout before it is read.
        QApplication::processEvents();
        QCOMPARE(list->verticalScrollBar()->maximum() > 0, list->count() > 5);
    }

    void emptySearchListAndSeparator()
    {
        // With an empty list, nothing is offered and the list stays hidden.
        m_box->setSearchList(QString());
        QTest::keyClicks(m_box->Text1, QStringLiteral("a"));
        QVERIFY(!m_box->List1->isVisible());
        m_box->setTexto(QString());
        m_box->setSearchList(QStringLiteral("Ana;Andrés"));
        // Without a delimiter, the whole search list is one entry, offered as is.
        m_box->setDelimeter(QString());
        QTest::keyClicks(m_box->Text1, QStringLiteral("an"));
        QCOMPARE(offered(), QStringList{QStringLiteral("Ana;Andrés")});
    }

    void focusLossDropsTheOffers()
    {
        QTest::keyClicks(m_box->Text1, QStringLiteral("an"));
        QVERIFY(m_box->List1->isVisible());
        m_message->setFocus();
        QTRY_VERIFY(!m_box->List1->isVisible());
        // Losing focus hides the list and also empties it.
        QCOMPARE(m_box->List1->count(), 0);
    }

    void findLimit()
    {
        m_box->setTexto(QStringLiteral("Ana;Pe;x"));
        // Read as 1-based positions, the separators sit at 4 and 7. Searching forward from 1 or 4
        // stops at 4, and from 8, with no separator left, gives one past the end, 9.
        QCOMPARE(m_box->findLimit(1, true), 4);
        QCOMPARE(m_box->findLimit(4, true), 4);
        QCOMPARE(m_box->findLimit(8, true), 9);
        // Searching backward, from 6 it gives 5, just after the separator at 4; from 8 it gives 8,
        // just after the one at 7.
        QCOMPARE(m_box->findLimit(6, false), 5);
        QCOMPARE(m_box->findLimit(3, false), 3);
        QCOMPARE(m_box->findLimit(8, false), 8);
    }

private:
    // Returns the offers in the order the list shows them.
    QStringList offered() const
    {
        QStringList out;
        for (int i = 0; i < m_box->List1->count(); ++i)
            out << m_box->List1->item(i)->text();
        return out;
    }

    std::unique_ptr<QWidget> m_host;
    crtAutoComplete *m_box = nullptr;
    QPlainTextEdit *m_message = nullptr;
};

CVM_TEST_MAIN(tst_crtAutoComplete)
#include "tst_crtautocomplete.moc"
