#include "controls/MarcoHijo.h"

#include <QEvent>
#include <QMdiSubWindow>

namespace {

const char kNombreFiltro[] = "seguirMarco";

class FiltroMarco : public QObject
{
public:
    FiltroMarco(QWidget *form, std::function<void()> colocar)
        : QObject(form), m_form(form), m_colocar(std::move(colocar))
    {
        setObjectName(QLatin1String(kNombreFiltro));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form->parentWidget() && event->type() == QEvent::Resize)
            m_colocar();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_form;
    std::function<void()> m_colocar;
};

} // namespace

void centrarMarco(QWidget *form)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    if (!sub || sub->isMaximized() || sub->isMinimized())
        return;
    const QWidget *principal = sub->window();
    sub->move((principal->width() - sub->width()) / 2,
              qMax(0, (principal->height() - sub->height()) / 4));
}

void seguirMarco(QWidget *form, std::function<void()> colocar)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    if (!sub)
        return;
    QObject *filtro =
        form->findChild<QObject *>(QLatin1String(kNombreFiltro), Qt::FindDirectChildrenOnly);
    if (!filtro)
        filtro = new FiltroMarco(form, colocar);
    sub->removeEventFilter(filtro);
    sub->installEventFilter(filtro);
    colocar();
}
