#pragma once

#include <QEvent>

class QWindow;

// Keys as the window system delivers them: to a window, which hands them to its focused widget
// unless a modal box blocks it, each stamped with the time it was typed. A repeat of a held key
// is a release and a press of one time, marked as repeats, as X11 sends them; X11 can lose the
// marks, which the unmarked repeat stands for.
class KeyStrokes
{
public:
    void Press(QWindow* window, int key);
    void Release(QWindow* window, int key);
    void Repeat(QWindow* window, int key, bool marked = true);

    // Queues a stroke as the platform does when it reads one, from any thread: nothing happens
    // until the GUI thread next reads the window system's events (see Deliver). A null window is
    // a stroke addressed to no window, which goes to the window that has the focus by then.
    void Queue(QWindow* window, QEvent::Type type, int key);
    // Reads every stroke queued so far, and what they set off, on the GUI thread.
    static void Deliver();

private:
    void Send(QWindow* window, QEvent::Type type, int key, bool autoRepeat);

    // Milliseconds; every stroke but a repeat's press comes later than the one before.
    unsigned long m_time = 1000;
};
