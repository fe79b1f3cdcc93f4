#pragma once

#include "shell/LecturaAparte.h"

#include <QWidget>

#include <memory>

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
    void leerAparte();
    void leido();

    // From this many contacts on the list is read on a worker.
    static constexpr int kContactosAparte = 20000;

    bool m_borrando = false; // every contact is being deleted
    bool m_otraLectura = false;
    std::shared_ptr<ListaModel> m_nuevo; // being read on the worker
    // Last: a window closed under a read waits for it before anything the read uses goes.
    LecturaAparte m_lector;
    void cerrar();
};
