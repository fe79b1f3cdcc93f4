#pragma once

#include <QLabel>
#include <QPixmap>

#include <functional>

// The picture of an on/off switch: a lit green lamp with a tick while on, a red one with a cross
// while off.
QPixmap imagenInterruptor(bool activo);

// A picture that answers a double click.
class LabelDobleClic : public QLabel
{
public:
    LabelDobleClic(std::function<void()> alDobleClic, QWidget *parent)
        : QLabel(parent), m_alDobleClic(std::move(alDobleClic))
    {}

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    std::function<void()> m_alDobleClic;
};
