#pragma once

#include "runtime/Forms.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace cvm::test {

// Deletes every window a suite left open, and those closed but still waiting for a deferred
// delete that no event loop will run, so that the leak check sees only real leaks.
inline void cerrarVentanas()
{
    QList<QPointer<QWidget>> ventanas;
    for (QWidget *w : runtime::Forms::loaded())
        ventanas << w;
    for (QWidget *w : QApplication::topLevelWidgets())
        ventanas << w;
    for (const QPointer<QWidget> &w : ventanas) {
        if (w && !w->parentWidget())
            delete w.data();
    }
    for (const QPointer<QWidget> &w : ventanas) {
        if (w)
            delete w.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace cvm::test
