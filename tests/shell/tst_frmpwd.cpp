/*
 * Tests the access-password gate ComprobarAcceso and its modal frmpwd prompt. sClaveAcceso holds
 * the hash of the password wanted, or kSinClaveAcceso when there is none, and sClaveIntroducida is
 * left holding what was entered. PromptDriver::arm must be called before ComprobarAcceso: its
 * zero-time timer fires inside the prompt's modal loop, records what the prompt shows, and then
 * runs the scripted action that ends it. A fresh ScriptedDialogs for each test records the boxes
 * the gate shows. cleanup puts the no-password marker back.
 */
#include "ShellFixture.h"

#include "runtime/Forms.h"
#include "shell/Secrets.h"
#include "shell/ui/frmpwd.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Acts on the prompt once it is shown modally; records what it saw.
struct PromptDriver
{
    // Run once the prompt is found; each action here accepts, cancels or closes the prompt, which
    // lets ComprobarAcceso return.
    std::function<void(QDialog *)> action;
    bool shown = false;
    QString caption, label, text, accept, cancel;
    bool masked = false;

    void arm()
    {
        // A zero-time timer fires only once an event loop runs, which here is the prompt's modal
        // loop inside ComprobarAcceso.
        QTimer::singleShot(0, [this] {
            auto *prompt = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Until the active modal widget is the frmpwd dialog, the timer is armed again, so the
            // check repeats on each turn of the event loop.
            if (!prompt || prompt->objectName() != QLatin1String("frmpwd")) {
                arm();
                return;
            }
            shown = true;
            caption = prompt->windowTitle();
            // The widgets are found by object name, so renaming one in the form breaks these
            // lookups.
            label = prompt->findChild<QLabel *>(QStringLiteral("Label2"))->text();
            auto *box = prompt->findChild<QLineEdit *>(QStringLiteral("Text1"));
            text = box->text();
            masked = box->echoMode() == QLineEdit::Password;
            accept = prompt->findChild<QPushButton *>(QStringLiteral("cmdAñadir"))->text();
            cancel = prompt->findChild<QPushButton *>(QStringLiteral("CmdSalir"))->text();
            action(prompt);
        });
    }
};

QLineEdit *box(QDialog *prompt)
{
    return prompt->findChild<QLineEdit *>(QStringLiteral("Text1"));
}

} // namespace

class tst_frmpwd final : public QObject
{
    Q_OBJECT

    std::unique_ptr<runtime::ScriptedDialogs> dialogs;

private Q_SLOTS:
    // A new recorder for each test, so boxes from one test never count in the next.
    void init() { dialogs = std::make_unique<runtime::ScriptedDialogs>(); }
    void cleanup()
    {
        dialogs.reset();
        // Leaves no password set, so a later test meets no prompt unless it sets one.
        sClaveAcceso = QLatin1String(kSinClaveAcceso);
    }

    void noPasswordPassesWithoutPrompt()
    {
        // With the no-password marker, the gate passes at once and empties sClaveIntroducida,
        // which is set to "antes" beforehand so the emptying shows.
        sClaveAcceso = QLatin1String(kSinClaveAcceso);
        sClaveIntroducida = QStringLiteral("antes");
        QWidget owner;
        QVERIFY(ComprobarAcceso(&owner));
        QVERIFY(sClaveIntroducida.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(owner.findChildren<QDialog *>().isEmpty());
    }

    // how is "type X, action" or just an action. section(' ', 1, 1) takes "secreto," and
    // chopped(1) drops the comma. typed is what sClaveIntroducida holds afterwards: the text
    // typed, "*****" for an untouched box, and empty after a cancel, close or Escape, even with
    // text typed.
    void gate_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("typed");
        QTest::newRow("right password, Aceptar") << "secreto"
                                                 << "type secreto, accept" << true << "secreto";
        QTest::newRow("right password, Enter") << "secreto"
                                               << "type secreto, enter" << true << "secreto";
        // The comparison is case-sensitive: "Secreto" does not pass.
        QTest::newRow("wrong case") << "secreto"
                                    << "type Secreto, accept" << false << "Secreto";
        QTest::newRow("untouched box, Enter") << "secreto"
                                              << "enter" << false << "*****";
        // A password of five stars passes with the box untouched, since its starting text is
        // entered as it stands.
        QTest::newRow("password of five stars, untouched box") << "*****"
                                                               << "enter" << true << "*****";
        QTest::newRow("Cancelar") << "secreto"
                                  << "type secreto, cancel" << false << "";
        QTest::newRow("close box") << "secreto"
                                   << "type secreto, close" << false << "";
        QTest::newRow("Escape") << "secreto"
                                << "type secreto, escape" << false << "";
    }
    void gate()
    {
        QFETCH(QString, password);
        QFETCH(QString, how);
        QFETCH(bool, passes);
        QFETCH(QString, typed);
        // The wanted password is stored only as AccessPassword::hash of it.
        sClaveAcceso = AccessPassword::hash(password);
        PromptDriver driver;
        driver.action = [&](QDialog *prompt) {
            if (how.startsWith(QLatin1String("type "))) {
                // Cleared first, since the box opens holding five stars.
                box(prompt)->clear();
                QTest::keyClicks(box(prompt), how.section(QLatin1Char(' '), 1, 1).chopped(1));
            }
            if (how.endsWith(QLatin1String("accept")))
                prompt->findChild<QPushButton *>(QStringLiteral("cmdAñadir"))->click();
            else if (how.endsWith(QLatin1String("enter")))
                QTest::keyClick(box(prompt), Qt::Key_Return);
            else if (how.endsWith(QLatin1String("cancel")))
                prompt->findChild<QPushButton *>(QStringLiteral("CmdSalir"))->click();
            else if (how.endsWith(QLatin1String("close")))
                prompt->close();
            else if (how.endsWith(QLatin1String("escape")))
                QTest::keyClick(box(prompt), Qt::Key_Escape);
        };
        driver.arm();
        QWidget owner;
        // Blocks in the prompt's modal loop, where the armed driver records the prompt and acts on
        // it.
        QCOMPARE(ComprobarAcceso(&owner), passes);
        QVERIFY(driver.shown);
        QCOMPARE(sClaveIntroducida, typed);
        QCOMPARE(driver.caption, QStringLiteral("Corvane Dadovezo SMS - Acceso Restringido"));
        QCOMPARE(driver.label, QStringLiteral("Introduza Contraseña de Acceso"));
        QCOMPARE(driver.text, QStringLiteral("*****"));
        QVERIFY(driver.masked);
        QCOMPARE(driver.accept, QStringLiteral("&Aceptar"));
        QCOMPARE(driver.cancel, QStringLiteral("&Cancelar"));
        // The prompt is unloaded after each use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!runtime::Forms::IsFormLoaded(QStringLiteral("frmpwd")));
    }

    // Each prompt starts afresh with its five stars, whatever the last one held; what the user
    // types replaces them, and a refused password is said, a cancelled prompt not.
    void everyPromptStartsWithFiveStars()
    {
        sClaveAcceso = AccessPassword::hash(QStringLiteral("secreto"));
        QStringList seen;
        // A wrong password, then the right one, each on a new prompt.
        for (const char *typed : {"abc", "secreto"}) {
            PromptDriver driver;
            driver.action = [&](QDialog *prompt) {
                seen << box(prompt)->text();
                // keyClicks does not clear the box, so sClaveIntroducida equalling the typed text
                // alone shows the prompt dropped its stars.
                QTest::keyClicks(box(prompt), QString::fromLatin1(typed));
                QTest::keyClick(box(prompt), Qt::Key_Return);
            };
            driver.arm();
            // Only "secreto" passes.
            QCOMPARE(ComprobarAcceso(nullptr), qstrcmp(typed, "secreto") == 0);
            QCOMPARE(sClaveIntroducida, QString::fromLatin1(typed));
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("*****"), QStringLiteral("*****")}));
        // One box only, for "abc"; the accepted password shows none.
        QCOMPARE(dialogs->texts(), QStringList{"La Contraseña de Acceso no es correcta."});
        QCOMPARE(dialogs->messages.first().icon, runtime::Icon::Critical);

        PromptDriver cancelado;
        cancelado.action = [](QDialog *prompt) {
            prompt->findChild<QPushButton *>(QStringLiteral("CmdSalir"))->click();
        };
        cancelado.arm();
        QVERIFY(!ComprobarAcceso(nullptr));
        QCOMPARE(dialogs->messages.size(), 1);
    }
};

CVM_TEST_MAIN(tst_frmpwd)
#include "tst_frmpwd.moc"
