#include "sending/mdoSendQuadrel.h"

#include "runtime/BusyRoutine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void sinBloquear(const std::function<void()> &paso)
{
    if (!QCoreApplication::instance()) {
        paso();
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
    QObject::connect(hilo.get(), &QThread::finished, &bucle, &QEventLoop::quit);
    // Input the window system queued meanwhile would reach, afterwards, whatever stands at its
    // place by then: it is dropped under a busy cursor instead.
    const runtime::BusyRoutine ocupado;
    hilo->start();
    bucle.exec();
    hilo->wait();
    if (error)
        std::rethrow_exception(error);
}
