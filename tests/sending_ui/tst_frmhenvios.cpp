/*
 * Tests the sent-messages history window against a fresh Entorno for each test. Each test seeds
 * HEnvios rows with SQL, opens the window through runtime::Forms, then drives header clicks,
 * selection, option buttons and the two action buttons. It checks the list model, the header
 * arrows, the dialogs recorded in m_e->dialogos and the table counts. Answers queued before a
 * click decide each confirmation. The private helpers at the end seed the rows and read the
 * window's state.
 */
#include "Entorno.h"

#include "controls/ListaModel.h"
#include "controls/ShowHeaderIcon.h"
#include "sending/ui/frmHEnvios.h"
#include "support/TestMain.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

class tst_frmHEnvios final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // init builds a new Entorno before every test and cleanup destroys it, so no test sees
    // another's rows, accounts or recorded dialogs.
    void init() { m_e.reset(new Entorno); }
    void cleanup() { m_e.reset(); }

    // Even with no rows, the date column carries the descending arrow (1), the sixth column stays
    // hidden and the "before a day" option with its date field is active.
    void emptyHistoryShowsTheDescendingArrow()
    {
        frmHEnvios *w = abrir();
        QCOMPARE(w->modelo->rowCount(), 0);
        QCOMPARE(flechas(w), (QList<int>{1, -1, -1, -1, -1}));
        QVERIFY(w->ListView1->isColumnHidden(5));
        QVERIFY(w->Option1_1->isChecked());
        QVERIFY(w->txtfecha->isEnabled());
    }

    // At the window's first size, and wider, the date and the number show whole (a foreign
    // number of 17 digits too), every header is readable and the message takes the rest.
    void columnsShowTheirContent()
    {
        historico();
        m_e->sql(QStringLiteral("insert into HEnvios (Abonado, Registro, Mensaje, Resultado, "
                                "Canal, crem) values ('00491701234567890', '2024-03-01 "
                                "10:00:00', 'un mensaje bastante largo para ocupar su columna', "
                                "'Enviado', 1, 'Empresa')"));
        frmHEnvios *w = abrir();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The first pass uses the window's size hint as it is, and the second adds 300 pixels to
        // its width; processEvents lets the layout settle before the widths are read.
        for (int ancho : {0, 300}) {
            w->resize(w->sizeHint().width() + ancho, w->sizeHint().height());
            QApplication::processEvents();
            const int lista = w->ListView1->viewport()->width();
            int suma = 0;
            for (int c = 0; c < 5; ++c) {
                suma += w->ListView1->columnWidth(c);
                // Each of the five visible columns must be at least as wide as its header text
                // needs.
                QVERIFY(w->ListView1->columnWidth(c) >= w->ListView1->header()->sectionSizeHint(c));
            }
            // Only the date and number columns must fit every row's content; the message column
            // may be cut.
            for (int c : {0, 1}) {
                for (int r = 0; r < w->modelo->rowCount(); ++r) {
                    const int necesita =
                        w->ListView1->sizeHintForIndex(w->modelo->index(r, c)).width();
                    QVERIFY2(w->ListView1->columnWidth(c) >= necesita,
                             qPrintable(QStringLiteral("column %1: %2 for %3")
                                            .arg(c)
                                            .arg(w->ListView1->columnWidth(c))
                                            .arg(necesita)));
                }
            }
            // The five widths must fill the viewport to within 4 pixels without passing it, which
            // shows that the message column took up the slack.
            QVERIFY2(suma <= lista && suma > lista - 5, qPrintable(QString::number(suma)));
        }
    }

    void rowsAndSorting()
    {
        historico();
        frmHEnvios *w = abrir();
        QCOMPARE(w->modelo->rowCount(), 3);
        // The default order is newest first, so the 4 March row leads. The SQL 'b''c' is read back
        // as b'c, and the hidden sixth column holds the date as yyyyMMddHHmmss.
        QCOMPARE(fila(w, 0), (QStringList{"04/03/2024 09:00:00", "0034600000002", "Tienda", "b'c",
                                          "Enviado", "20240304090000"}));
        QCOMPARE(fila(w, 1).at(0), QStringLiteral("02/03/2024 18:00:00"));
        // Without a sender text the account's number stands in.
        QCOMPARE(fila(w, 2).at(2), QStringLiteral("7"));

        // Date: oldest first on the first click, newest first again on the second.
        clic(w, 0);
        // The oldest row is 28 February 23:59:59, and the arrow value 0 marks ascending.
        QCOMPARE(fila(w, 0).at(0), QStringLiteral("28/02/2024 23:59:59"));
        QCOMPARE(flechas(w), (QList<int>{0, -1, -1, -1, -1}));
        clic(w, 0);
        QCOMPARE(fila(w, 0).at(0), QStringLiteral("04/03/2024 09:00:00"));
        QCOMPARE(flechas(w), (QList<int>{1, -1, -1, -1, -1}));

        // Another column starts ascending and takes the arrow; a second click reverses it.
        clic(w, 1);
        QCOMPARE(fila(w, 0).at(1), QStringLiteral("0034600000001"));
        QCOMPARE(flechas(w), (QList<int>{-1, 0, -1, -1, -1}));
        clic(w, 1);
        QCOMPARE(fila(w, 0).at(1), QStringLiteral("0034600000003"));
        QCOMPARE(flechas(w), (QList<int>{-1, 1, -1, -1, -1}));
        // On the result column, "Enviado" sorts before "rechazado" when ascending.
        clic(w, 4);
        QCOMPARE(fila(w, 0).at(4), QStringLiteral("Enviado"));
        QCOMPARE(fila(w, 2).at(4), QStringLiteral("rechazado"));
        QCOMPARE(flechas(w), (QList<int>{-1, -1, -1, -1, 0}));
    }

    void resend()
    {
        historico();
        m_e->cuentaPrincipal(3);
        frmHEnvios *w = abrir();
        // With no row selected, the click shows no dialog at all.
        w->XPButton2->click();
        QVERIFY(m_e->dialogos.messages.isEmpty());

        seleccionar(w, 0);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton2->click();
        QCOMPARE(m_e->dialogos.messages.at(0).text,
                 QStringLiteral("¿Seguro que desea Reenviar el Mensaje Seleccionado? \r\n\r\n"
                                "Mensaje: b'c\r\nNúmero: 0034600000002\r\nDe fecha : 04/03/2024 "
                                "09:00:00"));
        QCOMPARE(m_e->dialogos.messages.at(0).defaultButton, 2);
        QCOMPARE(m_e->dialogos.messages.at(1).text,
                 QStringLiteral("El mensaje está listo para enviar en la Bandeja de Salida\r\n"
                                "si tiene activado el Modo Transmisor el mensaje se enviará en "
                                "unos segundos."));
        QCOMPARE(m_e->dialogos.messages.at(1).icon, runtime::Icon::Information);
        // The queued row has canal 3, the principal account, and not the history row's canal 2,
        // because no account 2 exists in this test; intento is 2.
        const db::Recordset rs = cnBaseDatos().query(
            QStringLiteral("select abonado, mensaje, intento, registro, canal from envios"));
        QCOMPARE(rs.RecordCount(), 1);
        QCOMPARE(rs.rows().first(),
                 (QVariantList{QStringLiteral("0034600000002"), QStringLiteral("b'c"), 2,
                               QStringLiteral("2024-03-05 10:30:15"), 3}));

        // No principal account: the row goes to account 0, as it always did.
        m_e->sql(QStringLiteral("update canales set principal=0"));
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton2->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios where canal=0")), 1);
    }

    // A message goes again from the account it went from while that one exists, marked as
    // sent before (its text holds the account's texts already); a row gone from the history
    // meanwhile is said, and nothing queued.
    void resendFromItsOwnAccount()
    {
        historico();
        m_e->cuentaPrincipal(3);
        // Adding account 2 lets the row that went from canal 2 go again from it, with Procedencia
        // set to 2.
        m_e->sql(QStringLiteral("insert into Canales (Canal, Nombre, Usuario, Clave, Saldo, "
                                "Principal) values (2, 'Tienda', 'u', 'c', 5, 0)"));
        frmHEnvios *w = abrir();
        seleccionar(w, 0);
        QCOMPARE(w->modelo->text(0, 3), QStringLiteral("b'c"));
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton2->click();
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios where canal = 2 and "
                                            "Mensaje = 'b''c' and Procedencia = 2")),
                 1);

        // The row leaves the table but stays in the list. The next resend reports that it is gone
        // and queues nothing, so envios keeps its single row.
        m_e->sql(QStringLiteral("delete from HEnvios where Mensaje = 'b''c'"));
        m_e->dialogos.clear();
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton2->click();
        QCOMPARE(m_e->dialogos.texts().last(),
                 QStringLiteral("El mensaje ya no está en el Histórico de Envíos: no se ha "
                                "reenviado"));
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 1);
    }

    void deleteBeforeADayKeepsThatDay()
    {
        historico();
        // The extra row sits at exactly midnight on 5 March, so it is not before 4 March.
        m_e->sql(QStringLiteral("insert into HEnvios values ('0034600000009', "
                                "'2024-03-05 00:00:00', 'hoy', 'Enviado', 1, 'x')"));
        frmHEnvios *w = abrir();
        w->txtfecha->setDate(QDate(2024, 3, 4));
        // Answering No deletes nothing, and all four rows remain.
        m_e->dialogos.queueAnswer(runtime::Answer::No);
        w->XPButton1->click();
        QCOMPARE(m_e->dialogos.messages.last().text,
                 QStringLiteral("Se van a elminar todos los mensajes con fecha anterior a "
                                "04/03/2024\r\n\r\n¿Está seguro de elminar estos mensajes?"));
        QCOMPARE(m_e->dialogos.messages.last().icon, runtime::Icon::Question);
        QCOMPARE(m_e->dialogos.messages.last().defaultButton, 2);
        QCOMPARE(w->modelo->rowCount(), 4);

        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton1->click();
        // Only 2 March and 28 February fall before 4 March. The rows for 5 March 00:00 and 4 March
        // 09:00 are kept, and the newer one is on top.
        QCOMPARE(w->modelo->rowCount(), 2);
        QCOMPARE(fila(w, 1).at(0), QStringLiteral("04/03/2024 09:00:00"));

        // All: the default answer (Enter) keeps everything, Yes deletes it.
        w->Option1_0->click();
        QVERIFY(!w->txtfecha->isEnabled());
        // No answer is queued, so the dialog takes its default, which keeps both rows.
        w->XPButton1->click();
        QCOMPARE(m_e->dialogos.messages.last().text,
                 QStringLiteral("Está seguro de querer eliminar todos los mensajes enviados del "
                                "histórico?"));
        QCOMPARE(m_e->dialogos.messages.last().defaultButton, 2);
        QCOMPARE(w->modelo->rowCount(), 2);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from HEnvios")), 2);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        w->XPButton1->click();
        QCOMPARE(w->modelo->rowCount(), 0);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from HEnvios")), 0);
    }

    // The chosen message stays chosen when a delete reads the list again and its row moves.
    void selectionKeptWhenTheListIsReadAgain()
    {
        historico();
        frmHEnvios *w = abrir();
        // In oldest-first order the rows are 28/02, 02/03 and 04/03, so b'c is at row 2 before the
        // delete.
        clic(w, 0); // oldest first
        seleccionar(w, 2);
        QCOMPARE(fila(w, 2).at(3), QStringLiteral("b'c"));
        w->txtfecha->setDate(QDate(2024, 3, 1));
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        // Deleting before 1 March removes only the 28/02 row. b'c moves up to row 1 and must be
        // the single selected row.
        w->XPButton1->click();
        QCOMPARE(w->modelo->rowCount(), 2);
        const QModelIndexList elegidas = w->ListView1->selectionModel()->selectedRows();
        QCOMPARE(elegidas.size(), 1);
        QCOMPARE(elegidas.first().row(), 1);
        QCOMPARE(fila(w, 1).at(3), QStringLiteral("b'c"));
    }

    // A database that refuses says what went wrong; nothing changes.
    void databaseErrorsAreShown_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("todos");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("resend") << QStringLiteral("before insert on envios") << false
                                << QStringLiteral("Error reenviando el mensaje: disco lleno");
        QTest::newRow("delete before a day")
            << QStringLiteral("before delete on HEnvios") << false
            << QStringLiteral("Error eliminando los mensajes: disco lleno");
        QTest::newRow("delete all") << QStringLiteral("before delete on HEnvios") << true
                                    << QStringLiteral("Error eliminando los mensajes: disco lleno");
    }

    void databaseErrorsAreShown()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, todos);
        QFETCH(QString, aviso);
        historico();
        m_e->cuentaPrincipal();
        // The trigger aborts the statement with the text "disco lleno", which the error dialog
        // must repeat.
        m_e->sql(QStringLiteral("create trigger falla ") + trigger +
                 QStringLiteral(" begin select raise(abort, 'disco lleno'); end"));
        frmHEnvios *w = abrir();
        seleccionar(w, 0);
        m_e->dialogos.queueAnswer(runtime::Answer::Yes);
        // A failing insert on envios is reached by resending. A failing delete is reached through
        // XPButton1, with 5 March as the date so that all three rows would qualify.
        if (trigger.contains(QLatin1String("envios"))) {
            w->XPButton2->click();
        } else {
            (todos ? w->Option1_0 : w->Option1_1)->click();
            w->txtfecha->setDate(QDate(2024, 3, 5));
            w->XPButton1->click();
        }
        // Exactly two dialogs appear, the confirmation and then the critical error. The tables and
        // the list keep their three history rows and zero outbox rows.
        QCOMPARE(m_e->dialogos.messages.size(), 2);
        QCOMPARE(m_e->dialogos.messages.last().text, aviso);
        QCOMPARE(m_e->dialogos.messages.last().icon, runtime::Icon::Critical);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from HEnvios")), 3);
        QCOMPARE(m_e->cuenta(QStringLiteral("select count(*) from envios")), 0);
        QCOMPARE(w->modelo->rowCount(), 3);
    }

    void longHistoryFillsInBlocksNewestFirst()
    {
        // Many rows share a second, as a batch writes them; blocks must neither skip nor repeat.
        m_e->sql(QStringLiteral(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < 4499) "
            "insert into HEnvios (Abonado, Registro, Mensaje, Resultado, Canal, crem) select "
            "'0034600' || i, datetime('2024-03-01 00:00:00', '+' || (i / 25) || ' seconds'), "
            "'m', 'Enviado', 1, 'x' from n"));
        frmHEnvios *w = abrir();
        // The first read shows only part of the history. QTRY_VERIFY waits until cargando reports
        // that the later blocks have arrived.
        QVERIFY(w->modelo->rowCount() < 4500);
        QCOMPARE(fila(w, 0).at(5), QStringLiteral("20240301000259"));
        QTRY_VERIFY(!w->cargando());
        QCOMPARE(w->modelo->rowCount(), 4500);
        QSet<QString> numeros;
        for (int r = 0; r < 4500; ++r) {
            numeros.insert(w->modelo->text(r, 1));
            if (r > 0)
                QVERIFY(w->modelo->text(r - 1, 5) >= w->modelo->text(r, 5));
        }
        QCOMPARE(numeros.size(), 4500);
    }

private:
    // Three rows with distinct dates, a quoted apostrophe in the message, three canals (1, 2, 7)
    // and one NULL sender text, which the tests above rely on.
    void historico()
    {
        m_e->sql(QStringLiteral(
            "insert into HEnvios (Abonado, Registro, Mensaje, Resultado, Canal, crem) values "
            "('0034600000001', '2024-03-02 18:00:00', 'a', 'Enviado', 1, 'Empresa'), "
            "('0034600000002', '2024-03-04 09:00:00', 'b''c', 'Enviado', 2, 'Tienda'), "
            "('0034600000003', '2024-02-28 23:59:59', 'd', 'rechazado', 7, NULL)"));
    }
    frmHEnvios *abrir()
    {
        // The window is opened by its Show entry and then found among the open forms, so the tests
        // use the instance the runtime created.
        runtime::Forms::run(QStringLiteral("frmHEnvios.Show"));
        return runtime::Forms::find<frmHEnvios>();
    }
    static QStringList fila(frmHEnvios *w, int row)
    {
        QStringList out;
        // All six columns are read, including the hidden sort key in column 5.
        for (int c = 0; c < 6; ++c)
            out << w->modelo->text(row, c);
        return out;
    }
    static void clic(frmHEnvios *w, int column)
    {
        // The header's sectionClicked signal is emitted directly, which reaches the window's
        // sorting the same way a mouse click would.
        Q_EMIT w->ListView1->header()->sectionClicked(column);
    }
    static void seleccionar(frmHEnvios *w, int row)
    {
        // ClearAndSelect with Rows replaces any earlier selection with the whole row.
        w->ListView1->selectionModel()->select(w->modelo->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
    }
    static QList<int> flechas(frmHEnvios *w)
    {
        QList<int> out;
        for (int c = 0; c < 5; ++c) {
            // The header picture role holds the arrow: 0 for ascending and 1 for descending. A
            // column without an arrow has no value and is reported as -1.
            const QVariant v = w->modelo->headerData(c, Qt::Horizontal, kHeaderPictureRole);
            out << (v.isValid() ? v.toInt() : -1);
        }
        return out;
    }

    std::unique_ptr<Entorno> m_e;
};

CVM_TEST_MAIN(tst_frmHEnvios)
#include "tst_frmhenvios.moc"
