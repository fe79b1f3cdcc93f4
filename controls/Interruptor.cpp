/*
 * Draws the switch's lamp by hand into a 32-pixel transparent pixmap. The label runs its stored
 * callback on a double click.
 */
#include "controls/Interruptor.h"

#include <QPainter>

QPixmap imagenInterruptor(bool activo)
{
    const int side = 32;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = activo ? QColor(0, 160, 0) : QColor(200, 0, 0);
    QRadialGradient glow(QPointF(12, 11), 16);
    glow.setColorAt(0, color.lighter(170));
    glow.setColorAt(1, color);
    p.setBrush(glow);
    p.setPen(QPen(color.darker(150), 1.5));
    // The circle is inset 3 pixels on every side, 26 across, with its glow centred up and to the
    // left for a highlight.
    p.drawEllipse(QRectF(3, 3, side - 6, side - 6));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    if (activo) {
        p.drawLine(QPointF(10, 16), QPointF(14, 21));
        p.drawLine(QPointF(14, 21), QPointF(22, 11));
    } else {
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    }
    return pixmap;
}

void LabelDobleClic::mouseDoubleClickEvent(QMouseEvent *)
{
    // An empty callback makes a double click do nothing.
    if (m_alDobleClic)
        m_alDobleClic();
}
