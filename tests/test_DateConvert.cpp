/*
 * Tests the conversion of text to dates, times and integers under Brazilian format settings, with
 * the clock fixed at midday on 15 June 2025. The case tables mark failures with a sentinel field:
 * year 0 for dates and hour -1 for times. Each failure must raise EConvertError with the exact
 * message, and the Def form must return its default. The later tests change FormatSettings and the
 * clock to show that the field order, the separators and the century window are read from them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/DateConvert.h"
#include "core/DateUtils.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "BrazilianDates.h"

using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Brazilian dates, today fixed in 2025; both restored afterwards.
class Conversions : public BrazilianDates
{
protected:
    // The added 0.5 is midday. The year 2025 is what year-less dates and two-digit years are
    // resolved against.
    Conversions()
        : BrazilianDates(EncodeDate(2025, 6, 15) + 0.5)
    {}
};

struct DateCase
{
    const char16_t* text;
    int year, month, day; // 0: does not convert
};

// A converting case must give the same date from both forms. For a failing case, the Def form must
// return its -1.0 default rather than a date.
void expectDates(const DateCase* begin, const DateCase* end)
{
    for (const DateCase* c = begin; c != end; ++c) {
        const QString text = QString::fromUtf16(c->text);
        SCOPED_TRACE("'" + text.toStdString() + "'");
        if (c->year == 0) {
            EXPECT_THAT([&] { StrToDate(text); },
                        ThrowsMessage<EConvertError>(StrEq(u"'%1' is not a valid date"_qs.arg(text).toStdString())));
            EXPECT_EQ(StrToDateDef(text, -1.0), -1.0);
        } else {
            const TDateTime expected = EncodeDate(c->year, c->month, c->day);
            EXPECT_EQ(StrToDate(text), expected);
            EXPECT_EQ(StrToDateDef(text, -1.0), expected);
        }
    }
}

} // namespace

TEST_F(Conversions, DatesInDayMonthYearOrder)
{
    // Day and month take one or two digits, and the year takes one, two or four. Surrounding
    // spaces are trimmed but inner ones are not. A sign, a letter, another separator, a time part
    // or a non-ASCII digit rejects the text. The two-digit years give the same results as a window
    // of 80 in the century test below, so 2025 accepts 1945 to 2044.
    const DateCase cases[] = {
        {u"07/04/2024", 2024, 4, 7},
        {u"7/4/2024", 2024, 4, 7},
        {u" 07/04/2024  ", 2024, 4, 7},
        {u"29/02/2024", 2024, 2, 29},
        {u"31/12/9999", 9999, 12, 31},
        {u"01/01/0001", 1, 1, 1},
        {u"15/03", 2025, 3, 15},   // the current year
        {u"01/02/44", 2044, 2, 1}, // within the century window of 2025
        {u"01/02/45", 1945, 2, 1},
        {u"01/02/99", 1999, 2, 1},
        {u"01/02/00", 2000, 2, 1},
        {u"01/02/5", 2005, 2, 1},
        {u"31/02/2024", 0, 0, 0},
        {u"29/02/2023", 0, 0, 0},
        {u"00/01/2024", 0, 0, 0},
        {u"07/13/2024", 0, 0, 0},
        {u"07/04/0000", 0, 0, 0},
        {u"", 0, 0, 0},
        {u"/", 0, 0, 0},
        {u"07", 0, 0, 0},
        {u"07/", 0, 0, 0},
        {u"07/04/", 0, 0, 0},
        {u"/04/2024", 0, 0, 0},
        {u"07/04/2024/1", 0, 0, 0},
        {u"007/04/2024", 0, 0, 0},
        {u"07/004/2024", 0, 0, 0},
        {u"07/04/202", 0, 0, 0},
        {u"07/04/20245", 0, 0, 0},
        {u"07/04/2024 10:30", 0, 0, 0},
        {u"07 /04/2024", 0, 0, 0},
        {u"+7/04/2024", 0, 0, 0},
        {u"a7/04/2024", 0, 0, 0},
        {u"07-04-2024", 0, 0, 0},
        {u"\u0667/04/2024", 0, 0, 0}, // another script's digit
    };
    expectDates(std::begin(cases), std::end(cases));
}

TEST_F(Conversions, TheShortDateFormatDecidesTheOrder)
{
    // Month first with "-": "12-31" becomes 31 December 2025, and "04/07/2024" fails because "/"
    // is no longer the separator.
    FormatSettings.DateSeparator = u'-';
    FormatSettings.ShortDateFormat = QStringLiteral("mm-dd-yyyy");
    const DateCase monthFirst[] = {
        {u"04-07-2024", 2024, 4, 7},
        {u"12-31", 2025, 12, 31},
        {u"31-12-2024", 0, 0, 0},
        {u"04/07/2024", 0, 0, 0},
    };
    expectDates(std::begin(monthFirst), std::end(monthFirst));

    FormatSettings.DateSeparator = u'.';
    // Year first: a two-part text such as "04.07" is read as month and day in the current year,
    // giving 7 April 2025.
    FormatSettings.ShortDateFormat = QStringLiteral("yyyy.mm.dd");
    const DateCase yearFirst[] = {
        {u"2024.04.07", 2024, 4, 7},
        {u"44.04.07", 2044, 4, 7},
        {u"04.07", 2025, 4, 7},
        {u"07.04.2024", 0, 0, 0},
    };
    expectDates(std::begin(yearFirst), std::end(yearFirst));
}

TEST_F(Conversions, CenturyWindowFollowsTheClockAndTheSetting)
{
    // Worked windows: in 2099 with 80, two-digit years map into 2019 to 2118, so 18 gives 2118 and
    // 20 gives 2020. In 2025 with 50 the range is 1975 to 2074, so 74 gives 2074 and 75 gives
    // 1975. With 0, 99 gives 2099.
    struct Case
    {
        int clockYear;
        int window;
        const char16_t* text;
        int year;
    } const cases[] = {
        {2025, 80, u"01/02/44", 2044}, {2025, 80, u"01/02/45", 1945}, {2099, 80, u"01/02/19", 2019},
        {2099, 80, u"01/02/18", 2118}, {2099, 80, u"01/02/20", 2020}, {2025, 50, u"01/02/75", 1975},
        {2025, 50, u"01/02/76", 1976}, {2025, 50, u"01/02/74", 2074}, {2025, 0, u"01/02/99", 2099},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(testing::Message() << text.toStdString() << " in " << c.clockYear << " window " << c.window);
        FormatSettings.TwoDigitYearCenturyWindow = static_cast<quint16>(c.window);
        const int clockYear = c.clockYear;
        // The year is captured by value because the clock function outlives this loop iteration.
        Clock::SetNowFunction([clockYear] { return EncodeDate(clockYear, 6, 15); });
        EXPECT_EQ(StrToDate(text), EncodeDate(c.year, 2, 1));
    }
}

TEST_F(Conversions, TimesOfHoursAndMinutes)
{
    struct Case
    {
        const char16_t* text;
        // Seconds are optional and take one or two digits. Hours run 0 to 23, and minutes and
        // seconds 0 to 59. A third hour digit, a sign, a space inside or a fourth part rejects the
        // text.
        int hour, min, sec; // hour -1: does not convert
    } const cases[] = {
        {u"10:30", 10, 30, 0},   {u"7:05", 7, 5, 0},      {u"00:00", 0, 0, 0},   {u"23:59:59", 23, 59, 59},
        {u" 10:30 ", 10, 30, 0}, {u"10:30:5", 10, 30, 5}, {u"24:00", -1, 0, 0},  {u"10:60", -1, 0, 0},
        {u"10:30:60", -1, 0, 0}, {u"10", -1, 0, 0},       {u"10:", -1, 0, 0},    {u":30", -1, 0, 0},
        {u"10:30:", -1, 0, 0},   {u"1:2:3:4", -1, 0, 0},  {u"010:30", -1, 0, 0}, {u"10.30", -1, 0, 0},
        {u"", -1, 0, 0},         {u"1 0:30", -1, 0, 0},   {u"-1:30", -1, 0, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE("'" + text.toStdString() + "'");
        if (c.hour < 0) {
            EXPECT_THAT([&] { StrToTime(text); },
                        ThrowsMessage<EConvertError>(StrEq(u"'%1' is not a valid time"_qs.arg(text).toStdString())));
            EXPECT_EQ(StrToTimeDef(text, -1.0), -1.0);
        } else {
            // Exactly equal, not merely close: callers compare times with ==.
            EXPECT_EQ(StrToTime(text), EncodeTime(c.hour, c.min, c.sec, 0));
            EXPECT_EQ(StrToTimeDef(text, -1.0), EncodeTime(c.hour, c.min, c.sec, 0));
        }
    }
    // A missing seconds part is the same value as ":00".
    EXPECT_EQ(StrToTime(QStringLiteral("10:30")), StrToTime(QStringLiteral("10:30:00")));
}

// FormatSettings is read at each call, so a change takes effect at once; the overload given its
// own TFormatSettings uses that copy instead.
TEST_F(Conversions, SeparatorsAreReadAtEachCall)
{
    FormatSettings.TimeSeparator = u'.';
    FormatSettings.DateSeparator = u'-';
    EXPECT_EQ(StrToTime(QStringLiteral("10.30")), EncodeTime(10, 30, 0, 0));
    EXPECT_THROW(StrToTime(QStringLiteral("10:30")), EConvertError);
    EXPECT_EQ(StrToDate(QStringLiteral("07-04-2024")), EncodeDate(2024, 4, 7));
    EXPECT_THROW(StrToDate(QStringLiteral("07/04/2024")), EConvertError);

    TFormatSettings other = FormatSettings;
    other.DateSeparator = u'/';
    EXPECT_EQ(StrToDate(QStringLiteral("07/04/2024"), other), EncodeDate(2024, 4, 7));
}

// The whole 32-bit range converts, with an optional sign and leading zeros. Surrounding spaces,
// hex prefixes, exponents, decimals and non-ASCII digits all fail.
TEST(IntegerConversion, DecimalWithinThirtyTwoBits)
{
    struct Case
    {
        const char16_t* text;
        bool converts;
        int value;
    } const cases[] = {
        {u"0", true, 0},
        {u"-0", true, 0},
        {u"+5", true, 5},
        {u"007", true, 7},
        {u"2147483647", true, 2147483647},
        {u"-2147483648", true, -2147483647 - 1},
        {u"2147483648", false, 0},
        {u"-2147483649", false, 0},
        {u"99999999999999999999999", false, 0},
        {u"", false, 0},
        {u"-", false, 0},
        {u"+", false, 0},
        {u" 5", false, 0},
        {u"5 ", false, 0},
        {u"--5", false, 0},
        {u"0x10", false, 0},
        {u"$10", false, 0},
        {u"1e3", false, 0},
        {u"1.0", false, 0},
        {u"\u0661", false, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE("'" + text.toStdString() + "'");
        // A sentinel that shows TryStrToInt leaves the value untouched when it fails.
        int value = 12345;
        EXPECT_EQ(TryStrToInt(text, value), c.converts);
        EXPECT_EQ(value, c.converts ? c.value : 12345);
        EXPECT_EQ(StrToIntDef(text, -9), c.converts ? c.value : -9);
        if (c.converts) {
            EXPECT_EQ(StrToInt(text), c.value);
        } else {
            EXPECT_THAT([&] { StrToInt(text); }, ThrowsMessage<EConvertError>(StrEq(
                                                     u"'%1' is not a valid integer value"_qs.arg(text).toStdString())));
        }
    }
}
