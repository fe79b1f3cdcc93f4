#pragma once

#include "Entorno.h"

#include "controls/ShowHeaderIcon.h"
#include "runtime/Forms.h"
#include "sending/ui/frmEnvio.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QTimer>
#include <QTreeView>

// What the send window's suites share: a fresh program folder per test, the window opened with
// its timer stopped, and the main window's routines it calls recorded instead of run.
class VentanaEnvio : public QObject
{
protected:
    // The rows of a query, each as its fields joined by "|".
    static QStringList filas(const QString &sql)
    {
        QStringList out;
        const db::Recordset rs = cnBaseDatos().query(sql);
        for (const QVariantList &f : rs.rows()) {
            QStringList campos;
            for (const QVariant &v : f)
                campos << v.toString();
            out << campos.join(QLatin1Char('|'));
        }
        return out;
    }
    // The outbox whole: every row with its Id, columns and the parts already sent.
    static QStringList bandeja()
    {
        return filas(QStringLiteral("select e.Id, Registro, Canal, Abonado, Mensaje, intento, "
                                    "group_concat(p.Parte || p.Texto) from envios e left join "
                                    "EnviosPartes p on p.Id = e.Id group by e.Id order by e.Id"));
    }
    frmEnvio *abrir()
    {
        runtime::Forms::run(QStringLiteral("frmEnvio.Show"));
        frmEnvio *w = runtime::Forms::find<frmEnvio>();
        if (w)
            w->Timer1->stop();
        return w;
    }
    void encolar(int n, int canal = 1)
    {
        const int desde = m_e->cuenta(QStringLiteral("select count(*) from envios"));
        for (int i = desde; i < desde + n; ++i)
            m_e->sql(QStringLiteral("insert into envios (abonado, mensaje, intento, registro, "
                                    "canal) values (?, ?, 2, '2024-03-05 10:30:15', ?)"),
                     {QStringLiteral("00346000000%1").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("m%1").arg(i), canal});
    }
    static void seleccionar(frmEnvio *w, int row)
    {
        w->ListView1->selectionModel()->select(w->modelo->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
    }
    static int flecha(frmEnvio *w, int column)
    {
        const QVariant v = w->modelo->headerData(column, Qt::Horizontal, kHeaderPictureRole);
        return v.isValid() ? v.toInt() : -1;
    }

    std::unique_ptr<Entorno> m_e;
    int m_primeraVez = 0;
    int m_baseNoValida = 0;
    int m_forzados = 0;
    // The main window's routines, recorded instead of run.
    const runtime::Forms::ScopedAction m_acciones[3] = {
        {QStringLiteral("mdiMain.msPrimeraVez"),
         [this](const QVariantList &) {
             ++m_primeraVez;
             return QVariant();
         }},
        {QStringLiteral("mdiMain.msBaseDatosNoValida"),
         [this](const QVariantList &) {
             ++m_baseNoValida;
             return QVariant();
         }},
        {QStringLiteral("mdiMain.msForzarEnvio"), [this](const QVariantList &) {
             ++m_forzados;
             return QVariant();
         }}};
};
