#pragma once

#include "runtime/db.h"

#include <QWidget>

class QPushButton;
class QTreeWidget;
class XPButton;

// The local contact lists: create, rename and delete lists, edit their members and publish one
// to the platform.
class frmGrupos : public QWidget
{
    Q_OBJECT
public:
    explicit frmGrupos(QWidget *parent = nullptr);

    // Reads the lists again and refills the window's list.
    void msAbrirListas();
    void msCargarLista();

    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdUsuarios_Click();
    void cmdPublicar_MouseDown();
    void ListView1_ColumnClick(int column);

    QTreeWidget *ListView1;
    QPushButton *cmdAdd;
    QPushButton *cmdEdit;
    QPushButton *cmdDelete;
    QPushButton *cmdUsuarios;
    QPushButton *cmdClose;
    XPButton *cmdPublicar;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Moves the record set to the first list named as the selected row; false when none.
    bool buscarSeleccionada();
    void abrirMiembros(const QString &nombre, qint64 grupo);
    void cerrar();

    db::Recordset adoPrimaryRS;
};
