#include "Entorno.h"

#include "controls/ListaModel.h"
#include "scheduler/Programados.h"
#include "scheduler/clsNextTarea.h"
#include "scheduler/clsTareasPendientes.h"
#include "sending/Outbox.h"
#include "sending/ui/frmHEnvios.h"
#include "shell/mdoImport.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QTreeView>

// Every way into the outbox reads a destination the same way: what one takes the others take,
// stored as the batch will post it, and what one refuses the others refuse where it comes in,
// each with its own words.
class tst_destinos final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_e.reset(new Entorno);
        m_e->cuentaPrincipal();
    }
    void cleanup() { m_e.reset(); }

    void waysIn_data()
    {
        QTest::addColumn<QString>("destino");  // typed, imported, in the history, in a contact
        QTest::addColumn<QString>("encolado"); // the outbox row; empty when refused
        QTest::addColumn<QString>("ventana");  // the send window's line for a refusal
        QTest::addColumn<QString>("leido");    // the number the import names in its refusal
        const QString no = QStringLiteral("Número no válido --> ");
        const QString contacto = QStringLiteral("Contacto no encontrado --> ");
        QTest::newRow("nine digits") << "612345678"
                                     << "0034612345678" << QString() << QString();
        QTest::newRow("plus") << "+34612345678"
                              << "0034612345678" << QString() << QString();
        QTest::newRow("34 in front") << "34612345678"
                                     << "0034612345678" << QString() << QString();
        QTest::newRow("mobile of 7") << "0034712345678"
                                     << "0034712345678" << QString() << QString();
        QTest::newRow("test number") << "0034111111111"
                                     << "0034111111111" << QString() << QString();
        QTest::newRow("other country") << "00447911123456"
                                       << "00447911123456" << QString() << QString();
        QTest::newRow("blanks around") << " 612345678 "
                                       << "0034612345678" << QString() << QString();
        QTest::newRow("decimal comma") << "00,5" << QString() << no + "00,5"
                                       << "00,5";
        QTest::newRow("exponent") << "00.5e3" << QString() << no + "00.5e3"
                                  << "00.5e3";
        QTest::newRow("sign") << "-00123456" << QString() << no + "-00123456"
                              << "-00123456";
        QTest::newRow("decimal point") << "0044.1" << QString() << no + "0044.1"
                                       << "0044.1";
        QTest::newRow("letter") << "60a1" << QString() << contacto + "60a1"
                                << "60a1";
        QTest::newRow("simulated send")
            << "ENVIO_SIMULADO" << QString() << contacto + "ENVIO_SIMULADO"
            << "ENVIO_SIMULADO";
        QTest::newRow("landline") << "912345678" << QString() << no + "0034912345678"
                                  << "0034912345678";
        QTest::newRow("eight digits") << "60011122" << QString() << no + "003460011122"
                                      << "003460011122";
        QTest::newRow("short foreign") << "+4478911" << QString() << no + "004478911"
                                       << "004478911";
    }
    void waysIn()
    {
        QFETCH(QString, destino);
        QFETCH(QString, encolado);
        QFETCH(QString, ventana);
        QFETCH(QString, leido);
        const QStringList esperado = encolado.isEmpty() ? QStringList() : QStringList{encolado};
        const QString lote = QStringLiteral("El Destino [ ") + destino +
                             QStringLiteral(" ] no es válido, envío no realizado");

        // The send window.
        outbox::Anadir(cnBaseDatos(), destino, QStringLiteral("hola"), 1, false);
        QCOMPARE(encolados(), esperado);
        QCOMPARE(lineas(), encolado.isEmpty() ? QStringList{ventana} : QStringList());

        // The text import.
        QVERIFY(ImportarLinea(1, destino, QStringLiteral("hola"), -1, false, false) ==
                !encolado.isEmpty());
        QCOMPARE(encolados(), esperado);
        const QStringList importacion = lineas();
        if (encolado.isEmpty())
            QCOMPARE(
                importacion,
                QStringList{QStringLiteral("ERROR en número de movil para el Destino : ") + leido});

        // A programmed send to a contact of that number, sent now and falling due.
        m_e->contacto(destino, QStringLiteral("Destino"));
        m_e->sql(QStringLiteral("insert into Automaticos (Codigo,Nombre,TareaProgramada,Hora,"
                                "Periodicidad,FechaIni,FechaFin,Cada) values (1,'Diario',1,"
                                "'1899-12-30 09:00:00',1,'2024-03-01 00:00:00',"
                                "'9999-12-31 00:00:00',1)"));
        m_e->sql(QStringLiteral("insert into AboAuto (Automatico,Abonado,Mensaje) values "
                                "(1,?,'hola')"),
                 {destino});
        QCOMPARE(programados::EnviarAhora(cnBaseDatos(), 1), int(esperado.size()));
        QCOMPARE(encolados(), esperado);
        QCOMPARE(lineas(), encolado.isEmpty() ? QStringList{lote} : QStringList());
        clsTareasPendientes::VigilarDesde(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
        clsTareasPendientes().ReLoad();
        QCOMPARE(encolados(), esperado);
        QCOMPARE(lineas(), encolado.isEmpty() ? QStringList{lote} : QStringList());

        // "Reenviar" from the history.
        m_e->sql(QStringLiteral("insert into HEnvios (Abonado, Registro, Mensaje, Resultado, "
                                "Canal, crem) values (?, '2024-03-04 09:00:00', 'hola', "
                                "'Enviado', 1, 'Empresa')"),
                 {destino});
        runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
        frmHEnvios *w = runtime::Forms::find<frmHEnvios>();
        w->ListView1->selectionModel()->select(w->modelo->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton2->click();
        QCOMPARE(encolados(), esperado);
        QCOMPARE(m_e->dialogos.messages.size(), 2);
        if (encolado.isEmpty()) {
            QCOMPARE(m_e->dialogos.messages.at(1).text,
                     QStringLiteral("No se ha podido reenviar el mensaje"));
            QCOMPARE(m_e->dialogos.messages.at(1).icon, runtime::Icon::Exclamation);
        } else {
            QCOMPARE(m_e->dialogos.messages.at(1).icon, runtime::Icon::Information);
        }
    }

private:
    // The numbers queued since the last look, which empties the outbox.
    QStringList encolados()
    {
        QStringList out;
        const db::Recordset rs =
            cnBaseDatos().query(QStringLiteral("select abonado from envios order by id"));
        for (const QVariantList &row : rs.rows())
            out << row.at(0).toString();
        m_e->sql(QStringLiteral("delete from envios"));
        return out;
    }
    // The log lines since the last look, which empties the log.
    QStringList lineas()
    {
        const QStringList out = m_e->lineasLog();
        logModel().clear();
        return out;
    }

    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_destinos)
#include "tst_destinos.moc"
