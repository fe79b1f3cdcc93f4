/*
 * Tests the runtime form registry, the twips conversion and the busy pointer under a Qt test
 * harness. Forms keeps at most one live window per form type, which callers reach by type or by
 * name, and which showChild passes to a host callback when one is set. Routines are registered
 * under a "form.routine" name, matched in any case, and run with a list of arguments. BusyRoutine
 * objects set a busy pointer for as long as any of them exists.
 */
#include "runtime/BusyRoutine.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

namespace {
class frmPrueba : public QWidget
{
public:
    // Gives the form the same name that the name-based lookups below ask for.
    frmPrueba() { setObjectName(QStringLiteral("frmPrueba")); }
};

void flushDeletes()
{
    // Delivers pending deferred deletions so a form closed earlier is really destroyed before the
    // registry is checked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class tst_forms final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneLiveInstanceGoneWhenClosed()
    {
        QVERIFY(!runtime::Forms::isLoaded<frmPrueba>());
        QVERIFY(!runtime::Forms::IsFormLoaded(QStringLiteral("frmPrueba")));
        frmPrueba *first = runtime::Forms::get<frmPrueba>();
        // A second get returns the live instance instead of making another.
        QCOMPARE(runtime::Forms::get<frmPrueba>(), first);
        QVERIFY(runtime::Forms::IsFormLoaded(QStringLiteral("frmPrueba")));
        QVERIFY(!runtime::Forms::IsFormLoaded(QStringLiteral("frmOtro")));
        first->show();
        first->close();
        // The close alone does not take the form out of the registry; only after the deletion is
        // processed does isLoaded turn false.
        flushDeletes();
        QVERIFY(!runtime::Forms::isLoaded<frmPrueba>());
        QVERIFY(!runtime::Forms::IsFormLoaded(QStringLiteral("frmPrueba")));

        QVERIFY(runtime::Forms::get<frmPrueba>());
        // The form is unloaded without being closed, and find, unlike get, does not create a new
        // one.
        runtime::Forms::unload<frmPrueba>();
        QVERIFY(!runtime::Forms::find<frmPrueba>());
    }

    void childWindowsGoToTheHost()
    {
        QList<QWidget *> hosted;
        runtime::Forms::setChildHost([&](QWidget *w) { hosted << w; });
        frmPrueba *form = runtime::Forms::get<frmPrueba>();
        runtime::Forms::showChild(form);
        QCOMPARE(hosted, QList<QWidget *>{form});
        // The host took the widget, so showChild did not show it itself.
        QVERIFY(!form->isVisible());
        // With an empty host, showChild falls back to showing the window directly.
        runtime::Forms::setChildHost({});
        runtime::Forms::showChild(form);
        QVERIFY(form->isVisible());
        runtime::Forms::unload<frmPrueba>();
    }

    void routinesRunByNameInAnyCase()
    {
        QVariantList seen;
        {
            const runtime::Forms::ScopedAction sumar(QStringLiteral("frmPrueba.msSumar"),
                                                     [&](const QVariantList &args) {
                                                         seen = args;
                                                         // With an argument of 41, the routine returns 41 + 1
                                                         // = 42, which the check below expects.
                                                         return QVariant(args.value(0).toInt() + 1);
                                                     });
            QVERIFY(runtime::Forms::hasAction(QStringLiteral("FRMPRUEBA.MSSUMAR")));
            QCOMPARE(runtime::Forms::run(QStringLiteral("frmprueba.mssumar"), {41}).toInt(), 42);
            QCOMPARE(seen, QVariantList{41});

            // A stand-in over a registered routine gives it back when it goes.
            {
                const runtime::Forms::ScopedAction otra(
                    QStringLiteral("FRMPRUEBA.msSumar"),
                    [](const QVariantList &) { return QVariant(0); });
                // The newer registration, under a name differing only in case, hides the first one
                // for as long as it lives.
                QCOMPARE(runtime::Forms::run(QStringLiteral("frmPrueba.msSumar"), {1}).toInt(), 0);
            }
            QCOMPARE(runtime::Forms::run(QStringLiteral("frmPrueba.msSumar"), {1}).toInt(), 2);
        }
        // Leaving the scope removed the registration altogether.
        QVERIFY(!runtime::Forms::hasAction(QStringLiteral("frmPrueba.msSumar")));
    }

    // A window reached by a name nobody registered is a fault the caller hears of.
    void unknownRoutineIsAnError()
    {
        // The warning must match word for word, or the test fails on an unexpected message.
        QTest::ignoreMessage(QtWarningMsg, "No routine is registered as \"frmNadie.msNada\"");
        QVERIFY(!runtime::Forms::run(QStringLiteral("frmNadie.msNada")).isValid());
    }

    void twipsAreFifteenToThePixelAt96Dpi()
    {
        // The conversions depend on the logical DPI, so the exact numbers hold only at 96.
        if (!qFuzzyCompare(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0))
            QSKIP("screen is not at 96 dpi");
        // At 96 dpi one pixel is 15 twips, so 1440 / 15 = 96 pixels.
        QCOMPARE(runtime::Twips::toPixels(1440), 96);
        QCOMPARE(runtime::Twips::fromPixels(96), 1440);
        QCOMPARE(runtime::Twips::toPixels(QSize(15, 30)), QSize(1, 2));
    }

    // A short routine shows a busy pointer while it works; the windows take clicks and keys
    // meanwhile as ever, and a dialog open before it takes what is typed into it.
    void busyRoutineShowsABusyPointerAndTakesInput()
    {
        QWidget ventana;
        auto *boton = new QPushButton(QStringLiteral("Eliminar"), &ventana);
        auto *caja = new QLineEdit(&ventana);
        auto *capas = new QVBoxLayout(&ventana);
        capas->addWidget(boton);
        capas->addWidget(caja);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        int clics = 0;
        connect(boton, &QPushButton::clicked, [&clics] { ++clics; });
        QDialog pregunta;
        auto *respuesta = new QLineEdit(&pregunta);
        pregunta.setModal(true);

        {
            // Held in an optional so its lifetime can be ended at a chosen point rather than only
            // at the end of the scope.
            std::optional<runtime::BusyRoutine> ocupado(std::in_place);
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
            QTest::mouseClick(boton, Qt::LeftButton);
            QTest::keyClicks(caja, QStringLiteral("hola"));
            // The click still reached the button while the busy pointer was up.
            QCOMPARE(clics, 1);
            QCOMPARE(caja->text(), QStringLiteral("hola"));
            pregunta.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pregunta));
            // Two at once: the pointer goes back once the last is over.
            std::optional<runtime::BusyRoutine> otra(std::in_place);
            QTest::keyClicks(respuesta, QStringLiteral("si"));
            // Ending the second routine early leaves the first one active, so the pointer is still
            // overridden.
            otra.reset();
            QVERIFY(QApplication::overrideCursor());
        }
        // Once both routines are gone, no override pointer remains.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(respuesta->text(), QStringLiteral("si"));
    }
};

CVM_TEST_MAIN(tst_forms)
#include "tst_forms.moc"
