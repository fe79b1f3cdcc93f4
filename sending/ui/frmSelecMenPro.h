#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

// The predefined-text picker: the chosen text replaces the send window's message.
class frmSelecMenPro : public QDialog
{
    Q_OBJECT
public:
    explicit frmSelecMenPro(QWidget *parent = nullptr);

    // Shows the one instance modally and unloads it afterwards.
    static void mostrar(QWidget *owner);

    void cmdAdd_Click();

    QListWidget *lstMensajes;
    QPushButton *cmdAdd;
    QPushButton *cmdClose;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
