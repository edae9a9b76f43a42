/*
 * Tests date parsing and date arithmetic under Brazilian format settings, with a clock the
 * DateHelpers fixture fixes at 15/03/2024 10:00. StrToDateComplete fills the missing day parts
 * from today. TextToDate and TextToDateTime pick date and time words out of free text, either
 * returning NullDate or raising, depending on their flag. Separators come from FormatSettings. The
 * arithmetic routines clamp days and months, and raise EConvertError outside years 1 to 9999.
 */
#include <climits>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "BrazilianDates.h"
#include "OV.Classes.h"
#include "OV.Procs.h"
#include "QtPrinters.h"

using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// The arguments are day, month, year, as dates are written in the cases, while EncodeDate takes
// the year first.
TDateTime dmy(int day, int month, int year)
{
    return EncodeDate(year, month, day);
}

TDateTime hm(int hour, int min)
{
    return EncodeTime(hour, min, 0, 0);
}

// In this format "nn" is minutes, so failures print both the date and the time.
QString shown(TDateTime d)
{
    return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), d);
}

// The Brazilian settings these routines are used with, and today fixed at 15/03/2024 10:00.
class DateHelpers : public BrazilianDates
{
protected:
    // Hands 15/03/2024 10:00 to BrazilianDates as the current moment for every test in this
    // fixture.
    DateHelpers()
        : BrazilianDates(dmy(15, 3, 2024) + hm(10, 0))
    {}

    // Lets a test move today, as the century-window test does.
    static void setToday(TDateTime today) { setNow(today); }
};

const QString dateFormat = QStringLiteral("dd/mm/yyyy");

} // namespace

TEST_F(DateHelpers, StrToDateCompleteFillsWhatWasNotTyped)
{
    struct Case
    {
        const char16_t* typed;
        // One or two digits give a day in the current month and year. Four digits give ddmm, six
        // give ddmmyy and eight give ddmmyyyy. Separators alone, or nothing, give NullDate.
        TDateTime date;
    } const cases[] = {
        {u"7", dmy(7, 3, 2024)},
        {u"07", dmy(7, 3, 2024)},
        {u"15/", dmy(15, 3, 2024)},
        {u"15//", dmy(15, 3, 2024)},
        {u"0704", dmy(7, 4, 2024)},
        {u"07042024", dmy(7, 4, 2024)},
        {u"070424", dmy(7, 4, 2024)},
        {u"07/04", dmy(7, 4, 2024)},
        {u"7/4/2023", dmy(7, 4, 2023)},
        {u"290224", dmy(29, 2, 2024)},
        {u"01011999", dmy(1, 1, 1999)},
        {u"", NullDate},
        {u"/", NullDate},
        {u"///", NullDate},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE("'" + typed.toStdString() + "'");
        EXPECT_EQ(StrToDateComplete(typed, dateFormat), c.date);
    }
}

TEST_F(DateHelpers, StrToDateCompleteRejectsWhatGivesNoDate)
{
    // Three, five and seven digits fit no form. 3102 and 310224 name 31 February, and "32" and
    // "00" name no day. A single space is rejected, while an empty text gives NullDate.
    for (const char16_t* t : {u"123", u"12345", u"3102", u"ab", u"1234567", u"310224", u"32", u"00", u"7 x", u" "}) {
        const QString typed = QString::fromUtf16(t);
        SCOPED_TRACE("'" + typed.toStdString() + "'");
        EXPECT_THAT([&] { StrToDateComplete(typed, dateFormat); },
                    ThrowsMessage<EOVValidaException>(
                        StrEq(typed.toStdString() + " não pode ser convertido numa data válida")));
    }
}

TEST_F(DateHelpers, StrToDateCompleteFollowsTheClockAndTheCenturyWindow)
{
    // With today at 31/01/2025, a bare day uses January 2025. Two-digit year 44 reads as 2044 and
    // 45 as 1945, in both StrToDateComplete and TextToDate.
    setToday(dmy(31, 1, 2025));
    EXPECT_EQ(StrToDateComplete(QStringLiteral("28"), dateFormat), dmy(28, 1, 2025));
    EXPECT_EQ(StrToDateComplete(QStringLiteral("010244"), dateFormat), dmy(1, 2, 2044));
    EXPECT_EQ(StrToDateComplete(QStringLiteral("010245"), dateFormat), dmy(1, 2, 1945));
    EXPECT_EQ(TextToDate(QStringLiteral("01/02/44"), false), dmy(1, 2, 2044));
    EXPECT_EQ(TextToDate(QStringLiteral("01/02/45"), false), dmy(1, 2, 1945));
}

TEST_F(DateHelpers, TextToDateTakesTheFirstDateWord)
{
    struct Case
    {
        const char16_t* text;
        // silent is the result with the flag set to true, where a failure gives NullDate instead
        // of raising. A word glued to a leading space and a trailing comma yields no date.
        TDateTime silent;
    } const cases[] = {
        {u"nascido em 07/04/2024", dmy(7, 4, 2024)},
        {u"07/04/2024 e 08/04/2024", dmy(7, 4, 2024)},
        {u"x/y 07/04/2024", dmy(7, 4, 2024)}, // a word that fails lets the search go on
        {u"07/04/\t2024", dmy(7, 4, 2024)},   // control characters are dropped before cutting
        {u"07/04/2024\u4e00", dmy(7, 4, 2024)},
        {u"  07/04/2024,", NullDate},
        {u"sem data", NullDate},
        {u"", NullDate},
        {u"31/02/2024", NullDate},
        {u"30/12/1899", NullDate}, // the empty date itself reads as no date
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE("'" + text.toStdString() + "'");
        EXPECT_EQ(TextToDate(text, true), c.silent);
    }
    EXPECT_EQ(TextToDate(QStringLiteral("nascido em 07/04/2024"), false), dmy(7, 4, 2024));
}

TEST_F(DateHelpers, TextToDateStrictMessages)
{
    struct Case
    {
        const char16_t* text;
        // Text with no usable date raises a validation failure quoting the whole text. A date-like
        // word that fails to convert raises EConvertError naming that word, and in strict mode
        // "x/y" stops the search.
        bool convertError; // else a validation failure
        const char16_t* message;
    } const cases[] = {
        {u"sem data", false, u"\"sem data\" não é uma data valida"},
        {u"", false, u"\"\" não é uma data valida"},
        {u"30/12/1899", false, u"\"30/12/1899\" não é uma data valida"},
        {u"31/02/2024", true, u"'31/02/2024' is not a valid date"},
        {u"x/y 07/04/2024", true, u"'x/y' is not a valid date"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE("'" + text.toStdString() + "'");
        const auto call = [&] { TextToDate(text, false); };
        const std::string message = QString::fromUtf16(c.message).toStdString();
        if (c.convertError)
            EXPECT_THAT(call, ThrowsMessage<EConvertError>(StrEq(message)));
        else
            EXPECT_THAT(call, ThrowsMessage<EOVValidaException>(StrEq(message)));
    }
}

TEST_F(DateHelpers, TextToDateTimeAddsTheFirstDateAndTheFirstTime)
{
    struct Case
    {
        const char16_t* text;
        // The first date word and the first time word are added, in either order. A time alone
        // gives just the time. "00:00" alone gives NullDate.
        TDateTime silent;
    } const cases[] = {
        {u"07/04/2024 10:30", dmy(7, 4, 2024) + hm(10, 30)},
        {u"10:30 07/04/2024", dmy(7, 4, 2024) + hm(10, 30)},
        {u"em 07/04/2024 às 10:30 e 11:00", dmy(7, 4, 2024) + hm(10, 30)},
        {u"10:30", hm(10, 30)},
        {u"07/04/2024", dmy(7, 4, 2024)},
        {u"99:99 07/04/2024 10:30", dmy(7, 4, 2024)}, // only the first time-like word counts
        {u"x/y 07/04/2024 10:30", hm(10, 30)},        // nor the first date-like one
        {u"00:00", NullDate},
        {u"sem data", NullDate},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE("'" + text.toStdString() + "'");
        EXPECT_EQ(TextToDateTime(text, true), c.silent) << shown(TextToDateTime(text, true)).toStdString();
    }
    EXPECT_EQ(TextToDateTime(QStringLiteral("07/04/2024 10:30"), false), dmy(7, 4, 2024) + hm(10, 30));
    EXPECT_EQ(TextToDateTime(QStringLiteral("10:30"), false), hm(10, 30));
    // Before 30/12/1899 too, the result names the date and the time that were typed.
    const struct
    {
        const char16_t* text;
        const char16_t* shown;
    } early[] = {
        {u"01/01/1800 10:30", u"01/01/1800 10:30"}, {u"10:30 01/01/1800", u"01/01/1800 10:30"},
        {u"29/12/1899 23:59", u"29/12/1899 23:59"}, {u"29/12/1899 00:01", u"29/12/1899 00:01"},
        {u"01/01/0001 12:00", u"01/01/0001 12:00"}, {u"31/12/1899 06:00", u"31/12/1899 06:00"},
        {u"30/12/1899 18:00", u"30/12/1899 18:00"},
    };
    // Each early text is parsed in both modes and must print as typed, the time included.
    for (const auto& c : early) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE("'" + text.toStdString() + "'");
        EXPECT_EQ(shown(TextToDateTime(text, true)), QString::fromUtf16(c.shown));
        EXPECT_EQ(shown(TextToDateTime(text, false)), QString::fromUtf16(c.shown));
    }
    // Strict mode raises the validation failure for "00:00", and EConvertError naming the word for
    // a bad time or date.
    EXPECT_THAT([] { TextToDateTime(QStringLiteral("00:00"), false); },
                ThrowsMessage<EOVValidaException>(StrEq("\"00:00\" não é uma data valida")));
    EXPECT_THAT([] { TextToDateTime(QStringLiteral("07/04/2024 99:99"), false); },
                ThrowsMessage<EConvertError>(StrEq("'99:99' is not a valid time")));
    EXPECT_THAT([] { TextToDateTime(QStringLiteral("10:30 31/02/2024"), false); },
                ThrowsMessage<EConvertError>(StrEq("'31/02/2024' is not a valid date")));
}

TEST_F(DateHelpers, EveryRoutineFollowsAChangedSeparator)
{
    // With '-' and 'h' as separators, '/' and ':' no longer separate, so the slash forms raise or
    // give NullDate.
    FormatSettings.DateSeparator = u'-';
    FormatSettings.TimeSeparator = u'h';
    EXPECT_EQ(StrToDateComplete(QStringLiteral("15-"), dateFormat), dmy(15, 3, 2024));
    EXPECT_EQ(StrToDateComplete(QStringLiteral("0704"), dateFormat), dmy(7, 4, 2024));
    EXPECT_EQ(StrToDateComplete(QStringLiteral("7"), dateFormat), dmy(7, 3, 2024));
    EXPECT_EQ(StrToDateComplete(QStringLiteral("--"), dateFormat), NullDate);
    EXPECT_THROW(StrToDateComplete(QStringLiteral("15/"), dateFormat), EOVValidaException);
    EXPECT_EQ(TextToDate(QStringLiteral("em 07-04-2024"), true), dmy(7, 4, 2024));
    EXPECT_EQ(TextToDate(QStringLiteral("em 07/04/2024"), true), NullDate);
    EXPECT_EQ(TextToDateTime(QStringLiteral("07-04-2024 10h30"), true), dmy(7, 4, 2024) + hm(10, 30));
    EXPECT_EQ(TextToDateTime(QStringLiteral("07/04/2024 10:30"), true), NullDate);
}

TEST(DateArithmetic, EncodeDateSafeClampsMonthAndDay)
{
    struct Case
    {
        // month and day are clamped: 0 becomes 1, a month over 12 becomes 12, and a day over the
        // month's length becomes its last day. Years 0, 10000 and 65535 raise instead.
        int year, month, day;
        TDateTime date;
    } const cases[] = {
        {2023, 2, 31, dmy(28, 2, 2023)},         {2024, 2, 31, dmy(29, 2, 2024)}, {2024, 0, 0, dmy(1, 1, 2024)},
        {2024, 13, 40, dmy(31, 12, 2024)},       {2024, 4, 31, dmy(30, 4, 2024)}, {1, 1, 1, dmy(1, 1, 1)},
        {9999, 65535, 65535, dmy(31, 12, 9999)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(EncodeDateSafe(static_cast<std::uint16_t>(c.year), static_cast<std::uint16_t>(c.month),
                                 static_cast<std::uint16_t>(c.day)),
                  c.date);
    }
    for (const int year : {0, 10000, 65535}) {
        SCOPED_TRACE(year);
        EXPECT_THAT([year] { EncodeDateSafe(static_cast<std::uint16_t>(year), 1, 1); },
                    ThrowsMessage<EConvertError>(StrEq("Invalid argument to date encode")));
    }
}

TEST(DateArithmetic, LeapYearsAndMonthLengths)
{
    struct Case
    {
        int year;
        bool leap;
        int february;
    } const years[] = {{1900, false, 28}, {2000, true, 29}, {2023, false, 28}, {2024, true, 29}, {2100, false, 28}};
    for (const auto& c : years) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(IsLeap(static_cast<std::uint16_t>(c.year)), c.leap);
        EXPECT_EQ(DaysOfMonth(2, static_cast<std::uint16_t>(c.year)), c.february);
    }
    // Month 0 and month 13 have length 0; the other entries are 2023's month lengths.
    const int lengths[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 0};
    for (int month = 0; month <= 13; ++month) {
        SCOPED_TRACE(month);
        EXPECT_EQ(DaysOfMonth(static_cast<std::uint16_t>(month), 2023), lengths[month]);
    }
}

TEST(DateArithmetic, IncDateMovesByMonthsAndYears)
{
    struct Case
    {
        int months, years;
        // Months and years are added and the day is clamped to the target month, so 31/01 plus one
        // month gives 29/02/2024. The time of day is dropped, as the 18:00 case shows.
        TDateTime from, to;
    } const cases[] = {
        {1, 0, dmy(31, 1, 2024), dmy(29, 2, 2024)},     {0, 1, dmy(29, 2, 2024), dmy(28, 2, 2025)},
        {-1, 0, dmy(15, 1, 2024), dmy(15, 12, 2023)},   {0, 0, dmy(15, 1, 2024) + hm(18, 0), dmy(15, 1, 2024)},
        {13, -1, dmy(31, 3, 2024), dmy(30, 4, 2024)},   {-24, 0, dmy(10, 5, 2024), dmy(10, 5, 2022)},
        {0, -2023, dmy(15, 1, 2024), dmy(15, 1, 1)},    {0, 7975, dmy(31, 12, 2024), dmy(31, 12, 9999)},
        {-12 * 2023, 0, dmy(1, 1, 2024), dmy(1, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << shown(c.from).toStdString() << " " << c.months << "m " << c.years << "y");
        EXPECT_EQ(IncDate(c.months, c.years, c.from), c.to) << shown(IncDate(c.months, c.years, c.from)).toStdString();
    }
}

TEST(DateArithmetic, IncDateOutsideTheCalendarRaises)
{
    struct Case
    {
        // Each pair would move 15/01/2024 outside years 1 to 9999, including the int extremes, and
        // must raise rather than overflow.
        int months, years;
    } const cases[] = {
        {0, -2024},   {-1, -2023},  {0, 7976},    {12, 7975},   {0, 65536}, // would wrap to 2024 in 16 bits
        {0, INT_MAX}, {0, INT_MIN}, {INT_MAX, 0}, {INT_MIN, 0}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.months << "m " << c.years << "y");
        EXPECT_THAT([&] { IncDate(c.months, c.years, dmy(15, 1, 2024)); },
                    ThrowsMessage<EConvertError>(StrEq("Invalid argument to date encode")));
    }
}

TEST(DateArithmetic, DaysDiffCountsWholeDays)
{
    struct Case
    {
        // The count is a minus b in whole calendar days, so 23:59 and 00:01 on adjacent days
        // differ by 1. The time is ignored.
        TDateTime a, b;
        int days;
    } const cases[] = {
        {dmy(10, 3, 2024) + hm(23, 59), dmy(9, 3, 2024) + hm(0, 1), 1},
        {dmy(9, 3, 2024) + hm(0, 1), dmy(10, 3, 2024) + hm(23, 59), -1},
        {dmy(10, 3, 2024) + hm(23, 59), dmy(10, 3, 2024), 0},
        {dmy(1, 3, 2024), dmy(1, 3, 2023), 366},
        {dmy(31, 12, 9999), dmy(1, 1, 1), 3652058},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(DaysDiff(c.a, c.b), c.days);
    }
}

TEST(DateArithmetic, WeekDayOnOrBeforeStepsBackKeepingTheTime)
{
    // The day count is negative before 30/12/1899 (a Saturday) and the time of day is subtracted there.
    const auto at = [](int day, int month, int year, int hour, int min) {
        const TDateTime date = dmy(day, month, year);
        return date < 0 ? date - hm(hour, min) : date + hm(hour, min);
    };
    const struct
    {
        // weekDay runs from 1 (Sunday) to 7 (Saturday). The result is the latest day on or before
        // from with that weekday, at the same time of day. Values outside 1 to 7 raise
        // EConvertError.
        int weekDay;
        TDateTime from;
        const char16_t* result;
    } cases[] = {
        {1, at(13, 3, 2024, 9, 15), u"10/03/2024 09:15"}, // Wednesday
        {2, at(13, 3, 2024, 9, 15), u"11/03/2024 09:15"},  {3, at(13, 3, 2024, 9, 15), u"12/03/2024 09:15"},
        {4, at(13, 3, 2024, 9, 15), u"13/03/2024 09:15"},  {5, at(13, 3, 2024, 9, 15), u"07/03/2024 09:15"},
        {6, at(13, 3, 2024, 9, 15), u"08/03/2024 09:15"},  {7, at(13, 3, 2024, 9, 15), u"09/03/2024 09:15"},
        {6, at(30, 12, 1899, 12, 0), u"29/12/1899 12:00"}, // Saturday
        {7, at(30, 12, 1899, 12, 0), u"30/12/1899 12:00"}, {2, at(30, 12, 1899, 12, 0), u"25/12/1899 12:00"},
        {6, at(31, 12, 1899, 6, 0), u"29/12/1899 06:00"},                                                    // Sunday
        {7, at(31, 12, 1899, 6, 0), u"30/12/1899 06:00"},  {6, at(2, 1, 1900, 23, 59), u"29/12/1899 23:59"}, // Tuesday
        {7, at(2, 1, 1900, 0, 0), u"30/12/1899 00:00"},    {6, at(29, 12, 1899, 6, 0), u"29/12/1899 06:00"}, // Friday
        {2, at(1, 1, 1800, 10, 30), u"30/12/1799 10:30"}, // Wednesday
        {4, at(1, 1, 1800, 10, 30), u"01/01/1800 10:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weekDay << " on or before " << shown(c.from).toStdString());
        const TDateTime result = WeekDayOnOrBefore(c.weekDay, c.from);
        EXPECT_EQ(shown(result), QString::fromUtf16(c.result));
        EXPECT_EQ(DayOfWeek(result), c.weekDay);
    }
    const TDateTime wednesday = dmy(13, 3, 2024) + hm(9, 15);
    for (const int bad : {0, 8, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(WeekDayOnOrBefore(bad, wednesday), EConvertError);
    }
}

TEST(DateArithmetic, PartsOfADate)
{
    const TDateTime d = dmy(15, 3, 2024) + hm(10, 0);
    EXPECT_EQ(FirstDayOfMonth(d), dmy(1, 3, 2024));
    EXPECT_EQ(MonthOfDate(d), 3);
    EXPECT_EQ(DayOfDate(d), 15);
    EXPECT_EQ(FirstDayOfMonth(dmy(31, 12, 2023)), dmy(1, 12, 2023));
}

TEST(DateTypes, WeekdaySetHoldsEachDayOnce)
{
    // Each weekday and the whole week set fit in one byte, and weekday + 1 gives DayOfWeek's
    // number.
    static_assert(sizeof(TDayOfWeek) == 1 && sizeof(TDaysOfWeek) == 1);
    static_assert(dwSunday + 1 == 1 && dwSaturday + 1 == 7); // DayOfWeek's numbering
    TDaysOfWeek weekend{dwSaturday, dwSunday};
    EXPECT_TRUE(weekend.Contains(dwSunday));
    EXPECT_TRUE(weekend.Contains(dwSaturday));
    EXPECT_FALSE(weekend.Contains(dwMonday));
    // Exclude and Include chain, so each must return the set it changed.
    weekend.Exclude(dwSunday).Include(dwFriday);
    EXPECT_EQ(weekend, (TDaysOfWeek{dwFriday, dwSaturday}));
    EXPECT_TRUE(TDaysOfWeek().IsEmpty());
    EXPECT_EQ(ISODateTimeFormat, QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss"));
}
