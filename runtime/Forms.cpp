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
