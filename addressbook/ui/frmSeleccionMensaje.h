#pragma once

#include "addressbook/ui/frmSeleccion.h"
#include "scheduler/ui/TextoLimitado.h"

class QCheckBox;
class QLabel;

// The recipient picker with a message: on acceptance it hands the text and the add-name option
// to its opener through CambiaMensaje, then the recipients through sDestinos. A new one is made
// for every use.
class frmSeleccionMensaje : public frmSeleccion
{
    Q_OBJECT
public:
    explicit frmSeleccionMensaje(QWidget *parent = nullptr);

    void cmdAdd_Click() override;

    TextoLimitado *txtMensaje;
    QLabel *lblCaracteres;
    QCheckBox *Check1;

Q_SIGNALS:
    // Raised once, before sDestinos is set and the window closes; connect directly.
    void CambiaMensaje(QString &mensaje, bool &agregarNombre);

private:
    void txtMensaje_Change();

    QHash<QString, int> m_ordenesPropias;
};
