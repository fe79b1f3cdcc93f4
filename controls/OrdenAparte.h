#pragma once

#include "sending/Trabajador.h"

#include <QList>
#include <QObject>

class QTreeWidget;
class QTreeWidgetItem;

// A long list of items sorted without holding the windows: a list of a few thousand rows is
// sorted at once, a longer one has its rows taken out, sorted on a worker by the rule of the
// list's own sort (equal rows keep their order) and put back in one step. The list shows no rows
// meanwhile.
class OrdenAparte final : public QObject
{
    Q_OBJECT
public:
    // A list of more than `filasAparte` rows is sorted elsewhere.
    OrdenAparte(QTreeWidget *lista, int filasAparte);
    ~OrdenAparte() override;

    // Sorts the list by a column, its header's sort indicator set as a header click sets it.
    // True when the rows are sorted already; false when they are being sorted elsewhere, and
    // ordenada() says when they are back.
    bool ordenar(int columna, Qt::SortOrder orden);
    bool enCurso() const { return m_trabajador.ocupado(); }

Q_SIGNALS:
    void ordenada();

private:
    void alVolver();

    QTreeWidget *m_lista;
    int m_filasAparte;
    QList<QTreeWidgetItem *> m_filas; // out of the list while they are sorted
    // Last: a sorter freed under a sort waits for it before the rows it sorts go.
    Trabajador m_trabajador;
};
