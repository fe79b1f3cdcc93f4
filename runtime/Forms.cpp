/*
 * Keeps at most one live widget per window class, in a static hash from the class's type_index to
 * a QPointer that goes null once that widget is deleted. track() makes closing a window delete it,
 * so the slot empties and the next get<T> builds a fresh one. Routines are held in a second static
 * table keyed by lower-cased name; run() dispatches through it, and ScopedAction swaps an entry
 * for its lifetime. showChild() goes through an optional host function. Hooks installed at static
 * initialisation give BusyRoutine a busy cursor, set only under a QApplication.
 */
#include "runtime/Forms.h"

#include "runtime/BusyRoutine.h"

#include <QApplication>
#include <QPointer>

#include <utility>

namespace runtime::Forms {
namespace detail {

namespace {
// A function-local static is built on first call, so the table exists whatever the order of static
// initialisation.
QHash<std::type_index, QPointer<QWidget>> &slots()
{
    static QHash<std::type_index, QPointer<QWidget>> s;
    return s;
}
} // namespace

QPointer<QWidget> &slot(std::type_index type)
{
    // operator[] inserts a null QPointer for a type not seen before, and get<T> then assigns the
    // new form through the returned reference.
    return slots()[type];
}

void track(QWidget *form)
{
    // Closing a window unloads it: the next use starts from a fresh instance.
    form->setAttribute(Qt::WA_DeleteOnClose, true);
}

} // namespace detail

bool IsFormLoaded(const QString &objectName)
{
    // Tracked windows are checked first, then every top-level widget, so an untracked window with
    // that object name also counts; the comparison is case-sensitive.
    for (QWidget *w : loaded()) {
        if (w->objectName() == objectName)
            return true;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == objectName)
            return true;
    }
    return false;
}

namespace {
QHash<QString, Action> &actions()
{
    static QHash<QString, Action> a;
    return a;
}
std::function<void(QWidget *)> &childHost()
{
    static std::function<void(QWidget *)> h;
    return h;
}
} // namespace

bool registerAction(const QString &name, Action action)
{
    // The name is lower-cased, so "frmEnvio.msCargarCanales" and "FRMENVIO.MSCARGARCANALES" share
    // one entry, and a later registration under either replaces the earlier one.
    actions().insert(name.toLower(), std::move(action));
    return true;
}

bool hasAction(const QString &name)
{
    return actions().contains(name.toLower());
}

QVariant run(const QString &name, const QVariantList &args)
{
    const auto it = actions().constFind(name.toLower());
    if (it == actions().constEnd()) {
        qWarning("No routine is registered as \"%s\"", qUtf8Printable(name));
        return {};
    }
    return (*it)(args);
}

ScopedAction::ScopedAction(const QString &name, Action action) : m_name(name.toLower())
{
    // value() gives an empty Action when nothing was registered, which the destructor reads as
    // "remove the entry".
    m_previous = actions().value(m_name);
    actions().insert(m_name, std::move(action));
}

// The moved-from handle is left inactive, so only the new owner restores the previous routine.
ScopedAction::ScopedAction(ScopedAction &&other) noexcept
    : m_name(std::move(other.m_name)), m_previous(std::move(other.m_previous)),
      m_active(std::exchange(other.m_active, false))
{}

ScopedAction::~ScopedAction()
{
    if (!m_active)
        return;
    if (m_previous)
        actions().insert(m_name, std::move(m_previous));
    else
        actions().remove(m_name);
}

void setChildHost(std::function<void(QWidget *)> host)
{
    childHost() = std::move(host);
}

void showChild(QWidget *form)
{
    if (childHost())
        childHost()(form);
    else
        form->show();
}

QList<QWidget *> loaded()
{
    QList<QWidget *> out;
    // Slots of closed windows still hold null QPointers, and these are skipped.
    for (const QPointer<QWidget> &p : detail::slots()) {
        if (p)
            out << p.data();
    }
    return out;
}

} // namespace runtime::Forms

namespace {

// The busy pointer of the routines that work on the database from the event loop
// (runtime::BusyRoutine). Without windows there is no pointer to show.
bool &punteroPuesto()
{
    // This flag records whether the begin hook pushed a cursor, so the end hook pops only what was
    // pushed.
    static bool puesto = false;
    return puesto;
}

// Every program with windows links this file: the busy routines are theirs from the start.
[[maybe_unused]] const bool kBusyRoutineReady = [] {
    runtime::BusyRoutine::setHooks(
        [] {
            // Under a QCoreApplication without widgets no cursor is set and the flag stays false.
            if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
                return;
            QApplication::setOverrideCursor(Qt::BusyCursor);
            punteroPuesto() = true;
        },
        [] {
            // exchange reads and clears the flag in one step, so a second end call does not pop
            // another cursor.
            if (std::exchange(punteroPuesto(), false))
                QApplication::restoreOverrideCursor();
        });
    return true;
}();

} // namespace
