/*
 * Exercises the send window through its widgets and buttons against a fresh test database per
 * test. It covers the account box, the character counter and its warning, adding destinations and
 * messages, and deleting or taking back queued messages. It also covers database errors, a reply
 * still waiting, switching databases, the sending switch and the two pickers. Helpers from
 * VentanaEnvio open the window, queue messages m0, m1… to numbers 00346000000N, select rows and
 * snapshot the outbox. Counters reset in init record the first-run check, a refused database and
 * forced send cycles. A message taken back for change stays in the database out of the list until
 * it is re-queued, the window closes or the database is reopened.
 */
#include "VentanaEnvio.h"

#include "controls/ListaModel.h"
#include "controls/ShowHeaderIcon.h"
#include "controls/XPButton.h"
#include "controls/crtAutoComplete.h"
#include "sending/RespuestasPendientes_p.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/frmEnvio.h"
#include "sending/ui/frmSelecMenPro.h"
#include "shell/AppEvents.h"
#include "shell/TablasEstado.h"
#include "shell/mdoDB.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/mdiMain.h"
#include "support/Ciclo.h"
#include "support/TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

class tst_frmEnvio final : public VentanaEnvio
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        // These counters only ever grow during a test, so each one is zeroed here for the checks
        // to count from one.
        m_primeraVez = m_baseNoValida = m_forzados = 0;
    }
    void cleanup() { m_e.reset(); }

    void accountBoxPreselectsThePrincipal()
    {
        // Accounts 2 and 3 are both principal; the box preselects account 2 at index 1. Account
        // 2's sender name is shown trimmed, its balance with a comma decimal. A NULL balance reads
        // "Saldo desconocido", and an empty sender adds no "Remitente" part.
        m_e->sql(QStringLiteral("insert into Canales (Canal, Nombre, Saldo, Principal, "
                                "Remitente) values (1,'Uno',10,0,''), (2,'Dos',12.5,1,' Tienda '), "
                                "(3,'Tres',NULL,1,'')"));
        frmEnvio *w = abrir();
        QCOMPARE(w->ImageCombo1->count(), 3);
        QCOMPARE(w->ImageCombo1->currentIndex(), 1);
        QCOMPARE(w->iCanal, 2);
        QCOMPARE(w->ImageCombo1->itemText(1),
                 QStringLiteral("Dos   (12,5 Créditos)  Remitente: Tienda"));
        // Each item's data is "c" followed by the account number, the key the box keeps for that
        // account.
        QCOMPARE(w->ImageCombo1->itemData(1).toString(), QStringLiteral("c2"));
        QCOMPARE(w->ImageCombo1->itemText(0), QStringLiteral("Uno   (10 Créditos)"));
        QCOMPARE(w->ImageCombo1->itemText(2), QStringLiteral("Tres   (Saldo desconocido)"));

        // The chosen account stays chosen across reloads.
        w->ImageCombo1->setCurrentIndex(0);
        // Reloading the accounts keeps the user's choice (index 0, account 1) instead of returning
        // to the principal.
        w->msCargarCanales();
        QCOMPARE(w->iCanal, 1);
        QCOMPARE(w->ImageCombo1->currentIndex(), 0);
    }

    void noAccountsRunsTheFirstRunCheck()
    {
        frmEnvio *w = abrir();
        // With no rows in Canales, opening the window runs the first-run check exactly once and
        // leaves the box empty with its placeholder.
        QCOMPARE(m_primeraVez, 1);
        QCOMPARE(w->ImageCombo1->count(), 0);
        QCOMPARE(w->ImageCombo1->placeholderText(), QStringLiteral("No hay Cuentas"));
    }

    // The last account deleted while the window is open: the box shows none, rather than an
    // account that no longer exists and that a send would then be refused for.
    void lastAccountDeletedEmptiesTheBox()
    {
        m_e->cuentaPrincipal(1, QStringLiteral("Uno"));
        frmEnvio *w = abrir();
        QCOMPARE(w->ImageCombo1->count(), 1);
        QCOMPARE(w->iCanal, 1);
        m_e->sql(QStringLiteral("delete from Canales"));
        // The accountsChanged signal makes the open window reload its box. With no accounts left,
        // iCanal drops to -1 so a send is refused before it is queued.
        Q_EMIT AppEvents::instance().accountsChanged();
        QCOMPARE(w->ImageCombo1->count(), 0);
        QCOMPARE(w->ImageCombo1->currentIndex(), -1);
        QCOMPARE(w->iCanal, -1);
        QCOMPARE(w->ImageCombo1->placeholderText(), QStringLiteral("No hay Cuentas"));
    }

    void wrongDatabaseClosesTheWindow()
    {
        // Rebuilds Canales without the Remitente column. Showing the window then returns false,
        // counts one refused database and leaves the window unloaded.
        m_e->sql(QStringLiteral("create table c2 as select Canal, Nombre, Saldo, Principal from "
                                "Canales"));
        m_e->sql(QStringLiteral("drop table Canales"));
        m_e->sql(QStringLiteral("alter table c2 rename to Canales"));
        m_e->sql(QStringLiteral("insert into Canales values (1,'Uno',0,1)"));
        QVERIFY(!runtime::Forms::run(QStringLiteral("frmEnvio.Show")).toBool());
        QCOMPARE(m_baseNoValida, 1);
        QVERIFY(!runtime::Forms::isLoaded<frmEnvio>());
    }

    void counter_data()
    {
        QTest::addColumn<QString>("tini");
        QTest::addColumn<QString>("tfin");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("warning");
        // The counter adds the start and end texts to the box's length: "Hola:" is 5 and "Adiós!"
        // is 6, so 161 + 11 = 172. The warning shows only past 160, so 150 + 11 = 161 warns while
        // 149 + 11 = 160 does not.
        QTest::newRow("160 fit") << ""
                                 << "" << 160 << "(160)" << false;
        QTest::newRow("161 need two") << ""
                                      << "" << 161 << "(161)" << true;
        QTest::newRow("texts count")
            << "Hola:"
            << "Adiós!" << 161 << "(172) Incluye textos inicio/fin" << true;
        QTest::newRow("texts push past 160")
            << "Hola:"
            << "Adiós!" << 150 << "(161) Incluye textos inicio/fin" << true;
        QTest::newRow("texts, still one")
            << "Hola:"
            << "Adiós!" << 149 << "(160) Incluye textos inicio/fin" << false;
    }
    void counter()
    {
        QFETCH(QString, tini);
        QFETCH(QString, tfin);
        QFETCH(int, length);
        QFETCH(QString, caption);
        QFETCH(bool, warning);
        m_e->cuentaPrincipal(1, QStringLiteral("Uno"), tini, tfin);
        frmEnvio *w = abrir();
        w->txtMensaje->setPlainText(QString(length, QLatin1Char('x')));
        // The change handler is run by name so the counter is refreshed exactly once after
        // setPlainText.
        runtime::Forms::run(QStringLiteral("frmEnvio.txtMensaje_cambiar"));
        QCOMPARE(w->lblCaracteres->text(), caption);
        // isVisibleTo(w) checks the label against its window even while the window is not on
        // screen.
        QCOMPARE(w->lblmas->isVisibleTo(w), warning);
    }

    // The warning follows the box whoever empties or fills it: queuing a long message leaves
    // an empty box and no warning over it.
    void longMessageWarningFollowsTheBox()
    {
        m_e->cuentaPrincipal();
        frmEnvio *w = abrir();
        w->crtAutoComplete1->setTexto(QStringLiteral("600999888"));
        w->txtMensaje->setPlainText(QString(200, QLatin1Char('x')));
        runtime::Forms::run(QStringLiteral("frmEnvio.txtMensaje_cambiar"));
        QVERIFY(w->lblmas->isVisibleTo(w));
        // Adding clears the box, and the warning must follow the empty box instead of staying from
        // the 200 characters.
        w->cmdAnadir->click();
        QCOMPARE(w->txtMensaje->toPlainText(), QString());
        QVERIFY(!w->lblmas->isVisibleTo(w));
    }

    // A message taken back for change is counted as it stands in the box, with the account's
    // start and end texts.
    void counterCountsTheMessageTakenBack()
    {
        // Only a start text ("Hola:", 5 characters) is set. The empty box therefore counts 5, and
        // the 20-character message taken back counts 25.
        m_e->cuentaPrincipal(1, QStringLiteral("Uno"), QStringLiteral("Hola:"));
        encolar(1);
        m_e->sql(QStringLiteral("update envios set mensaje = 'Cita mañana a las 10'"));
        frmEnvio *w = abrir();
        QCOMPARE(w->lblCaracteres->text(), QStringLiteral("(5) Incluye textos inicio/fin"));
        seleccionar(w, 0);
        // Taking back asks first; the queued Yes lets it proceed.
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdModificar->click();
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("Cita mañana a las 10"));
        QCOMPARE(w->lblCaracteres->text(), QStringLiteral("(25) Incluye textos inicio/fin"));
    }

    void escapeEmptiesTheMessage()
    {
        m_e->cuentaPrincipal();
        frmEnvio *w = abrir();
        w->txtMensaje->setPlainText(QStringLiteral("abc"));
        // Escape clears the message box.
        QTest::keyClick(w->txtMensaje, Qt::Key_Escape);
        QCOMPARE(w->txtMensaje->toPlainText(), QString());
        QCOMPARE(w->lblCaracteres->text(), QStringLiteral("(3)"));
    }

    void addQueuesAndKeepsTheRejected()
    {
        m_e->cuentaPrincipal(1, QStringLiteral("Empresa"));
        m_e->contacto(QStringLiteral("0034600111222"), QStringLiteral("Ana"));
        frmEnvio *w = abrir();
        // Two destinations separated by ";": the contact name resolves to its number, and the nine
        // bare digits become 0034600999888. Both rows are queued and every box is cleared.
        w->crtAutoComplete1->setTexto(QStringLiteral("Ana;600999888"));
        w->txtMensaje->setPlainText(QStringLiteral("Hola"));
        w->cmdAnadir->click();
        QCOMPARE(w->crtAutoComplete1->Texto(), QString());
        QCOMPARE(w->txtDestinos->text(), QString());
        QCOMPARE(w->txtMensaje->toPlainText(), QString());
        QCOMPARE(w->lblCaracteres->text(), QString());
        QCOMPARE(w->modelo->rowCount(), 2);
        QCOMPARE(w->lblcont->text(), QStringLiteral("2 mensajes listos para enviar"));
        // Columns read: 1 the queued time, 2 the number as stored, 3 the account name, 4 the
        // message.
        QCOMPARE(w->modelo->text(0, 1), QStringLiteral("05/03 10:30:15"));
        QCOMPARE(w->modelo->text(1, 2), QStringLiteral("0034600999888"));
        QCOMPARE(w->modelo->text(1, 3), QStringLiteral("Empresa"));
        QCOMPARE(w->modelo->text(1, 4), QStringLiteral("Hola"));

        // An eight-digit number is refused after normalizing. The line keeps 003460011122 so it
        // can be corrected, the message stays, the log says why and nothing is queued.
        w->crtAutoComplete1->setTexto(QStringLiteral("60011122"));
        w->txtMensaje->setPlainText(QStringLiteral("Otra"));
        w->cmdAnadir->click();
        QCOMPARE(w->crtAutoComplete1->Texto(), QStringLiteral("003460011122"));
        QCOMPARE(w->txtDestinos->text(), QStringLiteral("003460011122"));
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("Otra"));
        QCOMPARE(m_e->lineasLog().last(), QStringLiteral("Número no válido --> 003460011122"));
        QCOMPARE(w->modelo->rowCount(), 2);
    }

    void addRefusals()
    {
        frmEnvio *w = abrir();
        // A message of only blanks makes the add do nothing, not even a dialog.
        w->txtMensaje->setPlainText(QStringLiteral("   "));
        w->crtAutoComplete1->setTexto(QStringLiteral("600111222"));
        w->cmdAnadir->click();
        QVERIFY(m_e->dialogos.messages.isEmpty());

        w->txtMensaje->setPlainText(QStringLiteral("Hola"));
        // Destinations of only blanks are refused with an Exclamation, and the message stays in
        // its box.
        w->crtAutoComplete1->setTexto(QStringLiteral("  "));
        w->cmdAnadir->click();
        QCOMPARE(m_e->dialogos.texts(),
                 QStringList{QStringLiteral("No seleccionó destinatarios para este mensaje ..")});
        QCOMPARE(m_e->dialogos.messages.last().icon, runtime::Icon::Exclamation);
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("Hola"));

        // No account to send through: refused, nothing queued for account 0.
        w->crtAutoComplete1->setTexto(QStringLiteral("600111222"));
        w->cmdAnadir->click();
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("No ha seleccionado ninguna Cuenta para este mensaje .."));
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
        QCOMPARE(w->crtAutoComplete1->Texto(), QStringLiteral("600111222"));
    }

    void deleteAndTakeBack()
    {
        m_e->cuentaPrincipal();
        m_e->sql(
            QStringLiteral("insert into Canales (Canal, Nombre, Principal) values (2,'Otra',0)"));
        // Queues m0 and m1 on account 2 while account 1 is the principal, so the box shows the
        // principal until a message is taken back.
        encolar(2, 2);
        frmEnvio *w = abrir();

        // With no row selected, deleting neither asks nor removes anything.
        w->cmdEliminar->click();
        QVERIFY(m_e->dialogos.messages.isEmpty());

        seleccionar(w, 0);
        // Answering No keeps both rows; the question shows message, number and time on separate
        // CRLF lines.
        m_e->dialogos.queueAnswer(runtime::Answer::No);
        w->cmdEliminar->click();
        const runtime::MessageBoxRequest pregunta = m_e->dialogos.messages.last();
        QCOMPARE(pregunta.text, QStringLiteral("¿Realmente desea eliminar el \r\nMensaje: m0\r\n"
                                               "Terminal: 0034600000000\r\nDe fecha : 05/03 "
                                               "10:30:15"));
        QCOMPARE(pregunta.icon, runtime::Icon::Exclamation);
        QCOMPARE(pregunta.buttons, runtime::Buttons::YesNo);
        QCOMPARE(pregunta.defaultButton, 2);
        QCOMPARE(w->modelo->rowCount(), 2);

        // Taken back for change: into the boxes, out of the outbox, queued again under its own
        // account, which the box shows, whichever one the user had chosen.
        QVERIFY(w->ImageCombo1->currentText().startsWith(QStringLiteral("Empresa")));
        // Taking back m1 fills the line and the message box, drops the row from the list, and
        // switches the box to the message's own account.
        seleccionar(w, 1);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdModificar->click();
        QVERIFY(m_e->dialogos.messages.last().text.startsWith(
            QStringLiteral("Desea modificar el \r\nMensaje: m1")));
        QCOMPARE(w->crtAutoComplete1->Texto(), QStringLiteral("0034600000001"));
        QCOMPARE(w->txtDestinos->text(), QStringLiteral("0034600000001"));
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("m1"));
        QCOMPARE(w->modelo->rowCount(), 1);
        QVERIFY2(w->ImageCombo1->currentText().startsWith(QStringLiteral("Otra")),
                 qPrintable(w->ImageCombo1->currentText()));
        w->cmdAnadir->click();
        // The re-queued m1 goes out on account 2, the account it was taken back from, not the
        // principal chosen earlier.
        QCOMPARE(m_e->cuenta(QStringLiteral("select canal from envios where mensaje='m1'")), 2);

        seleccionar(w, 0);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdEliminar->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 1);

        // Emptying the outbox asks once and removes every row, from the database and from the
        // list.
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdEliminarTodos->click();
        QCOMPARE(m_e->dialogos.messages.last().text,
                 QStringLiteral("¿Realmente desea eliminar todos los mensajes de la Bandeja de "
                                "Salida?\r\n"));
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
        QCOMPARE(w->modelo->rowCount(), 0);
    }

    // A database that refuses says what went wrong; the outbox and the boxes stay as they were.
    void databaseErrorsAreShown_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("aviso");
        // Each button's failure has its own text with the database's message appended.
        QTest::newRow("delete") << QStringLiteral("cmdEliminar")
                                << QStringLiteral("Error eliminando el mensaje: disco lleno");
        QTest::newRow("delete all") << QStringLiteral("cmdEliminarTodos")
                                    << QStringLiteral("Error eliminando los mensajes: disco lleno");
        QTest::newRow("change") << QStringLiteral("cmdModificar")
                                << QStringLiteral("Error modificando el mensaje: disco lleno");
    }

    void databaseErrorsAreShown()
    {
        QFETCH(QString, boton);
        QFETCH(QString, aviso);
        m_e->cuentaPrincipal();
        encolar(2);
        // Every delete on envios now aborts with "disco lleno". Taking back fails the same way, so
        // all three buttons reach the error.
        m_e->sql(QStringLiteral("create trigger falla before delete on envios begin select "
                                "raise(abort, 'disco lleno'); end"));
        frmEnvio *w = abrir();
        seleccionar(w, 0);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        QPushButton *b = w->findChild<QPushButton *>(boton);
        QVERIFY(b);
        b->click();
        // Two dialogs are expected: the confirmation, then the Critical error. Both rows stay, and
        // nothing is moved into the message box.
        QCOMPARE(m_e->dialogos.messages.size(), 2);
        QCOMPARE(m_e->dialogos.messages.last().text, aviso);
        QCOMPARE(m_e->dialogos.messages.last().icon, runtime::Icon::Critical);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 2);
        QCOMPARE(w->modelo->rowCount(), 2);
        QCOMPARE(w->txtMensaje->toPlainText(), QString());
    }

    // A message taken back for change and not queued again goes back into the outbox as it
    // was when the window closes: same Id, time, account, attempts and parts already sent.
    void takenBackMessageReturnsOnClose()
    {
        m_e->cuentaPrincipal();
        m_e->sql(
            QStringLiteral("insert into Canales (Canal, Nombre, Principal) values (2,'Otra',0)"));
        // m1 is given one attempt and one part already sent, so the snapshot can show that putting
        // it back restores both.
        encolar(3, 2);
        m_e->sql(QStringLiteral("update envios set intento = 1 where mensaje = 'm1'"));
        m_e->sql(QStringLiteral("insert into EnviosPartes (Id, Parte, Texto) select Id, 1, "
                                "'(1/2)' from envios where mensaje = 'm1'"));
        const QStringList antes = bandeja();

        frmEnvio *w = abrir();
        seleccionar(w, 1);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdModificar->click();
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("m1"));
        // Taken back, m1 is out of the count: three queued minus one.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 2);
        w->txtMensaje->setPlainText(QStringLiteral("m1 cambiado"));
        // Closing without re-queuing puts m1 back exactly as the snapshot holds it.
        w->CmdSalir->click();
        QCOMPARE(bandeja(), antes);
        // QTRY_VERIFY keeps processing events until the window has unloaded.
        QTRY_VERIFY(!runtime::Forms::isLoaded<frmEnvio>());

        // Taking back a second message returns the first at once; the one queued again from
        // the boxes is not put back as well.
        w = abrir();
        seleccionar(w, 1);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        // Taking back m0 while m1 is held returns m1 at once, still with its attempt, so at most
        // one message is held at a time.
        w->cmdModificar->click();
        seleccionar(w, 0);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdModificar->click();
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("m0"));
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios where mensaje = 'm1' "
                                            "and intento = 1")),
                 1);
        // Re-queuing m0 brings the outbox back to three rows. Closing then puts nothing back, so
        // m0 appears once and m1's part row is untouched.
        w->cmdAnadir->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 3);
        w->CmdSalir->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 3);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios where mensaje = 'm0'")),
                 1);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from EnviosPartes")), 1);
    }

    // A message taken back for change stays in the database while the boxes hold it, out of the
    // list and its count: a program that ends without a word (a kill) leaves it for the next
    // opening of the database, which puts it back as it was, once. One queued again after change
    // is that row: nothing is put back beside it.
    void takenBackMessageOutlivesAKill()
    {
        m_e->cuentaPrincipal();
        encolar(3);
        m_e->sql(QStringLiteral("insert into EnviosPartes (Id, Parte, Texto) select Id, 1, "
                                "'(1/2)' from envios where mensaje = 'm1'"));
        const QStringList antes = bandeja();
        // Closing and reopening the database stands in for a run that ended without closing the
        // window; the reopening is what restores a held message.
        auto reabrir = [this] {
            cnBaseDatos().close();
            QVERIFY(AbrirBaseDatos(m_e->ruta));
        };

        frmEnvio *w = abrir();
        seleccionar(w, 1);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdModificar->click();
        // The held m1 stays in the database but is left out of the list and its count.
        QCOMPARE(w->modelo->rowCount(), 2);
        QCOMPARE(w->lblcont->text(), QStringLiteral("2 mensajes listos para enviar"));
        reabrir();
        // After reopening, the outbox matches the snapshot, with m1 restored once.
        QCOMPARE(bandeja(), antes);
        // The window let it go with the program: closing it now puts nothing back twice.
        w->CmdSalir->click();
        QTRY_VERIFY(!runtime::Forms::isLoaded<frmEnvio>());
        QCOMPARE(bandeja(), antes);

        w = abrir();
        seleccionar(w, 0);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdModificar->click();
        w->txtMensaje->setPlainText(QStringLiteral("m0 cambiado"));
        // m0 changed and re-queued becomes the last row by Id. The reopening restores nothing
        // beside it, so the outbox reads m1, m2, "m0 cambiado".
        w->cmdAnadir->click();
        reabrir();
        QCOMPARE(filas(QStringLiteral("select Mensaje from envios order by Id")),
                 (QStringList{QStringLiteral("m1"), QStringLiteral("m2"),
                              QStringLiteral("m0 cambiado")}));
        w->CmdSalir->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 3);
    }

    // The platform took these messages, but their reply is not in the database yet: until it
    // is, none of them may be deleted or taken back by hand, nor the outbox emptied.
    void outboxRefusesChangesWhileAReplyWaits()
    {
        m_e->cuentaPrincipal();
        encolar(2);
        // The reply of both, kept beside the database as a killed run leaves it.
        quadrel::Respuesta r;
        r.id = QStringLiteral("r1");
        r.base = IdentidadBaseDatos(cnBaseDatos());
        r.canal = 1;
        r.canalCuenta = 1;
        r.crem = QStringLiteral("Empresa");
        const db::Recordset filas =
            cnBaseDatos().query(QStringLiteral("select Id, Abonado, Mensaje from envios"));
        for (const QVariantList &f : filas.rows())
            r.items.append({f.at(0).toLongLong(), 1, f.at(1).toString(), f.at(2).toString(),
                            QStringLiteral("Mensaje enviado"), true});
        quadrel::pendientes()[m_e->ruta].append(r);
        // Saves the pending replies beside the database; nullopt means the save raised no error.
        QCOMPARE(quadrel::guardarPendientes(m_e->ruta), std::nullopt);
        // Dropping the in-memory copy leaves only the saved file, as a killed run would.
        quadrel::pendientes().remove(m_e->ruta);

        frmEnvio *w = abrir();
        QCOMPARE(w->modelo->rowCount(), 2);
        // Each button in turn, with a row selected, is refused with the same text while the reply
        // waits. Nothing is deleted or taken back.
        for (QPushButton *boton : {w->cmdEliminar, w->cmdModificar, w->cmdEliminarTodos}) {
            seleccionar(w, 0);
            m_e->dialogos.messages.clear();
            boton->click();
            QCOMPARE(m_e->dialogos.texts(),
                     QStringList{QStringLiteral(
                         "La respuesta de un envío que la plataforma ya aceptó aún no está "
                         "guardada en la base de datos. No se puede modificar la Bandeja de "
                         "Salida hasta guardarla; se intentará de nuevo en el próximo ciclo de "
                         "envío.")});
            QCOMPARE(m_e->dialogos.messages.first().icon, runtime::Icon::Exclamation);
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 2);
            QCOMPARE(w->txtMensaje->toPlainText(), QString());
        }

        // The next cycle applies it, with sending off too; then the outbox is the user's again.
        cicloEntero();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from HEnvios")), 2);
        encolar(1);
        w->msActualizaLista();
        QCOMPARE(w->modelo->rowCount(), 1);
        seleccionar(w, 0);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdEliminar->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
    }

    // A message taken back for change belongs to the database it came from: the chooser does
    // not switch while the boxes hold one, so closing the window puts it back where it was.
    void takenBackMessageStaysWithItsDatabase()
    {
        m_e->cuentaPrincipal();
        encolar(2);
        // A copy of the built database serves as the second database, made writable for its owner.
        const QString otra = m_e->dir.filePath(QStringLiteral("otra.mdb"));
        QVERIFY(QFile::copy(QStringLiteral(CVM_BINARY_DIR "/bin/mensajes.mdb"), otra));
        QFile::setPermissions(otra, QFile::ReadOwner | QFile::WriteOwner);
        // Queues the file the chooser will read, then opens the chooser modally and clicks
        // cmdexaminar, XPButton1 and cmdAdd in that order.
        auto elegir = [this](const QString &ruta) {
            m_e->dialogos.queueFile(ruta);
            Entorno::conModal(
                [](QWidget *modal) {
                    auto *w = static_cast<frmSelectDB *>(modal);
                    w->cmdexaminar->click();
                    w->XPButton1->click();
                    w->cmdAdd->click();
                },
                [] { frmSelectDB::mostrarPreparado(QStringLiteral("keyBD")); });
        };

        frmEnvio *w = abrir();
        seleccionar(w, 1);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->cmdModificar->click();
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("m1"));
        // The database open now, chosen again or kept with "Cancelar", is no switch: the message
        // stays taken back, in the boxes.
        m_e->dialogos.messages.clear();
        // Choosing the database already open, then closing the chooser, is not a switch: the path
        // stays and m1 remains held in the boxes.
        elegir(m_e->ruta);
        Entorno::conModal(
            [](QWidget *modal) { static_cast<frmSelectDB *>(modal)->cmdClose->click(); },
            [] { frmSelectDB::mostrarPreparado(QStringLiteral("keyBD")); });
        QCOMPARE(m_e->dialogos.texts(),
                 QStringList{QStringLiteral("Base de datos aceptada, pulse Aceptar Selección")});
        QCOMPARE(cnBaseDatos().path(), m_e->ruta);
        QVERIFY(w->hayRetirado());
        QCOMPARE(w->modelo->rowCount(), 1);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios where mensaje = 'm1'")),
                 0);
        // Choosing another database while m1 is held is refused with an explanation, and the path
        // stays.
        elegir(otra);
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("No se puede cambiar de base de datos mientras haya un mensaje "
                                "retirado para modificar en la ventana de envío.\r\n\r\nVuelva a "
                                "enviarlo o cierre esa ventana, y seleccione de nuevo la base de "
                                "datos."));
        QCOMPARE(cnBaseDatos().path(), m_e->ruta);

        // Closing the window puts m1 back into the original database; the other database's outbox
        // stays empty.
        w->CmdSalir->click();
        QTRY_VERIFY(!runtime::Forms::isLoaded<frmEnvio>());
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios where mensaje = 'm1'")),
                 1);
        {
            // The extra connection is scoped so it closes before the switch below.
            db::Connection b;
            QVERIFY(b.open(otra));
            QCOMPARE(b.scalar(QStringLiteral("select count(*) from envios")).toInt(), 0);
        }
        // Nothing taken back: the switch goes through.
        elegir(otra);
        QCOMPARE(cnBaseDatos().path(), otra);
    }

    void sendingSwitch()
    {
        m_e->cuentaPrincipal();
        frmEnvio *w = abrir();
        QVERIFY(w->cmdEnviar->isEnabled());
        QCOMPARE(w->lmt->text(), QStringLiteral("Envío de SMS Activado"));
        QCOMPARE(w->imgmt->property("imagen").toInt(), 1);

        // The width is taken before switching, so a text change that resized the button would be
        // caught.
        const int ancho = w->cmdEnviar->width();
        // Double-clicking the picture turns sending off: the send button is disabled, the label
        // turns red, the picture changes and the setting reads "0".
        w->imgmt_DblClick();
        QApplication::processEvents();
        // The buttons keep their width whichever text the switch shows.
        QCOMPARE(w->cmdEnviar->width(), ancho);
        QVERIFY(!w->cmdEnviar->isEnabled());
        QCOMPARE(w->lmt->text(), QStringLiteral("Envío de SMS Desactivado"));
        QCOMPARE(w->lmt->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(w->imgmt->property("imagen").toInt(), 2);
        QCOMPARE(runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo")),
                 QStringLiteral("0"));
        // The timer re-reads the state, so the switch stays off.
        w->Timer1_Timer();
        QVERIFY(!w->cmdEnviar->isEnabled());

        // Switched on elsewhere: shows at the next tick.
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
        w->Timer1_Timer();
        QVERIFY(w->cmdEnviar->isEnabled());
    }

    void sendingSwitchFollowsTheMainWindowMenu()
    {
        m_e->cuentaPrincipal();
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
        QList<int> salidas;
        // Replaces the main window's exit hook with one that records codes; it is restored at the
        // end of this test.
        mdiMain::setSalida([&salidas](int code) { salidas << code; });
        mdiMain *main = runtime::Forms::get<mdiMain>();
        QAction *keyTX = main->accion(QStringLiteral("keyTX"));
        // With the setting at "1", the menu action starts checked.
        QVERIFY(keyTX && keyTX->isChecked());
        frmEnvio *w = abrir();

        // The picture switches the one state: the menu's check mark and the setting.
        w->imgmt_DblClick();
        QVERIFY(!keyTX->isChecked());
        QCOMPARE(runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo")),
                 QStringLiteral("0"));

        // The menu switches it back; the send window reads the mark, not a stale setting.
        keyTX->setChecked(true);
        // After the menu is checked again, the next tick enables sending from the check mark, not
        // from the stale "0".
        w->Timer1_Timer();
        QVERIFY(w->cmdEnviar->isEnabled());

        // Switched off in the menu, with the send window not in front: it shows so at once.
        QVERIFY(!w->isActiveWindow());
        keyTX->trigger();
        QVERIFY(!keyTX->isChecked());
        QVERIFY(!w->cmdEnviar->isEnabled());
        QCOMPARE(w->lmt->text(), QStringLiteral("Envío de SMS Desactivado"));
        QCOMPARE(w->imgmt->property("imagen").toInt(), 2);
        // Unloading the main window and clearing the hook keep later tests free of both.
        runtime::Forms::unload<mdiMain>();
        mdiMain::setSalida({});
    }

    void sendAllQueuesThenForces()
    {
        m_e->cuentaPrincipal();
        frmEnvio *w = abrir();
        w->crtAutoComplete1->setTexto(QStringLiteral("600111222"));
        w->txtMensaje->setPlainText(QStringLiteral("Ya"));
        // "Enviar" queues the message and forces one send cycle.
        w->cmdEnviar->click();
        QCOMPARE(m_forzados, 1);
        QCOMPARE(w->modelo->rowCount(), 1);

        // While a cycle runs, the message is queued and no second cycle starts.
        estadoEnvio().bEnviando = true;
        w->crtAutoComplete1->setTexto(QStringLiteral("600111333"));
        w->txtMensaje->setPlainText(QStringLiteral("Otra"));
        w->cmdEnviar->click();
        estadoEnvio().bEnviando = false;
        QCOMPARE(m_forzados, 1);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 2);
        QVERIFY(w->cmdEnviar->isEnabled());
    }

    void balanceWithoutAccountSaysSo()
    {
        frmEnvio *w = abrir();
        // The balance is asked with a right press; with no account the window says so.
        QTest::mousePress(w->cmdSaldo, Qt::RightButton);
        QCOMPARE(m_e->dialogos.texts(),
                 QStringList{QStringLiteral("No ha seleccionado ninguna Cuenta ..")});
    }

    void predefinedTextPicker()
    {
        m_e->cuentaPrincipal();
        m_e->sql(QStringLiteral("insert into MenPro values (0,'Primero'), (1,'Segundo')"));
        frmEnvio *w = abrir();
        w->txtMensaje->setPlainText(QStringLiteral("se sustituye"));
        // conModal runs the first callback on the modal dialog opened by the second one, here by
        // F2 in the message box.
        Entorno::conModal(
            [](QWidget *modal) {
                auto *picker = qobject_cast<frmSelecMenPro *>(modal);
                QVERIFY(picker);
                QCOMPARE(picker->lstMensajes->count(), 2);
                // Picking row 1 replaces the box's text with "Segundo", and the counter shows 7.
                picker->lstMensajes->setCurrentRow(1);
                picker->cmdAdd->click();
            },
            [w] { QTest::keyClick(w->txtMensaje, Qt::Key_F2); });
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("Segundo"));
        QCOMPARE(w->lblCaracteres->text(), QStringLiteral("(7)"));

        // Accepting with nothing chosen only closes the picker.
        Entorno::conModal(
            [](QWidget *modal) {
                auto *picker = qobject_cast<frmSelecMenPro *>(modal);
                // With no row current, accepting closes the picker and leaves the text as it was.
                picker->lstMensajes->setCurrentRow(-1);
                picker->cmdAdd->click();
            },
            [w] { w->cmdMenPro->click(); });
        QCOMPARE(w->txtMensaje->toPlainText(), QStringLiteral("Segundo"));
        QVERIFY(!runtime::Forms::isLoaded<frmSelecMenPro>());
    }

    void recipientPickerFillsTheLine()
    {
        m_e->cuentaPrincipal();
        m_e->contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"));
        frmEnvio *w = abrir();
        w->crtAutoComplete1->setTexto(QStringLiteral("antes"));
        Entorno::conModal(
            [](QWidget *modal) {
                // Selecting the first contact and clicking Command1 and then cmdAdd fills the line
                // with the contact's name, "Ana", not its number.
                auto *contactos = modal->findChild<QTreeWidget *>(QStringLiteral("lstcontactos"));
                contactos->topLevelItem(0)->setSelected(true);
                modal->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
                modal->findChild<QPushButton *>(QStringLiteral("cmdAdd"))->click();
            },
            [w] { w->cmdAbonados->click(); });
        QCOMPARE(w->crtAutoComplete1->Texto(), QStringLiteral("Ana"));
        QCOMPARE(w->txtDestinos->text(), QStringLiteral("Ana"));

        // With sDestinos holding text, closing the picker without adding leaves the line empty.
        sDestinos = QStringLiteral("algo");
        Entorno::conModal(
            [](QWidget *modal) {
                modal->findChild<QPushButton *>(QStringLiteral("cmdClose"))->click();
            },
            [w] { w->cmdAbonados->click(); });
        QCOMPARE(w->crtAutoComplete1->Texto(), QString());
    }
};

CVM_TEST_MAIN(tst_frmEnvio)
#include "tst_frmenvio.moc"
