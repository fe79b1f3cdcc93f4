#pragma once

#include "shell/Rutinas.h"
#include "support/DialogosSobreGuion.h"

#include <QEventLoop>
#include <QTimer>

#include <functional>

// A message box that a user leaves open: the first one `elegida` picks runs its own event loop,
// as a modal box does, until `listo` holds or ten seconds pass; meanwhile, as soon as no routine
// runs, `tic` is called once. Every box is answered and recorded by `guion`.
class CajaQueQueda final : public DialogosSobreGuion
{
public:
    CajaQueQueda(runtime::ScriptedDialogs &guion, std::function<bool(const QString &)> elegida,
                 std::function<void()> tic, std::function<bool()> listo)
        : DialogosSobreGuion(guion), m_elegida(std::move(elegida)), m_tic(std::move(tic)),
          m_listo(std::move(listo))
    {}

    runtime::Answer messageBox(const runtime::MessageBoxRequest &r, QWidget *owner) override
    {
        const runtime::Answer respuesta = m_guion.messageBox(r, owner);
        if (vista || !m_elegida(r.text))
            return respuesta;
        vista = true;
        libreAlAbrir = !RutinaEnCurso::enCurso();
        QEventLoop bucle;
        QTimer mirar;
        mirar.setInterval(5);
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            if (!rutinaBajoLaCaja && !RutinaEnCurso::enCurso()) {
                rutinaBajoLaCaja = true;
                m_tic();
            }
            if (rutinaBajoLaCaja && m_listo()) {
                listoBajoLaCaja = true;
                bucle.quit();
            }
        });
        QTimer::singleShot(10000, &bucle, &QEventLoop::quit);
        mirar.start();
        bucle.exec();
        return respuesta;
    }

    // The box came; no routine ran as it came; the routine ended while it stayed open; what
    // `listo` waits for happened then too.
    bool vista = false, libreAlAbrir = false, rutinaBajoLaCaja = false, listoBajoLaCaja = false;

private:
    std::function<bool(const QString &)> m_elegida;
    std::function<void()> m_tic;
    std::function<bool()> m_listo;
};
