/*
 * Sorts a QTreeWidget's rows at once when there are few. Otherwise it takes them out of the list,
 * stable-sorts them on a worker and puts them back in alVolver, which then emits ordenada.
 */
#include "controls/OrdenAparte.h"

#include "controls/ListaItem.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

OrdenAparte::OrdenAparte(QTreeWidget *lista, int filasAparte)
    : QObject(lista), m_lista(lista), m_filasAparte(filasAparte)
{}

OrdenAparte::~OrdenAparte()
{
    // Rows still out of the list are owned here. Waiting first keeps the worker from sorting items
    // that are already freed.
    m_trabajador.esperar();
    qDeleteAll(m_filas);
}

bool OrdenAparte::ordenar(int columna, Qt::SortOrder orden)
{
    if (m_lista->topLevelItemCount() <= m_filasAparte) {
        m_lista->sortItems(columna, orden);
        return true;
    }
    m_lista->header()->setSortIndicator(columna, orden);
    m_filas = m_lista->invisibleRootItem()->takeChildren();
    m_trabajador.empezar(
        this,
        [this, columna, orden] {
            auto menor = [columna](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
                return ListaItem::menor(*a, *b, columna);
            };
            if (orden == Qt::AscendingOrder)
                std::stable_sort(m_filas.begin(), m_filas.end(), menor);
            else
                std::stable_sort(m_filas.begin(), m_filas.end(),
                                 [&menor](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
                                     // Swapping the arguments reverses the order, and stable_sort
                                     // still keeps equal rows in their earlier order.
                                     return menor(b, a);
                                 });
        },
        &OrdenAparte::alVolver);
    return false;
}

void OrdenAparte::alVolver()
{
    try {
        m_trabajador.recoger();
    } catch (...) {
        // The rows go back in the order they had.
    }
    // Emptying m_filas hands the items over to the list, so the destructor does not free them.
    m_lista->addTopLevelItems(std::exchange(m_filas, {}));
    Q_EMIT ordenada();
}
