#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

#include <QString>

#include "core/DateTime.h"
#include "core/Strings.h"

// Text helpers (OV.Procs.Text.cpp) and date helpers (OV.Procs.Dates.cpp).

// A set of the characters U+0000 to U+00FF; a character above U+00FF is never a member.
class TCharSet
{
public:
    TCharSet() = default;
    TCharSet(std::initializer_list<char16_t> chars);
    // The characters first to last, both included.
    static TCharSet Range(char16_t first, char16_t last);

    TCharSet& Include(QChar c);
    TCharSet& IncludeRange(char16_t first, char16_t last);
    bool Contains(QChar c) const;

private:
    std::bitset<256> m_bits;
};

// Positions are 1-based and count UTF-16 code units; cutting follows Copy(S, Index, Count)
// and an empty search text is never found. None of these raises.

QString TrimLeftChar(const QString& S, QChar C);
QString TrimRightChar(const QString& S, QChar C);
QString TrimChar(const QString& S, QChar C);
// Blanks only: tabs and other white space stay.
QString TrimSpaces(const QString& S);
// Empty, or blanks only.
bool IsEmptyStr(const QString& S);
// Fills S on the left with C up to Len characters; a longer S is cut to its first Len only when Truncate.
QString PadLeft(const QString& S, QChar C, int Len, bool Truncate = false);
QString ReplicateChar(QChar C, int Count);

QString TakeLeft(const QString& S, int Count);
QString TakeRight(const QString& S, int Count);
QString DropLeft(const QString& S, int Count);
// Removes the last (AtEnd) or the first character when it is C; at most one.
QString RemoveEdgeChar(const QString& S, bool AtEnd, QChar C);

bool StrEquals(const QString& S1, const QString& S2, bool IgnoreCase);
int PosFrom(const QString& SubStr, const QString& S, int From);
// The N-th occurrence, overlaps counted; 0 when S holds fewer than N.
int PosNth(const QString& SubStr, const QString& S, int N);
// Custom sort comparison that orders a list descending, case-sensitive.
int CompareStrInverse(TStringList& List, int Index1, int Index2);

// Keeps the characters in Chars; every other one becomes Replace, or is dropped when Replace is U+0000.
QString FilterChars(const QString& S, const TCharSet& Chars, QChar Replace);
// The ASCII digits of S, in order.
QString OnlyDigits(const QString& S);
QString ReplaceChar(const QString& S, QChar Old, QChar New);
QString RemoveChar(const QString& S, QChar C);
// With Rescan, each search starts again at the first character, so occurrences formed by a replacement
// are replaced too; a NewPattern longer than OldPattern (or equal to it) could make that go on for ever
// and gets one plain pass.
QString ReplaceStr(const QString& S, const QString& OldPattern, const QString& NewPattern, bool Rescan);
// Quote, S with every Quote doubled, Quote.
QString QuoteStr(const QString& S, QChar Quote);
// Backquotes become apostrophes, then the whole is quoted with apostrophes.
QString SQLQuotedStr(const QString& S);

QChar RemoveAccentChar(QChar C);
// Upper changes only the ASCII letters.
QString RemoveAccents(const QString& S, bool Upper);

// Cuts the text before the first Sep or control character off S and returns it; the stop is dropped too.
QString ExtractToken(QString& S, QChar Sep);
QString JoinNonEmpty(const QString& A, const QString& B, const QString& Sep);
// Appends the item B to the list text A.
QString JoinStr(const QString& A, const QString& B, const QString& Sep, bool QuoteB, bool KeepEmpty, bool Trim);

// Decimal with the current thousand separator between groups of three digits.
QString IntToStrGrouped(int Value);
// Zero for Count <= 0; Singular ("%d") for 1; Plural ("%d") for more, grouped when asked.
QString PluralText(int Count, const QString& Singular, const QString& Plural, const QString& Zero, bool Grouped);

// A and B with one Sep between them; U+0000 stands for the backslash.
QString JoinPath(const QString& A, const QString& B, QChar Sep = QChar());

// Value 0 leaves the row's object slot empty.
void AddStrInt(TStrings& Strings, const QString& S, int Value);
// The integer in row Index's object slot; 0 for a row outside the list.
int ObjectAsInt(const TStrings& Strings, int Index);

// The empty date (30/12/1899 00:00): an empty date edit, a text without a date, a date left out.
// Compared exactly.
inline constexpr TDateTime NullDate = 0.0;

// Ordinal + 1 is the DayOfWeek number (1 = Sunday … 7 = Saturday).
enum TDayOfWeek : std::uint8_t
{
    dwSunday,
    dwMonday,
    dwTuesday,
    dwWednesday,
    dwThursday,
    dwFriday,
    dwSaturday
};

// A set of weekdays in one byte.
class TDaysOfWeek
{
public:
    constexpr TDaysOfWeek() = default;
    constexpr TDaysOfWeek(std::initializer_list<TDayOfWeek> days)
    {
        for (const TDayOfWeek d : days)
            Include(d);
    }

    constexpr bool Contains(TDayOfWeek d) const { return (m_bits >> d) & 1u; }
    constexpr TDaysOfWeek& Include(TDayOfWeek d)
    {
        m_bits = static_cast<std::uint8_t>(m_bits | (1u << d));
        return *this;
    }
    constexpr TDaysOfWeek& Exclude(TDayOfWeek d)
    {
        m_bits = static_cast<std::uint8_t>(m_bits & ~(1u << d));
        return *this;
    }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr bool operator==(const TDaysOfWeek&) const = default;

private:
    std::uint8_t m_bits = 0;
};

// Formats kept for the library's users; nothing in the program reads them.
inline const QString SQLDateFormat = QStringLiteral("yyyymmdd");
inline const QString SQLDateTimeFormat = QStringLiteral("yyyymmdd hh:nn:ss");
inline const QString SQLNull = QStringLiteral("NULL");
inline const QString ISODateFormat = QStringLiteral("yyyy-mm-dd");
inline const QString ISOTimeFormat = QStringLiteral("hh:nn:ss");
inline const QString ISODateTimeFormat = QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss");

// The unit's start-up: seeds the random generator. main calls it once, before anything else of the library.
void OVProcsInitialize();

// Completes a partly typed date from today's date formatted with DateFormat: "7" is the 7th of this
// month, "0704" the 7th of April this year, "070424" and "07042024" are split into day, month and year.
// NullDate for an empty text or separators alone; EOVValidaException when no date results.
TDateTime StrToDateComplete(const QString& S, const QString& DateFormat);
// The first word holding the date separator that converts. Silent: NullDate when none does. Otherwise a
// word that does not convert raises EConvertError, and a text without a date EOVValidaException.
TDateTime TextToDate(const QString& S, bool Silent);
// The first date-like word plus the first time-like word; a time alone lies on NullDate's day.
TDateTime TextToDateTime(const QString& S, bool Silent);

// Month clamped to 1..12 and Day to the month's length; a Year outside 1..9999 raises EConvertError.
TDateTime EncodeDateSafe(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day);
int MonthOfDate(TDateTime D);
int DayOfDate(TDateTime D);
// At 00:00.
TDateTime FirstDayOfMonth(TDateTime D);
bool IsLeap(std::uint16_t Year);
// 0 for a Month outside 1..12.
int DaysOfMonth(std::uint16_t Month, std::uint16_t Year);
// D when it falls on WeekDay (1 = Sunday … 7 = Saturday), else the nearest earlier such day, time of day
// kept. A WeekDay outside 1..7 raises EConvertError.
TDateTime WeekDayOnOrBefore(int WeekDay, TDateTime D);
// D moved by the months and years, day clamped to the target month, at 00:00. A target year outside
// 1..9999 raises EConvertError "Invalid argument to date encode".
TDateTime IncDate(int Months, int Years, TDateTime D);
// Whole days from B to A; the time of day never counts.
int DaysDiff(TDateTime A, TDateTime B);
