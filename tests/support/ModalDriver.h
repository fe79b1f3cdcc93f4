#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on every modal window our own code opens, one handler per window, in order. Only
// headers, so that every suite can use it.
class ModalDriver : public QObject
{
public:
    using Handler = std::function<void(QWidget *)>;
    explicit ModalDriver(QList<Handler> handlers) : m_handlers(std::move(handlers))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == m_last || m_handlers.isEmpty())
                return;
            m_last = modal;
            seen << modal->objectName();
            // Outside the timer's own call: a handler that opens the next modal window waits
            // in it, and a timer does not fire again while its call runs.
            QMetaObject::invokeMethod(
                this,
                [modal = QPointer<QWidget>(modal), h = m_handlers.takeFirst()] {
                    if (!modal)
                        return;
                    h(modal);
                    // A failed check inside a handler must not leave the test waiting on the
                    // window.
                    if (QTest::currentTestFailed() && modal && modal->isVisible())
                        modal->close();
                },
                Qt::QueuedConnection);
        });
        m_timer.start();
    }
    QStringList seen;
    bool done() const { return m_handlers.isEmpty(); }

private:
    QList<Handler> m_handlers;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};
