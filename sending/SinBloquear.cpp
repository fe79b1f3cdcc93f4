#include "sending/mdoSendQuadrel.h"

#include "runtime/BusyRoutine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

void sinBloquear(const std::function<void()> &paso, Entrada entrada,
                 const std::function<void()> &alTerminar)
{
    if (!QCoreApplication::instance()) {
        paso();
        if (alTerminar)
            alTerminar();
        return;
    }
    std::exception_ptr error;
    std::unique_ptr<QThread> hilo(QThread::create([&] {
        try {
            paso();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop bucle;
    bool terminado = false;
    auto terminar = [&] {
        if (std::exchange(terminado, true))
            return;
        if (!error && alTerminar) {
            try {
                alTerminar();
            } catch (...) {
                error = std::current_exception();
            }
        }
    };
    // Whatever loop runs when the step ends delivers this: a dialog the user opened meanwhile
    // does not hold back what has to follow the step at once.
    QObject::connect(hilo.get(), &QThread::finished, &bucle, [&] {
        terminar();
        bucle.quit();
    });
    // Input the window system queued meanwhile would reach, afterwards, whatever stands at its
    // place by then: held input is dropped under a busy cursor instead.
    std::optional<runtime::BusyRoutine> ocupado;
    if (entrada == Entrada::Retenida)
        ocupado.emplace();
    hilo->start();
    bucle.exec();
    hilo->wait();
    // Asked to end the program (the desktop session ends), every loop is left at once, this one
    // before the step's end reached it: what follows the step still comes before the end.
    terminar();
    if (error)
        std::rethrow_exception(error);
}
