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

    // An opener that resolves the chosen lines itself (elsewhere than on the windows' thread)
    // asks for them as they stand: sDestinos is then left alone.
    void setEntregarLineas(bool entregar) { m_entregarLineas = entregar; }
    const QList<destinatarios::Destino> &lineas() const { return m_lineas; }

    TextoLimitado *txtMensaje;
    QLabel *lblCaracteres;
    QCheckBox *Check1;

Q_SIGNALS:
    // Raised once, before sDestinos is set and the window closes; connect directly.
    void CambiaMensaje(QString &mensaje, bool &agregarNombre);

private:
    void txtMensaje_Change();

    QHash<QString, int> m_ordenesPropias;
    bool m_entregarLineas = false;
    QList<destinatarios::Destino> m_lineas;
};
