#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TextoLimitado;

// Changes the text one recipient of a programmed send receives; the owner stores it.
class frmSeleccionMensaje2 : public QDialog
{
    Q_OBJECT
public:
    explicit frmSeleccionMensaje2(QWidget *parent = nullptr);

    void setId_AboAuto(qint64 id) { m_id = id; }
    void setMensaje(const QString &mensaje);

    void cmdAdd_Click();

    TextoLimitado *txtMensaje;
    QLabel *lblCaracteres;
    QPushButton *cmdAdd;
    QPushButton *cmdClose;

Q_SIGNALS:
    // Raised at most once, with the text without its leading and trailing blanks.
    void changeMensaje(qint64 Id_AboAuto, const QString &Mensaje);

private:
    void contar();

    qint64 m_id = 0;
    bool m_cambiado = false;
};
