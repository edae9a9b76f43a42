#pragma once

class QKeyEvent;

// Tells the repeats of a key held down from presses made on purpose. The window system marks its
// repeats, but X11 sends each one as a release and a press that are marked only when both are read
// together; either way the two carry the same timestamp, which no hand can match.
class TKeyRepeat
{
public:
    // Give it every press, release and shortcut override the control receives, in order; true
    // for those that belong to a key being held.
    bool IsRepeat(const QKeyEvent& event);

private:
    int m_releasedKey = 0;
    unsigned long m_releasedAt = 0;
};
