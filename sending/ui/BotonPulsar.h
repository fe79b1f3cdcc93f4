#pragma once

#include <QPushButton>

// A push button that acts as soon as any mouse button goes down on it, before it draws itself
// pressed, so that its action may open a modal box; the keyboard still clicks it.
class BotonPulsar : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

Q_SIGNALS:
    void MouseDown();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
