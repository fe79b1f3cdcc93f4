#include "runtime/Forms.h"

#include <QApplication>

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
    if (it == actions().constEnd())
        return {};
    return (*it)(args);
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
