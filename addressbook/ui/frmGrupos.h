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
    // Moves the record set, read again, to the list of the selected line by its number; false
    // when no line is selected or its list is gone or renamed (which is said).
    bool buscarSeleccionada();
    // Says that the chosen list is gone or changed, and lists what there is.
    void listaAusente();
    // The list at the record set's row as a question names it: name and number.
    QString listaElegida() const;
    void abrirMiembros(const QString &nombre, qint64 grupo);
    void cerrar();

    db::Recordset adoPrimaryRS;
};
