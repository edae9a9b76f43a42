/*
 * Tests the date-picking popup that GetPickDateForm returns, shown under a line edit in a window.
 * The fixture fixes today at 20/08/2022, applies the Brazilian format settings, and counts calls
 * to the close-up handler. The tests drive the popup with mouse presses at pixel positions, key
 * presses and its named buttons. They then check what it writes to the edit, its caption, its
 * date, the handler calls, the colours it paints and the messages sent to the exception box. The
 * last test checks PickDatePlacement, a placement function that takes the screen size as an
 * argument.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "gui/ExceptionGuard.h"
#include "OV.Classes.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "mToolEdit.h"

namespace {

// Runs once during static initialisation, before any test. It registers mToolEditFinalize to run
// at exit and then installs the test application.
const bool qtApp = [] {
    QtTestApplication::AtExit(mToolEditFinalize);
    return QtTestApplication::Install();
}();

// Today is fixed: Saturday 20 August 2022.
class PickDateTest : public ::testing::Test
{
public:
    // Format settings are applied before mToolEditInitialize. The clock returns 10:00 on
    // 20/08/2022, so every "today" case is fixed. The assertion stops the test if the window never
    // becomes active, so the focus cases start from a known active window.
    void SetUp() override
    {
        ApplyBrazilianFormatSettings();
        mToolEditInitialize();
        Clock::SetNowFunction([] { return EncodeDate(2022, 8, 20) + EncodeTime(10, 0, 0, 0); });
        window.setGeometry(100, 100, 300, 200);
        edit = new QLineEdit(&window);
        edit->setGeometry(20, 20, 120, 24);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        popup = GetPickDateForm();
    }

    // The popup is the single shared instance, so it is hidden here. The clock and exception-box
    // hooks are reset so the next test starts with the defaults.
    void TearDown() override
    {
        popup->hide();
        mToolEditFinalize();
        Clock::SetNowFunction(nullptr);
        SetExceptionBoxFunction(nullptr);
    }

    // Opens the calendar on the text, with a handler that counts its calls.
    void open(const QString& text)
    {
        edit->setText(text);
        popup->ShowToControl(edit);
        // The handler is set after ShowToControl because a close clears it. An opening with
        // ShowToControl alone has no handler, as the last part of the cancel test shows.
        popup->SetOnCloseUp([this](QObject* sender) {
            ++closeUps;
            lastSender = sender;
            // Records the edit's text at the moment of the call, so a test can tell whether the
            // edit was written before the handler ran.
            textSeenByHandler = edit->text();
        });
        ASSERT_TRUE(popup->isVisible());
    }

    QString caption() const { return popup->findChild<QLabel*>(QStringLiteral("pnlMonth"))->text(); }
    QToolButton* button(const char* name) const { return popup->findChild<QToolButton*>(QLatin1String(name)); }
    // Coordinates are local to the popup; a negative one lands outside it.
    void click(QPoint at) { QTest::mouseClick(popup, Qt::LeftButton, {}, at); }

    QWidget window;
    // Shown only by the case in which another window becomes active.
    QWidget other;
    QLineEdit* edit = nullptr;
    TPickDateFrm* popup = nullptr;
    int closeUps = 0;
    QObject* lastSender = nullptr;
    QString textSeenByHandler;
};

TEST_F(PickDateTest, TheGridStartsOnTheSundayOnOrBeforeTheLastDayOfThePreviousMonth)
{
    struct Case
    {
        const char* opened;
        const char* caption;
        const char* firstCell;
        const char* lastCell;
    };
    // August 2022 starts on a Monday; May 2022 on a Sunday, so row 0 is April's whole last week.
    const Case cases[] = {
        {"20/08/2022", "agosto, 2022", "31/07/2022", "10/09/2022"},
        {"15/05/2022", "maio, 2022", "24/04/2022", "04/06/2022"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        open(QString::fromLatin1(c.opened));
        EXPECT_EQ(caption(), QString::fromUtf8(c.caption));

        // The grid's outermost pixels hold no day; the next ones in do.
        click(QPoint(2, 38));
        click(QPoint(3, 37));
        EXPECT_TRUE(popup->isVisible());
        click(QPoint(3, 38));
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.firstCell));

        open(QString::fromLatin1(c.opened));
        // The bottom-right cell, the 42nd day from the first cell. For May 2022: 24/04 plus 41
        // days is 04/06.
        click(QPoint(183, 120));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.lastCell));
    }
}

// Left and Right step one day and Up and Down seven. PageUp and PageDown step one month and cut
// the day to that month's length: 31/01/2023 becomes 28/02/2023, and 31/03/2024 becomes 29/02/2024
// in the leap year.
TEST_F(PickDateTest, KeysStepTheDateAndEnterAcceptsIt)
{
    struct Case
    {
        const char* opened;
        Qt::Key key;
        const char* accepted;
        const char* caption;
    };
    const Case cases[] = {
        {"20/08/2022", Qt::Key_Enter, "20/08/2022", "agosto, 2022"},
        {"01/09/2022", Qt::Key_Left, "31/08/2022", "agosto, 2022"},
        {"31/08/2022", Qt::Key_Right, "01/09/2022", "setembro, 2022"},
        {"10/08/2022", Qt::Key_Up, "03/08/2022", "agosto, 2022"},
        {"25/08/2022", Qt::Key_Down, "01/09/2022", "setembro, 2022"},
        {"31/01/2023", Qt::Key_PageDown, "28/02/2023", "fevereiro, 2023"},
        {"31/03/2024", Qt::Key_PageUp, "29/02/2024", "fevereiro, 2024"},
        {"15/01/2024", Qt::Key_PageUp, "15/12/2023", "dezembro, 2023"},
        // At the calendar's ends a step is refused and the date stays.
        {"31/12/9999", Qt::Key_Right, "31/12/9999", "dezembro, 9999"},
        {"31/12/9999", Qt::Key_Down, "31/12/9999", "dezembro, 9999"},
        {"15/12/9999", Qt::Key_PageDown, "15/12/9999", "dezembro, 9999"},
        {"01/01/0001", Qt::Key_Left, "01/01/0001", "janeiro, 0001"},
        {"05/01/0001", Qt::Key_Up, "05/01/0001", "janeiro, 0001"},
        {"15/01/0001", Qt::Key_PageUp, "15/01/0001", "janeiro, 0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened + std::string(" key ") + std::to_string(c.key));
        open(QString::fromLatin1(c.opened));

        QTest::keyClick(popup, c.key);
        // Enter accepts at once. Any other key must leave the popup open with the caption
        // following the new month; Return then accepts, so the edit shows the stepped date.
        if (c.key != Qt::Key_Enter) {
            EXPECT_TRUE(popup->isVisible());
            EXPECT_EQ(caption(), QString::fromUtf8(c.caption));
            QTest::keyClick(popup, Qt::Key_Return);
        }

        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.accepted));
        EXPECT_EQ(closeUps, 1);
        // Reset by hand because the fixture lives through the whole loop.
        closeUps = 0;
    }
}

// At the calendar's ends the grid still shows a whole week of days that do not exist in it (the
// December before year 1, the January after 9999); pressing one picks nothing.
TEST_F(PickDateTest, DaysBeyondTheCalendarsEndsCannotBePicked)
{
    QStringList shown;
    // Collects the exception box's messages; the empty list at the end shows that refused presses
    // raise nothing.
    SetExceptionBoxFunction([&](const QString&, const QString& message) { shown << message; });
    struct Case
    {
        const char* opened;
        QPoint cell;
        const char* picked; // nullptr: the press is refused
    };
    const Case cases[] = {
        {"01/01/0001", QPoint(3, 38), nullptr},         // row 0, Sunday: 31/12 of year 0
        {"01/01/0001", QPoint(30, 38), "01/01/0001"},   // row 0, Monday: the first day there is
        {"31/12/9999", QPoint(183, 120), nullptr},      // row 5, Saturday: January of year 10000
        {"31/12/9999", QPoint(140, 106), "31/12/9999"}, // row 4, Friday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opened) + " at " + std::to_string(c.cell.x()) + "," + std::to_string(c.cell.y()));
        open(QString::fromLatin1(c.opened));
        // Overwritten after opening, so a refused press can be seen to leave the edit untouched
        // while the popup keeps the date parsed from the opened text.
        edit->setText(QStringLiteral("typed"));

        click(c.cell);

        if (c.picked) {
            EXPECT_FALSE(popup->isVisible());
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.picked));
            EXPECT_EQ(closeUps, 1);
        } else {
            EXPECT_TRUE(popup->isVisible());
            EXPECT_EQ(edit->text(), QStringLiteral("typed"));
            EXPECT_EQ(popup->Date(), TextToDate(QString::fromLatin1(c.opened), false));
            EXPECT_EQ(closeUps, 0);
            // Nothing closed the popup, so it is hidden before the next opening.
            popup->hide();
        }
        closeUps = 0;
    }
    EXPECT_EQ(shown, QStringList());
}

TEST_F(PickDateTest, AcceptingWritesTheEditFirstThenCallsTheHandlerWithTheEdit)
{
    open(QStringLiteral("05/09/2022"));

    QTest::keyClick(popup, Qt::Key_Return);

    EXPECT_EQ(closeUps, 1);
    EXPECT_EQ(lastSender, edit);
    EXPECT_EQ(textSeenByHandler, QStringLiteral("05/09/2022"));
}

TEST_F(PickDateTest, TheYearIsWrittenInFullSoThatTheCenturyNeverChanges)
{
    // "30" would read back as 2030 under the century window of 2022.
    open(QStringLiteral("05/09/1930"));
    QTest::keyClick(popup, Qt::Key_Right);
    QTest::keyClick(popup, Qt::Key_Return);

    EXPECT_EQ(edit->text(), QStringLiteral("06/09/1930"));
    // DateTxt keeps a two-digit year ("30"), while the edit gets all four digits.
    EXPECT_EQ(popup->DateTxt(), QStringLiteral("06/09/30"));
}

TEST_F(PickDateTest, OpeningOnAnEmptyOrUnreadableTextStartsOnToday)
{
    // "31/02/2022" cannot be read because February has no 31st. Like the empty text and the words,
    // it falls back to the clock's today.
    for (const char* text : {"", "sem data", "31/02/2022"}) {
        SCOPED_TRACE(text);
        open(QString::fromLatin1(text));
        EXPECT_EQ(popup->Date(), EncodeDate(2022, 8, 20));
        EXPECT_EQ(caption(), QStringLiteral("agosto, 2022"));
        popup->hide();
    }
}

TEST_F(PickDateTest, NavigationButtonsStepAndLeaveThePopupOpen)
{
    struct Case
    {
        const char* opened;
        const char* button;
        int year, month, day;
    };
    // A year step from 29/02/2024 lands on 28 February. A month back from 31/03/2022 gives
    // 28/02/2022. Stepping past year 9999 or before year 1 is refused and the date stays.
    const Case cases[] = {
        {"29/02/2024", "btnNextYear", 2025, 2, 28},  {"29/02/2024", "btnPrevYear", 2023, 2, 28},
        {"31/03/2022", "btnPrevMonth", 2022, 2, 28}, {"31/12/2022", "btnNextMonth", 2023, 1, 31},
        {"10/06/9999", "btnNextYear", 9999, 6, 10},  {"10/06/0001", "btnPrevYear", 1, 6, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opened) + " " + c.button);
        open(QString::fromLatin1(c.opened));

        QTest::mouseClick(button(c.button), Qt::LeftButton);

        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(closeUps, 0);
        EXPECT_EQ(popup->Date(), EncodeDate(c.year, c.month, c.day));
        // The buttons only move the popup's date; the edit keeps the opened text.
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.opened));
        popup->hide();
    }
}

TEST_F(PickDateTest, TodayAcceptsTheSystemDate)
{
    open(QStringLiteral("01/01/2000"));

    // Accepts the clock's today, not the date shown, and closes like any accept.
    QTest::mouseClick(button("btnHoje"), Qt::LeftButton);

    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("20/08/2022"));
    EXPECT_EQ(closeUps, 1);
}

TEST_F(PickDateTest, EveryCancelLeavesTheEditAloneAndEveryCloseClearsTheHandler)
{
    struct Case
    {
        const char* how;
        std::function<void(PickDateTest&)> close;
        bool accepted;
    };
    const Case cases[] = {
        {"Escape", [](PickDateTest& t) { QTest::keyClick(t.popup, Qt::Key_Escape); }, false},
        {"press on the popup's own left column", [](PickDateTest& t) { t.click(QPoint(0, 60)); }, false},
        {"press outside", [](PickDateTest& t) { t.click(QPoint(-40, 300)); }, false},
        {"a day of the next month", [](PickDateTest& t) { t.click(QPoint(170, 110)); }, true},
        {"another window takes over",
         [](PickDateTest& t) {
             t.other.setGeometry(500, 300, 100, 100);
             t.other.show();
             QApplication::setActiveWindow(&t.other);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        open(QStringLiteral("20/08/2022"));
        edit->setText(QStringLiteral("typed"));

        c.close(*this);

        EXPECT_FALSE(popup->isVisible());
        // Every close clears the handler, whether the date was accepted or not.
        EXPECT_FALSE(popup->OnCloseUp());
        EXPECT_EQ(closeUps, c.accepted ? 1 : 0);
        EXPECT_EQ(edit->text(), c.accepted ? QStringLiteral("10/09/2022") : QStringLiteral("typed"));
        closeUps = 0;
    }

    // An opening whose opener sets no handler calls nothing.
    popup->ShowToControl(edit);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(closeUps, 0);
}

TEST_F(PickDateTest, PressesOnTheHeaderAndTheMarginsDoNothing)
{
    open(QStringLiteral("20/08/2022"));

    // A point on the weekday header, one left of the grid, one right of it, and two below it. The
    // last pressable pixels are x 183 and y 120.
    for (const QPoint at : {QPoint(50, 25), QPoint(1, 60), QPoint(184, 60), QPoint(100, 121), QPoint(100, 123)}) {
        SCOPED_TRACE(at.x() * 1000 + at.y());
        click(at);
        EXPECT_TRUE(popup->isVisible());
    }
    EXPECT_EQ(closeUps, 0);
    EXPECT_EQ(popup->Date(), EncodeDate(2022, 8, 20));
}

TEST_F(PickDateTest, AFailingHandlerKeepsThePopupOpenAndReachesTheExceptionBox)
{
    QStringList shown;
    SetExceptionBoxFunction([&](const QString&, const QString& message) { shown << message; });
    open(QStringLiteral("20/08/2022"));
    // Replaces the counting handler with one that throws.
    popup->SetOnCloseUp([](QObject*) { throw EOVValidaException(QStringLiteral("Data recusada")); });

    QTest::keyClick(popup, Qt::Key_Return);

    // The box receives the message with a full stop added. The popup stays open and keeps its
    // handler, so the user can try again.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Data recusada.")});
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->OnCloseUp());
}

TEST_F(PickDateTest, AFailureWhilePaintingReachesTheExceptionBox)
{
    QStringList shown;
    SetExceptionBoxFunction([&](const QString&, const QString& message) { shown << message; });
    open(QStringLiteral("20/08/2022"));
    // Set after opening, so only the paint forced by grab meets the throwing clock. The error
    // reaches the box instead of leaving the paint.
    Clock::SetNowFunction([]() -> TDateTime { throw EOVException(QStringLiteral("Relógio indisponível")); });

    popup->grab();

    EXPECT_EQ(shown, QStringList{QStringLiteral("Relógio indisponível.")});
}

TEST_F(PickDateTest, AnEditDestroyedWhileThePopupIsUpIsNotWrittenTo)
{
    open(QStringLiteral("20/08/2022"));
    delete edit;
    // The fixture's handler reads edit->text(), so it is replaced below by one that does not touch
    // the edit.
    edit = nullptr;
    popup->SetOnCloseUp([this](QObject* sender) {
        ++closeUps;
        lastSender = sender;
    });

    QTest::keyClick(popup, Qt::Key_Return);

    EXPECT_FALSE(popup->isVisible());
    // The popup drops its control once the edit is gone, and the handler receives nullptr as its
    // sender.
    EXPECT_EQ(popup->Control(), nullptr);
    EXPECT_EQ(lastSender, nullptr);
}

TEST_F(PickDateTest, ThePopupIsMadeOnceAndPlacedBesideTheEdit)
{
    EXPECT_EQ(GetPickDateForm(), popup);
    open(QStringLiteral("20/08/2022"));

    // The popup's right edge lines up with the edit's right edge, and its top with the edit's
    // bottom: x is origin.x plus the edit's width minus 186.
    EXPECT_EQ(popup->size(), QSize(186, 143));
    const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(popup->pos(), QPoint(origin.x() + edit->width() - 186, origin.y() + edit->height()));
}

// The colour the text of a cell is drawn in: the pixel farthest from the background, which
// anti-aliasing leaves at the pen's own colour.
QColor inkIn(const QImage& image, const QRect& cell)
{
    // Sampled just above the bottom of the cell, below the text. If the cell holds no ink, the
    // result stays this background colour.
    const QRgb background = image.pixel(cell.center().x(), cell.bottom() - 1);
    // Summed absolute difference of the red, green and blue channels.
    const auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    QRgb ink = background;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (distance(image.pixel(x, y), background) > distance(ink, background))
                ink = image.pixel(x, y);
    return QColor(ink);
}

int colourDistance(const QColor& a, const QColor& b)
{
    // The same channel sum for QColor. The tests accept a sum under 60 to allow for anti-aliasing.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST_F(PickDateTest, DaysArePaintedInTheirColours)
{
    // Used as an index into the expected colours, so the order here must match that array.
    enum Ink
    {
        Day,
        Weekend,
        OtherMonth,
        Today
    };
    struct Case
    {
        const char* what;
        int today; // of August 2022, or of September when above 31
        int col, row;
        bool saturdayIsWeekend;
        Ink ink;
    };
    // August 2022 opened on the 10th: the grid runs from Sunday 31/07 to Saturday 10/09.
    const Case cases[] = {
        {"today, a Saturday", 20, 6, 2, false, Today},          {"a Sunday", 20, 0, 2, false, Weekend},
        {"a Sunday of July", 20, 0, 0, false, OtherMonth},      {"a Saturday", 20, 6, 1, false, Day},
        {"a Saturday of the weekend", 20, 6, 1, true, Weekend}, {"today in September", 32, 5, 5, false, OtherMonth},
        {"today on a Sunday", 14, 0, 2, false, Today},
    };
    const QPalette& palette = popup->palette();
    // In Ink order: the palette's button text, red, light grey, and the palette's highlight.
    const QColor expected[] = {palette.color(QPalette::ButtonText), QColor(255, 0, 0), QColor(0xC0, 0xC0, 0xC0),
                               palette.color(QPalette::Highlight)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A value of 32 gives 01/09/2022.
        const TDateTime today = c.today > 31 ? EncodeDate(2022, 9, c.today - 31) : EncodeDate(2022, 8, c.today);
        Clock::SetNowFunction([today] { return today; });
        popup->SetWeekend(c.saturdayIsWeekend ? TDaysOfWeek{dwSunday, dwSaturday} : TDaysOfWeek{dwSunday});
        open(QStringLiteral("10/08/2022"));

        const QImage image = popup->grab().toImage();
        // A 24 by 12 pixel box inside the cell, at a pitch of 26 across and 14 down from (3, 38).
        const QColor ink = inkIn(image, QRect(3 + 26 * c.col, 38 + 14 * c.row, 24, 12));
        EXPECT_LT(colourDistance(ink, expected[c.ink]), 60) << ink.name().toStdString();
        popup->hide();
    }
}

TEST_F(PickDateTest, TheHeaderNamesTheWeekdaysWithSundayInTheWeekendColour)
{
    open(QStringLiteral("10/08/2022"));
    const QImage image = popup->grab().toImage();

    EXPECT_LT(colourDistance(inkIn(image, QRect(3, 20, 24, 12)), QColor(255, 0, 0)), 60);
    // With Sunday as the only weekend day, the Saturday header uses the plain text colour.
    EXPECT_LT(colourDistance(inkIn(image, QRect(3 + 26 * 6, 20, 24, 12)), popup->palette().color(QPalette::ButtonText)),
              60);
    // The separator under the header runs from x = 2 to 183.
    EXPECT_EQ(QColor(image.pixel(2, 33)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(183, 33)), QColor(Qt::black));
    EXPECT_NE(QColor(image.pixel(184, 33)), QColor(Qt::black));
}

TEST_F(PickDateTest, TheSelectedDayIsFramedOnItsCellsOutermostPixels)
{
    // 10/08/2022 is column 3 of row 1: x 80 to 105, y 51 to 64, the frame starting a row higher.
    open(QStringLiteral("10/08/2022"));
    QImage image = popup->grab().toImage();
    // The four frame pixels: left, right, top and bottom. Each pixel one step further out must not
    // be black.
    for (const QPoint p : {QPoint(80, 57), QPoint(105, 57), QPoint(93, 50), QPoint(93, 64)}) {
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_EQ(QColor(image.pixel(p)), QColor(Qt::black));
    }
    for (const QPoint p : {QPoint(79, 57), QPoint(106, 57), QPoint(93, 49), QPoint(93, 65)}) {
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_NE(QColor(image.pixel(p)), QColor(Qt::black));
    }

    // A date with a time of day frames no cell.
    popup->SetDate(EncodeDate(2022, 8, 10) + 0.5);
    image = popup->grab().toImage();
    EXPECT_NE(QColor(image.pixel(80, 57)), QColor(Qt::black));
}

// The arguments are the edit's global top-left corner, the edit's size, the popup's size and the
// screen's size.
TEST(PickDatePlacement, FollowsTheScreenEdges)
{
    struct Case
    {
        QPoint origin;
        QPoint expected;
    };
    const QSize screen(1024, 768);
    const QSize edit(90, 21);
    // Below is tried first, at x = 500 + 90 - 186 = 404. At y 700 the popup would end at 721 + 143
    // = 864, past 768, so it goes above: 700 - 143 = 557. An x of -46 is raised to 0. An x of 884
    // would end at 1070, so it becomes 1024 - 186 = 838. At y 604 the popup ends exactly at 768
    // and stays below. At y 605 it would end at 769, so it goes to 605 - 143 = 462.
    const Case cases[] = {
        {{500, 700}, {404, 557}}, // no room below: above the edit
        {{50, 100}, {0, 121}},    // the left edge
        {{980, 100}, {838, 121}}, // the right edge
        {{500, 604}, {404, 625}}, // exactly 143 pixels left below: it stays there
        {{500, 605}, {404, 462}}, {{500, 100}, {404, 121}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.x() * 10000 + c.origin.y());
        EXPECT_EQ(PickDatePlacement(c.origin, edit, QSize(186, 143), screen), c.expected);
    }
}

} // namespace
