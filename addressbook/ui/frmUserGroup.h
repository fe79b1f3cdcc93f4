#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

// The member editor of one contact list: contacts outside the list on the left, members on the
// right; "&Guardar" makes the list's memberships match the right-hand side.
class frmUserGroup : public QDialog
{
    Q_OBJECT
public:
    explicit frmUserGroup(QWidget *parent = nullptr);

    QString NombreLista;
    qint16 NumeroLista = -1;

    // Sets the caption and fills both sides for list NumeroLista. Throws db::Error.
    void msCargarUsuariosParaGrupo();

    void Command1_Click();
    void cmdQuitar_Click();
    void cmdTodos_Click();
    void cmdquitarTodos_Click();
    void cmdAdd_Click();
    void cmdClose_Click();
    void ColumnClick(QTreeWidget *list, int column);

    QTreeWidget *lstcontactos;
    QTreeWidget *lstLista;
    QPushButton *Command1;
    QPushButton *cmdQuitar;
    QPushButton *cmdTodos;
    QPushButton *cmdquitarTodos;
    QPushButton *cmdAdd;
    QPushButton *cmdClose;
    QLabel *lblcont;

private:
    // Appends rows of one side to the other, walking the source from its last row.
    void mover(QTreeWidget *desde, QTreeWidget *hacia, bool soloSeleccionadas);
    void moverFila(QTreeWidget *desde, QTreeWidget *hacia, int fila);

    int m_ordenContactos = 0;
    int m_ordenLista = 0;
};
