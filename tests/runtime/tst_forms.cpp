#include "runtime/Forms.h"
#include "runtime/Twips.h"

#include <QApplication>
#include <QTest>

namespace {
class frmPrueba : public QWidget
{
public:
    frmPrueba() { setObjectName(QStringLiteral("frmPrueba")); }
};

void flushDeletes()
{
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
        QCOMPARE(runtime::Forms::get<frmPrueba>(), first);
        QVERIFY(runtime::Forms::IsFormLoaded(QStringLiteral("frmPrueba")));
        QVERIFY(!runtime::Forms::IsFormLoaded(QStringLiteral("frmOtro")));
        first->show();
        first->close();
        flushDeletes();
        QVERIFY(!runtime::Forms::isLoaded<frmPrueba>());
        QVERIFY(!runtime::Forms::IsFormLoaded(QStringLiteral("frmPrueba")));

        QVERIFY(runtime::Forms::get<frmPrueba>());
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
        QVERIFY(!form->isVisible());
        runtime::Forms::setChildHost({});
        runtime::Forms::showChild(form);
        QVERIFY(form->isVisible());
        runtime::Forms::unload<frmPrueba>();
    }

    void routinesRunByNameInAnyCase()
    {
        QVERIFY(!runtime::Forms::run(QStringLiteral("frmNadie.msNada")).isValid());
        QVariantList seen;
        runtime::Forms::registerAction(QStringLiteral("frmPrueba.msSumar"),
                                       [&](const QVariantList &args) {
                                           seen = args;
                                           return QVariant(args.value(0).toInt() + 1);
                                       });
        QVERIFY(runtime::Forms::hasAction(QStringLiteral("FRMPRUEBA.MSSUMAR")));
        QCOMPARE(runtime::Forms::run(QStringLiteral("frmprueba.mssumar"), {41}).toInt(), 42);
        QCOMPARE(seen, QVariantList{41});
    }

    void twipsAreFifteenToThePixelAt96Dpi()
    {
        if (!qFuzzyCompare(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0))
            QSKIP("screen is not at 96 dpi");
        QCOMPARE(runtime::Twips::toPixels(1440), 96);
        QCOMPARE(runtime::Twips::fromPixels(96), 1440);
        QCOMPARE(runtime::Twips::toPixels(QSize(15, 30)), QSize(1, 2));
    }
};

QTEST_MAIN(tst_forms)
#include "tst_forms.moc"
