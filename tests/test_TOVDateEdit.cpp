/*
 * Tests for TOVDateEdit under Brazilian format settings, with a clock fixed at 20/08/2022 10:00
 * and the exception box reduced to a list of messages. A partly typed date is cleaned of
 * non-digits, completed from today and formatted when the field is left. Each commit calls
 * OnDateSelected, which the fixture counts. A refused text leaves a message and stays in the field
 * to be checked again on the next exit. Other tests cover plus/minus stepping, the shared calendar
 * popup, SetDate formatting, AllowTime, DataValida, selection on entry, Ctrl+Tab on tab pages, the
 * button icon and ValidaPeriodo. mToolEditInitialize runs in each SetUp and mToolEditFinalize in
 * each TearDown, with the finalizer also passed to QtTestApplication::AtExit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "gui/ExceptionGuard.h"
#include "OV.Classes.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "mToolEdit.h"

namespace {

// The lambda runs once at static initialisation: it hands the finalizer to AtExit, then installs
// the application.
const bool qtApp = [] {
    QtTestApplication::AtExit(mToolEditFinalize);
    return QtTestApplication::Install();
}();

// Expected messages such as "não" are UTF-8 literals, and the fromLatin1 used for the ASCII cases
// would mangle their accents.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The enter handler is for descendants only; the tests reach it as one would.
class ProbeDateEdit : public TOVDateEdit
{
    Q_OBJECT

public:
    using TOVDateEdit::TOVDateEdit;

    void SetOnPressEnter(TNotifyEvent fn) { fOnPressEnter = std::move(fn); }
    void SetOnBtnClick(TNotifyEvent fn) { fOnBtnClick = std::move(fn); }
};

// A dialog with the date edit between two plain edits; today is Saturday 20 August 2022, and the
// exception box only records what it would show.
class DateEditTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ApplyBrazilianFormatSettings();
        mToolEditInitialize();
        // With today fixed at 20 August 2022, "25" completes to 25/08/2022 and the two-digit year
        // window is 1942 to 2041.
        Clock::SetNowFunction([] { return EncodeDate(2022, 8, 20) + EncodeTime(10, 0, 0, 0); });
        // Captures this so messages land in shown. TearDown clears the hook before the fixture is
        // destroyed.
        SetExceptionBoxFunction([this](const QString&, const QString& message) { shown << message; });

        form.setGeometry(100, 100, 400, 200);
        before = new QLineEdit(&form);
        before->setGeometry(10, 10, 100, 24);
        edit = new ProbeDateEdit(&form);
        // The edit is only moved, not sized, so the test below can check the width of 90 it chose
        // for itself.
        edit->move(10, 50);
        // Every commit bumps selected, which the cases reset and compare. The sender must be the
        // edit itself.
        edit->SetOnDateSelected([this](QObject* sender) {
            ++selected;
            EXPECT_EQ(sender, edit);
        });
        after = new QLineEdit(&form);
        after->setGeometry(10, 90, 100, 24);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
    }

    void TearDown() override
    {
        // Undoes each global hook so the next test starts from the same state.
        mToolEditFinalize();
        Clock::SetNowFunction(nullptr);
        SetExceptionBoxFunction(nullptr);
    }

    // Types into the focused edit and leaves it with Tab.
    void typeAndLeave(const QString& text)
    {
        edit->setFocus();
        // Selecting all first makes the typed text replace the old date instead of being inserted
        // into it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    QDialog form;
    QLineEdit* before = nullptr;
    ProbeDateEdit* edit = nullptr;
    QLineEdit* after = nullptr;
    int selected = 0;
    QStringList shown;
};

TEST_F(DateEditTest, LeavingCommitsTheTypedDateInFormatOnce)
{
    EXPECT_EQ(edit->width(), 90);

    typeAndLeave(QStringLiteral("25122022"));

    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(edit->text(), QStringLiteral("25/12/2022"));
    EXPECT_EQ(edit->Date(), EncodeDate(2022, 12, 25));
    EXPECT_EQ(selected, 1);

    // Passing through again without typing checks nothing.
    edit->setFocus();
    // With nothing typed, the exit leaves selected at 1 and shows no message.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DateEditTest, PartlyTypedDatesAreCleanedAndCompletedFromToday)
{
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"25", "25/08/2022"},
        {"7", "07/08/2022"},
        {"2512", "25/12/2022"},
        {"15/", "15/08/2022"},
        {"251222", "25/12/2022"},
        {"25/12/2022", "25/12/2022"},
        {"2x5/1a2/20 22", "25/12/2022"},
        // Two-digit years fall in the window from 1942 to 2041.
        {"010141", "01/01/2041"},
        {"010142", "01/01/1942"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clearing the date first keeps one case's date from completing the next, and selected is
        // reset after it because SetDate itself notifies.
        edit->SetDate(NullDate);
        selected = 0;
        // Example: "2x5/1a2/20 22" loses its letters and blank, so 25, 12 and 2022 remain.
        typeAndLeave(QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(selected, 1);
    }
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DateEditTest, ARefusedTextStaysCleanedAndIsCheckedAgainOnTheNextExit)
{
    struct Case
    {
        const char* typed;
        const char* left;
        const char* message;
    };
    // Only letters are stripped. "abc" empties to a missing date and "1x23" becomes "123", while
    // "-" and "." survive and are refused as they stand.
    const Case cases[] = {
        {"abc", "", "Preencha a data."},
        {"32/13/2022", "32/13/2022", "32/13/2022 não pode ser convertido numa data válida."},
        {"25-12-2022", "25-12-2022", "25-12-2022 não pode ser convertido numa data válida."},
        {"25.12.2022", "25.12.2022", "25.12.2022 não pode ser convertido numa data válida."},
        {"1x23", "123", "123 não pode ser convertido numa data válida."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->SetDate(EncodeDate(2022, 1, 1));
        selected = 0;
        shown.clear();

        // Pasted: the minus key would step the date instead of typing.
        edit->setFocus();
        edit->selectAll();
        // Insert sidesteps the key handling, so "-" arrives as text instead of stepping the date.
        edit->insert(QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Tab);

        EXPECT_EQ(shown, QStringList{S(c.message)});
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.left));
        EXPECT_EQ(selected, 0);

        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Tab);
        // The second exit checks again without any typing, unlike a field whose text was accepted.
        EXPECT_EQ(shown.size(), 2);
    }
}

TEST_F(DateEditTest, AnUntouchedOrAllowedEmptyFieldIsLeftWithoutAMessage)
{
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(selected, 0);

    // With empty allowed, "abc" cleans to nothing and is taken as NullDate, with no message and no
    // commit.
    edit->SetAllowEmpty(true);
    edit->SetDate(EncodeDate(2022, 1, 1));
    selected = 0;
    typeAndLeave(QStringLiteral("abc"));

    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(edit->Date(), NullDate);
}

TEST_F(DateEditTest, PlusAndMinusStepTheDateAndAreNeverTyped)
{
    struct Case
    {
        const char* text;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* after;
        int events;
    };
    // Examples: 2024 is a leap year, so minus from 01/03 lands on 29/02; Key_Equal steps forward
    // like plus; "25" and "xx" are not whole dates, so they stay unchanged and raise no event.
    const Case cases[] = {
        {"31/12/2022", Qt::Key_Plus, Qt::NoModifier, "01/01/2023", 1},
        {"01/03/2024", Qt::Key_Minus, Qt::NoModifier, "29/02/2024", 1},
        {"31/01/2023", Qt::Key_Plus, Qt::KeypadModifier, "01/02/2023", 1},
        {"01/01/2023", Qt::Key_Minus, Qt::KeypadModifier, "31/12/2022", 1},
        {"28/02/2023", Qt::Key_Equal, Qt::NoModifier, "01/03/2023", 1},
        {"25", Qt::Key_Plus, Qt::NoModifier, "25", 0},
        {"xx", Qt::Key_Minus, Qt::NoModifier, "xx", 0},
        // No date lies beyond 31/12/9999.
        {"31/12/9999", Qt::Key_Plus, Qt::NoModifier, "31/12/9999", 0},
        {"31/12/9999", Qt::Key_Minus, Qt::NoModifier, "30/12/9999", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " key " + std::to_string(c.key));
        edit->setText(QString::fromLatin1(c.text));
        selected = 0;

        QTest::keyClick(edit, c.key, c.modifiers);

        EXPECT_EQ(edit->text(), QString::fromLatin1(c.after));
        EXPECT_EQ(selected, c.events);
    }
}

TEST_F(DateEditTest, TheCalendarOpensOnTheEditAndItsDateComesBackThroughTheCheck)
{
    int buttonNotices = 0;
    edit->SetOnBtnClick([&](QObject*) { ++buttonNotices; });
    edit->SetDate(EncodeDate(2022, 5, 10));
    selected = 0;

    // GIVEN the calendar opened by F4 WHEN a day is stepped and Enter pressed
    QTest::keyClick(edit, Qt::Key_F4);
    // The popup is one shared form. Control() names the edit it serves and Date() starts from the
    // edit's date, so Right moves 10/05 to 11/05.
    TPickDateFrm* popup = GetPickDateForm();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Control(), edit);
    EXPECT_EQ(popup->Date(), EncodeDate(2022, 5, 10));
    QTest::keyClick(popup, Qt::Key_Right);
    QTest::keyClick(popup, Qt::Key_Return);

    // THEN the edit holds the date in its format, committed once, and keeps the focus
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("11/05/2022"));
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(edit->hasFocus());

    // Opening and cancelling the calendar is no leaving of the field: a typed text stays as typed.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("2512"));
    // The click opens the same calendar without committing the typed "2512", and Escape leaves it
    // untouched.
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("2512"));
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("2512"));
    EXPECT_EQ(selected, 1);
    // Neither F4 nor the click reached OnBtnClick; the button opened the calendar instead.
    EXPECT_EQ(buttonNotices, 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DateEditTest, APickedDateKeepsItsCentury)
{
    // 1930 lies outside the two-digit window of 2022 (1942 to 2041).
    edit->SetDate(EncodeDate(1930, 9, 5));

    QTest::keyClick(edit, Qt::Key_F4);
    QTest::keyClick(GetPickDateForm(), Qt::Key_Right);
    QTest::keyClick(GetPickDateForm(), Qt::Key_Return);

    // The picked date keeps its four-digit year: 5 September 1930 plus one day, not a year from
    // the window.
    EXPECT_EQ(edit->text(), QStringLiteral("06/09/1930"));
    EXPECT_EQ(edit->Date(), EncodeDate(1930, 9, 6));
}

TEST_F(DateEditTest, AnEditDestroyedUnderTheOpenCalendarIsLeftAlone)
{
    QTest::keyClick(edit, Qt::Key_F4);
    // The edit is deleted while the popup is still open, so Return on the popup must not reach it.
    delete edit;
    edit = nullptr;

    QTest::keyClick(GetPickDateForm(), Qt::Key_Return);

    EXPECT_FALSE(GetPickDateForm()->isVisible());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DateEditTest, EnterChecksTheTextBeforeTheHandler)
{
    QStringList seen;
    // Reading the text inside the handler shows that the check has already formatted it by the
    // time the handler runs.
    edit->SetOnPressEnter([&](QObject*) { seen << edit->text(); });

    QTest::keyClicks(edit, QStringLiteral("2512"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(seen, QStringList{QStringLiteral("25/12/2022")});
    EXPECT_EQ(selected, 1);

    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Return);
    // A refused text stops Enter before the handler, leaving only the message.
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Preencha a data.")});
}

TEST_F(DateEditTest, WritingTheDateFormatsOrEmptiesAndAlwaysNotifies)
{
    struct Case
    {
        TDateTime value;
        const char* text;
    };
    // 0.75 is 18:00 and is dropped by the date-only format. Values below 1.0, and NullDate, show
    // empty; 1.0 is the day after 30/12/1899, the zero day.
    const Case cases[] = {
        {EncodeDate(2022, 12, 25), "25/12/2022"},
        {EncodeDate(2022, 12, 25) + 0.75, "25/12/2022"},
        {NullDate, ""},
        {0.99, ""},
        {-3.0, ""},
        {1.0, "31/12/1899"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        selected = 0;
        edit->SetDate(c.value);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(selected, 1);
    }
}

TEST_F(DateEditTest, AllowTimeWidensTheFormatAndReadsTheTime)
{
    edit->SetAllowTime(true);
    EXPECT_EQ(edit->Format(), QStringLiteral("dd/mm/yyyy hh:nn"));
    edit->SetAllowTime(false);
    edit->SetAllowTime(true);
    // Turning the option off and on again gives the same format, so the time part is not added
    // twice.
    EXPECT_EQ(edit->Format(), QStringLiteral("dd/mm/yyyy hh:nn"));

    typeAndLeave(QStringLiteral("25/12/2022 10:30"));
    EXPECT_EQ(edit->text(), QStringLiteral("25/12/2022 10:30"));
    // DOUBLE_EQ allows for the fraction: 10:30 is 10.5/24 = 0.4375 of a day.
    EXPECT_DOUBLE_EQ(edit->Date(), EncodeDate(2022, 12, 25) + EncodeTime(10, 30, 0, 0));

    // A time alone lies on 30/12/1899, which is no date: the field empties without a word.
    typeAndLeave(QStringLiteral("10:30"));
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(shown.isEmpty());

    typeAndLeave(QStringLiteral("abc"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Preencha a data.")});
}

TEST_F(DateEditTest, ValidityAndReadingTheDate)
{
    struct Case
    {
        const char* text;
        bool valid;
        bool validWhenEmptyAllowed;
    };
    // Only the empty text changes with the flag. 31/02 and the zero day 30/12/1899 are never
    // valid.
    const Case cases[] = {
        {"25/12/2022", true, true},   {"", false, true}, {"25", false, false}, {"31/02/2022", false, false},
        {"30/12/1899", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(edit->DataValida(false), c.valid);
        EXPECT_EQ(edit->DataValida(true), c.validWhenEmptyAllowed);
        if (!c.valid) {
            // An invalid text makes Date() throw; only an empty text with empty allowed yields
            // NullDate.
            EXPECT_THROW(edit->Date(), Exception);
        }
    }
    edit->setText(QString());
    edit->SetAllowEmpty(true);
    EXPECT_EQ(edit->Date(), NullDate);
}

TEST_F(DateEditTest, EnteringSelectsEverythingOnlyWithTheCaretAtTheStart)
{
    enum How
    {
        TabFromBefore,
        BacktabFromAfter,
        Programmatic
    };
    struct Case
    {
        const char* how;
        How enter;
        int caret;
        const char* selected;
        int caretAfter;
    };
    // Everything is selected only when the caret stood at 0, and the caret then ends at 10, the
    // length of "25/12/2022".
    const Case cases[] = {
        {"Tab, caret at 0", TabFromBefore, 0, "25/12/2022", 10},
        {"Tab, caret inside", TabFromBefore, 3, "", 3},
        {"Tab, caret at the end", TabFromBefore, 10, "", 10},
        {"Shift+Tab, caret at 0", BacktabFromAfter, 0, "25/12/2022", 10},
        {"Shift+Tab, caret inside", BacktabFromAfter, 5, "", 5},
        {"focused by the program, caret at 0", Programmatic, 0, "25/12/2022", 10},
        {"focused by the program, caret inside", Programmatic, 3, "", 3},
    };
    edit->SetDate(EncodeDate(2022, 12, 25));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QWidget* from = c.enter == BacktabFromAfter ? after : before;
        from->setFocus();
        // The caret is placed while the edit is unfocused, so entering the edit sees that
        // position.
        edit->setCursorPosition(c.caret);

        if (c.enter == TabFromBefore)
            QTest::keyClick(before, Qt::Key_Tab);
        else if (c.enter == BacktabFromAfter)
            QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            edit->setFocus(Qt::OtherFocusReason);

        ASSERT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->selectedText(), QString::fromLatin1(c.selected));
        EXPECT_EQ(edit->cursorPosition(), c.caretAfter);
    }
}

TEST_F(DateEditTest, AFailedExitCheckIsNoFinishedEditing)
{
    struct Case
    {
        const char* typed;
        const char* message;
        int finished;
    };
    const Case cases[] = {
        {"abc", "Preencha a data.", 0},
        {"32/13/2022", "32/13/2022 não pode ser convertido numa data válida.", 0},
        {"2512", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->SetDate(EncodeDate(2022, 1, 1));
        shown.clear();
        edit->setFocus();
        edit->selectAll();
        edit->insert(QString::fromLatin1(c.typed));
        // The spy is created after the insert, so only the Tab's editingFinished is counted.
        QSignalSpy finished(edit, &QLineEdit::editingFinished);

        QTest::keyClick(edit, Qt::Key_Tab);

        EXPECT_TRUE(after->hasFocus());
        EXPECT_EQ(shown, c.message ? QStringList{S(c.message)} : QStringList());
        EXPECT_EQ(finished.count(), c.finished);
        // A failed check leaves no selection behind, even though the text stays.
        EXPECT_FALSE(edit->hasSelectedText());
    }
}

// Three pages; the first holds a date edit and a plain edit.
class DateEditOnPagesTest : public DateEditTest
{
public:
    void SetUp() override
    {
        DateEditTest::SetUp();
        // The tab widget sits beside the fixture's edit, so both the date edit and the plain edit
        // live on page 0.
        pages = new QTabWidget(&form);
        pages->setGeometry(150, 10, 240, 180);
        auto* first = new QWidget;
        pagedDate = new TOVDateEdit(first);
        pagedDate->move(10, 10);
        pagedPlain = new QLineEdit(first);
        pagedPlain->setGeometry(10, 50, 90, 24);
        pages->addTab(first, QStringLiteral("Dados"));
        pages->addTab(new QWidget, QStringLiteral("Enviados"));
        pages->addTab(new QWidget, QStringLiteral("Recebidos"));
        pages->show();
    }

    QTabWidget* pages = nullptr;
    TOVDateEdit* pagedDate = nullptr;
    QLineEdit* pagedPlain = nullptr;
};

TEST_F(DateEditOnPagesTest, CtrlTabTurnsThePageAsFromAPlainEdit)
{
    struct Case
    {
        const char* how;
        bool dateEdit;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    };
    // From page 0 of three, Ctrl+Tab goes to 1 and Ctrl+Shift+Tab wraps to 2.
    const Case cases[] = {
        {"Ctrl+Tab in the date edit", true, Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab in the date edit", true, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"Ctrl+Tab in a plain edit", false, Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab in a plain edit", false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        pages->setCurrentIndex(0);
        QWidget* focused = c.dateEdit ? static_cast<QWidget*>(pagedDate) : pagedPlain;
        focused->setFocus();
        ASSERT_TRUE(focused->hasFocus());

        QTest::keyClick(focused, c.key, c.modifiers);

        EXPECT_EQ(pages->currentIndex(), c.page);
    }
    // Tab alone still moves the focus and leaves the page alone.
    pages->setCurrentIndex(0);
    pagedDate->setFocus();
    QTest::keyClick(pagedDate, Qt::Key_Tab);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_FALSE(pagedDate->hasFocus());
}

TEST_F(DateEditTest, TheButtonShowsACalendarPictureInANormalAndADisabledForm)
{
    const QIcon icon = edit->Button()->icon();
    // Normal and disabled pixmaps at the 14x12 size must differ, so a disabled edit shows another
    // picture.
    const QImage normal = icon.pixmap(QSize(14, 12), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(14, 12), QIcon::Disabled).toImage();

    ASSERT_EQ(normal.size(), QSize(14, 12));
    ASSERT_EQ(disabled.size(), QSize(14, 12));
    EXPECT_NE(normal, disabled);
    // The background colour, taken from the bottom-left pixel, is transparent.
    EXPECT_EQ(qAlpha(normal.pixel(0, 11)), 0);
    EXPECT_EQ(qAlpha(normal.pixel(13, 0)), 0);
    EXPECT_EQ(qAlpha(normal.pixel(5, 5)), 255);
}

class PeriodTest : public DateEditTest
{
public:
    void SetUp() override
    {
        DateEditTest::SetUp();
        last = new TOVDateEdit(&form);
        last->move(200, 50);
        last->show();
    }

    TOVDateEdit* last = nullptr;
};

TEST_F(PeriodTest, ValidaPeriodoStopsAtTheFirstFailureOnItsEdit)
{
    struct Case
    {
        const char* first;
        const char* last;
        int minimo;
        int maximo;
        const char* message; // empty: the period passes
        bool onFirst;
    };
    // The period is the day difference: 01/01 to 10/01 is 9 days, so a minimum and maximum of 9
    // pass and a minimum of 1 on the same day fails. onFirst says which edit takes the focus.
    const Case cases[] = {
        {"", "10/01/2022", 0, 0, "Informe a data incial", true},
        {"01/01/2022", "xx", 0, 0, "Informe a data final", false},
        {"10/01/2022", "10/01/2022", 1, 0, "O período deve ter no mínimo 1 dia", false},
        {"10/01/2022", "10/01/2022", 0, 0, "", false},
        {"01/01/2022", "10/01/2022", 30, 0, "O período deve ter no mínimo 30 dias", false},
        {"01/01/2022", "10/01/2022", 0, 5, "O período deve ter no máximo 5 dias", false},
        {"01/01/2022", "10/01/2022", 9, 9, "", false},
        {"10/01/2022", "01/01/2022", 0, 0, "A data final deve ser maior que a inicial", true},
        {"10/01/2022", "01/01/2022", -3, 0, "O período deve ter no mínimo ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.last);
        edit->setText(QString::fromLatin1(c.first));
        last->setText(QString::fromLatin1(c.last));
        // Parking the focus elsewhere makes the check's move to the failing edit observable.
        after->setFocus();

        QString message;
        // Failures arrive as EOVValidaException. When none is thrown, message stays empty, which
        // is what a passing case expects.
        try {
            edit->ValidaPeriodo(last, c.minimo, c.maximo);
        } catch (const EOVValidaException& e) {
            message = e.Message();
        }

        EXPECT_EQ(message, S(c.message));
        if (!message.isEmpty()) {
            EXPECT_EQ(QApplication::focusWidget(), c.onFirst ? static_cast<QWidget*>(edit) : last);
        }
    }
}

} // namespace

#include "test_TOVDateEdit.moc"
