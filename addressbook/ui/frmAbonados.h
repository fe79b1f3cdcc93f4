#pragma once

#include <QWidget>

class ListaModel;
class QLabel;
class QPushButton;
class QTreeView;

// The contacts window: every contact whose account exists, to add, edit, or delete some or
// all of them.
class frmAbonados : public QWidget
{
    Q_OBJECT
public:
    explicit frmAbonados(QWidget *parent = nullptr);

    // Reads the contacts again and refills the list and its count.
    void msCargarLista();
    // Deletes one contact with everything that names it; false (after saying why) when it
    // could not be deleted.
    bool msEliminarContacto(const QString &numero);

    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdDeletetodos_Click();
    void ListView1_ColumnClick(int column);

    QTreeView *ListView1;
    ListaModel *modelo;
    QLabel *lblcont;
    QPushButton *cmdAdd;
    QPushButton *cmdEdit;
    QPushButton *cmdDelete;
    QPushButton *cmdDeletetodos;
    QPushButton *cmdClose;

    QSize sizeHint() const override;

    static constexpr int kColumnaNumero = 1;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void eliminar(bool soloSeleccionados);
    void cerrar();
};
