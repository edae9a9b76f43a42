#include "Memo.h"

#include <QKeyEvent>

#include "gui/ExceptionGuard.h"

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    GuardedCall([this, event] {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !m_wantReturns) {
            // The window has no default button, so a plain Enter has nothing to do here.
            if (event->modifiers() & Qt::ControlModifier)
                textCursor().insertBlock();
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    });
}
