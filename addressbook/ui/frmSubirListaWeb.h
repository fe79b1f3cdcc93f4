#pragma once

#include <QDialog>

namespace publicacion {
struct Cuenta;
}

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Publishes one local list to the platform as a web list, under a name the user types and with
// the account the user picks.
class frmSubirListaWeb : public QDialog
{
    Q_OBJECT
public:
    explicit frmSubirListaWeb(QWidget *parent = nullptr);

    qint16 iGrupo = 0;
    qint16 iCanal = -1;

    // Fills the account box; false when there is no account (the first-run check has run) or
    // the accounts cannot be read.
    bool msCargarCanales();
    // Shows the name and member count of list iGrupo.
    void msCargarDatos();
    // msCargarDatos found a column missing: the window must not be shown.
    bool baseDatosNoValida() const { return m_baseDatosNoValida; }

    void cmdPublicar_Click();

    QGroupBox *Frame1;
    QLineEdit *Nombre;
    QLineEdit *contactos;
    QLineEdit *ltag;
    QComboBox *ImageCombo1;
    QCheckBox *nborrar;
    QLabel *Label2;
    QLabel *Label7;
    QPushButton *cmdPublicar;
    QPushButton *XPButton1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void msPublicarLista(const publicacion::Cuenta &cuenta, bool borrar);

    bool m_baseDatosNoValida = false;
};
