/*
 * Parses integers, dates and times from text under strict rules. Dates and times take one path:
 * spaces are trimmed, splitNumbers cuts the text into pieces of one to four digits, digit counts
 * are checked, and TryEncodeDate or TryEncodeTime decide whether the values exist. Each strict
 * form wraps its Try form and raises EConvertError, and each Def form answers its default, so all
 * three accept the same texts. A date without a year, or with a one- or two-digit year, depends on
 * the clock's current year.
 */
#include "core/DateConvert.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "core/Exceptions.h"

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text without its leading and trailing blanks (code 32 only).
QStringView trimBlanks(QStringView s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s.at(first) == u' ')
        ++first;
    while (last > first && s.at(last - 1) == u' ')
        --last;
    // An all-blank text becomes empty, which splitNumbers then refuses.
    return s.sliced(first, last - first);
}

struct Number
{
    int value = 0;
    qsizetype digits = 0;
};

// The text cut at every separator, each piece one to four ASCII digits; nothing when a piece is not.
std::optional<std::vector<Number>> splitNumbers(QStringView s, QChar separator, qsizetype maxPieces)
{
    std::vector<Number> numbers;
    qsizetype start = 0;
    while (true) {
        qsizetype end = start;
        while (end < s.size() && s.at(end) != separator)
            ++end;
        const qsizetype length = end - start;
        // An empty piece fails, so the empty text, "1//2" and a leading or trailing separator are
        // refused. The count is checked before the push, so with maxPieces 3 a fourth piece fails
        // the whole text rather than being dropped.
        if (length < 1 || length > 4 || static_cast<qsizetype>(numbers.size()) == maxPieces)
            return std::nullopt;
        Number n;
        n.digits = length;
        for (qsizetype i = start; i < end; ++i) {
            if (!isAsciiDigit(s.at(i)))
                return std::nullopt;
            // At most four digits, so the value stays below 10000 and cannot overflow.
            n.value = n.value * 10 + (s.at(i).unicode() - u'0');
        }
        numbers.push_back(n);
        if (end == s.size())
            return numbers;
        start = end + 1;
    }
}

enum class DateOrder
{
    DMY,
    MDY,
    YMD
};

// Decided by the first of d, m and y in the short date format.
DateOrder dateOrder(const QString& format)
{
    for (const QChar c : format) {
        const QChar lower = c.toLower();
        if (lower == u'd')
            return DateOrder::DMY;
        if (lower == u'y')
            return DateOrder::YMD;
        if (lower == u'm')
            return DateOrder::MDY;
    }
    // A format with none of the three letters reads as month first.
    return DateOrder::MDY;
}

int currentYear()
{
    int year = 0, month = 0, day = 0;
    DecodeDate(Now(), year, month, day);
    return year;
}

// A year of one or two digits lands within the window that ends TwoDigitYearCenturyWindow years
// before the current one; without a window, in the current century.
int expandYear(const Number& year, const TFormatSettings& settings)
{
    // Four digits are taken as they stand; TryStrToDate refuses three before calling this.
    if (year.digits > 2)
        return year.value;
    // With current year 2025 and a window of 50 the pivot is 1975: "80" gives 1900 + 80 = 1980,
    // kept as it is not below 1975, while "30" gives 1930 and moves to 2030. With a window of 0
    // the pivot is 2025 and the year stays in 2000–2099.
    const int pivot = currentYear() - settings.TwoDigitYearCenturyWindow;
    int full = pivot / 100 * 100 + year.value;
    if (settings.TwoDigitYearCenturyWindow > 0 && full < pivot)
        full += 100;
    return full;
}

} // namespace

bool TryStrToInt(const QString& S, int& Value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < S.size() && (S.at(i) == u'+' || S.at(i) == u'-')) {
        negative = S.at(i) == u'-';
        ++i;
    }
    // A lone sign, like the empty text, is not a number.
    if (i == S.size())
        return false;
    // Accumulated as a magnitude in 64 bits, so the most negative integer is reachable too.
    std::int64_t magnitude = 0;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < S.size(); ++i) {
        if (!isAsciiDigit(S.at(i)))
            return false;
        magnitude = magnitude * 10 + (S.at(i).unicode() - u'0');
        // Checked after every digit, so the magnitude never grows far past 32 bits: "-2147483648"
        // reaches exactly the negative limit and passes, "2147483648" exceeds the positive one and
        // fails.
        if (magnitude > limit)
            return false;
    }
    Value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

int StrToInt(const QString& S)
{
    int value = 0;
    if (!TryStrToInt(S, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return value;
}

int StrToIntDef(const QString& S, int Default)
{
    int value = Default;
    return TryStrToInt(S, value) ? value : Default;
}

bool TryStrToDate(const QString& S, TDateTime& Value, const TFormatSettings& settings)
{
    const auto numbers = splitNumbers(trimBlanks(S), settings.DateSeparator, 3);
    // One piece alone is not a date; at least day and month are needed.
    if (!numbers || numbers->size() < 2)
        return false;
    const std::vector<Number>& n = *numbers;
    const bool withYear = n.size() == 3;
    Number day, month, year;
    switch (dateOrder(settings.ShortDateFormat)) {
    case DateOrder::DMY:
        day = n[0];
        month = n[1];
        if (withYear)
            year = n[2];
        break;
    case DateOrder::MDY:
        month = n[0];
        day = n[1];
        if (withYear)
            year = n[2];
        break;
    case DateOrder::YMD:
        if (withYear) {
            year = n[0];
            month = n[1];
            day = n[2];
        } else {
            month = n[0];
            day = n[1];
        }
        break;
    }
    // Day and month allow one or two digits, a year one, two or four, so "1/2/123" fails.
    if (day.digits > 2 || month.digits > 2 || (withYear && year.digits == 3))
        return false;
    const int fullYear = withYear ? expandYear(year, settings) : currentYear();
    // TryEncodeDate rejects days such as 31/4 or 29/2 of a common year and writes Value only on
    // success, so a failed parse leaves it as it was.
    return TryEncodeDate(fullYear, month.value, day.value, Value);
}

TDateTime StrToDate(const QString& S, const TFormatSettings& settings)
{
    TDateTime value = 0;
    if (!TryStrToDate(S, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(S));
    return value;
}

TDateTime StrToDateDef(const QString& S, TDateTime Default, const TFormatSettings& settings)
{
    TDateTime value = Default;
    return TryStrToDate(S, value, settings) ? value : Default;
}

bool TryStrToTime(const QString& S, TDateTime& Value, const TFormatSettings& settings)
{
    const auto numbers = splitNumbers(trimBlanks(S), settings.TimeSeparator, 3);
    if (!numbers || numbers->size() < 2)
        return false;
    // Pieces of three or four digits, which splitNumbers accepts, are refused here.
    for (const Number& n : *numbers)
        if (n.digits > 2)
            return false;
    const std::vector<Number>& n = *numbers;
    // Ranges (hours 0–23, minutes and seconds 0–59) are left to TryEncodeTime, so "24:00" and
    // "12:60" fail; two pieces give zero seconds.
    return TryEncodeTime(n[0].value, n[1].value, n.size() == 3 ? n[2].value : 0, 0, Value);
}

TDateTime StrToTime(const QString& S, const TFormatSettings& settings)
{
    TDateTime value = 0;
    if (!TryStrToTime(S, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(S));
    return value;
}

TDateTime StrToTimeDef(const QString& S, TDateTime Default, const TFormatSettings& settings)
{
    TDateTime value = Default;
    return TryStrToTime(S, value, settings) ? value : Default;
}
