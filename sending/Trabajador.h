#pragma once

#include "runtime/Causas.h"

#include <QObject>
#include <QThread>

#include <exception>
#include <memory>
#include <utility>

// The worker of a job (a batch, a balance query, a list publication): the one step that waits on
// the platform, run on a thread of its own, whose end resumes the job on the job's own thread.
// Until then what the step works on is the step's; what it threw is given back to the job there.
class Trabajador
{
public:
    Trabajador() = default;
    Trabajador(const Trabajador &) = delete;
    Trabajador &operator=(const Trabajador &) = delete;
    // Only a program that ends under a post gets here with the step running: it is waited for
    // rather than destroyed while it runs.
    ~Trabajador() { esperar(); }

    // Waits for a step still running.
    void esperar()
    {
        if (m_hilo)
            m_hilo->wait();
    }

    // Whether a step was started and not yet collected.
    bool ocupado() const { return m_hilo != nullptr; }

    // Runs `paso` on the worker's thread; `alVolver`, a slot of `trabajo`, runs once it is over.
    template <class Paso, class Trabajo>
    void empezar(Trabajo *trabajo, Paso paso, void (Trabajo::*alVolver)())
    {
        m_error = nullptr;
        m_hilo.reset(QThread::create([this, paso = std::move(paso)]() mutable {
            try {
                paso();
            } catch (...) {
                m_error = std::current_exception();
            }
        }));
        QObject::connect(m_hilo.get(), &QThread::finished, trabajo, alVolver);
        m_hilo->start();
    }

    // Called from `alVolver`: the step is over; throws what it threw.
    void recoger()
    {
        esperar();
        m_hilo.reset();
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

    // The same, for a job that only reports a failure: its cause, or an empty text.
    QString recogerFallo()
    {
        try {
            recoger();
        } catch (...) {
            return runtime::causaDeExcepcion(std::current_exception());
        }
        return {};
    }

private:
    std::unique_ptr<QThread> m_hilo;
    std::exception_ptr m_error;
};
