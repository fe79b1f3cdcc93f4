/*
 * Drives the log panel in a main window that the fixture builds. Lines written with msLog go into
 * the shared log model, and the panel's list makes the newest row current and selected. A double
 * click on a row opens a detail viewer. Each test gets a new Fixture and an emptied model, so rows
 * count from zero. cleanupTestCase closes whatever windows are still open. The tests check where
 * the viewer is placed, that docking and the panel's timer never lift the panel over the active
 * window, and that a burst of lines ends with the last one visible.
 */
#include "../support/Ventanas.h"
#include "Fixture.h"

#include "shell/LogModel.h"
#include "shell/ui/frmLog.h"
#include "shell/ui/frmShowLineLog.h"

#include "shell/ui/VistaLog.h"
#include "support/TestMain.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>

class tst_frmlog final : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

private Q_SLOTS:
    void cleanupTestCase() { cvm::test::cerrarVentanas(); }

    void init()
    {
        f = std::make_unique<Fixture>();
        // The log model outlives the fixture, so lines left from an earlier test would shift the
        // rows this test expects (the second line at row 1).
        logModel().clear();
    }
    void cleanup() { f.reset(); }

    void linesAreWrittenSelectedAndOpened()
    {
        // A fixed clock makes the stamped prefix predictable. Setting it to midnight later makes
        // the expected line carry the date and no time.
        runtime::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
        runtime::ScopedClock scoped(clock);
        mdiMain *main = f->showMain();
        auto *panel = runtime::Forms::find<frmLog>();
        QVERIFY(panel);
        QCOMPARE(qobject_cast<QMdiSubWindow *>(panel->parentWidget())->windowTitle(),
                 QStringLiteral("Eventos de la aplicación"));
        msLog("primera");
        clock.set(QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
        // 300 x's followed by CR LF. The expected line shows the two control characters written as
        // <13><10>, in place of a line break.
        const QString larga = QStringLiteral("Buffer: ") + QString(300, 'x') + "\r\n";
        msLog(larga);
        QCOMPARE(logModel().lines().first(), QStringLiteral("05/03/2024 09:07:03 - primera"));
        const QString ultima = logModel().lines().last();
        QVERIFY(ultima.startsWith("06/03/2024 - Buffer: xxx"));
        QVERIFY(ultima.endsWith("x<13><10>"));
        // Writing a line moves the current index and the selection to it: the second line is row
        // 1.
        QCOMPARE(panel->List1->currentIndex().row(), 1);
        QVERIFY(panel->List1->selectionModel()->isRowSelected(1, {}));

        // A double click shows the selected line whole, wrapped, above other windows.
        Q_EMIT panel->List1->doubleClicked(panel->List1->currentIndex());
        auto *viewer = runtime::Forms::find<frmShowLineLog>();
        QVERIFY(viewer && viewer->isVisible());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Detalle del Log"));
        QCOMPARE(viewer->txtLog->toPlainText(), ultima);
        QCOMPARE(viewer->txtLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(viewer->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!viewer->isModal() && !viewer->parentWidget());
        // Whole on the screen, over the main window.
        QVERIFY(viewer->screen()->availableGeometry().contains(viewer->geometry()));
        // Only the viewer's centre has to fall inside the main window's frame. The whole viewer
        // has to fit in the screen's available area.
        QVERIFY(main->frameGeometry().contains(viewer->geometry().center()));

        // Closing it only hides it: it still receives the tray's notices.
        viewer->close();
        // The same object is still found after close, so closing only hid the form.
        QCOMPARE(runtime::Forms::find<frmShowLineLog>(), viewer);
        QVERIFY(!viewer->isVisible());
    }

    // Docking places the panel; it never lifts it over a window the user works in.
    void dockingLeavesTheWindowsInFront()
    {
        mdiMain *main = f->showMain();
        auto *panel = runtime::Forms::find<frmLog>();
        auto *panelSub = qobject_cast<QMdiSubWindow *>(panel->parentWidget());
        auto *ventana = new QWidget;
        main->showChild(ventana);
        auto *sub = qobject_cast<QMdiSubWindow *>(ventana->parentWidget());
        sub->setGeometry(0, 0, 400, main->mdiArea()->viewport()->height());
        main->mdiArea()->setActiveSubWindow(sub);
        // Lets the MDI area handle the activation before the stacking order is read.
        QApplication::processEvents();
        auto enFrente = [&] {
            // In StackingOrder the topmost subwindow comes last.
            return main->mdiArea()->subWindowList(QMdiArea::StackingOrder).last();
        };
        QCOMPARE(enFrente(), sub);
        panel->msPosicionar();
        // Several ticks of the panel's own timer, each one handled by the panel before it is
        // counted here.
        int ticks = 0;
        // The connection is bound to this object, so it is disconnected when the object goes out
        // of scope at the end of the test.
        QObject contador;
        // This slot is connected after the panel's own timeout handler, and Qt calls slots in
        // connection order, so each tick is counted only after the panel has handled it.
        connect(panel->Timer1, &QTimer::timeout, &contador, [&] { ++ticks; });
        // With a 10 ms interval, five ticks arrive well within QTRY_VERIFY's wait.
        panel->Timer1->setInterval(10);
        QTRY_VERIFY(ticks >= 5);
        QCOMPARE(enFrente(), sub);
        QCOMPARE(main->mdiArea()->activeSubWindow(), sub);
        QVERIFY(panelSub->isVisible());
    }

    void aBurstOfLinesEndsWithTheLastOneInSight()
    {
        f->showMain();
        auto *panel = runtime::Forms::find<frmLog>();
        for (int i = 0; i < 2000; ++i)
            msLog(QStringLiteral("línea %1").arg(i));
        const QModelIndex last = logModel().index(1999, 0);
        QCOMPARE(panel->List1->currentIndex(), last);
        // QTRY_ because the scroll may happen later in the event loop. The last row's rect must
        // lie wholly inside the viewport.
        QTRY_VERIFY(panel->List1->viewport()->rect().contains(panel->List1->visualRect(last)));
        // A hit test at the rect's centre must return the same row, which rules out a row that is
        // covered or off by one.
        QCOMPARE(panel->List1->indexAt(panel->List1->visualRect(last).center()), last);
        // The send cycle empties the panel.
        logModel().clear();
        // An emptied model must leave no current index behind.
        QVERIFY(!panel->List1->currentIndex().isValid());
    }
};

CVM_TEST_MAIN(tst_frmlog)
#include "tst_frmlog.moc"
