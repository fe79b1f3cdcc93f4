#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QVariant>

#include <functional>
#include <typeindex>

// One live instance per window class, created on first use and gone when it is closed, as the
// program's windows expect of each other.
namespace runtime::Forms {

namespace detail {
QPointer<QWidget> &slot(std::type_index type);
void track(QWidget *form);
} // namespace detail

// The live instance, created (not shown) when there is none.
template <class T> T *get()
{
    QPointer<QWidget> &p = detail::slot(typeid(T));
    if (!p) {
        T *form = new T();
        p = form;
        detail::track(form);
    }
    return static_cast<T *>(p.data());
}

// The live instance or nullptr.
template <class T> T *find()
{
    return static_cast<T *>(detail::slot(typeid(T)).data());
}

template <class T> bool isLoaded()
{
    return find<T>() != nullptr;
}

// Closes and destroys the instance when there is one. One whose close is refused (a routine
// runs for it) stays as it is; false then.
template <class T> bool unload()
{
    T *form = find<T>();
    if (!form)
        return true;
    if (!form->close())
        return false;
    delete form;
    return true;
}

// Is a window of this object name open (tracked or top-level)?
bool IsFormLoaded(const QString &objectName);

// Every tracked window, for the shutdown that closes them all.
QList<QWidget *> loaded();

// Windows reach each other's public routines by name ("frmEnvio.msCargarCanales"), so that a
// window can call one that lives in another part of the program.
using Action = std::function<QVariant(const QVariantList &)>;
// Returns true, so that a window's source can register its routines at static initialisation.
bool registerAction(const QString &name, Action action);
bool hasAction(const QString &name);
// Runs the routine. A name nobody registered is a fault of the caller: it is logged as a Qt
// warning (which fails a test) and gives an empty QVariant.
QVariant run(const QString &name, const QVariantList &args = {});

// A routine registered for as long as the handle lives (a test's stand-in for another window);
// the routine it replaced, or none, comes back when the handle goes.
class [[nodiscard]] ScopedAction
{
public:
    ScopedAction(const QString &name, Action action);
    ~ScopedAction();
    ScopedAction(ScopedAction &&other) noexcept;
    ScopedAction(const ScopedAction &) = delete;
    ScopedAction &operator=(const ScopedAction &) = delete;
    ScopedAction &operator=(ScopedAction &&) = delete;

private:
    QString m_name;
    Action m_previous;
    bool m_active = true;
};

// The frame that hosts modeless child windows (the main window registers itself).
void setChildHost(std::function<void(QWidget *)> host);
// Shows a window as a child of the frame, or as a window of its own when there is no frame.
void showChild(QWidget *form);

} // namespace runtime::Forms
