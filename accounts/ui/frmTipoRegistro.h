#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct ValoresCuenta;

// The first-run choice: an account the user already holds, or a free sign-up. Closing it (its
// close box, Escape) chooses neither: at start-up the program then has nothing to send from and
// ends; later it is left as with "Cancelar".
class frmTipoRegistro : public QDialog
{
    Q_OBJECT
public:
    explicit frmTipoRegistro(QWidget *parent = nullptr);

    static constexpr int kRegistrado = 100;
    static constexpr int kRegistrarse = 200;
    int eleccion() const { return m_eleccion; }

    QLabel *Label1;
    QLabel *Label2;
    QPushButton *cmdUR;
    QPushButton *cmdURR;

private:
    void elegir(int eleccion);

    int m_eleccion = 0;
};

// The setup of an account the user already holds on the platform.
class frmIniCanal : public QDialog
{
    Q_OBJECT
public:
    explicit frmIniCanal(QWidget *parent = nullptr);

    // Stores the typed account as the principal one with that balance and the registered mobile
    // its check read; true when it was stored.
    bool NewChannel(const QString &saldo, const QString &movil = {});

    QLabel *Label1;
    QLineEdit *txtUsuario;
    QLineEdit *txtClave;
    QLineEdit *txtClave2;
    QPushButton *cmdAceptar;
    QPushButton *cmdCancelar;

private:
    void cmdAceptar_Click();
    // The account stored, once the check of what was typed is over.
    void alComprobar(const QString &resultado, const ValoresCuenta &valores);
};
