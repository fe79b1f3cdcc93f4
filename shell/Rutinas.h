#pragma once

#include <QObject>
#include <QString>

#include <cstddef>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The routines that wait on the platform or work on the database while the event loop runs: the
// windows repaint, and the close box's event comes in between two of their steps. None may be
// closed under itself: the program is not closed while one runs, nor the window it runs for.
// An import of contacts is told apart from one of messages only by what it conflicts with: the
// user hears of both as an import.
// Adding recipients to a programmed send, deleting all of them and deleting every contact are
// routines too: what they write must reach the database they started on, and nothing may close
// it under them.
enum class Rutina {
    Envio,
    Saldo,
    Publicacion,
    Importacion,
    ImportacionContactos,
    Programados,
    AnadirDestinatarios,
    BorrarContactos,
    BorrarDestinatarios,
};

// The window a routine runs for, from a pointer to any window (or none). It is taken where the
// window's class is known, so that the jobs of the core, which know no widgets, can pass it on.
struct VentanaRutina
{
    VentanaRutina() = default;
    VentanaRutina(std::nullptr_t) {}
    template <class Ventana> VentanaRutina(Ventana *ventana) : objeto(ventana), owner(ventana) {}

    QObject *objeto = nullptr;
    QWidget *owner = nullptr;
};

// One routine for as long as it lives. Given the window whose handler runs it, that window
// refuses to close meanwhile, saying what runs (its message boxes come after the routine, with
// the window as their parent).
class RutinaEnCurso
{
public:
    explicit RutinaEnCurso(Rutina rutina) : RutinaEnCurso(rutina, VentanaRutina()) {}
    RutinaEnCurso(Rutina rutina, VentanaRutina ventana);
    ~RutinaEnCurso();
    RutinaEnCurso(const RutinaEnCurso &) = delete;
    RutinaEnCurso &operator=(const RutinaEnCurso &) = delete;

    // The outermost routine running, if any.
    static std::optional<Rutina> enCurso();
    Rutina rutina() const { return m_rutina; }

private:
    Rutina m_rutina;
    std::unique_ptr<QObject> m_guarda;
};

// The one start gate: a send cycle, a due-run pass, an import, a list publication and a balance
// query each start only when none of them runs. Why one may not start now, for the user: what
// runs and to try again once it is over; nothing when none runs.
std::optional<QString> MotivoOcupado();
// The same for an action that conflicts only with some routines: worded for the first running
// routine `choca` is true of; nothing when none of them runs.
std::optional<QString> MotivoOcupado(const std::function<bool(Rutina)> &choca);
// What a save is told that finds the database held by `rutina`: what runs, and to try again once
// it is over.
QString MotivoRutina(Rutina rutina);
// An action of the user that starts a routine asks this before anything else: refused with
// MotivoOcupado's text, and true then.
bool RechazarInicio(QWidget *owner);

// Says when the gate opens: the last routine running has ended. A job that waits for the gate
// (the user's answer given while a routine ran) hears it on a later turn of the event loop and
// asks the gate again, since another routine may have started first.
class CompuertaAbierta final : public QObject
{
    Q_OBJECT
public:
    static CompuertaAbierta &instance();

Q_SIGNALS:
    void abierta();
};

// Quitting the program while a routine runs: refused, with what runs and what to wait for. True
// when refused.
bool RechazarSalida(QWidget *owner);
