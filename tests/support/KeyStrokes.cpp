#include "KeyStrokes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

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
    Send(window, QEvent::KeyRelease, key, marked);
    Send(window, QEvent::KeyPress, key, marked);
}

void KeyStrokes::Send(QWindow* window, QEvent::Type type, int key, bool autoRepeat)
{
    QString text;
    if (key == Qt::Key_Return)
        text = QStringLiteral("\r");
    else if (key == Qt::Key_Space)
        text = QStringLiteral(" ");
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    event.setTimestamp(m_time);
    QCoreApplication::sendEvent(window, &event);
}
