#pragma once

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// The contact editor: number, name, comment, account and the lists the contact belongs to,
// saved together. Shown modally by the contacts window.
class frmNewUser : public QDialog
{
    Q_OBJECT
public:
    explicit frmNewUser(QWidget *parent = nullptr);

    // The account preselected for the contact; kept from one use of the editor to the next.
    inline static qint16 CanalContacto = 0;

    // Puts the editor in edit mode on a stored contact (its number locked).
    void EditarContacto(const QString &codigo, qint16 canal, const QString &alias,
                        const QString &comentario);
    // Fills the lists and the accounts; false when there is no account.
    bool msLoad();

    void cmdAnadir_Click();

    QLineEdit *txtAbonado;
    QLineEdit *txtAlias;
    QLineEdit *txtComentario;
    QComboBox *cmbCanales;
    QListWidget *lstGrupos;
    QPushButton *cmdAnadir;
    QPushButton *CmdSalir;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool modoEdicion() const;
    void msCargarGrupos();
    bool msCargarCuentas();
    bool msValidarDatos();
    bool msGuardarContacto();

    QList<qint64> m_canales; // account number of each item of cmbCanales
    // A stored value of the contact being edited and the text its box showed for it: a save
    // writes the stored value back when the user left the box as shown.
    struct ValorGuardado
    {
        QString valor;
        QString mostrado;
        QString escrito(const QLineEdit *box) const;
    };
    ValorGuardado m_codigo;
    ValorGuardado m_alias;
    ValorGuardado m_comentario;
};
