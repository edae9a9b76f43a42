/*
 * Converts between the date-time value and calendar fields, and writes values as text. Encoding
 * counts days from 1 January of year 1 and subtracts DateDelta. Decoding first goes through
 * toTimeStamp, which splits a value into that day count and the milliseconds of the day, then
 * breaks the day count into 400-, 100-, 4- and 1-year blocks. DateTimeWriter decodes its value
 * once when built, then walks a format string, writing fields from those parts and from the
 * settings and expanding standard formats by recursion. A value that decodes to no day gives zero
 * fields.
 */
#include "core/DateUtils.h"

#include <cmath>
#include <cstdint>

#include "core/Exceptions.h"

namespace {

// Days from 1 January of year 1 to 30 December 1899.
constexpr std::int64_t DateDelta = 693594;
constexpr std::int64_t MSecsPerDay = 24LL * 60 * 60 * 1000;

// Days per month; the second row is for leap years, picked by DaysInMonth.
constexpr int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

struct TimeStamp
{
    std::int64_t date; // days since 1 January of year 1, counting that day as 1
    std::int64_t time; // milliseconds since midnight
};

TimeStamp toTimeStamp(TDateTime value)
{
    // Far outside the calendar (or no number at all) the conversions below would overflow; such a
    // value decodes like any other date before year 1.
    if (!(std::fabs(value) < 1e11))
        return {0, 0};
    // The fraction's absolute value is the time of day, also before 1899 where the value is negative.
    std::int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * MSecsPerDay);
    // Truncation goes toward zero, so -1.25 gives day -1 and, from the fraction's absolute value,
    // six hours: 29/12/1899 06:00.
    std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
    if (ms >= MSecsPerDay) { // rounding carried into the next day
        ms -= MSecsPerDay;
        // On a negative value the carry moves the day further from zero, keeping the day and the
        // time on the same side.
        days += value < 0 ? -1 : 1;
    }
    return {DateDelta + days, ms};
}

} // namespace

bool IsLeapYear(int year)
{
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    return MonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    std::int64_t days = day;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    const std::int64_t y = year - 1;
    // Adds the full years before this one with their leap days. For 30/12/1899: day 30 plus 334
    // days of January to November gives 364; y = 1898 adds 1898 × 365 + 474 − 18 + 4 = 693230; the
    // total 693594 equals DateDelta, so the value is 0.
    days += y * 365 + y / 4 - y / 100 + y / 400;
    date = static_cast<TDateTime>(days - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + min) * 60 + sec) * 1000 + msec;
    // A fraction of a day: 12:00 gives 0.5 and 06:00 gives 0.25.
    time = static_cast<TDateTime>(ms) / static_cast<TDateTime>(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    const TDateTime day = std::trunc(date);
    const TDateTime timeOfDay = std::fabs(time - std::trunc(time));
    // std::trunc of a value between -1 and 0 is negative zero, which is not below zero, so such a
    // date adds the time like day 0.
    return day < 0 ? day - timeOfDay : day + timeOfDay;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day)
{
    std::int64_t t = toTimeStamp(date).date;
    // Zero or below lies before year 1, including the far-off values toTimeStamp maps to 0; all
    // three fields are then 0.
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    constexpr std::int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    // Made 0-based, so t counts the days elapsed since 1 January of year 1.
    --t;
    // A 400-year cycle is 146097 days, a century 36524, a four-year block 1461, a year 365.
    std::int64_t y = 1 + t / D400 * 400;
    t %= D400;
    std::int64_t i = t / D100, d = t % D100;
    // A fourth century within a cycle occurs only on the cycle's last day, 31 December of its leap
    // year; it stays in the third century with d = 36524.
    if (i == 4) {
        --i;
        d += D100;
    }
    y += i * 100;
    i = d / D4;
    d %= D4;
    y += i * 4;
    i = d / D1;
    d %= D1;
    // Likewise i reaches 4 only on 31 December of a block's leap year, which stays in the fourth
    // year with d = 365.
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    year = static_cast<int>(y);
    // d is now the 0-based day of the year. For value 0, t = 693593 gives 4 cycles (year 1601), 2
    // centuries (1801), 24 blocks (1897), 2 years (1899) and d = 363, which after the 334 days of
    // January to November is 30 December.
    int m = 1;
    while (true) {
        const int len = DaysInMonth(year, m);
        if (d < len)
            break;
        d -= len;
        ++m;
    }
    month = m;
    day = static_cast<int>(d) + 1;
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec)
{
    std::int64_t ms = toTimeStamp(time).time;
    // toTimeStamp keeps the milliseconds below one day and drops the sign, so the hour is always
    // 0–23.
    hour = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    min = static_cast<int>(ms / 60000);
    ms %= 60000;
    sec = static_cast<int>(ms / 1000);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime date)
{
    const std::int64_t t = toTimeStamp(date).date;
    // t counts 1 January of year 1, a Monday, as 1, giving 2; value 0 has t = 693594, remainder 6,
    // giving 7, Saturday. Adding 7 keeps the remainder of a negative t from going below zero.
    return static_cast<int>(((t % 7) + 7) % 7) + 1;
}

namespace {

// Holds the settings by reference, so it lives only within one FormatDateTime call.
class DateTimeWriter
{
public:
    DateTimeWriter(const TFormatSettings& settings, TDateTime value)
        : m_settings(settings)
        , m_value(value)
    {
        // Decoded once, so every nested standard format reuses the same fields.
        DecodeDate(value, m_year, m_month, m_day);
        DecodeTime(value, m_hour, m_min, m_sec, m_msec);
    }

    QString write(const QString& format, int depth = 0)
    {
        QString out;
        append(out, format, depth);
        return out;
    }

private:
    // ASCII only: letters outside a–z never become tokens and are copied as they stand.
    static QChar upper(QChar c) { return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c; }

    static void number(QString& out, int value, int digits)
    {
        // A minimum width: rightJustified pads but does not cut, so 450 ms under "z" gives "450".
        out += QString::number(value).rightJustified(digits, u'0');
    }

    static bool startsWithCI(const QString& s, qsizetype pos, QStringView what)
    {
        return QStringView(s).mid(pos).startsWith(what, Qt::CaseInsensitive);
    }

    // Whether an am/pm marker follows in the rest of the format, outside quoted text.
    static bool twelveHourAhead(const QString& f, qsizetype pos)
    {
        QChar quote;
        // Quoted text is skipped, so an "am/pm" inside quotes does not switch the hours.
        for (qsizetype i = pos; i < f.size(); ++i) {
            const QChar c = f.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
                continue;
            }
            if (startsWithCI(f, i, u"am/pm") || startsWithCI(f, i, u"a/p") || startsWithCI(f, i, u"ampm"))
                return true;
        }
        return false;
    }

    void append(QString& out, const QString& f, int depth)
    {
        // Nested standard formats (c, ddddd, t …) cannot recurse for ever.
        if (depth > 2)
            return;
        QChar lastToken;
        bool twelveHour = false;
        qsizetype i = 0;
        while (i < f.size()) {
            const QChar starter = f.at(i);
            QChar token = upper(starter);
            if (token >= u'A' && token <= u'Z') {
                // lastToken changes only on letters, so in "h:mm" or "hh mm" the m's are minutes,
                // while in "h dd mm" the d's reset it and the m's are the month.
                if (token == u'M' && lastToken == u'H')
                    token = u'N';
                lastToken = token;
            }
            // Consumes the run of the starting letter in either case and moves i past it; the run
            // is compared with the starter, so an M turned into N still counts m's.
            auto count = [&]() {
                qsizetype n = 1;
                while (i + n < f.size() && upper(f.at(i + n)) == upper(starter))
                    ++n;
                i += n;
                return n;
            };
            switch (token.unicode()) {
            case u'Y': {
                const auto n = count();
                // Up to two letters give the year modulo 100 (2025 gives "25"); three or more give
                // four digits.
                if (n <= 2)
                    number(out, m_year % 100, 2);
                else
                    number(out, m_year, 4);
                break;
            }
            case u'M': {
                const auto n = count();
                // An undecoded value has month 0, which would index before the name tables; the
                // run is consumed and nothing is written.
                if (m_month < 1) {
                    break;
                }
                if (n == 1)
                    number(out, m_month, 1);
                else if (n == 2)
                    number(out, m_month, 2);
                else if (n == 3)
                    out += m_settings.ShortMonthNames[m_month - 1];
                else
                    out += m_settings.LongMonthNames[m_month - 1];
                break;
            }
            case u'D': {
                const auto n = count();
                // DayOfWeek counts from 1 on Sunday; the name tables count from 0.
                const int dow = DayOfWeek(m_value) - 1;
                if (n == 1)
                    number(out, m_day, 1);
                else if (n == 2)
                    number(out, m_day, 2);
                else if (n == 3)
                    out += m_settings.ShortDayNames[dow];
                else if (n == 4)
                    out += m_settings.LongDayNames[dow];
                else if (n == 5)
                    append(out, m_settings.ShortDateFormat, depth + 1);
                else
                    append(out, m_settings.LongDateFormat, depth + 1);
                break;
            }
            case u'H': {
                // Looked up before count, so the scan starts at the hour letter itself; a marker
                // anywhere later in the format counts.
                twelveHour = twelveHourAhead(f, i);
                const auto n = count();
                int h = m_hour;
                if (twelveHour) {
                    // Hour 0 becomes 12 and 13 becomes 1.
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                number(out, h, n == 1 ? 1 : 2);
                break;
            }
            case u'N': {
                const auto n = count();
                number(out, m_min, n == 1 ? 1 : 2);
                break;
            }
            case u'S': {
                const auto n = count();
                number(out, m_sec, n == 1 ? 1 : 2);
                break;
            }
            case u'Z': {
                const auto n = count();
                // One or two z's give at least one digit, three or more pad to three.
                number(out, m_msec, n <= 2 ? 1 : 3);
                break;
            }
            case u'T': {
                const auto n = count();
                append(out, n == 1 ? m_settings.ShortTimeFormat : m_settings.LongTimeFormat, depth + 1);
                break;
            }
            case u'C':
                count();
                // The whole run is consumed, so "cc" writes the same as "c".
                append(out, m_settings.ShortDateFormat, depth + 1);
                // The long time is added only when the value is not exactly midnight.
                if (m_hour != 0 || m_min != 0 || m_sec != 0 || m_msec != 0) {
                    out += u' ';
                    append(out, m_settings.LongTimeFormat, depth + 1);
                }
                break;
            case u'A':
                if (startsWithCI(f, i, u"am/pm")) {
                    // The marker's own letters are copied, so "AM/PM" gives "AM" or "PM" and
                    // "am/pm" the lower-case form.
                    out += m_hour >= 12 ? QStringView(f).mid(i + 3, 2) : QStringView(f).mid(i, 2);
                    i += 5;
                } else if (startsWithCI(f, i, u"a/p")) {
                    out += m_hour >= 12 ? f.at(i + 2) : f.at(i);
                    i += 3;
                } else if (startsWithCI(f, i, u"ampm")) {
                    out += m_hour >= 12 ? m_settings.TimePMString : m_settings.TimeAMString;
                    i += 4;
                } else {
                    // Any other a is plain text.
                    out += starter;
                    ++i;
                }
                break;
            case u'/':
                out += m_settings.DateSeparator;
                ++i;
                break;
            case u':':
                out += m_settings.TimeSeparator;
                ++i;
                break;
            case u'"':
            case u'\'': {
                // The quotes themselves are not written; an unclosed quote copies the rest of the
                // format.
                ++i;
                while (i < f.size() && f.at(i) != starter)
                    out += f.at(i++);
                if (i < f.size())
                    ++i;
                break;
            }
            default:
                out += starter;
                ++i;
                break;
            }
        }
    }

    const TFormatSettings& m_settings;
    TDateTime m_value;
    int m_year = 0, m_month = 0, m_day = 0;
    int m_hour = 0, m_min = 0, m_sec = 0, m_msec = 0;
};

} // namespace

QString FormatDateTime(const QString& format, TDateTime dateTime, const TFormatSettings& settings)
{
    DateTimeWriter writer(settings, dateTime);
    // An empty format is taken as "c".
    return writer.write(format.isEmpty() ? QStringLiteral("c") : format);
}
