#include "mToolEdit.h"

#include <algorithm>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "gui/ExceptionGuard.h"
#include "OV.Procs.VCL.h"

namespace {

// Alt, Ctrl and the system key with a letter make a command, not a typed character.
bool IsCommand(Qt::KeyboardModifiers Modifiers)
{
    return Modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The characters the type-ahead handles itself when they are typed; the rest go to the edit.
bool IsSearched(QChar Character)
{
    return Character.unicode() >= 32 && Character.unicode() <= 255;
}

} // namespace

TSimpleSmartCombo::TSimpleSmartCombo(QWidget* Parent)
    : TCustomComboBox(Parent)
    , fItems(this)
{
    setEditable(true);
    // Input methods may deliver their text to the edit field itself rather than to the combo.
    lineEdit()->installEventFilter(this);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    // Qt's combo picks the row matching the text when its edit reports Enter (and, in newer Qt, the
    // end of editing); here only the type-ahead and the user's own pick select a row.
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    // What the user changes through the edit's ordinary processing (pasting, characters the
    // type-ahead leaves alone) is a change too, and so is a row picked from the list.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { GuardedCall([this] { Change(); }); });
    connect(this, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            Click();
            Select();
        });
    });
    setEditText(QString());
}

void TSimpleSmartCombo::SetItemIndex(int Value)
{
    setCurrentIndex(Value);
    if (Value == -1)
        setEditText(QString());
}

int TSimpleSmartCombo::SelStart() const
{
    const QLineEdit* edit = lineEdit();
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void TSimpleSmartCombo::SetSelStart(int Value)
{
    lineEdit()->setCursorPosition(Value);
}

int TSimpleSmartCombo::SelLength() const
{
    return static_cast<int>(lineEdit()->selectedText().size());
}

void TSimpleSmartCombo::SetSelLength(int Value)
{
    const int start = SelStart();
    if (Value == 0)
        lineEdit()->setCursorPosition(start);
    else
        lineEdit()->setSelection(start, Value);
}

int TSimpleSmartCombo::SelectString(int StartIndex, const QString& S)
{
    const int count = this->count();
    const int first = StartIndex >= 0 && StartIndex < count ? StartIndex + 1 : 0;
    for (int i = 0; i < count; ++i) {
        const int row = (first + i) % count;
        if (itemText(row).startsWith(S, Qt::CaseInsensitive)) {
            setCurrentIndex(row);
            // The row's whole text, even when the row was already the current one.
            if (currentText() != itemText(row))
                setEditText(itemText(row));
            return row;
        }
    }
    return -1;
}

int TSimpleSmartCombo::SearchText(const QString& S, int StartIndex, bool SelectAll)
{
    const int oldIndex = ItemIndex();
    const int oldStart = SelStart();
    const int oldLength = SelLength();

    int r = 0;
    if (!S.isEmpty() && !StrEquals(Text().left(S.size()), S, false))
        r = SelectString(StartIndex >= -1 ? StartIndex : -1, S);

    const int length = static_cast<int>(S.size());
    if (fAllowEmpty && S.isEmpty()) {
        SetText(QString());
    } else if (r >= 0) {
        const int shown = static_cast<int>(Text().size());
        SetSelStart(shown);
        SetSelLength(SelectAll ? -shown : length - shown);
    } else if (fAllowNew) {
        SetItemIndex(-1);
        SetText(S);
        SetSelStart(length);
        SetSelLength(0);
    } else {
        SetSelStart(oldStart);
        SetSelLength(oldLength);
    }

    if (fAllowNew || ItemIndex() != oldIndex)
        Change();
    return r;
}

void TSimpleSmartCombo::KeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    // The keypad bit only tells where the key sits; it is no modifier.
    const bool noModifier = (Shift & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && noModifier) {
        SearchText(Text(), ItemIndex(), true);
        Key = 0;
        if (fOnPressEnter)
            fOnPressEnter(this);
    } else if (!fAllowNew && Key == Qt::Key_Delete && noModifier) {
        QString rest = Text();
        rest.remove(SelStart(), SelLength());
        SearchText(rest, -1, false);
        Key = 0;
    }
}

void TSimpleSmartCombo::KeyPress(QChar& Key)
{
    const QString text = Text();
    const int p = SelStart();
    const char16_t code = Key.unicode();
    if (code == 8) {
        SearchText(p <= 1 ? QString() : text.left(p - 1), -1, false);
        Key = QChar();
    } else if (code == 13) {
        Click();
        Key = QChar();
    } else if (code >= 32 && code <= 255) {
        SearchText(text.left(p) + Key, ItemIndex() - 1, false);
        Key = QChar();
    }
}

void TSimpleSmartCombo::keyPressEvent(QKeyEvent* Event)
{
    // A key press is the key-down and, for keys that type one, the character: Enter reaches the
    // combo both ways, Delete only as a key.
    int key = Event->key();
    const bool command = IsCommand(Event->modifiers());
    QChar character;
    if (key != Qt::Key_Delete && !command && Event->text().size() == 1)
        character = Event->text().front();
    // The characters these keys type, Ctrl changing them as the keyboard does.
    const bool control = Event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Backspace)
        character = QChar(control ? 127 : 8);
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        character = QChar(control ? 10 : 13);

    bool keyConsumed = false;
    bool characterConsumed = false;
    GuardedCall([&] {
        KeyDown(key, Event->modifiers());
        keyConsumed = key == 0;
        if (!character.isNull()) {
            KeyPress(character);
            characterConsumed = character.isNull();
        }
    });
    // What the combo handled goes no further: Qt's own completion and row picking never see it.
    if (keyConsumed || characterConsumed) {
        Event->accept();
    } else if (command && !Event->text().isEmpty()) {
        // The command still reaches the edit (copy, paste, shortcuts), but without its letter,
        // which the edit would otherwise insert.
        QKeyEvent bare(Event->type(), Event->key(), Event->modifiers(), Event->nativeScanCode(),
                       Event->nativeVirtualKey(), Event->nativeModifiers(), QString(), Event->isAutoRepeat(),
                       static_cast<quint16>(Event->count()), Event->device());
        QComboBox::keyPressEvent(&bare);
        Event->setAccepted(bare.isAccepted());
    } else {
        QComboBox::keyPressEvent(Event);
    }
}

void TSimpleSmartCombo::inputMethodEvent(QInputMethodEvent* Event)
{
    Event->accept();
    const QString commit = Event->commitString();
    // A composition in progress only: the edit would drop the completed tail to show it, so it is
    // not shown at all, and the text, the row and the selection stay as they are.
    if (commit.isEmpty() && Event->replacementLength() <= 0)
        return;

    GuardedCall([&] {
        const int length = Event->replacementLength();
        if (length > 0 || (Event->replacementStart() != 0 && !commit.isEmpty())) {
            const int start = std::clamp(SelStart() + Event->replacementStart(), 0, static_cast<int>(Text().size()));
            if (start < SelStart()) {
                // Characters replaced before the selection are taken back first, as Backspace
                // takes one back: the text stays, and what follows them is selected.
                SearchText(Text().left(start), -1, false);
            } else if (commit.isEmpty() && length > 0) {
                // Characters removed from the selection on are removed as Delete removes them.
                if (fAllowNew) {
                    QComboBox::inputMethodEvent(Event);
                    return;
                }
                QString rest = Text();
                rest.remove(start, length);
                SearchText(rest, -1, false);
            }
        }

        // One character at a time, in order; a run the type-ahead leaves alone goes to the edit
        // whole, so that a pair of surrogates stays together.
        QString platformRun;
        const auto flush = [&] {
            if (platformRun.isEmpty())
                return;
            QInputMethodEvent rest;
            rest.setCommitString(platformRun);
            platformRun.clear();
            QComboBox::inputMethodEvent(&rest);
        };
        for (const QChar c : commit) {
            if (!IsSearched(c)) {
                platformRun += c;
                continue;
            }
            flush();
            QChar typed = c;
            KeyPress(typed);
        }
        flush();
    });
}

bool TSimpleSmartCombo::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == lineEdit() && Event->type() == QEvent::InputMethod) {
        inputMethodEvent(static_cast<QInputMethodEvent*>(Event));
        return true;
    }
    return QComboBox::eventFilter(Watched, Event);
}

int TSimpleSmartCombo::Value()
{
    const int index = ItemIndex();
    if (index < 0 || index >= count())
        return 0;
    if (StrEquals(Text(), itemText(index), true))
        return ObjectAsInt(fItems, index);
    return ObjectAsInt(fItems, SelectComboText(this, Text()));
}

void TSimpleSmartCombo::SetValue(int Value)
{
    SetItemIndex(StrIntList().IndexOfInt(Value));
}

void TSimpleSmartCombo::CheckNotEmpty(const QString& aMsg)
{
    if (Text().isEmpty()) {
        setFocus(Qt::OtherFocusReason);
        throw Exception(aMsg);
    }
}

void TSimpleSmartCombo::FillFromArray(const QStringList& aArr)
{
    fItems.Clear();
    for (int i = 0; i < aArr.size(); ++i)
        AddInteger(aArr[i], i);
}

int TSimpleSmartCombo::ValueOfIndex(int aIdx) const
{
    return static_cast<int>(fItems.Objects(aIdx));
}

int TSimpleSmartCombo::AddInteger(const QString& aText, int aInt)
{
    return StrIntList().AddInteger(aText, aInt);
}

int TSimpleSmartCombo::IndexOfInt(int aInt)
{
    return StrIntList().IndexOfInt(aInt);
}

void TSimpleSmartCombo::DoSelect()
{
    Select();
}

bool TSimpleSmartCombo::FindStr(const QString& aText)
{
    const int index = fItems.IndexOf(aText);
    if (index < 0)
        return false;
    SetItemIndex(index);
    return true;
}

void TSimpleSmartCombo::Change()
{
    if (fOnChange)
        fOnChange(this);
}

void TSimpleSmartCombo::Click()
{
    if (fOnClick)
        fOnClick(this);
}

void TSimpleSmartCombo::Select()
{
    if (fOnSelect)
        fOnSelect(this);
    else
        Change();
}
