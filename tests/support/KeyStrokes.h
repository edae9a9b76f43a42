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

private:
    void Send(QWindow* window, QEvent::Type type, int key, bool autoRepeat);

    // Milliseconds; every stroke but a repeat's press comes later than the one before.
    unsigned long m_time = 1000;
};
