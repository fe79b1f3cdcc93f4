/*
 * Data-driven checks of ctrNumberPick set up as a day picker bounded 1 to 31. Each case row seeds
 * the text box silently, then runs a list of Paso steps: typing, single keys, a paste, arrow
 * clicks or setValor writes. It checks the final Valor and how many Change signals each step
 * raised. A count of two marks a step whose typed or written value left the bounds, so the control
 * rewrote it and fired a nested Change. Separate functions cover what the host sees during that
 * rewrite, Enabled, the bound setters, crossed bounds and the layout of box and arrows.
 */
#include "controls/ctrNumberPick.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// One step of a case: a key, a text typed character by character, an arrow, or a Valor write.
struct Paso
{
    // Selects which member drives the step: texto for Teclear and Valor, tecla for Tecla; Arriba
    // and Abajo use neither.
    enum Tipo { Tecla, Teclear, Arriba, Abajo, Valor } tipo;
    QString texto;
    // A Qt::Key code, or -1 to insert "abc" straight into the box instead of a key press.
    int tecla = 0;
};
// Needed so QList<Paso> can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(QList<Paso>)

class tst_ctrNumberPick final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A fresh control for every test function, so bounds and text from one case never reach
        // the next.
        m_pick.reset(new ctrNumberPick);
        // As the schedule control prepares its day pickers.
        m_pick->setMinValue(1);
        m_pick->setMaxValue(31);
        m_pick->show();
        // Key and mouse steps need the control shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_pick.get()));
        m_pick->txtNumber->setFocus();
    }
    void cleanup() { m_pick.reset(); }

    void casos_data()
    {
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<QList<Paso>>("pasos");
        QTest::addColumn<QString>("texto");
        // One count per step: {1, 2} means the first step raised one Change and the second raised
        // two.
        QTest::addColumn<QList<int>>("cambios"); // Change events after each step

        auto teclear = [](const char *t) { return Paso{Paso::Teclear, QString::fromUtf8(t)}; };
        auto tecla = [](int k) { return Paso{Paso::Tecla, {}, k}; };
        auto valor = [](const char *t) { return Paso{Paso::Valor, QString::fromUtf8(t)}; };
        const Paso arriba{Paso::Arriba, {}};
        const Paso abajo{Paso::Abajo, {}};

        // "4" raises one Change; "5" makes "45", above 31, so the control rewrites it to "31" and
        // that step counts 2.
        QTest::newRow("4 then 5: the 45 is clamped, nested change counted")
            << "" << QList<Paso>{teclear("4"), teclear("5")} << "31" << QList<int>{1, 2};
        QTest::newRow("0 into an empty box")
            << "" << QList<Paso>{teclear("0")} << "1" << QList<int>{2};
        // Home then Delete leaves "2" (one Change); the second Delete empties the box, which is
        // replaced by the upper bound 31 with a nested Change.
        QTest::newRow("deleting every digit gives the upper bound")
            << "12"
            << QList<Paso>{tecla(Qt::Key_Home), tecla(Qt::Key_Delete), tecla(Qt::Key_Delete)}
            << "31" << QList<int>{0, 1, 2};
        QTest::newRow("letters, minus and backspace are dropped")
            << "12"
            << QList<Paso>{teclear("a"), teclear("-"), tecla(Qt::Key_Backspace),
                           tecla(Qt::Key_Return)}
            << "12" << QList<int>{0, 0, 0, 0};
        QTest::newRow("up at the upper bound")
            << "31" << QList<Paso>{arriba} << "31" << QList<int>{0};
        QTest::newRow("down at the lower bound")
            << "1" << QList<Paso>{abajo} << "1" << QList<int>{0};
        QTest::newRow("up from 30") << "30" << QList<Paso>{arriba} << "31" << QList<int>{1};
        QTest::newRow("down from 2") << "2" << QList<Paso>{abajo} << "1" << QList<int>{1};
        QTest::newRow("Valor above the bound")
            << "7" << QList<Paso>{valor("50")} << "31" << QList<int>{2};
        QTest::newRow("Valor within the bounds")
            << "3" << QList<Paso>{valor("7")} << "7" << QList<int>{1};
        QTest::newRow("Valor below the bound")
            << "3" << QList<Paso>{valor("0")} << "1" << QList<int>{2};
        QTest::newRow("Valor not a number")
            << "3" << QList<Paso>{valor("x")} << "31" << QList<int>{2};
        QTest::newRow("the same Valor again is no change")
            << "7" << QList<Paso>{valor("7")} << "7" << QList<int>{0};
        // tecla(-1) takes the paste branch in casos; the non-numeric "abc" ends as 31, like a
        // number that is too large.
        QTest::newRow("pasted letters count as too great")
            << "" << QList<Paso>{tecla(-1)} << "31" << QList<int>{2};
    }
    void casos()
    {
        QFETCH(QString, inicial);
        QFETCH(QList<Paso>, pasos);
        QFETCH(QString, texto);
        QFETCH(QList<int>, cambios);

        {
            // Blocks the box's own signals while seeding, so the control does not react to the
            // initial text; the next check relies on an empty seed staying empty rather than
            // becoming 31.
            const QSignalBlocker quieto(m_pick->txtNumber);
            m_pick->txtNumber->setText(inicial);
        }
        QCOMPARE(m_pick->Valor(), inicial);
        // The spy is created after seeding, so the seed never shows in the counts.
        QSignalSpy change(m_pick.get(), &ctrNumberPick::Change);
        auto *up = m_pick->findChild<QToolButton *>(QStringLiteral("UpDown1Up"));
        auto *down = m_pick->findChild<QToolButton *>(QStringLiteral("UpDown1Down"));
        QVERIFY(up && down);

        QList<int> vistos;
        for (const Paso &p : pasos) {
            // Cleared before each step, so each entry of vistos is that step's count alone.
            change.clear();
            switch (p.tipo) {
            case Paso::Teclear:
                QTest::keyClicks(m_pick->txtNumber, p.texto);
                break;
            case Paso::Tecla:
                if (p.tecla == -1) {
                    // The context menu's paste bypasses the keys.
                    m_pick->txtNumber->insert(QStringLiteral("abc"));
                } else {
                    QTest::keyClick(m_pick->txtNumber, Qt::Key(p.tecla));
                }
                break;
            case Paso::Arriba:
                QTest::mouseClick(up, Qt::LeftButton);
                break;
            case Paso::Abajo:
                QTest::mouseClick(down, Qt::LeftButton);
                break;
            case Paso::Valor:
                m_pick->setValor(p.texto);
                break;
            }
            vistos << int(change.count());
        }
        QCOMPARE(m_pick->Valor(), texto);
        QCOMPARE(vistos, cambios);
    }

    void intermediate_values_reach_the_host()
    {
        // The nested change comes first: the host sees the clamped text on both events.
        m_pick->setValor(QStringLiteral("5"));
        QStringList vistos;
        // Records Valor at each Change; setValor("99") raises two, and both must already read
        // "31", so the inner rewrite has finished before either signal reaches the host.
        connect(m_pick.get(), &ctrNumberPick::Change, this, [&] { vistos << m_pick->Valor(); });
        m_pick->setValor(QStringLiteral("99"));
        QCOMPARE(vistos, (QStringList{"31", "31"}));
    }

    void enabled_switches_box_and_arrows()
    {
        m_pick->setValor(QStringLiteral("12"));
        // Enabled() and the UpDown1 arrows both go false, while the text 12 stays as it was.
        m_pick->setEnabled(false);
        QVERIFY(!m_pick->Enabled());
        QVERIFY(!m_pick->UpDown1->isEnabled());
        QCOMPARE(m_pick->Valor(), QStringLiteral("12"));
        m_pick->setEnabled(true);
        QVERIFY(m_pick->Enabled());
    }

    void bounds_are_stored_without_touching_the_text()
    {
        m_pick->setValor(QStringLiteral("20"));
        QSignalSpy change(m_pick.get(), &ctrNumberPick::Change);
        // The max goes below the current 20 and then the min is set; neither write clamps the text
        // or emits Change.
        m_pick->setMaxValue(10);
        m_pick->setMinValue(5);
        QCOMPARE(m_pick->Valor(), QStringLiteral("20"));
        QCOMPARE(change.count(), 0);
        QCOMPARE(m_pick->MinValue(), qint16(5));
        QCOMPARE(m_pick->MaxValue(), qint16(10));
    }

    void crossed_bounds_settle_on_the_upper_one()
    {
        m_pick->setMinValue(10);
        m_pick->setMaxValue(5);
        // With min 10 above max 5, the 7 is below the minimum, yet it settles on 5, the upper
        // bound.
        m_pick->setValor(QStringLiteral("7"));
        QCOMPARE(m_pick->Valor(), QStringLiteral("5"));
    }

    void layout_puts_the_arrows_at_the_right()
    {
        m_pick->resize(120, 30);
        // At 120x30 the box fills the width left of the arrows from x 0 at full height; the
        // arrows' right edge is 119, the last column.
        QCOMPARE(m_pick->txtNumber->geometry(), QRect(0, 0, 120 - m_pick->UpDown1->width(), 30));
        QCOMPARE(m_pick->UpDown1->geometry().right(), 119);
        QCOMPARE(m_pick->UpDown1->height(), 30);
    }

private:
    std::unique_ptr<ctrNumberPick> m_pick;
};

CVM_TEST_MAIN(tst_ctrNumberPick)
#include "tst_ctrnumberpick.moc"
