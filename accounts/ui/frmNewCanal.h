#pragma once

#include "runtime/db.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct ValoresCuenta;

// The account editor: the caller sets bEditar and iCanalEditado (and for an edit the boxes),
// then shows it modally. Saving checks the account on the platform first.
class frmNewCanal : public QDialog
{
    Q_OBJECT
public:
    explicit frmNewCanal(QWidget *parent = nullptr);

    bool bEditar = false;
    qint16 iCanalEditado = 0;

    // Fills the boxes from the current row of an account record set.
    void CargarCuenta(const db::Recordset &rs);
    // Selects a sender option as a click on it would.
    void Option1_Click(int index);

    QLineEdit *txtUsuario;
    QLineEdit *txtClave;
    QLineEdit *txtNombre;
    QRadioButton *Option1[3];
    QLabel *txtMovil;
    QLineEdit *txtRemitente;
    QLabel *L1;
    QLabel *L2;
    QLineEdit *txtinicio;
    QLineEdit *txtfinal;
    QCheckBox *importacion;
    QPushButton *cmdAceptar;
    QPushButton *CmdSalir;
    QPushButton *XPButton1;
    QLabel *Image4[3]; // indices 0, 1 and 4 of the information pictures
    // Values the user never sees.
    QLineEdit *txtMaxMen;
    QLineEdit *txtSMSPort;
    QLineEdit *txtSMSHost;
    QComboBox *cmbTipo;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int msOpcionRemitente() const;
    void cmdAceptar_Click();
    // Says which of name, user and password is missing and puts the cursor there; false when
    // none is.
    bool faltaCampo();
    // Saving, once the check of what was typed is over.
    // `sinClave`: the stored password, left as loaded, cannot be read here, and why.
    void alComprobar(const QString &resultado, const ValoresCuenta &valores,
                     const QString &sinClave = {});
    void XPButton1_Click();
    void Image4_Click(int index);
    void actualizarPista();

    // The edited account's registered mobile as stored: what it keeps when its check brings none.
    QString m_movilCuenta;
    // The password as the editor showed it: saved unchanged, the stored value stays, also one
    // no key here opens (shown empty).
    QString m_claveCargada;
    // The account's name and password as stored, for what is said when no key here opens it.
    QString m_nombreCargado;
    QVariant m_claveGuardada;
};

// The sender conditions.
class condiciones : public QDialog
{
    Q_OBJECT
public:
    explicit condiciones(QWidget *parent = nullptr);
};
