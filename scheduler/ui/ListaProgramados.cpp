/*
 * Keeps a tree list of programmed sends in step with the database. llenarProgramados rebuilds the
 * lines from a fresh read and stores each send's number on its item. programadoSeleccionado maps
 * the selected item back to its send through that number. programadoVigente checks that send
 * against the database before a command uses it, and refills the list when it differs. The
 * caller's QList is shared state: pointers handed out point into it and last only until the next
 * fill.
 */
#include "scheduler/ui/ListaProgramados.h"

#include "controls/ListaItem.h"
#include "controls/ListaVista.h"
#include "runtime/Dialogs.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"

#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <utility>

void seguirProgramados(QWidget *ventana, std::function<void()> recargar)
{
    // Shared by the lambda and each timer it starts: true while a reload is queued but has not run
    // yet.
    auto pedida = std::make_shared<bool>(false);
    auto pedir = [ventana, pedida, recargar = std::move(recargar)] {
        // std::exchange hands back the old flag, so a second notification in the same turn finds a
        // reload already queued and adds none.
        if (std::exchange(*pedida, true))
            return;
        // With ventana as the context, a queued reload is dropped if the window is destroyed
        // first, as are the connections below.
        QTimer::singleShot(0, ventana, [pedida, recargar] {
            *pedida = false;
            recargar();
        });
    };
    QObject::connect(&AppEvents::instance(), &AppEvents::programadosChanged, ventana, pedir);
    QObject::connect(&AppEvents::instance(), &AppEvents::databaseReopened, ventana, pedir);
}

bool llenarProgramados(QTreeWidget *list, QList<programados::Linea> &lineas)
{
    // The chosen send's number is copied here, because `antes` points into `lineas`, which is
    // replaced below.
    const programados::Linea *antes = programadoSeleccionado(list, lineas);
    const bool habiaElegido = antes != nullptr;
    const qint32 elegido = antes ? antes->codigo : 0;
    list->clear();
    try {
        lineas = programados::Lineas(cnBaseDatos());
    } catch (const db::Error &) {
        // On a read error the list stays cleared and holds no line, so nothing from the earlier
        // read can be chosen.
        lineas.clear();
        return false;
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(lineas.size());
    QTreeWidgetItem *elegida = nullptr;
    for (const programados::Linea &l : lineas) {
        auto *item = new ListaItem({l.nombre, l.mensajes, l.programado, l.ultimo});
        // Names need not be unique: the line keeps its own send's number.
        item->setData(0, Qt::UserRole, l.codigo);
        // Counts sort as numbers and runs as dates, whatever their texts.
        item->setData(1, kRolOrden, l.cuenta);
        // A run without a valid date gets no sort value.
        if (l.proxima.isValid())
            item->setData(2, kRolOrden, l.proxima);
        if (l.ultima.isValid())
            item->setData(3, kRolOrden, l.ultima);
        if (habiaElegido && elegido == l.codigo)
            elegida = item;
        items.append(item);
    }
    list->addTopLevelItems(items);
    reordenar(list);
    // Another window changed the sends under this one: the user's choice stays where it was.
    if (elegida)
        list->setCurrentItem(elegida);
    return true;
}

const programados::Linea *programadoSeleccionado(const QTreeWidget *list,
                                                 const QList<programados::Linea> &lineas)
{
    const QList<QTreeWidgetItem *> elegidos = list->selectedItems();
    // A selected line whose first column is empty counts as no selection.
    if (elegidos.isEmpty() || elegidos.first()->text(0).isEmpty())
        return nullptr;
    const qint32 codigo = elegidos.first()->data(0, Qt::UserRole).toInt();
    for (const programados::Linea &l : lineas) {
        if (l.codigo == codigo)
            return &l;
    }
    return nullptr;
}

std::optional<programados::Linea> programadoVigente(QWidget *owner, QTreeWidget *list,
                                                    QList<programados::Linea> &lineas)
{
    const programados::Linea *linea = programadoSeleccionado(list, lineas);
    if (!linea)
        return std::nullopt;
    // Copied, because refilling the list below replaces `lineas` and the line `linea` points to.
    const programados::Linea mostrada = *linea;
    programados::Vigencia vigencia;
    try {
        vigencia = programados::Comprobar(cnBaseDatos(), mostrada);
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("No se pudo leer el Envío Múltiple '") + mostrada.nombre +
                            QStringLiteral("': ") + e.description(),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, owner);
        return std::nullopt;
    }
    if (vigencia == programados::Vigencia::Igual)
        return mostrada;
    llenarProgramados(list, lineas);
    // The number may hold another send now: nothing stays chosen that the user did not choose.
    if (vigencia == programados::Vigencia::Borrado) {
        list->clearSelection();
        list->setCurrentItem(nullptr);
    }
    const QString texto =
        vigencia == programados::Vigencia::Borrado
            ? QStringLiteral("El Envío Múltiple '") + mostrada.nombre +
                  QStringLiteral("' ya no existe.\r\nLa lista se ha actualizado.")
            : QStringLiteral("El Envío Múltiple '") + mostrada.nombre +
                  QStringLiteral("' ha cambiado.\r\nLa lista se ha actualizado: revíselo antes "
                                 "de continuar.");
    runtime::MsgBox(texto, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, owner);
    return std::nullopt;
}
