#include "runtime/Forms.h"

#include "runtime/BusyRoutine.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <utility>

namespace runtime::Forms {
namespace detail {

namespace {
QHash<std::type_index, QPointer<QWidget>> &slots()
{
    static QHash<std::type_index, QPointer<QWidget>> s;
    return s;
}
} // namespace

QPointer<QWidget> &slot(std::type_index type)
{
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
    m_previous = actions().value(m_name);
    actions().insert(m_name, std::move(action));
}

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
    for (const QPointer<QWidget> &p : detail::slots()) {
        if (p)
            out << p.data();
    }
    return out;
}

} // namespace runtime::Forms

namespace {

// Drops the user's input while a routine that works on the database in slices runs
// (runtime::BusyRoutine), under a busy cursor. The event loop runs between its slices and hands
// input in as it comes: dropped there, it is never replayed later on whatever stands there then.
class BusyInputFilter final : public QObject
{
public:
    void begin()
    {
        // Without windows there is no input to drop.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        m_modalAtStart = QApplication::activeModalWidget();
        if (!m_installed) {
            qApp->installEventFilter(this);
            m_installed = true;
        }
        m_dropping = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }

    void end()
    {
        if (!m_dropping)
            return;
        m_dropping = false;
        QApplication::restoreOverrideCursor();
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!m_dropping || !isInput(event->type()))
            return false;
        // A dialog opened meanwhile (a message the routine shows) takes its answer.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != m_modalAtStart) {
            QWidget *target = qobject_cast<QWidget *>(receiver);
            if (!target && receiver->isWindowType()) {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (static_cast<QObject *>(w->windowHandle()) == receiver)
                        target = w;
                }
            }
            if (target && target->window() == modal)
                return false;
        }
        return true;
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

    QPointer<QWidget> m_modalAtStart;
    bool m_installed = false;
    bool m_dropping = false;
};

BusyInputFilter &busyInputFilter()
{
    static BusyInputFilter *f = new BusyInputFilter;
    return *f;
}

// Every program with windows links this file: the busy routines are theirs from the start.
[[maybe_unused]] const bool kBusyRoutineReady = [] {
    runtime::BusyRoutine::setHooks([] { busyInputFilter().begin(); },
                                   [] { busyInputFilter().end(); });
    return true;
}();

} // namespace
