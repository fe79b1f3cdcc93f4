#pragma once

#include "runtime/Forms.h"
#include "shell/Rutinas.h"
#include "shell/ui/mdiMain.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

// The main window shown as the start procedure shows it, with its own cycle timer stopped: the
// test runs a cycle when it means to. The caller holds the window before it shows, since what
// runs while it shows may act on it.
inline void mostrarParada(mdiMain *main)
{
    main->show();
    if (!QTest::qWaitForWindowExposed(main))
        qFatal("the main window does not show");
    main->Timer1->stop();
    // The start procedure's balance check goes on after the window shows: it is over before the
    // test acts.
    if (!QTest::qWaitFor([] { return !RutinaEnCurso::enCurso(); }, 30000))
        qFatal("the start-up balance check does not end");
}

// Every window the test left deleted, and those waiting for a deferred delete that no event
// loop will run; the main window takes its children with it.
inline void borrarVentanas()
{
    QList<QPointer<QWidget>> ventanas;
    for (QWidget *w : runtime::Forms::loaded())
        ventanas << w;
    for (const QPointer<QWidget> &w : ventanas)
        delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
