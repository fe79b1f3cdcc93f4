/*
 * Draws the model's first column as rows of one fixed height, so a row's place is its number times
 * that height. Every position, hit test and scroll range is therefore worked out by arithmetic
 * instead of a layout. The horizontal range comes from m_anchoMaximo, the widest line medir has
 * measured so far, either as rows arrive or on reset. Changes to rows, the current line or the
 * selection only start a 16 ms single-shot timer. repintar then refreshes the scroll ranges,
 * scrolls to a changed current line and repaints once.
 */
#include "shell/ui/VistaLog.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

VistaLog::VistaLog(QWidget *parent) : QAbstractItemView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The single-shot 16 ms timer, about one frame, gathers a burst of changes into one repaint.
    m_repintado = new QTimer(this);
    m_repintado->setSingleShot(true);
    m_repintado->setInterval(16);
    connect(m_repintado, &QTimer::timeout, this, &VistaLog::repintar);
}

void VistaLog::programarRepintado()
{
    // A timer already running is not restarted, so a steady stream of lines still repaints every
    // 16 ms instead of being pushed back by each new line.
    if (!m_repintado->isActive())
        m_repintado->start();
}

void VistaLog::repintar()
{
    updateGeometries();
    // It scrolls only when the current line changed since the last repaint; a selection change
    // alone repaints without moving the view.
    if (m_seguirActual && currentIndex().isValid())
        scrollTo(currentIndex());
    m_seguirActual = false;
    viewport()->update();
}

void VistaLog::currentChanged(const QModelIndex &current, const QModelIndex &)
{
    m_seguirActual = current.isValid();
    programarRepintado();
}

void VistaLog::selectionChanged(const QItemSelection &, const QItemSelection &)
{
    programarRepintado();
}

void VistaLog::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    // The page steps and ranges depend on the viewport's size, so they are recomputed on every
    // resize.
    updateGeometries();
}

int VistaLog::alturaFila() const
{
    // Two pixels are added to the font's height between rows.
    return fontMetrics().height() + 2;
}

int VistaLog::filas() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void VistaLog::medir(int start, int end)
{
    // Shaping every line would cost more than keeping it: only a line longer than any before
    // is measured, with room for wider letters in shorter lines.
    for (int row = start; row <= end; ++row) {
        const QString text = model()->index(row, 0, rootIndex()).data().toString();
        // Lines are compared by character count. If the first line has 40 characters and measures
        // 300 px, m_anchoMaximo becomes 300 + 37 + 8 = 345, and a later 30-character line is never
        // measured.
        if (text.size() <= m_caracteresMaximo)
            continue;
        m_caracteresMaximo = text.size();
        const int ancho = fontMetrics().horizontalAdvance(text);
        m_anchoMaximo = std::max(m_anchoMaximo, ancho + ancho / 8 + 8);
    }
}

void VistaLog::reset()
{
    // A reset forgets the widths and measures the whole new model again.
    m_anchoMaximo = 0;
    m_caracteresMaximo = 0;
    if (model() && filas() > 0)
        medir(0, filas() - 1);
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
}

QRect VistaLog::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    // A row is as wide as the viewport or the widest line, whichever is larger, so a selection is
    // highlighted across the full width.
    const int width = std::max(viewport()->width(), m_anchoMaximo);
    return {-horizontalOffset(), index.row() * alturaFila() - verticalOffset(), width,
            alturaFila()};
}

void VistaLog::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int h = alturaFila();
    const int top = index.row() * h;
    const int visible = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    // With EnsureVisible, a row above the view is aligned to the top and a row below it to the
    // bottom. With h = 18 and a 100 px viewport at value 0, row 10 (top 180) gives 180 + 18 - 100
    // = 98. A visible row leaves the bar alone, and the scroll bar clamps values outside its
    // range.
    if (hint == PositionAtTop || (hint == EnsureVisible && top < bar->value()))
        bar->setValue(top);
    else if (hint == PositionAtBottom ||
             (hint == EnsureVisible && top + h > bar->value() + visible))
        bar->setValue(top + h - visible);
    else if (hint == PositionAtCenter)
        bar->setValue(top - (visible - h) / 2);
}

QModelIndex VistaLog::indexAt(const QPoint &point) const
{
    // Negative y is refused here because integer division truncates toward zero: -5 / 18 would
    // otherwise give row 0.
    if (!model() || point.y() < 0)
        return {};
    // With h = 18, y = 40 and an offset of 90, the result is 130 / 18 = row 7.
    const int row = (point.y() + verticalOffset()) / alturaFila();
    if (row >= filas())
        return {};
    return model()->index(row, 0, rootIndex());
}

QModelIndex VistaLog::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = filas();
    if (count == 0)
        return {};
    // A page is the number of whole rows that fit in the viewport, and at least one.
    const int page = std::max(1, viewport()->height() / alturaFila());
    int row = currentIndex().isValid() ? currentIndex().row() : 0;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    default:
        break;
    }
    // Clamping keeps the cursor on the first or last row instead of leaving the list.
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

int VistaLog::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int VistaLog::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool VistaLog::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void VistaLog::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags)
{
    const int count = filas();
    if (count == 0)
        return;
    const int h = alturaFila();
    const QRect r = rect.normalized();
    // The rows under the rectangle's top and bottom edges are clamped, so dragging past the end
    // selects up to the last row.
    const int first = std::clamp((r.top() + verticalOffset()) / h, 0, count - 1);
    const int last = std::clamp((r.bottom() + verticalOffset()) / h, 0, count - 1);
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
        flags);
}

QRegion VistaLog::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        const QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
        const QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
        // Each range becomes one rectangle from its first row to its last.
        region += top.united(bottom);
    }
    return region;
}

void VistaLog::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    const int h = alturaFila();
    const int count = filas();
    const QRect area = event->rect();
    const int first = std::max(0, (area.top() + verticalOffset()) / h);
    // Only rows meeting the damaged area are painted. An empty model gives last = -1, so the loop
    // does not run.
    const int last = std::min(count - 1, (area.bottom() + verticalOffset()) / h);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // The state is rebuilt for each row, so one row's selection or focus is not carried into
        // the next.
        option.state = QStyle::State_Enabled;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (hasFocus() && index == current)
            option.state |= QStyle::State_HasFocus;
        if (isActiveWindow())
            option.state |= QStyle::State_Active;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void VistaLog::updateGeometries()
{
    const int h = alturaFila();
    const int contenido = filas() * h;
    QScrollBar *v = verticalScrollBar();
    v->setSingleStep(h);
    v->setPageStep(viewport()->height());
    // The range is the content height minus the viewport, never below 0: 100 rows of 18 px in a
    // 500 px viewport give 0..1300.
    v->setRange(0, std::max(0, contenido - viewport()->height()));
    QScrollBar *hb = horizontalScrollBar();
    // One horizontal step is four average characters wide.
    hb->setSingleStep(fontMetrics().averageCharWidth() * 4);
    hb->setPageStep(viewport()->width());
    hb->setRange(0, std::max(0, m_anchoMaximo - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void VistaLog::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Only rows directly under the root index are measured and repainted; the base class is told
    // about every insertion.
    if (parent == rootIndex()) {
        medir(start, end);
        programarRepintado();
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void VistaLog::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The base class goes first, then a repaint drops the removed rows. Widths are not measured
    // again, so the widest line seen stays until the next reset.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    viewport()->update();
}
