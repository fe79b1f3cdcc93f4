#include "sending/mdoSendQuadrel.h"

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
    hilo->start();
    bucle.exec(QEventLoop::ExcludeUserInputEvents);
    hilo->wait();
    if (error)
        std::rethrow_exception(error);
}
