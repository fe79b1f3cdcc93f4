/*
 * Checks that every way into the outbox reads and accepts destinations as the data table expects,
 * then checks that everything queued is posted to the simulated platform. The ways are the send
 * window, the text import, the contact editor, programmed sends (run now and falling due) and
 * "Reenviar" from the history. Each row goes through all of them in turn against one database and
 * one simulator, both reset per row. The helper encolados tracks the highest outbox Id already
 * seen, so each check reads only the rows that step queued. It also gathers them into a list that
 * the final send cycle must match in order. lineas reads the log and clears it, so each step's
 * expected log lines stand alone.
 */
#include "Entorno.h"

#include "addressbook/ui/frmNewUser.h"
#include "controls/ListaModel.h"
#include "scheduler/Programados.h"
#include "scheduler/clsNextTarea.h"
#include "scheduler/clsTareasPendientes.h"
#include "sending/Outbox.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/frmHEnvios.h"
#include "shell/Secrets.h"
#include "shell/mdoImport.h"
#include "support/Ciclo.h"
#include "support/PlatformSim.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>

// Every way into the outbox reads a destination the same way and stores it as the batch will
// post it; on top of that each way keeps its own acceptance (the send window a Spanish length,
// the import Spanish mobiles, the contact editor the international form), and whatever one of
// them takes goes out on the wire.
class tst_destinos final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row posts to the simulator, so a simulator that failed to start stops the run here
    // with its own error text.
    void initTestCase() { QVERIFY2(m_sim.isRunning(), qPrintable(m_sim.errorString())); }
    void init()
    {
        // The simulator is reset per row so that its messages() at the end hold only the posts of
        // this row's cycle.
        QVERIFY(m_sim.reset());
        // A fresh environment per row gives an empty outbox, log, history and contact table; the
        // old one is destroyed first through reset.
        m_e.reset(new Entorno);
        // The new database numbers its outbox from scratch, so the Id mark must start again at
        // zero or encolados would skip the first rows.
        m_ultimoId = 0;
        // Account 1 is made principal and points at the simulator's host; its password is stored
        // through Secrets::encrypt, the form the send cycle reads back.
        m_e->sql(QStringLiteral("insert into Canales (Canal, Nombre, Host, Usuario, Clave, Saldo, "
                                "Principal, Remitente) values (1,'Empresa',?,'demo',?,150,1,'')"),
                 {m_sim.host(), Secrets::encrypt(QStringLiteral("demo"))});
        // The sending switch is turned on, otherwise cicloEntero at the end of the row would post
        // nothing.
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"), QStringLiteral("1"));
        // Makes the contact editor use account 1, the only account inserted above.
        frmNewUser::CanalContacto = 1;
    }
    void cleanup() { m_e.reset(); }

    void waysIn_data()
    {
        QTest::addColumn<QString>("destino");     // typed, imported, in the history, in a contact
        QTest::addColumn<QString>("numero");      // as every way that takes it queues it
        QTest::addColumn<QString>("ventana");     // the send window's refusal; empty: queued
        QTest::addColumn<QString>("importacion"); // the import's refusal; empty: queued
        QTest::addColumn<QString>("contacto");    // the contact editor's refusal; empty: stored
        QTest::addColumn<bool>("otras");          // "Reenviar" and programmed sends queue it
        // Each lambda builds one refusal text with the number appended. The send window uses
        // "Número no válido" for inputs made only of digits, signs, commas or exponents, and
        // "Contacto no encontrado" for those with blanks or letters.
        auto no = [](const char *n) { return QStringLiteral("Número no válido --> ") + n; };
        auto nc = [](const char *n) { return QStringLiteral("Contacto no encontrado --> ") + n; };
        auto imp = [](const char *n) {
            return QStringLiteral("ERROR en número de movil para el Destino : ") + n;
        };
        const QString numerico = QStringLiteral("El valor del número de Móvil debe ser numérico");
        const QString codigo = QStringLiteral("( Código internacional inexistente o mal formado )");
        const QString largo = QStringLiteral("( La longitud del Número de Móvil no es adecuada )");
        // An empty string in the three refusal columns means the way accepted the destination.
        const QString ok;

        // Nine national digits gain 0034 in the window and the import, but the contact editor
        // wants the international form and refuses with the country-code text.
        QTest::newRow("nine digits") << "612345678"
                                     << "0034612345678" << ok << ok << codigo << true;
        QTest::newRow("plus") << "+34612345678"
                              << "0034612345678" << ok << ok << codigo << true;
        QTest::newRow("34 in front") << "34612345678"
                                     << "0034612345678" << ok << ok << codigo << true;
        QTest::newRow("mobile of 7") << "0034712345678"
                                     << "0034712345678" << ok << ok << ok << true;
        QTest::newRow("test number") << "0034111111111"
                                     << "0034111111111" << ok << ok << ok << true;
        QTest::newRow("other country") << "00447911123456"
                                       << "00447911123456" << ok << ok << ok << true;
        QTest::newRow("blanks around") << " 0034612345678 "
                                       << "0034612345678" << ok << ok << ok << true;
        QTest::newRow("landline") << "0034912345678"
                                  << "0034912345678" << ok << imp("0034912345678") << ok << true;
        QTest::newRow("landline, national")
            << "912345678"
            << "0034912345678" << ok << imp("0034912345678") << codigo << true;
        // "0050012345" is taken by the window and the import as it stands, while the contact
        // editor judges its length wrong.
        QTest::newRow("five digits of 500") << "0050012345"
                                            << "0050012345" << ok << ok << largo << true;
        QTest::newRow("four digits of 683") << "+6834002"
                                            << "006834002" << ok << ok << codigo << true;
        QTest::newRow("eight digits")
            << "60011122"
            << "003460011122" << no("003460011122") << imp("003460011122") << codigo << true;
        QTest::newRow("Spanish of seven digits")
            << "00346290000"
            << "00346290000" << no("00346290000") << imp("00346290000") << ok << true;
        // From here on "otras" is false: programmed sends and "Reenviar" refuse, and no way queues
        // anything. The numero column is empty where nothing is ever queued.
        QTest::newRow("no country code") << "000034612345678"
                                         << "000034612345678" << no("000034612345678")
                                         << imp("000034612345678") << codigo << false;
        QTest::newRow("nothing after 00") << "00"
                                          << "00" << no("00") << imp("00") << largo << false;
        QTest::newRow("decimal comma") << "00,5"
                                       << "" << no("00,5") << imp("00,5") << numerico << false;
        QTest::newRow("exponent") << "1e5"
                                  << "" << no("1e5") << imp("1e5") << numerico << false;
        QTest::newRow("sign") << "-0034612345678"
                              << "" << no("-0034612345678") << imp("-0034612345678") << numerico
                              << false;
        QTest::newRow("blanks inside")
            << "0034 612 345 678"
            << "" << nc("0034 612 345 678") << imp("0034 612 345 678") << numerico << false;
        QTest::newRow("letters") << "abc"
                                 << "" << nc("abc") << imp("abc") << numerico << false;
        QTest::newRow("simulated send")
            << "ENVIO_SIMULADO"
            << "" << nc("ENVIO_SIMULADO") << imp("ENVIO_SIMULADO") << numerico << false;
    }
    void waysIn()
    {
        QFETCH(QString, destino);
        QFETCH(QString, numero);
        QFETCH(QString, ventana);
        QFETCH(QString, importacion);
        QFETCH(QString, contacto);
        QFETCH(bool, otras);
        // Collects every queued destination in order across all steps, including the programmed
        // send that is queued twice. The final comparison with the platform's posts uses this
        // list.
        QStringList enCola; // every row queued, to be posted in the end

        // The send window.
        outbox::Anadir(cnBaseDatos(), destino, QStringLiteral("hola"), 1, false);
        // A refusal in the send window leaves exactly one log line; an accepted number leaves none
        // and one outbox row.
        QCOMPARE(lineas(), ventana.isEmpty() ? QStringList() : QStringList{ventana});
        QCOMPARE(encolados(enCola), ventana.isEmpty() ? QStringList{numero} : QStringList());

        // The text import.
        QCOMPARE(ImportarLinea(1, destino, QStringLiteral("hola"), -1, false, false),
                 importacion.isEmpty());
        // On success, the import logs the number as it was stored (e.g. "612345678" logs
        // 0034612345678), not as typed.
        QCOMPARE(lineas(),
                 QStringList{importacion.isEmpty()
                                 ? QStringLiteral("Mensaje Importado para el Destino : ") + numero +
                                       QStringLiteral(", Texto: hola")
                                 : importacion});
        QCOMPARE(encolados(enCola), importacion.isEmpty() ? QStringList{numero} : QStringList());

        // The contact editor stores the number as read, or says which rule it breaks.
        {
            // The editor lives in its own scope so it is destroyed before the programmed-send step
            // adds its own contact.
            frmNewUser editor;
            QVERIFY(editor.msLoad());
            editor.txtAbonado->setText(destino);
            editor.txtAlias->setText(QStringLiteral("Nuevo"));
            editor.cmdAnadir->click();
            QCOMPARE(rows(QStringLiteral("select Codigo from Abonados")),
                     contacto.isEmpty() ? QStringList{numero} : QStringList());
            // section() keeps only the first CRLF-separated line of the first dialog. value(0)
            // yields an empty string when no dialog appeared, which matches an accepted contact.
            QCOMPARE(m_e->dialogos.texts().value(0).section(QStringLiteral("\r\n"), 0, 0),
                     contacto);
            // Dialogs and stored contacts are cleared so the "Reenviar" step can count exactly two
            // dialogs, and the next contact insert starts alone.
            m_e->dialogos.messages.clear();
            m_e->sql(QStringLiteral("delete from Abonados"));
        }

        // A programmed send to a contact of that number (brought in by an older program), sent
        // now and falling due.
        const QStringList otrasEsperadas = otras ? QStringList{numero} : QStringList();
        // The programmed-send refusal quotes the destination as typed, blanks and all, not the
        // normalized form.
        const QStringList lote{QStringLiteral("El Destino [ ") + destino +
                               QStringLiteral(" ] no es válido, envío no realizado")};
        // The contact is written straight into the database, bypassing the editor's checks, so
        // even numbers the editor refuses reach the programmed send.
        m_e->contacto(destino, QStringLiteral("Destino"));
        // Task 1 runs daily at a set hour, from a start day to an end far in the future. AboAuto
        // below links it to the contact with the message "hola".
        m_e->sql(QStringLiteral("insert into Automaticos (Codigo,Nombre,TareaProgramada,Hora,"
                                "Periodicidad,FechaIni,FechaFin,Cada) values (1,'Diario',1,"
                                "'1899-12-30 09:00:00',1,'2024-03-01 00:00:00',"
                                "'9999-12-31 00:00:00',1)"));
        m_e->sql(QStringLiteral("insert into AboAuto (Automatico,Abonado,Mensaje) values "
                                "(1,?,'hola')"),
                 {destino});
        // EnviarAhora returns how many messages it queued: one for an accepted destination, zero
        // otherwise.
        QCOMPARE(programados::EnviarAhora(cnBaseDatos(), 1), int(otrasEsperadas.size()));
        QCOMPARE(encolados(enCola), otrasEsperadas);
        QCOMPARE(lineas(), otras ? QStringList() : lote);
        // Watching from the morning of a later day before the task's hour makes ReLoad find the
        // task due and queue it a second time. That is why otrasEsperadas is checked again.
        clsTareasPendientes::VigilarDesde(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
        clsTareasPendientes().ReLoad();
        QCOMPARE(encolados(enCola), otrasEsperadas);
        QCOMPARE(lineas(), otras ? QStringList() : lote);

        // "Reenviar" from the history.
        m_e->sql(QStringLiteral("insert into HEnvios (Abonado, Registro, Mensaje, Resultado, "
                                "Canal, crem) values (?, '2024-03-04 09:00:00', 'hola', "
                                "'Enviado', 1, 'Empresa')"),
                 {destino});
        // The history window is opened through the forms runtime, so find() returns the live
        // instance that the clicks act on.
        runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
        frmHEnvios *w = runtime::Forms::find<frmHEnvios>();
        w->ListView1->selectionModel()->select(w->modelo->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        // The answer is queued before the click so that the confirmation asked by "Reenviar" is
        // answered Yes without blocking.
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton2->click();
        QCOMPARE(encolados(enCola), otrasEsperadas);
        // Two dialogs are expected, the confirmation and then the result: Information when queued,
        // Exclamation with a failure text when refused.
        QCOMPARE(m_e->dialogos.messages.size(), 2);
        if (otras) {
            QCOMPARE(m_e->dialogos.messages.at(1).icon, runtime::Icon::Information);
        } else {
            QCOMPARE(m_e->dialogos.messages.at(1).text,
                     QStringLiteral("No se ha podido reenviar el mensaje"));
            QCOMPARE(m_e->dialogos.messages.at(1).icon, runtime::Icon::Exclamation);
        }

        // Whatever a way took goes out as it was stored (a test number as a simulated send),
        // and the batch moves none of it aside.
        cicloEntero();
        QStringList enviados;
        for (const QJsonValue &v : m_sim.messages())
            enviados << v.toObject().value(QStringLiteral("destino")).toString();
        QStringList esperados = enCola;
        // The anchored pattern replaces only the exact test number, which the platform receives as
        // a simulated send; other numbers must arrive as stored.
        esperados.replaceInStrings(QRegularExpression(QStringLiteral("^0034111111111$")),
                                   QStringLiteral("ENVIO_SIMULADO"));
        QCOMPARE(enviados, esperados);
        // A history result starting "Destino no" would mean the batch set a queued row aside
        // instead of posting it.
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from HEnvios where Resultado like "
                                            "'Destino no%'")),
                 0);
    }

private:
    // The numbers queued since the last look, added to those queued before.
    QStringList encolados(QStringList &enCola)
    {
        // Reads only rows above the Id mark, in Id order, so each call returns what was queued
        // since the previous call.
        const QStringList nuevos = rows(
            QStringLiteral("select abonado from envios where Id > ? order by Id"), {m_ultimoId});
        // max(Id) over an empty outbox is null, which converts to 0, so the mark stays valid when
        // nothing has been queued.
        m_ultimoId =
            cnBaseDatos().scalar(QStringLiteral("select max(Id) from envios")).toLongLong();
        enCola << nuevos;
        return nuevos;
    }
    // Returns the first column of every row as text, for queries that select one column.
    static QStringList rows(const QString &query, const QVariantList &params = {})
    {
        QStringList out;
        const db::Recordset rs = cnBaseDatos().query(query, params);
        for (const QVariantList &row : rs.rows())
            out << row.at(0).toString();
        return out;
    }
    // The log lines since the last look, which empties the log.
    QStringList lineas()
    {
        const QStringList out = m_e->lineasLog();
        // Clearing the log model makes the next lineas() call see only lines written after this
        // one.
        logModel().clear();
        return out;
    }

    // The simulated platform, shared by all rows and reset in init().
    cvm::test::PlatformSim m_sim;
    std::unique_ptr<Entorno> m_e;
    // Highest outbox Id already reported by encolados.
    qint64 m_ultimoId = 0;
};

CVM_TEST_MAIN(tst_destinos)
#include "tst_destinos.moc"
