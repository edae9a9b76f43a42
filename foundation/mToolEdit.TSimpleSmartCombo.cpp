#include "mToolEdit.h"

#include <algorithm>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBoundaryFinder>

#include "core/Collation.h"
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

// Whether Text may be cut at Position without parting a character from its accents, or the two
// halves of a surrogate pair.
bool IsCharacterBoundary(const QString& Text, qsizetype Position)
{
    if (Position <= 0 || Position >= Text.size() || IsPlainText(QStringView(Text).sliced(Position - 1, 2)))
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Text);
    finder.setPosition(Position);
    return finder.isAtBoundary();
}

// Where the character before Position begins.
qsizetype PreviousCharacter(const QString& Text, qsizetype Position)
{
    if (Position <= 1 || IsCharacterBoundary(Text, Position - 1))
        return Position - 1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Text);
    finder.setPosition(Position);
    return std::max<qsizetype>(finder.toPreviousBoundary(), 0);
}

// Where the character that begins at Position ends, its accents included.
qsizetype NextCharacter(const QString& Text, qsizetype Position)
{
    if (IsCharacterBoundary(Text, Position + 1))
        return Position + 1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Text);
    finder.setPosition(Position);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? Text.size() : next;
}

// How much of Row the typed text S covers, when Row begins with it ignoring letter case and whether
// the accents come composed or as combining marks of their own; -1 when Row begins otherwise. What is
// typed is made of whole characters: a plain letter does not begin the same letter with an accent.
int TypedLength(const QString& Row, const QString& S)
{
    if (IsPlainText(Row) && IsPlainText(S))
        return Row.startsWith(S, Qt::CaseInsensitive) ? static_cast<int>(S.size()) : -1;
    const QString key = FoldedText(S);
    if (!FoldedText(Row).startsWith(key))
        return -1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Row);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary()) {
        const QString head = FoldedText(Row.left(at));
        if (head == key)
            return static_cast<int>(at);
        if (head.size() > key.size())
            break;
    }
    return -1;
}

// The text begins with S code unit for code unit, and S ends with a whole character of it.
bool BeginsExactly(const QString& Text, const QString& S)
{
    return StrEquals(Text.left(S.size()), S, false) && IsCharacterBoundary(Text, S.size());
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
        if (TypedLength(itemText(row), S) >= 0) {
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
    const int length = static_cast<int>(S.size());
    // What S covers of the text shown: the row may hold its accents in another form than S does.
    int covered = length;
    if (!S.isEmpty() && !BeginsExactly(Text(), S)) {
        r = SelectString(StartIndex >= -1 ? StartIndex : -1, S);
        if (r >= 0)
            covered = TypedLength(Text(), S);
    }

    if (fAllowEmpty && S.isEmpty()) {
        SetText(QString());
    } else if (r >= 0) {
        const int shown = static_cast<int>(Text().size());
        SetSelStart(shown);
        SetSelLength(SelectAll ? -shown : covered - shown);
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
        // One whole character back: an accent typed as a mark of its own goes with its letter.
        const qsizetype back = PreviousCharacter(text, p);
        SearchText(back <= 0 ? QString() : text.left(back), -1, false);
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
        for (qsizetype i = 0; i < commit.size();) {
            const QChar c = commit.at(i);
            if (!IsSearched(c)) {
                platformRun += c;
                ++i;
                continue;
            }
            flush();
            // A letter committed with combining accents is one character, searched whole: "e" and an
            // acute accent find what "é" finds.
            const qsizetype end = NextCharacter(commit, i);
            const QString character = commit.sliced(i, end - i);
            i = end;
            if (character.size() == 1) {
                QChar typed = character.front();
                KeyPress(typed);
            } else {
                SearchText(Text().left(SelStart()) + character, ItemIndex() - 1, false);
            }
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
