/*
 * Pushes one text through several ways a message, account field, contact or predefined text can
 * enter the program. A character outside ISO-8859-1 must be refused at each of them, and a Latin-1
 * text must reach the simulated platform and the history unchanged. Each test slot runs once per
 * global data row, which gives the text and, when it must be refused, how the refusal names the
 * character. Each init resets the platform simulator and builds a fresh environment with one
 * account, so no state carries between rows. The private helpers build the exact warning, run the
 * send cycle and compare what the simulator received with the HEnvios rows.
 */
#include "VentanaEnvio.h"

#include "accounts/ui/frmNewCanal.h"
#include "addressbook/Publicacion.h"
#include "addressbook/ui/frmNewUser.h"
#include "addressbook/ui/frmSeleccionMensaje.h"
#include "controls/crtAutoComplete.h"
#include "scheduler/Programados.h"
#include "scheduler/ui/TextoLimitado.h"
#include "scheduler/ui/frmSeleccionMensaje2.h"
#include "sending/ui/frmHEnvios.h"
#include "sending/ui/frmMenPro.h"
#include "shell/Secrets.h"
#include "support/Ciclo.h"
#include "support/PlatformSim.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>

// What the platform receives is what the history records. The request declares ISO-8859-1 and
// carries each character of a text as one byte: a text with a character beyond that set is
// refused wherever it comes in, with a word that names the character, and one stored before
// leaves the outbox with its reason; a text inside the set goes exactly as written.
class tst_caracteres final : public VentanaEnvio
{
    Q_OBJECT

private Q_SLOTS:
    // Stops the whole run at once if the simulator did not start, printing its own error, since
    // nearly every test posts to it or checks its requests.
    void initTestCase() { QVERIFY2(m_sim.isRunning(), qPrintable(m_sim.errorString())); }

    void initTestCase_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("ajeno"); // how the refusal names it; empty: the text goes
        // The expected name is the first foreign character in guillemets, then its code point. For
        // the emoji, QString holds two UTF-16 units, yet the name must show the single code point
        // U+1F600.
        QTest::newRow("euro") << QStringLiteral("Oferta 20€ hoy") << QStringLiteral("«€» (U+20AC)");
        QTest::newRow("emoji") << QStringLiteral("Hola \U0001F600")
                               << QStringLiteral("«\U0001F600» (U+1F600)");
        // Every letter here is foreign, but only the first, م, is named, so the refusal reports
        // the first offending character and stops.
        QTest::newRow("Arabic") << QStringLiteral("مرحبا") << QStringLiteral("«م» (U+0645)");
        // Ñ, ú, ¿, í, ¡ and the guillemets all lie above ASCII but inside ISO-8859-1, so this row
        // checks that single bytes above 0x7F are sent, not refused.
        QTest::newRow("Latin-1") << QStringLiteral("Ñandú ¿sí? ¡ya! 100% «ok»") << QString();
    }

    void init()
    {
        // The simulator object lives for the whole test class, so it is reset here rather than
        // recreated; a failed reset stops the test before any setup.
        QVERIFY(m_sim.reset());
        // Replacing the pointer destroys the previous row's environment before a new one is built.
        m_e.reset(new Entorno);
        // Seeds the only account: channel 1, named Empresa, pointing at the simulator with an
        // upper-case scheme, user demo, encrypted password demo, balance 150, marked principal,
        // and with empty sender, start and end texts. Later tests overwrite single columns of this
        // row.
        m_e->sql(
            QStringLiteral("insert into Canales (Canal, Nombre, Host, Usuario, Clave, Saldo, "
                           "Principal, Remitente, tini, tfin) values "
                           "(1,'Empresa',?,'demo',?,150,1,'','','')"),
            {QStringLiteral("HTTP://") + m_sim.host(), Secrets::encrypt(QStringLiteral("demo"))});
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
        // This is assigned through the class, so it is static and outlives each environment; it is
        // therefore set again for every test.
        frmNewUser::CanalContacto = 1;
    }
    // Destroys the environment after each row, so the next init starts from an empty database.
    void cleanup() { m_e.reset(); }

    void sendWindow()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        // abrir() may return null, so the check follows before any widget is touched.
        frmEnvio *w = abrir();
        QVERIFY(w);
        w->crtAutoComplete1->setTexto(QStringLiteral("612345678"));
        w->txtMensaje->setPlainText(texto);
        // Adding is the point where the text is checked; a refused text must leave envios empty.
        w->cmdAnadir->click();
        if (!ajeno.isEmpty()) {
            QCOMPARE(m_e->dialogos.texts(), QStringList{aviso(QStringLiteral("El Mensaje"))});
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
            // Nothing typed is lost, and the character stands selected.
            QCOMPARE(w->txtMensaje->toPlainText(), texto);
            QCOMPARE(w->crtAutoComplete1->Texto(), QStringLiteral("612345678"));
            // caracter() strips the guillemets from the row's name, so the selection must be
            // exactly the refused character, ready to be replaced.
            QCOMPARE(w->txtMensaje->textCursor().selectedText(), caracter(ajeno));
            return;
        }
        QVERIFY(m_e->dialogos.messages.isEmpty());
        // The accepted text must leave no dialog, and enviadoTalCual then expects exactly one
        // queued row.
        enviadoTalCual(texto);
    }

    // A message file and a contacts file: the line is refused with its log line, as other
    // refused lines are.
    void import()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        const QString ruta = m_e->dir.filePath(QStringLiteral("entrada.txt"));
        // The first pass imports a contacts file into Abonados, the second a message file into
        // envios. The same path is rewritten on each pass, and the inner scope closes the file
        // before importing.
        for (const bool contactos : {true, false}) {
            {
                QFile f(ruta);
                QVERIFY(f.open(QIODevice::WriteOnly));
                // The line is number;text written as UTF-8 with CRLF, so the importer's decoding
                // is part of what is checked.
                f.write("612345678;" + texto.toUtf8() + "\r\n");
            }
            // The log is cleared so that only this pass's lines are searched below.
            logModel().clear();
            QVERIFY(importacionEntera(ruta, contactos, false, QStringLiteral("-1"), contactos));
            const QString tabla = contactos ? QStringLiteral("Abonados") : QStringLiteral("envios");
            if (!ajeno.isEmpty()) {
                // The nine-digit number from the file appears in the log as 0034612345678. The
                // full log is printed if the line is missing.
                QVERIFY2(m_e->lineasLog().contains(
                             QStringLiteral("ERROR en el Texto para el Destino : 0034612345678, "
                                            "el carácter ") +
                             ajeno +
                             QStringLiteral(" no se puede enviar a la plataforma, Texto: ") +
                             texto),
                         qPrintable(m_e->lineasLog().join(QLatin1Char('\n'))));
                QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from ") + tabla), 0);
            } else {
                QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from ") + tabla), 1);
            }
        }
        // After both passes, an accepted text was stored as a contact's Alias and left one row in
        // envios, which enviadoTalCual then sends.
        if (ajeno.isEmpty()) {
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados where Alias = ?"),
                                 {texto}),
                     1);
            enviadoTalCual(texto);
        }
    }

    // The programmed-send editor's two message boxes refuse it, and stay open with it; a send
    // an older version stored with it leaves the outbox, when it falls due, with its reason.
    void programmedSend()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        {
            frmSeleccionMensaje w;
            w.txtMensaje->setPlainText(texto);
            w.cmdAdd->click();
            // A refused text leaves the result at 0, so the dialog was not accepted, and the typed
            // text stays in the box.
            QCOMPARE(w.result(), ajeno.isEmpty() ? int(QDialog::Accepted) : 0);
            QCOMPARE(w.txtMensaje->toPlainText(), texto);
        }
        {
            frmSeleccionMensaje2 w;
            // The spy counts changeMensaje: the signal is emitted once on accept and never on
            // refusal.
            QSignalSpy cambios(&w, &frmSeleccionMensaje2::changeMensaje);
            w.setMensaje(texto);
            w.cmdAdd->click();
            QCOMPARE(cambios.size(), ajeno.isEmpty() ? 1 : 0);
        }
        // There is one warning per editor, so two in all when the text is refused.
        const QStringList avisos =
            ajeno.isEmpty() ? QStringList() : QStringList(2, aviso(QStringLiteral("El Mensaje")));
        QCOMPARE(m_e->dialogos.texts(), avisos);

        // An open-ended schedule with code 1, which the AboAuto row below joins to a contact.
        m_e->sql(QStringLiteral("insert into Automaticos (Codigo,Nombre,TareaProgramada,Hora,"
                                "Periodicidad,FechaIni,FechaFin,Cada) values (1,'Diario',1,"
                                "'1899-12-30 09:00:00',1,'2024-03-01 00:00:00',"
                                "'9999-12-31 00:00:00',1)"));
        m_e->contacto(QStringLiteral("0034612345678"), QStringLiteral("Ana"));
        // The message is written straight into the schedule's row, bypassing both editors, as data
        // stored before the check existed would be.
        m_e->sql(QStringLiteral("insert into AboAuto (Automatico,Abonado,Mensaje) values "
                                "(1,'0034612345678',?)"),
                 {texto});
        // Runs schedule 1 at once instead of waiting for its hour; it must report 1.
        QCOMPARE(programados::EnviarAhora(cnBaseDatos(), 1), 1);
        if (ajeno.isEmpty())
            enviadoTalCual(texto);
        else
            fueraConSuRazon({texto});
    }

    // A predefined text is refused, and its box asks again with what was typed.
    void predefinedText()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        runtime::Forms::run(QStringLiteral("frmMenPro.Show"));
        frmMenPro *w = runtime::Forms::find<frmMenPro>();
        QVERIFY(w);
        // The queued text answers the input box that cmdAdd opens.
        m_e->dialogos.queueInput(texto);
        w->cmdAdd->click();
        if (!ajeno.isEmpty()) {
            QCOMPARE(m_e->dialogos.texts(), QStringList{aviso(QStringLiteral("El texto"))});
            // Two prompts mean the box asked again after the warning, and the second prompt's
            // default is the text just typed.
            QCOMPARE(m_e->dialogos.inputs.size(), 2);
            QCOMPARE(m_e->dialogos.inputs.at(1).defaultText, texto);
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from MenPro")), 0);
            return;
        }
        // An accepted text needs a single prompt and is stored in MenPro as written.
        QCOMPARE(m_e->dialogos.inputs.size(), 1);
        QCOMPARE(cnBaseDatos().scalar(QStringLiteral("select Texto from MenPro")).toString(),
                 texto);
    }

    // An older version recorded what it could not send whole: such a text is not sent again.
    void historyResend()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        // A history row marked as sent and carrying the text, as if an older version had sent it.
        m_e->sql(QStringLiteral("insert into HEnvios (Abonado, Registro, Mensaje, Resultado, "
                                "Canal, crem) values ('0034612345678', '2024-03-04 09:00:00', ?, "
                                "'Enviado', 1, 'Empresa')"),
                 {texto});
        runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
        frmHEnvios *w = runtime::Forms::find<frmHEnvios>();
        QVERIFY(w);
        // Loading must finish before index(0, 0) exists, so selection waits for it.
        w->completarCarga();
        w->ListView1->selectionModel()->select(w->modelo->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        // The queued Yes answers the confirmation that the resend asks for.
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton2->click();
        if (!ajeno.isEmpty()) {
            QCOMPARE(m_e->dialogos.texts(), QStringList{aviso(QStringLiteral("El Mensaje"))});
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
            return;
        }
        // The old history row is removed so that enviadoTalCual finds only the resend's row.
        m_e->sql(QStringLiteral("delete from HEnvios"));
        enviadoTalCual(texto);
    }

    // Rows an older version queued: the one that cannot go leaves with its reason, the rows
    // after it go; a long one already cut, whose parts left are the text, the same.
    void queuedByAnOlderVersion()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        // For the Latin-1 row, the 25-character text plus 200 x gives 225 characters. left(150)
        // below keeps the text and 125 x.
        const QString largo = texto + QString(200, QLatin1Char('x'));
        encolarFila(texto);
        encolarFila(QStringLiteral("después"));
        // Rows are queued in this order and sent in it; the id of the third links it to its stored
        // part.
        const qint64 cortado = encolarFila(QStringLiteral("corto ya"));
        // Part 2 of the third row carries the long text, so what is sent for that row comes from
        // EnviosPartes, not from its Mensaje.
        m_e->sql(QStringLiteral("insert into EnviosPartes (Id, Parte, Texto) values (?, 2, ?)"),
                 {cortado, largo});
        QVERIFY(cicloEntero());
        if (ajeno.isEmpty()) {
            // The cut row goes as "(1-2) " followed by the first 150 characters of its part.
            QCOMPARE(enviados(), (QStringList{texto, QStringLiteral("después"),
                                              QStringLiteral("(1-2) ") + largo.left(150)}));
            return;
        }
        // Only the middle row reaches the platform. The first row and the cut row, whose part
        // holds the same character, both leave the outbox.
        QCOMPARE(enviados(), QStringList{QStringLiteral("después")});
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
        // The cut row is recorded under its own Mensaje, corto ya, but with the reason of its
        // part. The ordering fixes the order of the two rows for the comparison.
        QCOMPARE(filas(QStringLiteral("select Mensaje, Resultado from HEnvios where Resultado "
                                      "like 'Carácter%' order by Mensaje desc")),
                 (QStringList{texto + QStringLiteral("|Carácter ") + ajeno +
                                  QStringLiteral(" que la plataforma no puede recibir, envío no "
                                                 "realizado"),
                              QStringLiteral("corto ya|Carácter ") + ajeno +
                                  QStringLiteral(" que la plataforma no puede recibir, envío no "
                                                 "realizado")}));
    }

    // An account an older version stored with such a user name, sender or start or end text
    // sends nothing and says why; one inside the set goes, its Hash over the very bytes sent.
    void accountOfAnOlderVersion_data()
    {
        // columna is the Canales column that gets the text; campo is how the log names that field.
        QTest::addColumn<QString>("columna");
        QTest::addColumn<QString>("campo");
        QTest::newRow("user") << "Usuario"
                              << "el Usuario";
        QTest::newRow("sender") << "Remitente"
                                << "el Remitente";
        QTest::newRow("start") << "tini"
                               << "el Texto de inicio";
        QTest::newRow("end") << "tfin"
                             << "el Texto final";
    }
    void accountOfAnOlderVersion()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        QFETCH(QString, columna);
        QFETCH(QString, campo);
        // There is only one account row, so the update needs no condition.
        m_e->sql(QStringLiteral("update Canales set %1 = ?").arg(columna), {texto});
        // When the text is the user name, the simulator gets an account with that name, password
        // demo and balance 100, so a Latin-1 user can log in.
        if (columna == QLatin1String("Usuario"))
            QVERIFY(m_sim.setAccount(texto, {{QStringLiteral("password"), QStringLiteral("demo")},
                                             {QStringLiteral("balance"), 100}}));
        encolarFila(QStringLiteral("hola"));
        logModel().clear();
        // A run of the send cycle that yields false fails the test before any later check, the
        // same convention used in queuedByAnOlderVersion and enviadoTalCual.
        QVERIFY(cicloEntero());
        if (!ajeno.isEmpty()) {
            // Nor does its balance query take it for a fault of the connection.
            if (columna == QLatin1String("Usuario")) {
                // The balance must come back as -1, and the log must name the character rather
                // than report a connection fault.
                QCOMPARE(saldoEntero(SendAutCuenta(1)), QStringLiteral("-1"));
                QVERIFY(m_e->lineasLog().contains(
                    QStringLiteral("El Usuario contiene el carácter ") + ajeno +
                    QStringLiteral(", que no se puede enviar a la plataforma. Corríjalo en "
                                   "Cuentas.")));
            }
            // Nothing reaches the simulator, not even a login or balance request.
            QVERIFY(m_sim.requests().isEmpty());
            // Unlike a refused message, a faulty account keeps the row queued, so it can go once
            // the account is corrected.
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 1);
            QVERIFY(m_e->lineasLog().contains(
                QStringLiteral("La Cuenta Empresa no envía: ") + campo +
                QStringLiteral(" contiene el carácter ") + ajeno +
                QStringLiteral(", que no se puede enviar a la plataforma. Corríjalo en Cuentas.")));
            return;
        }
        const QJsonArray m = m_sim.messages();
        QCOMPARE(m.size(), 1);
        QCOMPARE(m.at(0)[QStringLiteral("resultado")].toBool(), true);
        // The start text is prepended and the end text appended with no separator. For example,
        // the tfin row with the Latin-1 text sends "hola" immediately followed by that text.
        const QString esperado = columna == QLatin1String("tini")   ? texto + QStringLiteral("hola")
                                 : columna == QLatin1String("tfin") ? QStringLiteral("hola") + texto
                                                                    : QStringLiteral("hola");
        QCOMPARE(m.at(0)[QStringLiteral("texto")].toString(), esperado);
        QCOMPARE(m.at(0)[QStringLiteral("user")].toString(),
                 columna == QLatin1String("Usuario") ? texto : QStringLiteral("demo"));
        QCOMPARE(m.at(0)[QStringLiteral("remitente")].toString(),
                 columna == QLatin1String("Remitente") ? texto : QString());
        // The history stores the text as posted, start and end texts included.
        QCOMPARE(filas(QStringLiteral("select Mensaje from HEnvios")), QStringList{esperado});
    }

    // The account editor says it before it asks the platform anything.
    void accountEditor_data()
    {
        // caja is the object name of the line edit to fill; campo is how the warning names it.
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("campo");
        QTest::newRow("user") << "txtUsuario"
                              << "El Usuario";
        QTest::newRow("sender") << "txtRemitente"
                                << "El Remitente";
        QTest::newRow("start") << "txtinicio"
                               << "El Texto de inicio";
        QTest::newRow("end") << "txtfinal"
                             << "El Texto final";
    }
    void accountEditor()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        QFETCH(QString, caja);
        QFETCH(QString, campo);
        // Only refusals are checked here; an accepted user is covered by accountOfAnOlderVersion.
        if (ajeno.isEmpty())
            QSKIP("a user inside the set goes: accountOfAnOlderVersion");
        auto *e = runtime::Forms::get<frmNewCanal>();
        e->findChild<QRadioButton *>(QStringLiteral("Option1_2"))->click();
        // Valid name, user and password are filled in first, so the only fault is the text in the
        // chosen box. In the user row, that box overwrites the demo user.
        e->txtNombre->setText(QStringLiteral("Nueva"));
        e->txtUsuario->setText(QStringLiteral("demo"));
        e->txtClave->setText(QStringLiteral("demo"));
        auto *box = e->findChild<QLineEdit *>(caja);
        QVERIFY(box);
        box->setText(texto);
        e->cmdAceptar->click();
        QCOMPARE(m_e->dialogos.texts(), QStringList{aviso(campo)});
        QCOMPARE(box->selectedText(), caracter(ajeno));
        QVERIFY(m_sim.requests().isEmpty());
        // The count stays at 1, the seeded account, so nothing was saved and the platform was
        // never asked.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Canales")), 1);
    }

    // The contact editor refuses a name or comment; a contact an older version stored with
    // one keeps its list from the platform until it is mended.
    void contactAndPublication()
    {
        QFETCH_GLOBAL(QString, texto);
        QFETCH_GLOBAL(QString, ajeno);
        // The first pass puts the text in the name, the second in the comment, with a plain name
        // Bea.
        for (const bool nombre : {true, false}) {
            frmNewUser editor;
            QVERIFY(editor.msLoad());
            editor.txtAbonado->setText(QStringLiteral("0034612345678"));
            editor.txtAlias->setText(nombre ? texto : QStringLiteral("Bea"));
            editor.txtComentario->setText(nombre ? QString() : texto);
            editor.cmdAnadir->click();
            QCOMPARE(m_e->dialogos.texts(),
                     ajeno.isEmpty()
                         ? QStringList()
                         : QStringList{aviso(nombre ? QStringLiteral("El Nombre de Contacto")
                                                    : QStringLiteral("El Comentario"))});
            QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from Abonados")),
                     ajeno.isEmpty() ? 1 : 0);
            // Warnings and contacts are cleared between passes so that each pass is judged alone.
            m_e->dialogos.messages.clear();
            m_e->sql(QStringLiteral("delete from Abonados"));
        }

        // Two contacts are stored directly: one with the text as its comment, the other with it as
        // its name. "Bea ñ" shows that Latin-1 in the same fields is published.
        m_e->sql(QStringLiteral("insert into Abonados (Codigo, Alias, Comentario, Canal) values "
                                "('0034612345678', 'Bea ñ', ?, 1), ('0034612345679', ?, 'nota', "
                                "1)"),
                 {texto, texto});
        m_e->sql(QStringLiteral("insert into Grupos (Grupo, Nombre) values (0, 'Clientes')"));
        // Both contacts join group 0, which is published as the list "clientes" of account 1.
        m_e->sql(QStringLiteral("insert into AboGrup (Abonado, Grupo) select Codigo, 0 from "
                                "Abonados"));
        PublicacionLista *trabajo =
            publicacion::Publicar(cnBaseDatos(), publicacion::LeerCuenta(cnBaseDatos(), 1), 0,
                                  QStringLiteral("clientes"), false);
        QVERIFY(trabajo);
        QString fallo;
        // The failure text is read when the job finishes. The lambda holds a reference to a local
        // variable, which is valid because publicacionEntera waits for the result.
        connect(trabajo, &PublicacionLista::finished, this,
                [&fallo, trabajo] { fallo = trabajo->fallo(); });
        const std::optional<publicacion::Resultado> r = publicacionEntera(trabajo);
        QVERIFY(r);
        if (!ajeno.isEmpty()) {
            QVERIFY(!r->aceptada);
            // Whichever member comes first: the comment of one, the name of the other.
            const QString causa = QStringLiteral(" contiene el carácter ") + ajeno +
                                  QStringLiteral(", que no se puede enviar a la plataforma: "
                                                 "corríjalo en Contactos y publique la lista de "
                                                 "nuevo.");
            // The order in which members are checked is not fixed, so the prefix left after
            // removing the cause may name either contact.
            QVERIFY2((QStringList{QStringLiteral("El Comentario del Contacto 0034612345678"),
                                  QStringLiteral("El Nombre del Contacto 0034612345679")})
                             .contains(fallo.left(fallo.size() - causa.size())) &&
                         fallo.endsWith(causa),
                     qPrintable(fallo));
            QVERIFY(m_sim.requests().isEmpty());
            return;
        }
        QVERIFY(r->aceptada);
        // The simulator files lists under the account user, demo, and then by list name.
        const QJsonArray lista =
            m_sim.lists()[QStringLiteral("demo")].toObject()[QStringLiteral("clientes")].toArray();
        QStringList publicados;
        for (const QJsonValue &v : lista)
            publicados << v[QStringLiteral("name")].toString() + QLatin1Char('|') +
                              v[QStringLiteral("comment")].toString();
        // Sorted, because the order the platform stores members in is not compared.
        publicados.sort();
        QCOMPARE(publicados,
                 (QStringList{QStringLiteral("Bea ñ|") + texto, texto + QStringLiteral("|nota")}));
    }

private:
    // The window's refusal, word for word.
    static QString aviso(const QString &campo)
    {
        // This reads the current global row, so it works only while a test function is running.
        QFETCH_GLOBAL(QString, ajeno);
        // For example, with "El Mensaje" and the euro row, this gives "El Mensaje contiene el
        // carácter «€» (U+20AC), que no se puede enviar…".
        return campo + QStringLiteral(" contiene el carácter ") + ajeno +
               QStringLiteral(", que no se puede enviar a la plataforma: solo se envían las "
                              "letras, cifras y signos de Europa occidental (ISO-8859-1). "
                              "Cámbielo o quítelo.");
    }
    static QString caracter(const QString &ajeno)
    {
        // For "«€» (U+20AC)", » is at index 2, so mid(1, 1) is "€". For the emoji, » is at index
        // 3, and mid(1, 2) keeps both surrogate units.
        return ajeno.mid(1, ajeno.indexOf(QStringLiteral("»")) - 1);
    }
    qint64 encolarFila(const QString &mensaje)
    {
        // Every row goes to the same contact on account 1, with the same registration time.
        m_e->sql(QStringLiteral("insert into envios (Registro, Canal, Abonado, Mensaje, intento) "
                                "values ('2024-03-05 10:00:00', 1, '0034612345678', ?, 2)"),
                 {mensaje});
        // Returns the new row's id, so that parts can be attached to it.
        return cnBaseDatos().lastInsertId();
    }
    // The texts the platform received, in order.
    QStringList enviados() const
    {
        QStringList out;
        // The simulator's order is the posting order.
        for (const QJsonValue &v : m_sim.messages())
            out << v[QStringLiteral("texto")].toString();
        return out;
    }
    // What was queued reaches the platform exactly, and the history holds the same text.
    void enviadoTalCual(const QString &texto)
    {
        // Exactly one queued row is a precondition, so a stray extra row fails here rather than
        // later.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 1);
        QVERIFY(cicloEntero());
        QCOMPARE(enviados(), QStringList{texto});
        QCOMPARE(filas(QStringLiteral("select Mensaje from HEnvios")), QStringList{texto});
        // The outbox must be empty once the row has been posted and recorded.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
    }
    // What was queued leaves for the history with its reason; nothing is posted.
    void fueraConSuRazon(const QStringList &textos)
    {
        QFETCH_GLOBAL(QString, ajeno);
        // Cleared so that only this cycle's log lines are searched.
        logModel().clear();
        QVERIFY(cicloEntero());
        // No request at all may be made, so a refused text never costs a login or a post.
        QVERIFY(m_sim.requests().isEmpty());
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
        QStringList historia, lineas;
        for (const QString &t : textos) {
            historia << t + QStringLiteral("|Carácter ") + ajeno +
                            QStringLiteral(" que la plataforma no puede recibir, envío no "
                                           "realizado");
            lineas << QStringLiteral("El Mensaje para el Destino [ 0034612345678 ] contiene el "
                                     "carácter ") +
                          ajeno +
                          QStringLiteral(", que no se puede enviar a la plataforma: envío no "
                                         "realizado");
        }
        // The query has no order clause, so each caller passes its texts in the order the rows
        // come back; the one caller passes a single text.
        QCOMPARE(filas(QStringLiteral("select Mensaje, Resultado from HEnvios")), historia);
        for (const QString &l : std::as_const(lineas))
            QVERIFY2(m_e->lineasLog().contains(l), qPrintable(m_e->lineasLog().join('\n')));
    }

    // Shared by all rows and reset in each init.
    cvm::test::PlatformSim m_sim;
};

CVM_TEST_MAIN(tst_caracteres)
#include "tst_caracteres.moc"
