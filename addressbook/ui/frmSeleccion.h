#pragma once

#include "addressbook/Destinatarios.h"
#include "shell/LecturaAparte.h"

#include <QDialog>
#include <QHash>

#include <memory>
#include <optional>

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

    // Fills the contacts and the lists from the database: a large book is read on a worker
    // and listed once it is read, the lists meanwhile empty.
    void msCargarContactosYListas();
    // Whether the contacts and lists are being read.
    bool leyendo() const { return m_lector.ocupado(); }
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
    // A close asked for while the book is read is carried out once it is read.
    void done(int resultado) override;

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
    // Whether a close waits for the read to end: the choice is made.
    bool cerrando() const { return m_cierre.has_value(); }

    // Where the window keeps each list's sort direction (by list name).
    QHash<QString, int> *m_ordenes;
    QGridLayout *m_grid;
    QHBoxLayout *m_botones;

private:
    struct Lectura;
    void leerAparte();
    void leido();
    void poner(QList<QTreeWidgetItem *> contactos, QList<QTreeWidgetItem *> listas);
    void habilitarFilas(bool habilitar);
    // Sorts a list by a column, elsewhere when it is long.
    void ordenar(QTreeWidget *list, int column, Qt::SortOrder orden);
    bool ordenando() const;
    void ordenada();

    void moverContacto(QTreeWidgetItem *item);
    // Moves these rows of lstcontactos (highest first) to lstdestinos, in that order.
    void moverContactos(const QList<int> &filas);
    void anadirListas(const QList<int> &filas);
    void anadirLista(QTreeWidgetItem *item);
    void anadirADestinos(const QList<QTreeWidgetItem *> &items);
    void anadirAContactos(const QString &nombre, const QString &numero);

    // From this many contacts on, the book is read on a worker.
    static constexpr int kContactosAparte = 5000;

    std::shared_ptr<Lectura> m_lectura; // what the worker fills
    bool m_otraLectura = false;
    std::optional<int> m_cierre; // a close asked for during the read
    // Last: a picker freed under a read waits for it before anything the read uses goes.
    LecturaAparte m_lector;
};
