#include "scheduler/ui/ListaProgramados.h"

#include "controls/ListaItem.h"
#include "controls/ListaVista.h"
#include "shell/mdoMain.h"

#include <QTreeWidget>

bool llenarProgramados(QTreeWidget *list, QList<programados::Linea> &lineas)
{
    list->clear();
    try {
        lineas = programados::Lineas(cnBaseDatos());
    } catch (const db::Error &) {
        lineas.clear();
        return false;
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(lineas.size());
    for (const programados::Linea &l : lineas) {
        auto *item = new ListaItem({l.nombre, l.mensajes, l.programado, l.ultimo});
        // Names need not be unique: the line keeps its own send's number.
        item->setData(0, Qt::UserRole, l.codigo);
        items.append(item);
    }
    list->addTopLevelItems(items);
    reordenar(list);
    return true;
}

const programados::Linea *programadoSeleccionado(const QTreeWidget *list,
                                                 const QList<programados::Linea> &lineas)
{
    const QList<QTreeWidgetItem *> elegidos = list->selectedItems();
    if (elegidos.isEmpty() || elegidos.first()->text(0).isEmpty())
        return nullptr;
    const qint32 codigo = elegidos.first()->data(0, Qt::UserRole).toInt();
    for (const programados::Linea &l : lineas) {
        if (l.codigo == codigo)
            return &l;
    }
    return nullptr;
}
