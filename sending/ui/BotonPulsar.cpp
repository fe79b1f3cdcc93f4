/*
 * Any button press emits MouseDown at once; QPushButton's own press handling never runs.
 */
#include "sending/ui/BotonPulsar.h"

#include <QMouseEvent>

void BotonPulsar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT MouseDown();
}
