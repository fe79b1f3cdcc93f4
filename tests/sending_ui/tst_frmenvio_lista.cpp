#include "VentanaEnvio.h"

#include "controls/ListaModel.h"
#include "shell/AppEvents.h"
#include "support/TestMain.h"

#include <QHeaderView>
#include <QLabel>

#include <algorithm>

// The send window's outbox list: when it is read again, in what order, and what stays chosen.
class tst_frmEnvioLista final : public VentanaEnvio
{
    Q_OBJECT

    // The Ids the list shows, top to bottom.
    static QStringList ids(frmEnvio *w)
    {
        QStringList out;
        for (int i = 0; i < w->modelo->rowCount(); ++i)
            out << w->modelo->text(i, 0);
        return out;
    }

private Q_SLOTS:
    void init() { m_e.reset(new Entorno); }
    void cleanup() { m_e.reset(); }

    void refreshRules()
    {
        m_e->cuentaPrincipal();
        encolar(2);
        frmEnvio *w = abrir();
        QCOMPARE(w->modelo->rowCount(), 2);
        QCOMPARE(w->cuentaRecordada(), 2);

        // One row sent while another is queued: the count stays, the list follows all the same.
        m_e->sql(QStringLiteral("delete from envios where Id = 1"));
        encolar(1);
        w->Timer1_Timer();
        QCOMPARE(ids(w), (QStringList{"2", "3"}));
        // Whoever changes the outbox says so, and the list follows whatever changed.
        m_e->sql(QStringLiteral("update envios set mensaje='cambiado'"));
        Q_EMIT AppEvents::instance().outboxChanged();
        QCOMPARE(w->modelo->text(0, 4), QStringLiteral("cambiado"));

        // Emptied by a send, then the same number queued again: refilled.
        m_e->sql(QStringLiteral("delete from envios"));
        w->Timer1_Timer();
        QCOMPARE(w->modelo->rowCount(), 0);
        QCOMPARE(w->lblcont->text(), QString());
        encolar(2);
        w->Timer1_Timer();
        QCOMPARE(w->modelo->rowCount(), 2);
        QCOMPARE(w->lblcont->text(), QStringLiteral("2 mensajes listos para enviar"));

        // A forced refill shows changed content.
        m_e->sql(QStringLiteral("update envios set mensaje='cambiado'"));
        runtime::Forms::run(QStringLiteral("frmEnvio.msActualizaLista"));
        QCOMPARE(w->modelo->text(0, 4), QStringLiteral("cambiado"));

        // Rows of an account that no longer exists are neither listed nor counted.
        m_e->sql(QStringLiteral("insert into envios (abonado, mensaje, intento, registro, canal) "
                                "values ('0034600000000', 'x', 2, '2024-03-05 10:00:00', 9)"));
        w->msActualizaLista();
        QCOMPARE(w->modelo->rowCount(), 2);
    }

    void columnSortFlipsForTheWholeList()
    {
        m_e->cuentaPrincipal();
        encolar(12);
        frmEnvio *w = abrir();
        QCOMPARE(flecha(w, 0), 0);
        QCOMPARE(w->modelo->text(0, 0), QStringLiteral("1"));

        w->ListView1->header()->sectionClicked(4);
        QCOMPARE(w->modelo->text(0, 4), QStringLiteral("m9"));
        QCOMPARE(flecha(w, 4), 1);
        QCOMPARE(flecha(w, 0), -1);

        // Another column also reverses the direction; the Id sorts as a number.
        w->ListView1->header()->sectionClicked(0);
        QCOMPARE(flecha(w, 0), 0);
        QCOMPARE(flecha(w, 4), -1);
        QCOMPARE(ids(w).mid(0, 3), (QStringList{"1", "2", "3"}));
        QCOMPARE(ids(w).last(), QStringLiteral("12"));

        // A refill keeps the order.
        encolar(1);
        w->Timer1_Timer();
        QCOMPARE(w->modelo->rowCount(), 13);
        QCOMPARE(ids(w).mid(8), (QStringList{"9", "10", "11", "12", "13"}));
    }

    // Ids sort as numbers and dates as dates, either way: never 10 before 9, nor a day of
    // February after one of March because its day is later.
    void sortsNumbersAndDatesByValue_data()
    {
        QTest::addColumn<int>("columna");
        QTest::addColumn<QStringList>("ascendente");
        QTest::newRow("Id") << 0 << QStringList{"9", "10", "11", "12"};
        QTest::newRow("Fecha") << 1 << QStringList{"11", "12", "9", "10"};
    }
    void sortsNumbersAndDatesByValue()
    {
        QFETCH(int, columna);
        QFETCH(QStringList, ascendente);
        m_e->cuentaPrincipal();
        encolar(12);
        m_e->sql(QStringLiteral("delete from envios where Id < 9"));
        m_e->sql(QStringLiteral("update envios set registro = case Id when 9 then "
                                "'2024-02-28 08:00:00' when 10 then '2024-03-05 10:30:15' when "
                                "11 then '2023-12-31 23:59:59' else '2024-01-15 12:00:00' end"));
        frmEnvio *w = abrir();
        QCOMPARE(w->modelo->text(ids(w).indexOf("9"), 1), QStringLiteral("28/02 08:00:00"));
        QStringList descendente = ascendente;
        std::reverse(descendente.begin(), descendente.end());
        w->ListView1->header()->sectionClicked(columna);
        const QStringList primero = ids(w);
        QVERIFY2(primero == ascendente || primero == descendente, qPrintable(primero.join(' ')));
        w->ListView1->header()->sectionClicked(columna);
        QCOMPARE(ids(w), primero == ascendente ? descendente : ascendente);
    }

    // An import that stored many lines: the list is read again elsewhere and handed over in one
    // step, with the row the user chose still chosen, the order they chose and the new count;
    // until then the list shows what it showed.
    void largeRefillKeepsWhatTheUserSees()
    {
        m_e->cuentaPrincipal();
        auto llenar = [this](int desde, int n) {
            m_e->sql(QStringLiteral("with recursive n(i) as (select ? union all select i+1 from n "
                                    "where i < ?) insert into envios (abonado, mensaje, intento, "
                                    "registro, canal) select '0034699' || printf('%06d', i), "
                                    "'m' || printf('%06d', i), 2, '2024-03-05 10:30:15', 1 "
                                    "from n"),
                     {desde, desde + n - 1});
        };
        llenar(0, 25000);
        frmEnvio *w = abrir();
        QCOMPARE(w->modelo->rowCount(), 25000);
        // Newest message first, whichever way the header was clicked before.
        w->ListView1->header()->sectionClicked(4);
        if (w->modelo->text(0, 4) != QLatin1String("m024999"))
            w->ListView1->header()->sectionClicked(4);
        QCOMPARE(w->modelo->text(0, 4), QStringLiteral("m024999"));
        w->ListView1->setCurrentIndex(w->modelo->index(10, 0));
        const QString elegida = w->modelo->text(10, 0);

        llenar(25000, 5000);
        Q_EMIT AppEvents::instance().importStored();
        QCOMPARE(w->modelo->rowCount(), 25000);
        QVERIFY(QTest::qWaitFor([w] { return w->modelo->rowCount() == 30000; }));
        QCOMPARE(w->lblcont->text(), QStringLiteral("30000 mensajes listos para enviar"));
        QCOMPARE(w->cuentaRecordada(), 30000);
        QCOMPARE(w->modelo->text(0, 4), QStringLiteral("m029999"));
        const QModelIndexList sel = w->ListView1->selectionModel()->selectedRows();
        QCOMPARE(sel.size(), 1);
        QCOMPARE(w->modelo->text(sel.first().row(), 0), elegida);
        QCOMPARE(sel.first().row(), 5010);

        // The tick counts an outbox of that size elsewhere; below the size read elsewhere, the
        // refill that count brings is at once again, and so are the next ticks' counts.
        m_e->sql(QStringLiteral("delete from envios where Id > 100"));
        w->Timer1_Timer();
        // The windows' thread did not wait for the count.
        QCOMPARE(w->modelo->rowCount(), 30000);
        QTRY_COMPARE(w->modelo->rowCount(), 100);
        m_e->sql(QStringLiteral("delete from envios where Id > 90"));
        w->Timer1_Timer();
        QCOMPARE(w->modelo->rowCount(), 90);
    }
};

CVM_TEST_MAIN(tst_frmEnvioLista)
#include "tst_frmenvio_lista.moc"
