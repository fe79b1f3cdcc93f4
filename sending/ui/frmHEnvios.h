#pragma once

#include <QWidget>

class ListaModel;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTreeView;

// The sent history, newest first: sort it by any column, resend one message, delete the
// messages before a day or all of them.
class frmHEnvios : public QWidget
{
    Q_OBJECT
public:
    explicit frmHEnvios(QWidget *parent = nullptr);

    void msCargarHistorico();
    static bool EsFecha(const QString &text);
    void msBorrarAnteriores();
    void msBorrarTodos();
    void XPButton1_Click();
    void XPButton2_Click();
    void ListView1_ColumnClick(int column);

    QTreeView *ListView1;
    ListaModel *modelo;
    QGroupBox *Frame1;
    QRadioButton *Option1_0;
    QRadioButton *Option1_1;
    QDateEdit *txtfecha;
    QPushButton *XPButton1;
    QPushButton *XPButton2;
    QPushButton *cmdClose;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void colocar();
    void cerrar();
};
