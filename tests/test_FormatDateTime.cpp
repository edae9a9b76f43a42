/*
 * Tests for converting dates to and from day numbers and for formatting them by pattern. Day zero
 * is 30 December 1899, and the fraction of a value is the time of day. The Brazilian settings
 * below make every expected text independent of the machine's locale.
 */
#include <gtest/gtest.h>
#include <limits>

#include "core/DateUtils.h"
#include "core/Exceptions.h"

namespace {

// Starts from the system locale and then overrides every field the patterns in these tests read,
// so they give the same text on any machine.
TFormatSettings brazilian()
{
    TFormatSettings s = TFormatSettings::FromSystemLocale();
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ShortDateFormat = QStringLiteral("dd/mm/yy");
    s.LongDateFormat = QStringLiteral("dddd, dd\" de \"mmmm\" de \"yyyy");
    s.LongTimeFormat = QStringLiteral("hh:nn");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    const char16_t* longMonths[] = {u"janeiro", u"fevereiro", u"março",    u"abril",   u"maio",     u"junho",
                                    u"julho",   u"agosto",    u"setembro", u"outubro", u"novembro", u"dezembro"};
    // Index 0 is Sunday, matching the day numbering checked below.
    const char16_t* longDays[] = {u"domingo", u"segunda", u"terça", u"quarta", u"quinta", u"sexta", u"sábado"};
    for (int i = 0; i < 12; ++i)
        s.LongMonthNames[i] = QString::fromUtf16(longMonths[i]);
    for (int i = 0; i < 7; ++i)
        s.LongDayNames[i] = QString::fromUtf16(longDays[i]);
    return s;
}

} // namespace

TEST(DateUtils, EncodeDecodeRoundTripsAcrossTheRange)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    // 1 January of year 1 is 693593 days before day zero.
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    const int samples[][3] = {{1, 1, 1},     {1600, 2, 29},  {1899, 12, 29}, {1900, 3, 1},
                              {2000, 2, 29}, {2024, 12, 31}, {9999, 12, 31}};
    for (const auto& s : samples) {
        int y = 0, m = 0, d = 0;
        // Before 1899 the value is negative and the time of day is its fraction's absolute value.
        const TDateTime date = EncodeDate(s[0], s[1], s[2]);
        // Moving the value three quarters of a day further from zero, on either side, must leave
        // the decoded date unchanged.
        DecodeDate(date < 0 ? date - 0.75 : date + 0.75, y, m, d);
        EXPECT_EQ(y, s[0]);
        EXPECT_EQ(m, s[1]);
        EXPECT_EQ(d, s[2]);
    }
    // Year 0 and 29 February of a non-leap year are both rejected.
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    // Days are counted from Sunday as 1.
    EXPECT_EQ(DayOfWeek(EncodeDate(2025, 3, 5)), 4); // a Wednesday
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);    // a Monday
}

TEST(DateUtils, ValuesBeyondTheCalendarDecodeAtOnce)
{
    const struct
    {
        TDateTime value;
        int year, month, day;
    } cases[] = {
        {EncodeDate(9999, 12, 31) + 1, 10000, 1, 1},
        {EncodeDate(1, 1, 1) + 146097.0 * 1000, 400001, 1, 1},
        // Far away, or no number: no year to tell, and no endless count of centuries to get there.
        {1e18, 0, 0, 0},
        {-1e300, 0, 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The outputs start at -1 so that the checks below show each one was written.
        int y = -1, m = -1, d = -1;
        DecodeDate(c.value, y, m, d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
        int h = -1, n = -1, s = -1, z = -1;
        DecodeTime(c.value, h, n, s, z);
        // Even for NaN or infinity the hour must come out between 0 and 23.
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 24);
        // The text shows the same day, month and year, at once.
        if (c.year > 0) {
            EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), c.value, brazilian()),
                      QStringLiteral("%1/%2/%3")
                          .arg(c.day, 2, 10, QChar(u'0'))
                          .arg(c.month, 2, 10, QChar(u'0'))
                          .arg(c.year, 4, 10, QChar(u'0')));
        }
    }
}

TEST(DateUtils, TimeOfDayIsReadFromTheFractionAlsoBefore1899)
{
    int h = 0, n = 0, s = 0, z = 0;
    // At 1800 the value is negative, so subtracting the time pushes the fraction away from zero,
    // and it still reads as 14:03:05.123.
    DecodeTime(EncodeDate(1800, 5, 6) - EncodeTime(14, 3, 5, 123), h, n, s, z);
    EXPECT_EQ(h, 14);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(z, 123);
}

TEST(FormatDateTime, PatternLanguage)
{
    // In these patterns, "ddddd" stands for the short date format, "dddddd" for the long one, and
    // "t" for the short time. "c" gives the short date and adds the time only when the fraction is
    // non-zero.
    const TFormatSettings br = brazilian();
    const TDateTime stamp = EncodeDate(2022, 8, 20) + EncodeTime(14, 3, 5, 123);
    const TDateTime morning = EncodeDate(2025, 3, 5) + EncodeTime(9, 5, 7, 4);
    struct Case
    {
        const char16_t* pattern;
        TDateTime value;
        const char16_t* expected;
    } cases[] = {
        {u"yyyy-mm-dd\"T\"hh:nn:ss.zzz\"-00:00\"", stamp, u"2022-08-20T14:03:05.123-00:00"},
        {u"yyyy-mm-dd\"T\"hh:nn:ss.zzz", morning, u"2025-03-05T09:05:07.004"},
        {u"ddddd", morning, u"05/03/25"},
        {u"dddddd", morning, u"quarta, 05 de março de 2025"},
        {u"d/m/yy", morning, u"5/3/25"},
        {u"h:m:s z", morning, u"9:5:7 4"}, // m right after h means minutes
        {u"hh'h'mm", stamp, u"14h03"},     // also across quoted text
        {u"mm", stamp, u"08"},
        {u"t", morning, u"09:05"},
        {u"hh:nn am/pm", stamp, u"02:03 pm"},
        {u"c", EncodeDate(2022, 8, 20), u"20/08/22"},
        {u"c", stamp, u"20/08/22 14:03"},
        {u"dd/mm/yyyy", EncodeDate(1, 1, 1), u"01/01/0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(c.pattern), c.value, br), QString::fromUtf16(c.expected));
    }
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings)
{
    TFormatSettings s = brazilian();
    // The '/' and ':' in the pattern are replaced by these separators rather than copied as
    // written.
    s.DateSeparator = u'-';
    s.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), EncodeDate(2024, 3, 15) + EncodeTime(8, 30, 0, 0), s),
              QStringLiteral("15-03-2024 08.30"));
}
