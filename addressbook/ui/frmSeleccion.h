#pragma once

#include "addressbook/Destinatarios.h"

#include <QDialog>
#include <QHash>

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The recipient picker: contacts one by one and whole lists, resolved on acceptance into
// contact names joined by ";" in sDestinos, and into those very contacts by number.
class frmSeleccion : public QDialog
{
    Q_OBJECT
public:
    explicit frmSeleccion(QWidget *parent = nullptr);

    // Shows the one instance modally; true when the user accepted.
    static bool mostrar(QWidget *owner = nullptr);

    void msCargarContactosYListas();
    void msDeseleccionarContactos();
    // Resolves the chosen lines into elegidos() and returns their names joined by ";".
    QString SeleccionarDestinatarios();
    // The contacts the last accepted picker resolved, in the order of the names it gave:
    // names are not unique, so an opener that shows the names sends by these.
    static QList<destinatarios::Contacto> &elegidos();
    // The chosen lines as they stand, unresolved.
    QList<destinatarios::Destino> lineasElegidas() const;
    void Command1_Click();
    void cmdTodos_Click();
    void Command2_Click();
    void cmdTodoslista_Click();
    void cmdVaciarLista_Click();
    void cmdBuscar_Click();
    virtual void cmdAdd_Click();
    void ColumnClick(QTreeWidget *list, int column);

    QTreeWidget *lstcontactos;
    QTreeWidget *lstlistas;
    QTreeWidget *lstdestinos;
    QPushButton *Command1;
    QPushButton *cmdTodos;
    QPushButton *Command2;
    QPushButton *cmdTodoslista;
    QPushButton *cmdVaciarLista;
    QPushButton *cmdBuscar;
    QLineEdit *txtBuscar;
    QPushButton *cmdAdd;
    QPushButton *cmdClose;

protected:
    // Where the window keeps each list's sort direction (by list name).
    QHash<QString, int> *m_ordenes;
    QGridLayout *m_grid;
    QHBoxLayout *m_botones;

private:
    void moverContacto(QTreeWidgetItem *item);
    // Moves these rows of lstcontactos (highest first) to lstdestinos, in that order.
    void moverContactos(const QList<int> &filas);
    void anadirListas(const QList<int> &filas);
    void anadirLista(QTreeWidgetItem *item);
    void anadirADestinos(const QList<QTreeWidgetItem *> &items);
    void anadirAContactos(const QString &nombre, const QString &numero);
};
