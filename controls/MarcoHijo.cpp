/*
 * Places MDI child windows inside the part of their area that the events panel leaves free.
 * areaLibre measures that part. encajarMarco shrinks a frame to fit it, and moverMarco and
 * centrarMarco place a frame within it. seguirMarco runs a placing function again on every frame
 * resize, through one event filter kept as a named child of the form.
 */
#include "controls/MarcoHijo.h"

#include "runtime/Forms.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>

namespace {

const char kNombreFiltro[] = "seguirMarco";

class FiltroMarco : public QObject
{
public:
    FiltroMarco(QWidget *form, std::function<void()> colocar)
        : QObject(form), m_form(form), m_colocar(std::move(colocar))
    {
        // The name lets seguirMarco find this filter again instead of adding a second one, so the
        // function kept is the one given on the first call.
        setObjectName(QLatin1String(kNombreFiltro));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The frame is compared with the form's current parent, so a frame the form has left no
        // longer triggers it.
        if (watched == m_form->parentWidget() && event->type() == QEvent::Resize)
            m_colocar();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_form;
    std::function<void()> m_colocar;
};

} // namespace

QRect areaLibre(const QMdiArea *area)
{
    QRect libre = area->viewport()->rect();
    // The panel belongs to the main window, which answers for it by name.
    const QVariant panel = runtime::Forms::run(QStringLiteral("frmLog.Height"));
    if (panel.isValid())
        libre.setBottom(libre.bottom() - qMax(0, panel.toInt()));
    return libre;
}

void encajarMarco(QMdiSubWindow *sub)
{
    if (!sub->mdiArea() || sub->isMaximized() || sub->isMinimized())
        return;
    const QSize libre = areaLibre(sub->mdiArea()).size();
    // The minimum size hint wins over the free size: a frame of 800x700 with 1000x450 free and a
    // hint of 300x500 becomes 800x500.
    sub->resize(sub->size().boundedTo(libre).expandedTo(sub->minimumSizeHint()));
}

void centrarMarco(QWidget *form)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    if (!sub || !sub->mdiArea() || sub->isMaximized() || sub->isMinimized())
        return;
    const QRect libre = areaLibre(sub->mdiArea());
    moverMarco(sub, QPoint(libre.x() + (libre.width() - sub->width()) / 2,
                           libre.y() + (libre.height() - sub->height()) / 4));
}

void moverMarco(QMdiSubWindow *sub, const QPoint &lugar)
{
    if (!sub->mdiArea())
        return;
    const QRect libre = areaLibre(sub->mdiArea());
    // right()+1-width is the last x that keeps the frame inside. qMax is applied last, so a frame
    // 1200 wide in 1000 free starts at the left edge.
    sub->move(qMax(libre.left(), qMin(lugar.x(), libre.right() + 1 - sub->width())),
              qMax(libre.top(), qMin(lugar.y(), libre.bottom() + 1 - sub->height())));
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
