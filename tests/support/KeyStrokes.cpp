/*
 * Feeds key events to windows, directly or through the window system's queue, each call stepping a
 * shared clock by 40 ms.
 */
#include "KeyStrokes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

QString textOf(int key)
{
    // Only Return, Space and Escape carry text; other keys send none.
    if (key == Qt::Key_Return)
        return QStringLiteral("\r");
    if (key == Qt::Key_Space)
        return QStringLiteral(" ");
    if (key == Qt::Key_Escape)
        return QStringLiteral("\x1b");
    return {};
}

} // namespace

void KeyStrokes::Press(QWindow* window, int key)
{
    m_time += 40;
    Send(window, QEvent::KeyPress, key, false);
}

void KeyStrokes::Release(QWindow* window, int key)
{
    m_time += 40;
    Send(window, QEvent::KeyRelease, key, false);
}

void KeyStrokes::Repeat(QWindow* window, int key, bool marked)
{
    m_time += 40;
    // Both halves share one time step, so the press is not later than its release.
    Send(window, QEvent::KeyRelease, key, marked);
    Send(window, QEvent::KeyPress, key, marked);
}

void KeyStrokes::Queue(QWindow* window, QEvent::Type type, int key)
{
    m_time += 40;
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, m_time, type, key,
                                                                                         Qt::NoModifier, textOf(key));
}

void KeyStrokes::Deliver()
{
    // Flushing hands the queued strokes on to their windows; processEvents then runs what they
    // posted in turn.
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::processEvents();
}

void KeyStrokes::Send(QWindow* window, QEvent::Type type, int key, bool autoRepeat)
{
    QKeyEvent event(type, key, Qt::NoModifier, textOf(key), autoRepeat);
    event.setTimestamp(m_time);
    // sendEvent delivers at once, bypassing the queue, so the key is handled before Press returns.
    QCoreApplication::sendEvent(window, &event);
}
