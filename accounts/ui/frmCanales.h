#pragma once

#include "runtime/db.h"

#include <QWidget>

class QPushButton;
class XPButton;
class QTreeWidget;
namespace Canales {
struct Retencion;
}

// The accounts window: lists the accounts and adds, edits, deletes, makes principal, checks the
// balance of one, opens its top-up page or signs up a new one on the platform.
class frmCanales : public QWidget
{
    Q_OBJECT
public:
    explicit frmCanales(QWidget *parent = nullptr);

    // Requeries the record set and refills the list.
    void msrefrescar();
    // The fill found a column missing while the window was being loaded: it must not be shown.
    bool baseDatosNoValida() const { return m_baseDatosNoValida; }

    QTreeWidget *ListView1;
    QPushButton *cmdAdd;
    QPushButton *cmdEdit;
    QPushButton *cmdDelete;
    QPushButton *cmdPrede;
    QPushButton *cmdRegistro;
    QPushButton *cmdClose;
    XPButton *cmdGetSaldo;
    XPButton *cmdRecarga;

    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdPrede_Click();
    void cmdGetSaldo_Click();
    void cmdRecarga_MouseDown();
    void cmdRegistro_Click();
    void ListView1_ColumnClick(int column);

    QSize sizeHint() const override { return QSize(780, 360); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool msLlenarLista();
    // Moves the record set to the account of the selected line, found by its number; false
    // when no line is selected or its account is gone or renamed (which is said).
    bool buscarSeleccionada();
    // The account at the record set's row as a question names it: name and number.
    QString cuentaElegida() const;
    // Refuses the delete, saying what holds the account; false when nothing does.
    bool rechazarRetenida(const Canales::Retencion &retenida);
    void requery();
    void recargarEnvio();
    // The balance query's answer, once it is over.
    // `sinClave`: the account's password cannot be read here, and why.
    void alConsultarSaldo(const QString &resultado, const QString &sinClave);
    void colocar();
    void descargar();

    db::Recordset adoPrimaryRS;
    bool m_baseDatosNoValida = false;
    bool m_ordenada = false;
    int m_columnaOrden = 0;
};
