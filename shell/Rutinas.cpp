/*
 * Keeps a process-wide list of the routines now running and decides from it whether an action may
 * start and whether the program or a window may close. Each RutinaEnCurso appends itself when
 * built and removes itself when destroyed; the removal that leaves the list empty emits
 * CompuertaAbierta's signal. Given a window, a routine also installs a filter on it that swallows
 * Close events and shows why. MotivoOcupado and the Rechazar functions read the list and word
 * their message through aviso.
 */
#include "shell/Rutinas.h"

#include "runtime/Dialogs.h"

#include <QEvent>
#include <QList>
#include <QObject>

#include <utility>

namespace {

QList<const RutinaEnCurso *> &rutinas()
{
    // A function-local static, so it exists before the first routine registers; routines are
    // appended in start order, so the first entry is the oldest still running.
    static QList<const RutinaEnCurso *> r;
    return r;
}

// What runs, then what to wait for and what `despues` says to do then.
QString aviso(Rutina rutina, const QString &despues)
{
    QString hace, termine;
    // Both import kinds share one wording. Example: aviso(Saldo, " e inténtelo de nuevo") ends
    // "Espere a que termine la consulta e inténtelo de nuevo."
    switch (rutina) {
    case Rutina::Envio:
        hace = QStringLiteral("realizando un envío");
        termine = QStringLiteral("el envío");
        break;
    case Rutina::Saldo:
        hace = QStringLiteral("consultando el saldo de una Cuenta");
        termine = QStringLiteral("la consulta");
        break;
    case Rutina::Publicacion:
        hace = QStringLiteral("publicando una Lista Web");
        termine = QStringLiteral("la publicación");
        break;
    case Rutina::Importacion:
    case Rutina::ImportacionContactos:
        hace = QStringLiteral("realizando una importación");
        termine = QStringLiteral("la importación");
        break;
    case Rutina::Programados:
        hace = QStringLiteral("preparando los Dadovezo programados");
        termine = QStringLiteral("la preparación");
        break;
    case Rutina::AnadirDestinatarios:
        hace = QStringLiteral("añadiendo Contactos a un Envío Múltiple");
        termine = QStringLiteral("de añadirlos");
        break;
    case Rutina::BorrarContactos:
        hace = QStringLiteral("eliminando sus Contactos");
        termine = QStringLiteral("la eliminación");
        break;
    case Rutina::BorrarDestinatarios:
        hace = QStringLiteral("eliminando los Contactos de un Envío Múltiple");
        termine = QStringLiteral("la eliminación");
        break;
    }
    return QStringLiteral("Corvane Dadovezo SMS está ahora mismo ") + hace +
           QStringLiteral(".\r\n\r\nEspere a que termine ") + termine + despues + QLatin1Char('.');
}

void mostrar(const QString &texto, QWidget *owner)
{
    // An OK-only exclamation box with owner as its parent.
    runtime::MsgBox(texto, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, owner);
}

void rechazar(Rutina rutina, const QString &cerrar, QWidget *owner)
{
    mostrar(aviso(rutina, QStringLiteral(" para cerrar ") + cerrar), owner);
}

// Refuses the close of the window a routine runs for: whether the close box, a frame's close or
// the window's own "Cerrar" asks, the window is not destroyed under the routine's handler.
class GuardaCierre final : public QObject
{
public:
    GuardaCierre(Rutina rutina, QWidget *owner) : m_rutina(rutina), m_owner(owner) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Other events go on to the base handler unchanged.
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        // ignore() marks the close as refused, and returning true stops the event here, so the
        // window stays open.
        event->ignore();
        rechazar(m_rutina, QStringLiteral("la ventana"), m_owner);
        return true;
    }

private:
    Rutina m_rutina;
    QWidget *m_owner;
};

} // namespace

RutinaEnCurso::RutinaEnCurso(Rutina rutina, VentanaRutina ventana) : m_rutina(rutina)
{
    // Without a window no filter is installed; the routine still joins the list and blocks starts.
    if (ventana.objeto) {
        // m_guarda owns the filter, so the filter is destroyed together with the routine.
        m_guarda = std::make_unique<GuardaCierre>(rutina, ventana.owner);
        ventana.objeto->installEventFilter(m_guarda.get());
    }
    rutinas().append(this);
}

RutinaEnCurso::~RutinaEnCurso()
{
    rutinas().removeOne(this);
    // Emitted only when the list becomes empty, that is, when the last of several overlapping
    // routines ends.
    if (rutinas().isEmpty())
        Q_EMIT CompuertaAbierta::instance().abierta();
}

CompuertaAbierta &CompuertaAbierta::instance()
{
    static CompuertaAbierta c;
    return c;
}

std::optional<Rutina> RutinaEnCurso::enCurso()
{
    if (rutinas().isEmpty())
        return std::nullopt;
    return rutinas().constFirst()->m_rutina;
}

std::optional<QString> MotivoOcupado()
{
    // The predicate is true of every kind, so any running routine blocks a start.
    return MotivoOcupado([](Rutina) { return true; });
}

std::optional<QString> MotivoOcupado(const std::function<bool(Rutina)> &choca)
{
    // The list is walked in start order; the first routine the predicate accepts supplies the
    // message.
    for (const RutinaEnCurso *r : std::as_const(rutinas())) {
        if (choca(r->rutina()))
            return MotivoRutina(r->rutina());
    }
    return std::nullopt;
}

QString MotivoRutina(Rutina rutina)
{
    return aviso(rutina, QStringLiteral(" e inténtelo de nuevo"));
}

bool RechazarInicio(QWidget *owner)
{
    const std::optional<QString> motivo = MotivoOcupado();
    if (motivo)
        mostrar(*motivo, owner);
    // True means refused, and the box has already been shown.
    return motivo.has_value();
}

bool RechazarSalida(QWidget *owner)
{
    const std::optional<Rutina> rutina = RutinaEnCurso::enCurso();
    if (rutina)
        rechazar(*rutina, QStringLiteral("la aplicación"), owner);
    return rutina.has_value();
}
