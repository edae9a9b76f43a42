#include "gui/KeyRepeat.h"

#include <QKeyEvent>

bool TKeyRepeat::IsRepeat(const QKeyEvent& event)
{
    if (event.isAutoRepeat())
        return true;
    if (event.type() == QEvent::KeyRelease) {
        m_releasedKey = event.key();
        m_releasedAt = event.timestamp();
        return false;
    }
    // Events made by programs may carry no time at all.
    return event.timestamp() != 0 && event.key() == m_releasedKey && event.timestamp() == m_releasedAt;
}
