/*
 * Exercises the dialog that picks recipients and a message text by driving its widgets directly
 * and checking what it shows, what it emits and what it leaves in the global sDestinos. init
 * builds a fresh Entorno for each test with three contacts and list 5 holding two of them, and
 * cleanup drops it, so no test sees another's rows or recorded boxes. Tests that press cmdAdd or
 * cmdClose first put a caller's value in sDestinos, so an unchanged value proves the dialog did
 * not write it. Lambdas on CambiaMensaje record when the signal fires relative to that write.
 */
#include "../sending_ui/Entorno.h"

#include "addressbook/ui/frmSeleccionMensaje.h"
#include "controls/ShowHeaderIcon.h"
#include "sending/PlatformService.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTreeWidget>

class tst_frmSeleccionMensaje final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"));
        m_e->contacto(QStringLiteral("0034600000002"), QStringLiteral("Luis"));
        m_e->contacto(QStringLiteral("0034600000003"), QStringLiteral("Pedro"));
        // List 5 holds only Ana and Luis, so Pedro can reach the recipients only through a direct
        // choice of contacts.
        m_e->sql(QStringLiteral("insert into Grupos values (5,'Familia')"));
        m_e->sql(QStringLiteral("insert into AboGrup values ('0034600000001',5), "
                                "('0034600000002',5)"));
    }
    void cleanup() { m_e.reset(); }

    void captionsAndControls()
    {
        frmSeleccionMensaje w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Selección de Destinatarios y Mensaje"));
        QCOMPARE(w.cmdAdd->text(), QStringLiteral("&Añadir"));
        QCOMPARE(w.lstlistas->headerItem()->text(2), QStringLiteral("Nº Contacos"));
        QCOMPARE(w.Check1->text(),
                 QStringLiteral("Agregar Nombre de Contacto al inicio del Mensaje"));
        QVERIFY(!w.Check1->isChecked());
        QVERIFY(w.txtMensaje->toPlainText().isEmpty());
        QVERIFY(w.lblCaracteres->text().isEmpty());
        // All three contacts are listed as soon as the dialog is built, with no action needed to
        // load them.
        QCOMPARE(w.lstcontactos->topLevelItemCount(), 3);
    }

    void counterAndLimit()
    {
        frmSeleccionMensaje w;
        w.txtMensaje->setFocus();
        QTest::keyClicks(w.txtMensaje, QStringLiteral("Hola"));
        // The counter shows the length in parentheses and follows every key.
        QCOMPARE(w.lblCaracteres->text(), QStringLiteral("(4)"));
        QTest::keyClicks(w.txtMensaje, QString(200, QLatin1Char('x')));
        // Of the 200 extra keys only 156 are taken, the room left after "Hola"; the rest are
        // dropped, not truncated afterwards.
        QCOMPARE(w.txtMensaje->toPlainText().size(), 160);
        QCOMPARE(w.lblCaracteres->text(), QStringLiteral("(160)"));
    }

    // A full message takes no more typing anywhere in it: what was typed before stays whole.
    void typingInsideAFullMessage_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::newRow("middle") << 5 << "XY";
        QTest::newRow("start") << 0 << "XY";
        QTest::newRow("end") << 160 << "XY";
        QTest::newRow("line break") << 80 << "\n";
    }
    void typingInsideAFullMessage()
    {
        QFETCH(int, caret);
        QFETCH(QString, typed);
        frmSeleccionMensaje w;
        QString texto;
        // Cycling through a..z gives every position a known letter, so any insertion or loss
        // anywhere changes the comparison at 88.
        for (int i = 0; i < PlatformService::kCaracteresSms; ++i)
            texto += QChar(u'a' + i % 26);
        w.txtMensaje->setFocus();
        QTest::keyClicks(w.txtMensaje, texto);
        QCOMPARE(w.txtMensaje->toPlainText(), texto);
        QTextCursor c = w.txtMensaje->textCursor();
        c.setPosition(caret);
        w.txtMensaje->setTextCursor(c);
        // The line-break row presses Return, because a line break would otherwise add a character
        // like any other key.
        if (typed == QLatin1String("\n"))
            QTest::keyClick(w.txtMensaje, Qt::Key_Return);
        else
            QTest::keyClicks(w.txtMensaje, typed);
        QCOMPARE(w.txtMensaje->toPlainText(), texto);
        QCOMPARE(w.txtMensaje->textCursor().position(), caret);
        QCOMPARE(w.lblCaracteres->text(), QStringLiteral("(160)"));

        // Room made by deleting is taken by the next key, where the caret is.
        const bool alFinal = caret == PlatformService::kCaracteresSms;
        // At the end Delete has nothing to remove, so Backspace frees the last character instead;
        // e.g. caret 5: Delete removes position 5, "Z" lands at 5 and the length is back to 160;
        // caret 160: Backspace removes position 159, where "Z" then goes.
        QTest::keyClick(w.txtMensaje, alFinal ? Qt::Key_Backspace : Qt::Key_Delete);
        QTest::keyClicks(w.txtMensaje, QStringLiteral("Z"));
        QCOMPARE(w.txtMensaje->toPlainText().size(), PlatformService::kCaracteresSms);
        QCOMPARE(w.txtMensaje->toPlainText().at(alFinal ? caret - 1 : caret), QLatin1Char('Z'));
    }

    // A message of spaces alone counts as no text: an information box, no signal, sDestinos
    // untouched and the dialog not accepted.
    void blankMessageRefused()
    {
        frmSeleccionMensaje w;
        int avisos = 0; // QSignalSpy cannot hold the signal's reference arguments
        connect(&w, &frmSeleccionMensaje::CambiaMensaje, this,
                [&](QString &, bool &) { ++avisos; });
        sDestinos = QStringLiteral("del llamador");
        w.txtMensaje->setPlainText(QStringLiteral("   "));
        w.cmdAdd->click();
        QCOMPARE(avisos, 0);
        QCOMPARE(m_e->dialogos.texts(), QStringList{"Seleccione un texto para el mensaje"});
        QCOMPARE(m_e->dialogos.messages.last().icon, runtime::Icon::Information);
        QCOMPARE(sDestinos, QStringLiteral("del llamador"));
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void eventComesBeforeTheRecipients_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("opcion");
        QTest::addColumn<bool>("elegir");
        QTest::addColumn<QString>("destinos");
        // The text reaches the signal untrimmed, and the checkbox state is passed as the bool
        // argument.
        QTest::newRow("spaces kept, option ticked")
            << "  hola  " << true << true << "Ana;Luis;Pedro";
        // Unlike the spaces in blankMessageRefused, a text of line breaks alone is accepted.
        QTest::newRow("line breaks alone are a text") << "\n\n"
                                                      << false << true << "Ana;Luis;Pedro";
        // With nobody chosen the caller's value is still overwritten, with an empty string.
        QTest::newRow("nobody chosen") << "hola" << false << false << "";
    }
    void eventComesBeforeTheRecipients()
    {
        QFETCH(QString, texto);
        QFETCH(bool, opcion);
        QFETCH(bool, elegir);
        QFETCH(QString, destinos);

        auto *w = new frmSeleccionMensaje;
        w->txtMensaje->setPlainText(texto);
        w->Check1->setChecked(opcion);
        if (elegir) {
            // The list and one of its members chosen directly: the member comes once.
            w->lstlistas->topLevelItem(0)->setSelected(true);
            // The expected result holds each name once although Ana and Luis are reached both
            // through list 5 and by direct choice.
            w->Command2->click();
            w->cmdTodos->click();
        }
        sDestinos = QStringLiteral("del llamador");
        QStringList vistos;
        // The lambda snapshots sDestinos while the signal is being handled, before the dialog
        // writes the recipients.
        connect(w, &frmSeleccionMensaje::CambiaMensaje, this, [&](QString &mensaje, bool &agregar) {
            vistos << mensaje << (agregar ? QStringLiteral("1") : QStringLiteral("0")) << sDestinos;
        });
        w->cmdAdd->click();
        // Still the caller's value at signal time: the signal comes first, then sDestinos is
        // filled.
        QCOMPARE(vistos, (QStringList{texto, opcion ? "1" : "0", "del llamador"}));
        // Afterwards sDestinos holds the chosen names joined by ";".
        QCOMPARE(sDestinos, destinos);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        delete w;
    }

    void cancelRaisesNothing()
    {
        frmSeleccionMensaje w;
        int avisos = 0; // QSignalSpy cannot hold the signal's reference arguments
        connect(&w, &frmSeleccionMensaje::CambiaMensaje, this,
                [&](QString &, bool &) { ++avisos; });
        sDestinos = QStringLiteral("del llamador");
        w.txtMensaje->setPlainText(QStringLiteral("hola"));
        // Recipients are chosen and a text is present, yet closing must neither emit nor write
        // sDestinos.
        w.cmdTodos->click();
        w.cmdClose->click();
        QCOMPARE(avisos, 0);
        QCOMPARE(sDestinos, QStringLiteral("del llamador"));
    }

    void eachPickerStartsItsSortAnew()
    {
        // Two windows in turn, so any sort state left by the first would show in the second.
        for (int i = 0; i < 2; ++i) {
            frmSeleccionMensaje w;
            Q_EMIT w.lstcontactos->header()->sectionClicked(0);
            // One click sorts descending, with Pedro first and header picture role 1, in each new
            // window; the toggle does not carry over from the previous one.
            QCOMPARE(w.lstcontactos->topLevelItem(0)->text(0), QStringLiteral("Pedro"));
            QCOMPARE(
                w.lstcontactos->model()->headerData(0, Qt::Horizontal, kHeaderPictureRole).toInt(),
                1);
        }
    }

private:
    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_frmSeleccionMensaje)
#include "tst_frmseleccionmensaje.moc"
