/*
 * Drives a TSimpleSmartCombo through key presses, input method events and its own setters, then
 * checks the edit field's text, selection and caret, the selected row and the notifications
 * raised. The SmartComboTest fixture builds a dialog holding the combo and a line edit after it.
 * It fills three rows with integer codes, routes the change, click and enter callbacks into a
 * shared log, and gives the combo the focus, so every test starts from that state. The walk helper
 * replays a table of Steps and clears the log before each key. SiteComboTest refills the rows with
 * accented words to exercise input method composition and combining marks.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "core/Exceptions.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "mToolEdit.h"

namespace {

// The call runs during static initialization, before any fixture creates a widget.
const bool qtApp = QtTestApplication::Install();

// A combo with the rows ALFA (10), BETA (20) and BETUME (30), focused on a dialog, its
// notifications written to a log.
class SmartComboTest : public ::testing::Test
{
public:
    // Rows are added in order, so their indexes are 0, 1 and 2 and their codes are 10, 20 and 30.
    // The ASSERTs stop the test early because every later key goes to whichever widget has the
    // focus.
    void SetUp() override
    {
        form.setGeometry(100, 100, 300, 120);
        combo = new TSimpleSmartCombo(&form);
        combo->setGeometry(10, 10, 200, 26);
        after = new QLineEdit(&form);
        after->setGeometry(10, 60, 100, 24);
        combo->AddInteger(QStringLiteral("ALFA"), 10);
        combo->AddInteger(QStringLiteral("BETA"), 20);
        combo->AddInteger(QStringLiteral("BETUME"), 30);
        combo->SetOnChange([this](QObject* sender) { record("change", sender); });
        combo->SetOnClick([this](QObject* sender) { record("click", sender); });
        combo->SetOnPressEnter([this](QObject* sender) { record("enter", sender); });
        form.show();
        // QApplication::focusWidget reports a widget only in the active window, so the wait must
        // come before setFocus and the focus check.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        combo->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), combo);
    }

    // Each callback records its event name and checks that the combo passes itself as the sender.
    void record(const char* what, QObject* sender)
    {
        log.emplace_back(what);
        EXPECT_EQ(sender, combo);
    }

    // What the edit field shows: the text with the selection in brackets and the caret as "|".
    std::string field() const
    {
        const QLineEdit* edit = combo->lineEdit();
        QString text = edit->text();
        const int caret = edit->cursorPosition();
        // Example: text BETA with the selection starting at 1, length 3 and the caret at 1. The
        // closing bracket goes in at 4 first, giving "BETA]", so the start index stays valid. The
        // opening bracket then goes in at 1, giving "B[ETA]", and the caret mark at 1 gives
        // "B|[ETA]".
        if (edit->hasSelectedText()) {
            const int start = static_cast<int>(edit->selectionStart());
            const int end = start + static_cast<int>(edit->selectedText().size());
            text.insert(end, u']');
            text.insert(start, u'[');
            // A caret at the selection's end, 4, goes in at 6, because the two inserted brackets
            // sit before it: "B[ETA]|".
            text.insert(caret == start ? start : end + 2, u'|');
        } else {
            text.insert(caret, u'|');
        }
        return text.toStdString();
    }

    // Keys go to the focused widget rather than to the combo, so after a Tab they reach the line
    // edit that follows it.
    void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    void type(char c) { QTest::keyClick(QApplication::focusWidget(), c); }

    // The dialog is the parent of the combo and the line edit, so both are destroyed with the
    // fixture.
    QDialog form;
    TSimpleSmartCombo* combo = nullptr;
    QLineEdit* after = nullptr;
    // Names of the notifications in the order they arrived, filled by record.
    std::vector<std::string> log;
};

struct Step
{
    // A nonzero character is typed and key is ignored; a zero character presses key instead.
    char typed; // 0: the key instead
    Qt::Key key;
    const char* field; // the text, "[selected]" and the caret "|"
    // The expected ItemIndex after the step, -1 for no row.
    int row;
    // The expected log for this step alone, in order.
    std::vector<std::string> notified;
};

// Applies each step to the fixture's combo and checks the field, the row and the notifications. A
// failure is traced by the step's expected field.
void walk(SmartComboTest& t, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        SCOPED_TRACE(s.field);
        // Clearing the log first makes notified cover only the notifications of this one key.
        t.log.clear();
        if (s.typed)
            t.type(s.typed);
        else
            t.press(s.key);
        EXPECT_EQ(t.field(), s.field);
        EXPECT_EQ(t.combo->ItemIndex(), s.row);
        EXPECT_EQ(t.log, s.notified);
    }
}

TEST_F(SmartComboTest, TypeAheadCompletesRefusesAndSelectsStepByStep)
{
    // 'b' picks BETA, listed before BETUME, and completes its tail as a selection. Only 'u' after
    // BET moves to BETUME and logs a change. Backspace moves the caret back one and widens the
    // selection without leaving the row. Return selects the whole text and logs enter before
    // click.
    walk(*this, {
                    {'b', {}, "B|[ETA]", 1, {"change"}},
                    {'e', {}, "BE|[TA]", 1, {}},
                    {'u', {}, "BE[TA]|", 1, {}}, // no row begins with BEU: refused
                    {'t', {}, "BET|[A]", 1, {}},
                    {'u', {}, "BETU|[ME]", 2, {"change"}},
                    {0, Qt::Key_Backspace, "BET|[UME]", 2, {}},
                    {0, Qt::Key_Return, "|[BETUME]", 2, {"enter", "click"}},
                });
}

TEST_F(SmartComboTest, LettersMatchInAnyCaseButTheRowKeepsItsOwn)
{
    // Letters are matched in either case, but the field shows the row's capitals. A 'b' after ALF
    // continues no row, so it is refused the same way the 'u' after BE is.
    walk(*this, {
                    {'A', {}, "A|[LFA]", 0, {"change"}},
                    {'l', {}, "AL|[FA]", 0, {}},
                    {'F', {}, "ALF|[A]", 0, {}},
                    {'b', {}, "ALF[A]|", 0, {}},
                });
}

TEST_F(SmartComboTest, WithAllowNewATextOfNoRowStandsAlone)
{
    // With new texts allowed, text that starts no row is kept as typed in lower case with no row
    // selected, and each edit logs a change.
    combo->SetAllowNew(true);

    walk(*this, {
                    {'x', {}, "x|", -1, {"change"}},
                    {'y', {}, "xy|", -1, {"change"}},
                    // Backspace does not shorten a new text: it selects one more character each time.
                    {0, Qt::Key_Backspace, "x|[y]", -1, {"change"}},
                    {0, Qt::Key_Backspace, "|", -1, {"change"}},
                    {'b', {}, "B|[ETA]", 1, {"change"}},
                });
}

TEST_F(SmartComboTest, BackspaceAtTheStartEmptiesOrSelectsAll)
{
    struct Case
    {
        bool allowEmpty;
        int caret;
        const char* field;
    };
    // Backspace at caret 1 or 0 gives the same result. With AllowEmpty the text empties; otherwise
    // the whole row text is selected. Row 1 stays selected either way.
    const Case cases[] = {
        {true, 1, "|"},
        {true, 0, "|"},
        {false, 1, "|[BETA]"},
        {false, 0, "|[BETA]"},
    };
    // The same combo is reused, so each case sets AllowEmpty, the row and the caret anew, since a
    // previous case may have emptied the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + std::to_string(c.caret));
        combo->SetAllowEmpty(c.allowEmpty);
        combo->SetItemIndex(1);
        combo->SetSelStart(c.caret);

        press(Qt::Key_Backspace);

        EXPECT_EQ(field(), c.field);
        EXPECT_EQ(combo->ItemIndex(), 1);
    }
}

TEST_F(SmartComboTest, DeleteSearchesWhatIsLeftUnlessNewTextsAreAllowed)
{
    struct Case
    {
        bool allowNew;
        int caret;
        int length; // of the selection from the caret
        const char* field;
    };
    const Case cases[] = {
        {false, 2, 0, "BETA|"},   // nothing selected: nothing removed, the caret goes to the end
        {false, 1, 3, "B|[ETA]"}, // the completed tail: the same tail selected again
        {false, 0, 4, "|"},       // everything: the empty-text rule
        {true, 0, 0, "|ETA"},     // the ordinary delete
    };
    // Each case resets AllowNew, the row, the caret and the selection before pressing Delete,
    // because the previous case changed them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        combo->SetAllowNew(c.allowNew);
        combo->SetItemIndex(1);
        combo->SetSelStart(c.caret);
        combo->SetSelLength(c.length);

        press(Qt::Key_Delete);

        EXPECT_EQ(field(), c.field);
    }
}

TEST_F(SmartComboTest, SelectionLengthsMayRunLeftOfTheStart)
{
    // Start 6 with length -4 selects characters 2 to 6, TUME, with the caret at its left end. The
    // combo then reports start 2 and a positive length 4.
    combo->SetItemIndex(2);
    combo->SetSelStart(6);
    combo->SetSelLength(-4);
    EXPECT_EQ(field(), "BE|[TUME]");
    EXPECT_EQ(combo->SelStart(), 2);
    EXPECT_EQ(combo->SelLength(), 4);

    // A positive length counts from the start, 2, and puts the caret at the selection's right end.
    combo->SetSelLength(2);
    EXPECT_EQ(field(), "BE[TU]|ME");
}

TEST_F(SmartComboTest, EnterWithAnEmptyTextStillNotifies)
{
    // The text starts empty here, so no row is picked on Return, but enter and click are still
    // logged in that order.
    combo->SetAllowEmpty(false);

    press(Qt::Key_Return);

    EXPECT_EQ(field(), "|");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "click"}));
}

TEST_F(SmartComboTest, QtPicksNoRowByItself)
{
    // Restored texts are set before the rows arrive; a text in another case is no pick either.
    TSimpleSmartCombo fresh(&form);
    // The text is set while the combo has no rows. Adding a row whose text differs only in case
    // afterwards selects nothing.
    fresh.SetText(QStringLiteral("beta"));
    fresh.AddInteger(QStringLiteral("ALFA"), 1);
    fresh.AddInteger(QStringLiteral("BETA"), 2);
    EXPECT_EQ(fresh.ItemIndex(), -1);
    EXPECT_EQ(fresh.Text(), QStringLiteral("beta"));

    combo->SetText(QStringLiteral("beta"));
    // Tab moves the focus to the line edit created after the combo without matching beta to BETA
    // and without logging anything.
    QTest::keyClick(combo, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), QStringLiteral("beta"));
    EXPECT_TRUE(log.empty());
}

TEST_F(SmartComboTest, CharactersBeyondLatin1GoToTheEditAsTyped)
{
    combo->SetItemIndex(1);
    combo->SetSelStart(4);

    // The key code is unknown, so only the event's text carries the character; it is inserted at
    // caret 4, after BETA.
    QKeyEvent euro(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("€"));
    QApplication::sendEvent(combo, &euro);

    EXPECT_EQ(combo->Text(), QStringLiteral("BETA€"));
    EXPECT_EQ(log, std::vector<std::string>{"change"});
    // The row is still selected, but the text names no row: reading the value empties it.
    EXPECT_EQ(combo->Value(), 0);
    EXPECT_EQ(combo->Text(), QString());
    EXPECT_EQ(combo->ItemIndex(), -1);
}

// What an input method sends: text still being composed, and text committed, which may replace
// characters around the caret.
struct Composition
{
    // Text still being composed, shown but not yet part of the field's text.
    const char* preedit;
    const char* commit;
    // Relative to the caret, as in QInputMethodEvent: -1 starts one character before it.
    int replacementStart;
    // Number of characters removed from replacementStart before the commit text is inserted.
    int replacementLength;
};

// Sends a preedit without attributes together with a commit string and its replacement range,
// delivered synchronously to target.
void sendInputMethod(QWidget* target, const Composition& c)
{
    QInputMethodEvent event(QString::fromUtf8(c.preedit), {});
    event.setCommitString(QString::fromUtf8(c.commit), c.replacementStart, c.replacementLength);
    QApplication::sendEvent(target, &event);
}

// The route of an application site list, where accents come through dead keys.
class SiteComboTest : public SmartComboTest
{
public:
    // FillFromArray gives each word its position as its code, 0 to 3. It keeps the current text,
    // so SetText(QString()) is needed to start from an empty field.
    void SetUp() override
    {
        SmartComboTest::SetUp();
        combo->FillFromArray({QStringLiteral("Intradérmica"), QStringLiteral("Intramuscular"), QStringLiteral("Oral"),
                              QStringLiteral("Subcutânea")});
        combo->SetText(QString());
    }
};

TEST_F(SiteComboTest, CommittedTextIsTypedLikeKeys)
{
    struct Case
    {
        const char* how;
        const char* keys; // typed first, as keys
        Composition input;
        const char* field;
        int row;
        std::vector<std::string> notified;
    };
    // A commit is applied letter by letter like typed keys. Example for intram: i selects row 0
    // and logs a change, n, t, r and a stay on that row, and m moves to Intramuscular, logging the
    // second change.
    const Case cases[] = {
        {"one letter", "", {"", "i", 0, 0}, "I|[ntradérmica]", 0, {"change"}},
        {"a whole word", "", {"", "intram", 0, 0}, "Intram|[uscular]", 1, {"change", "change"}},
        {"an accented letter that goes on with the row", "subcut", {"", "â", 0, 0}, "Subcutâ|[nea]", 3, {}},
        // Refused as a key is: the old selection again, caret at its end.
        {"an accented letter no row goes on with", "subcut", {"", "é", 0, 0}, "Subcut[ânea]|", 3, {}},
        {"an accented letter that begins no row", "", {"", "é", 0, 0}, "|", -1, {}},
        {"a composition in progress", "subcut", {"^", "", 0, 0}, "Subcut|[ânea]", 3, {}},
        {"a letter that replaces the one before the caret",
         "intrad",
         {"", "m", -1, 1},
         "Intram|[uscular]",
         1,
         {"change"}},
        {"a character taken back before the caret", "intram", {"", "", -1, 1}, "Intra|[muscular]", 1, {}},
        {"the completion removed after the caret comes back", "intram", {"", "", 0, 7}, "Intram|[uscular]", 1, {}},
        {"a character the list cannot hold goes to the edit", "oral", {"", "€", 0, 0}, "Oral€|", 2, {"change"}},
    };
    // Every case runs twice, once sent to the combo and once to its line edit, so both routes must
    // give the same field, row and log.
    for (QWidget* target : {static_cast<QWidget*>(combo), static_cast<QWidget*>(combo->lineEdit())}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.how) + (target == combo ? " (combo)" : " (edit field)"));
            // Clearing the row empties the field, as the "one letter" case's starting state shows.
            // Keys typed before the log is cleared keep notified down to the input method event
            // alone.
            combo->SetItemIndex(-1);
            for (const char* k = c.keys; *k; ++k)
                type(*k);
            log.clear();

            sendInputMethod(target, c.input);

            EXPECT_EQ(field(), c.field);
            EXPECT_EQ(combo->ItemIndex(), c.row);
            EXPECT_EQ(log, c.notified);
        }
    }
}

TEST_F(SiteComboTest, ADeadKeyComposesThenCompletes)
{
    for (char k : std::string("subcut"))
        type(k);
    log.clear();

    // Preedit text alone leaves the field and the row unchanged, whatever accent is shown.
    sendInputMethod(combo, {"´", "", 0, 0});
    EXPECT_EQ(field(), "Subcut|[ânea]");
    sendInputMethod(combo, {"^", "", 0, 0});
    EXPECT_EQ(field(), "Subcut|[ânea]");
    sendInputMethod(combo, {"", "â", 0, 0});

    EXPECT_EQ(field(), "Subcutâ|[nea]");
    // Subcut already selected row 3, so completing the â keeps that row and logs nothing.
    EXPECT_EQ(combo->Value(), 3);
    EXPECT_TRUE(log.empty());
}

// Some input methods, and text pasted through them, send an accent as a combining mark after its
// letter. The letter and its marks are one character, found as the composed character is.
TEST_F(SiteComboTest, ALetterCommittedWithItsCombiningAccentIsOneCharacter)
{
    struct Case
    {
        const char* how;
        const char* keys;
        const char* commit;
        const char* field;
        int row;
    };
    // Each case clears the row first, types its keys as key clicks, then commits the text through
    // the input method.
    const Case cases[] = {
        {"an accent after the letter", "intrad", "e\u0301", "Intradé|[rmica]", 0},
        {"the same in capitals", "", "INTRADE\u0301", "Intradé|[rmica]", 0},
        {"another accent", "subcut", "a\u0302n", "Subcutân|[ea]", 3},
        // Accents count as they do when composed: the letter with another accent begins no row.
        {"an accent no row goes on with", "subcut", "a\u0303", "Subcut[ânea]|", 3},
        {"the plain letter before an accented one", "intrad", "e", "Intrad[érmica]|", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        combo->SetItemIndex(-1);
        for (const char* k = c.keys; *k; ++k)
            type(*k);

        sendInputMethod(combo, {"", c.commit, 0, 0});

        EXPECT_EQ(field(), c.field);
        EXPECT_EQ(combo->ItemIndex(), c.row);
    }

    // With new texts allowed, an accent that begins no row stays as it was committed.
    combo->SetAllowNew(true);
    // Clearing the row also empties the text, so the commit starts from an empty field.
    combo->SetItemIndex(-1);
    sendInputMethod(combo, {"", "Xe\u0301", 0, 0});
    EXPECT_EQ(field(), "Xe\u0301|");
    EXPECT_EQ(combo->ItemIndex(), -1);
}

// Rows kept with their accents as combining marks: a prefix is made of whole characters there too,
// and an accent goes with its letter when the caret moves back.
TEST_F(SmartComboTest, RowsWithCombiningAccentsCompleteByWholeCharacters)
{
    // The first and third rows keep their accents as separate combining marks, not composed.
    combo->FillFromArray({QString::fromUtf16(u"Intrade\u0301rmica"), QStringLiteral("Intramuscular"),
                          QString::fromUtf16(u"Sa\u0303o Paulo"), QStringLiteral("Santos")});
    combo->SetText(QString());
    QKeyEvent eAcute(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));

    for (char k : std::string("intrad"))
        type(k);
    EXPECT_EQ(field(), "Intrad|[e\u0301rmica]");
    type('e');
    EXPECT_EQ(field(), "Intrad[e\u0301rmica]|"); // a plain e: refused
    QApplication::sendEvent(combo, &eAcute);
    EXPECT_EQ(field(), "Intrade\u0301|[rmica]");
    EXPECT_EQ(combo->ItemIndex(), 0);
    // Backspace removes e with its combining mark as one character, restoring the selection that
    // began before it.
    press(Qt::Key_Backspace);
    EXPECT_EQ(field(), "Intrad|[e\u0301rmica]");

    combo->SetItemIndex(-1);
    // 's' completes to the São row, listed before Santos. A plain 'a' then leaves it, because that
    // row's a carries a mark, and moves to Santos.
    type('s');
    EXPECT_EQ(field(), "S|[a\u0303o Paulo]");
    type('a');
    EXPECT_EQ(field(), "Sa|[ntos]");
    EXPECT_EQ(combo->ItemIndex(), 3);
}

// A text pasted or set with its accents as combining marks names the row that has them composed.
TEST_F(SiteComboTest, ATextInAnotherCanonicalFormNamesItsRow)
{
    // Starting from row 2, a text with a combining circumflex still names row 3, whose accent is
    // composed.
    combo->SetValue(2);
    combo->SetText(QString::fromUtf16(u"Subcuta\u0302nea"));
    EXPECT_EQ(combo->Value(), 3);
    EXPECT_EQ(combo->ItemIndex(), 3);

    combo->SetItemIndex(-1);
    // FindStr matches across case and across composed or combining forms, then shows the row's own
    // text.
    EXPECT_TRUE(combo->FindStr(QString::fromUtf16(u"INTRADE\u0301RMICA")));
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), QStringLiteral("Intradérmica"));
}

TEST_F(SmartComboTest, LettersWithAltOrCtrlAreNotTyped)
{
    for (Qt::KeyboardModifier modifier : {Qt::AltModifier, Qt::ControlModifier}) {
        SCOPED_TRACE(modifier == Qt::AltModifier ? "Alt" : "Ctrl");
        log.clear();
        combo->SetItemIndex(-1);

        // The modified letter neither types nor searches, and logs nothing.
        QTest::keyClick(combo, 'b', modifier);

        EXPECT_EQ(field(), "|");
        EXPECT_EQ(combo->ItemIndex(), -1);
        EXPECT_TRUE(log.empty());

        // Nor do they search from a row already completed.
        type('a');
        // Typing 'a' logs a change; the log is cleared so the next check covers only the modified
        // key.
        log.clear();
        QTest::keyClick(combo, 'b', modifier);
        EXPECT_EQ(field(), "A|[LFA]");
        EXPECT_EQ(combo->ItemIndex(), 0);
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(SmartComboTest, CtrlCommandsStillReachTheEdit)
{
    // Paste is the edit's own, and what it brings is not searched.
    QGuiApplication::clipboard()->setText(QStringLiteral("Gripe"));
    // Ctrl+V pastes from the clipboard into the edit, which logs one change; the pasted text is
    // not completed against the rows.
    QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field(), "Gripe|");
    EXPECT_EQ(log, std::vector<std::string>{"change"});

    QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field(), "[Gripe]|");
}

TEST_F(SmartComboTest, ARowPickedFromTheListIsClickedAndSelected)
{
    // Down picks the first row, ALFA, and logs click before change.
    press(Qt::Key_Down);
    EXPECT_EQ(combo->Text(), QStringLiteral("ALFA"));
    EXPECT_EQ(log, (std::vector<std::string>{"click", "change"}));

    log.clear();
    int selects = 0;
    combo->SetOnSelect([&](QObject*) { ++selects; });
    // DoSelect calls only the OnSelect callback; the click and change callbacks stay silent.
    combo->DoSelect();
    EXPECT_EQ(selects, 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(SmartComboTest, ValueReadsAndWritesTheRowCode)
{
    struct Case
    {
        const char* how;
        std::function<void(TSimpleSmartCombo&)> set;
        int value;
        const char* text;
        int row;
    };
    // The cases run in order on the same combo. A code no row has gives value 0, empty text and no
    // row. A row's text in another case keeps that row and the typed text. Another row's text
    // switches to that row and shows its own case.
    const Case cases[] = {
        {"write a code", [](TSimpleSmartCombo& c) { c.SetValue(20); }, 20, "BETA", 1},
        {"write a code no row has", [](TSimpleSmartCombo& c) { c.SetValue(99); }, 0, "", -1},
        {"the row's text in another case",
         [](TSimpleSmartCombo& c) {
             c.SetValue(20);
             c.SetText(QStringLiteral("beta"));
         },
         20, "beta", 1},
        {"another row's text",
         [](TSimpleSmartCombo& c) {
             c.SetValue(20);
             c.SetText(QStringLiteral("alfa"));
         },
         10, "ALFA", 0},
        {"no row selected",
         [](TSimpleSmartCombo& c) {
             c.SetItemIndex(-1);
             c.SetText(QStringLiteral("BETA"));
         },
         0, "BETA", -1},
    };
    // Value reads the code of the selected row. With no row selected it reads 0, even when the
    // text equals a row's text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.set(*combo);
        EXPECT_EQ(combo->Value(), c.value);
        EXPECT_EQ(combo->Text(), QString::fromLatin1(c.text));
        EXPECT_EQ(combo->ItemIndex(), c.row);
    }
}

TEST_F(SmartComboTest, FillFromArrayReplacesTheRowsAndKeepsTheText)
{
    combo->SetItemIndex(1);

    // FillFromArray replaces the rows, codes them 0, 1 and 2 by position, drops the selected row
    // and leaves the text.
    combo->FillFromArray({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});

    EXPECT_EQ(combo->Text(), QStringLiteral("BETA"));
    EXPECT_EQ(combo->ItemIndex(), -1);
    ASSERT_EQ(combo->Items().Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(combo->ValueOfIndex(i), i);
    EXPECT_EQ(combo->IndexOfInt(2), 2);
    EXPECT_EQ(combo->StrIntList().StrOfInt(1, QString()), QStringLiteral("Y"));

    // An empty array leaves no rows, and the text is still kept.
    combo->FillFromArray({});
    EXPECT_EQ(combo->Items().Count(), 0);
    EXPECT_EQ(combo->Text(), QStringLiteral("BETA"));
}

TEST_F(SmartComboTest, FindStrSelectsOnlyAWholeText)
{
    // A prefix selects nothing and leaves the row at -1; an empty text is no match either.
    EXPECT_FALSE(combo->FindStr(QStringLiteral("BET")));
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_FALSE(combo->FindStr(QString()));

    // Matching ignores case, and the field takes the row's own text.
    EXPECT_TRUE(combo->FindStr(QStringLiteral("betume")));
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), QStringLiteral("BETUME"));
}

TEST_F(SmartComboTest, CheckNotEmptyFocusesAndRaises)
{
    after->setFocus();
    // A single space counts as filled, so no exception is thrown and the focus stays on the other
    // edit.
    combo->SetText(QStringLiteral(" "));
    EXPECT_NO_THROW(combo->CheckNotEmpty(QStringLiteral("Escolha a vacina")));
    EXPECT_TRUE(after->hasFocus());

    combo->SetText(QString());
    // An empty text raises Exception carrying the given message and moves the focus to the combo.
    try {
        combo->CheckNotEmpty(QStringLiteral("Escolha a vacina"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Escolha a vacina"));
    }
    EXPECT_EQ(QApplication::focusWidget(), combo);
}

TEST_F(SmartComboTest, ValueOfIndexOutsideTheRowsIsAListError)
{
    // Index 2 is the last row and reads code 30; -1 and 3, the row count, are outside and throw
    // EStringListError.
    EXPECT_EQ(combo->ValueOfIndex(2), 30);
    EXPECT_THROW(combo->ValueOfIndex(-1), EStringListError);
    EXPECT_THROW(combo->ValueOfIndex(3), EStringListError);
}

} // namespace
