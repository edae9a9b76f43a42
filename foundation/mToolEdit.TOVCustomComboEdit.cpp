#include "mToolEdit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionFrame>

#include "gui/ExceptionGuard.h"

namespace {

// QLineEdit keeps this much room between its text rectangle and the text on either side.
constexpr int LineEditHorizontalMargin = 2;
// The text starts this far from the left edge of the client area.
constexpr int TextLeft = 3;

} // namespace

TOVCustomComboEdit::TOVCustomComboEdit(QWidget* Parent)
    : QLineEdit(Parent)
{
    fBtn = new TBtnEdit(this);
    fBtn->setVisible(true);
    // Virtual on purpose: a date edit's button opens its calendar.
    connect(fBtn, &QToolButton::clicked, this, [this] { GuardedCall([this] { DoBtnClick(fBtn); }); });
    SetEditRect();
}

void TOVCustomComboEdit::SetEditRect()
{
    if (fInSetEditRect)
        return;
    fInSetEditRect = true;
    const auto done = qScopeGuard([this] { fInSetEditRect = false; });

    // The client area is what lies inside the frame the style draws.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect client = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);

    // The right margin is the button's width alone, so that even the edit's own spacing keeps
    // the text clear of it; a narrow edit simply gets an empty text area.
    setTextMargins(TextLeft - LineEditHorizontalMargin, 0, fBtnWidth, 0);
    fBtn->setGeometry(client.left() + client.width() - fBtnWidth, client.top(), fBtnWidth, client.height());
}

void TOVCustomComboEdit::resizeEvent(QResizeEvent* Event)
{
    GuardedCall([&] {
        QLineEdit::resizeEvent(Event);
        SetEditRect();
    });
}

int TOVCustomComboEdit::SelStart() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TOVCustomComboEdit::event(QEvent* Event)
{
    // Tab never reaches keyPressEvent in Qt, so the keys are looked at here, before anything else.
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // A handler that raised ends the key's processing as well.
        bool consumed = true;
        GuardedCall([&] { consumed = HandleKey(key); });
        if (consumed) {
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(Event);
}

void TOVCustomComboEdit::PerformDialogKey(QKeyEvent* Message)
{
    switch (Message->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        focusNextPrevChild(Message->key() == Qt::Key_Tab && !(Message->modifiers() & Qt::ShiftModifier));
        break;
    default:
        // Enter and Escape belong to the window (its default and cancel buttons): the key goes up the
        // parent chain as an unhandled key would.
        if (QWidget* parent = parentWidget()) {
            QKeyEvent copy(Message->type(), Message->key(), Message->modifiers(), Message->text(),
                           Message->isAutoRepeat(), static_cast<ushort>(Message->count()));
            QCoreApplication::sendEvent(parent, &copy);
        }
        break;
    }
}

bool TOVCustomComboEdit::HandleKey(QKeyEvent* Message)
{
    const int key = Message->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && fOnPressEnter) {
        DoPressEnter();
        return true;
    }
    // With Ctrl or Alt, Tab moves no focus: it goes up to the edit's parents as from any edit, so
    // that a page control holding the edit turns its page.
    const bool tab = (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                     !(Message->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // No window of this program previews its controls' keys, so Enter and Escape always go to it.
    if (tab || enter || key == Qt::Key_Escape) {
        PerformDialogKey(Message);
        return true;
    }
    if (key == Qt::Key_F4) {
        DoBtnClick(this);
        return true;
    }
    return false;
}

void TOVCustomComboEdit::DoPressEnter()
{
    if (fOnPressEnter)
        fOnPressEnter(this);
}

void TOVCustomComboEdit::DoBtnClick(QObject* /*Sender*/)
{
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    if (fOnBtnClick)
        fOnBtnClick(this);
}
