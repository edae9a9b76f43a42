/*
 * Parses dates and date-times that users type, fills in today's month and year for short entries,
 * and does calendar arithmetic on TDateTime values. StrToDateComplete widens a short entry and
 * passes it to TextToDate, which scans space-separated words for the first one holding the date
 * separator; TextToDateTime does the same for one date word and one time word. The month and day
 * helpers decode through DecodeDate. IncDate moves by whole months, and EncodeDateSafe clamps the
 * day to the length of the target month. OVProcsInitialize seeds the C random generator from the
 * clock.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/Clock.h"
#include "core/DateConvert.h"
#include "core/DateUtils.h"
#include "OV.Classes.h"
#include "OV.Procs.h"

namespace {

const TCharSet& printableChars()
{
    // Code points 0x20 to 0xFF; FilterChars drops everything else, including tabs and line breaks.
    static const TCharSet chars = TCharSet::Range(0x20, 0xFF);
    return chars;
}

} // namespace

void OVProcsInitialize()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // The tick count is cut to unsigned, which keeps its low bits.
    std::srand(static_cast<unsigned>(ticks));
}

TDateTime StrToDateComplete(const QString& S, const QString& DateFormat)
{
    const QChar sep = FormatSettings.DateSeparator;
    // Trailing separators are removed first, so "05/" is read as "05"; a blank entry gives
    // NullDate without raising.
    QString t = TrimRightChar(S, sep);
    if (t.isEmpty())
        return NullDate;
    // A single digit becomes two, so "5" turns into "05" and takes the length-2 path.
    t = PadLeft(t, u'0', 2, false);
    const auto len = t.size();
    if (!t.contains(sep) && (len == 2 || len == 4 || len == 6 || len == 8)) {
        const QString today = FormatDateTime(DateFormat, Date());
        if (len == 2) {
            const auto first = today.indexOf(sep);
            // Only a day was typed, so the rest of today's formatted date is appended from its
            // first separator: "05" with today shown as 17/06/2024 becomes "05/06/2024".
            t += first >= 0 ? today.mid(first) : today;
        } else if (len == 4) {
            const int second = PosNth(QString(sep), today, 2);
            // Day and month were typed. PosNth gives the 1-based place of the second separator,
            // and mid from one before it keeps that separator, so "0503" becomes "05/03/2024".
            t = t.left(2) + sep + t.right(2) + (second > 0 ? today.mid(second - 1) : today);
        } else {
            // Six or eight digits are split as two, two and the rest, so "050324" becomes
            // "05/03/24".
            t = t.left(2) + sep + t.mid(2, 2) + sep + t.mid(4);
        }
    }
    // Parsed silently, so a bad text raises EOVValidaException quoting the user's own entry rather
    // than the widened one.
    const TDateTime result = TextToDate(t, true);
    if (result == NullDate)
        throw EOVValidaException(QStringLiteral("%1 não pode ser convertido numa data válida").arg(S));
    return result;
}

TDateTime TextToDate(const QString& S, bool Silent)
{
    const QChar sep = FormatSettings.DateSeparator;
    TDateTime result = NullDate;
    QString rest = FilterChars(S, printableChars(), QChar());
    // The scan ends at the first word with the separator that parses; when Silent is set, a word
    // that fails lets later words be tried.
    while (!rest.isEmpty() && result == NullDate) {
        const QString word = ExtractToken(rest, u' ');
        if (word.contains(sep))
            result = Silent ? StrToDateDef(word, NullDate) : StrToDate(word);
    }
    if (result == NullDate && !Silent)
        throw EOVValidaException(QStringLiteral("\"%1\" não é uma data valida").arg(S));
    return result;
}

TDateTime TextToDateTime(const QString& S, bool Silent)
{
    const QChar dateSep = FormatSettings.DateSeparator;
    const QChar timeSep = FormatSettings.TimeSeparator;
    TDateTime date = NullDate;
    TDateTime time = 0;
    bool dateTaken = false;
    bool timeTaken = false;
    QString rest = FilterChars(S, printableChars(), QChar());
    while (!rest.isEmpty()) {
        const QString word = ExtractToken(rest, u' ');
        // Only the first word with each separator is used, and a word holding both separators
        // counts as the date.
        if (!dateTaken && word.contains(dateSep)) {
            dateTaken = true;
            date = Silent ? StrToDateDef(word, NullDate) : StrToDate(word);
        } else if (!timeTaken && word.contains(timeSep)) {
            timeTaken = true;
            time = Silent ? StrToTimeDef(word, 0) : StrToTime(word);
        }
    }
    // A plain sum would name another moment before 30/12/1899, where the day count is negative.
    const TDateTime result = ComposeDateTime(date, time);
    if (result == NullDate && !Silent)
        throw EOVValidaException(QStringLiteral("\"%1\" não é uma data valida").arg(S));
    return result;
}

TDateTime EncodeDateSafe(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day)
{
    const std::uint16_t month = Month < 1 ? 1 : (Month > 12 ? 12 : Month);
    // The month is clamped before the length is looked up, so (2023, 2, 31) gives 28/02/2023 and
    // month 0 becomes 1.
    const int length = DaysOfMonth(month, Year);
    const int day = Day < 1 ? 1 : (Day > length ? length : Day);
    return EncodeDate(Year, month, day);
}

int MonthOfDate(TDateTime D)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(D, year, month, day);
    return month;
}

int DayOfDate(TDateTime D)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(D, year, month, day);
    return day;
}

TDateTime FirstDayOfMonth(TDateTime D)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(D, year, month, day);
    return EncodeDate(year, month, 1);
}

bool IsLeap(std::uint16_t Year)
{
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysOfMonth(std::uint16_t Month, std::uint16_t Year)
{
    static constexpr std::uint8_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        return 0;
    if (Month == 2 && IsLeap(Year))
        return 29;
    return lengths[Month - 1];
}

TDateTime WeekDayOnOrBefore(int WeekDay, TDateTime D)
{
    // No date ever falls on another weekday number: stepping back would never end.
    if (WeekDay < 1 || WeekDay > 7)
        throw EConvertError(QStringLiteral("Dia da semana inválido (%1)").arg(WeekDay));
    // Whole days are stepped on the day alone: subtracting from the whole value would cross
    // 30/12/1899 onto the wrong day, where the time of day turns from added to subtracted.
    const int stepsBack = (DayOfWeek(D) - WeekDay + 7) % 7;
    // stepsBack is 0 to 6: for D on weekday 3 and WeekDay 5 it is (3 - 5 + 7) % 7 = 5, and a match
    // gives 0, which returns D's own day.
    return ComposeDateTime(std::trunc(D) - stepsBack, D);
}

TDateTime IncDate(int Months, int Years, TDateTime D)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(D, year, month, day);
    // In 64 bits: counts near the 32-bit limits must not wrap into a plausible year.
    const std::int64_t n = month + std::int64_t{12} * year + Months + std::int64_t{12} * Years - 1;
    // n counts months from year 0 with January as 0. For 31/01/2024 plus one month, n = 1 + 24288
    // + 1 - 1 = 24289, so the year is 2024, the month is 24289 % 12 + 1 = 2, and the day is
    // clamped to 29. An n below 12 means a year below 1.
    if (n < 12 || n / 12 > 9999)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return EncodeDateSafe(static_cast<std::uint16_t>(n / 12), static_cast<std::uint16_t>(n % 12 + 1),
                          static_cast<std::uint16_t>(day));
}

int DaysDiff(TDateTime A, TDateTime B)
{
    // Each date is truncated before the subtraction, so the time of day never changes the count.
    const double diff = std::trunc(A) - std::trunc(B);
    // Only dates far outside the calendar get here; the cast alone would be undefined for them.
    if (std::isnan(diff))
        return 0;
    if (diff >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (diff <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(diff);
}
