/*
 * Holds the text helpers the library uses: trimming and padding, searching and replacing, quoting
 * for SQL, accent folding, token extraction, joining, grouped numbers and plural phrases, plus a
 * character set backed by a bitset. Positions follow a 1-based convention where 0 means not found,
 * while QString's own calls are 0-based, so each function converts at its edge. A local Format
 * handles only %d and %s and serves PluralText. The date parsers and TIntList rely on
 * ExtractToken, TrimSpaces and FilterChars from here.
 */
#include <cstdlib>
#include <iterator>
#include <variant>

#include "core/Collation.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "OV.Procs.h"

namespace {

// The one argument kinds the callers here give Format: an integer for %d, a text for %s.
using FormatArg = std::variant<qint64, QString>;

[[noreturn]] void invalidFormat(const QString& format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// The platform's Format for "%d" and "%s" with their index, "-", width and precision, and "%%".
QString Format(const QString& format, std::initializer_list<FormatArg> args)
{
    QString out;
    std::size_t next = 0;
    const qsizetype n = format.size();
    // Reads ASCII digits only, starting at i, and leaves i on the first other character; -1 means
    // there was no digit, and a value above 1000000 raises.
    auto readNumber = [&](qsizetype& i) {
        int value = -1;
        while (i < n && format.at(i).isDigit() && format.at(i).unicode() < 128) {
            value = (value < 0 ? 0 : value) * 10 + (format.at(i).unicode() - u'0');
            if (value > 1000000)
                invalidFormat(format);
            ++i;
        }
        return value;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        ++i;
        if (i < n && format.at(i) == u'%') {
            out += u'%';
            continue;
        }
        // A leading number is an argument index when ':' follows it, and the width otherwise:
        // "%1:s" takes argument 1, and "%5d" pads to 5.
        int number = readNumber(i);
        if (number >= 0 && i < n && format.at(i) == u':') {
            // After an explicit index the following specifiers continue from it, so "%1:s %s" uses
            // arguments 1 and 2.
            next = static_cast<std::size_t>(number);
            ++i;
            number = -1;
        }
        bool leftAlign = false;
        // '-' is looked for only when no width has been read yet, so "%-5s" and "%0:-5s" both pad
        // on the right.
        if (number < 0 && i < n && format.at(i) == u'-') {
            leftAlign = true;
            ++i;
        }
        const int width = number >= 0 ? number : readNumber(i);
        int precision = -1;
        if (i < n && format.at(i) == u'.') {
            ++i;
            precision = readNumber(i);
        }
        // A format that ends right after '%' or its modifiers has no conversion letter.
        if (i >= n)
            invalidFormat(format);
        if (next >= args.size())
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(format));
        const FormatArg& arg = *(args.begin() + next++);
        QString piece;
        // The letter is matched without regard to case, so %D and %S work as well.
        switch (format.at(i).toLower().unicode()) {
        case u'd': {
            const qint64* value = std::get_if<qint64>(&arg);
            if (!value)
                invalidFormat(format);
            // Digits are made without the sign, filled with zeros up to the precision, and then
            // signed: %.3d of -7 gives "-007".
            piece = QString::number(*value < 0 ? -*value : *value);
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            if (*value < 0)
                piece.prepend(u'-');
            break;
        }
        case u's': {
            const QString* value = std::get_if<QString>(&arg);
            if (!value)
                invalidFormat(format);
            // Precision cuts a text, so %.2s of "abc" gives "ab".
            piece = precision >= 0 ? value->left(precision) : *value;
            break;
        }
        default:
            invalidFormat(format);
        }
        // Width pads with blanks after precision and sign are applied, so %5d of -7 gives "   -7".
        if (width > piece.size())
            piece =
                leftAlign ? piece + QString(width - piece.size(), u' ') : QString(width - piece.size(), u' ') + piece;
        out += piece;
    }
    return out;
}

} // namespace

TCharSet::TCharSet(std::initializer_list<char16_t> chars)
{
    for (char16_t c : chars)
        Include(QChar(c));
}

TCharSet TCharSet::Range(char16_t first, char16_t last)
{
    TCharSet set;
    set.IncludeRange(first, last);
    return set;
}

TCharSet& TCharSet::Include(QChar c)
{
    // Characters past the bitset's size are ignored here, and Contains reports them as absent.
    if (c.unicode() < m_bits.size())
        m_bits.set(c.unicode());
    return *this;
}

TCharSet& TCharSet::IncludeRange(char16_t first, char16_t last)
{
    // Counting in unsigned lets last be the top char16_t value without the loop wrapping.
    for (unsigned c = first; c <= last && c < m_bits.size(); ++c)
        m_bits.set(c);
    return *this;
}

bool TCharSet::Contains(QChar c) const
{
    return c.unicode() < m_bits.size() && m_bits.test(c.unicode());
}

QString TrimLeftChar(const QString& S, QChar C)
{
    qsizetype i = 0;
    while (i < S.size() && S.at(i) == C)
        ++i;
    return S.mid(i);
}

QString TrimRightChar(const QString& S, QChar C)
{
    qsizetype n = S.size();
    while (n > 0 && S.at(n - 1) == C)
        --n;
    return S.left(n);
}

QString TrimChar(const QString& S, QChar C)
{
    return TrimRightChar(TrimLeftChar(S, C), C);
}

QString TrimSpaces(const QString& S)
{
    // Only the blank U+0020 is trimmed; tabs and other whitespace stay.
    return TrimChar(S, u' ');
}

bool IsEmptyStr(const QString& S)
{
    return TrimSpaces(S).isEmpty();
}

QString PadLeft(const QString& S, QChar C, int Len, bool Truncate)
{
    // PadLeft("7", '0', 2, false) gives "07"; a longer text is cut to Len from the left only when
    // Truncate is set.
    if (S.size() < Len)
        return ReplicateChar(C, Len - static_cast<int>(S.size())) + S;
    if (S.size() > Len && Truncate)
        return TakeLeft(S, Len);
    return S;
}

QString ReplicateChar(QChar C, int Count)
{
    return Count > 0 ? QString(Count, C) : QString();
}

QString TakeLeft(const QString& S, int Count)
{
    return Count > 0 ? S.left(Count) : QString();
}

QString TakeRight(const QString& S, int Count)
{
    // A Count at or above the length returns the whole text, and a Count of zero or less gives an
    // empty text.
    if (S.size() <= Count)
        return S;
    return Count > 0 ? S.right(Count) : QString();
}

QString DropLeft(const QString& S, int Count)
{
    if (Count <= 0)
        return S;
    return Count >= S.size() ? QString() : S.mid(Count);
}

QString RemoveEdgeChar(const QString& S, bool AtEnd, QChar C)
{
    if (S.isEmpty())
        return S;
    // Removes a single C at the chosen end only, so "a//" becomes "a/".
    if (AtEnd)
        return S.back() == C ? S.chopped(1) : S;
    return S.front() == C ? S.mid(1) : S;
}

bool StrEquals(const QString& S1, const QString& S2, bool IgnoreCase)
{
    return IgnoreCase ? AnsiCompareText(S1, S2) == 0 : S1 == S2;
}

int PosFrom(const QString& SubStr, const QString& S, int From)
{
    // From is 1-based and values below 1 count as 1; the result is a 1-based position, and
    // indexOf's -1 for a miss becomes 0.
    if (SubStr.isEmpty() || From > S.size())
        return 0;
    const qsizetype at = S.indexOf(SubStr, From <= 1 ? 0 : From - 1);
    return static_cast<int>(at + 1);
}

int PosNth(const QString& SubStr, const QString& S, int N)
{
    int p = 0;
    for (int i = 0; i < N; ++i) {
        // Each search starts one past the last hit, so overlapping hits count: the second "aa" in
        // "aaa" is found at position 2.
        p = PosFrom(SubStr, S, p + 1);
        // Searching again from the start after a miss would count the first hits twice.
        if (p == 0)
            return 0;
    }
    return p;
}

int CompareStrInverse(TStringList& List, int Index1, int Index2)
{
    // The indexes are swapped, which turns the ascending comparison into a descending order.
    return AnsiCompareStr(List.Strings(Index2), List.Strings(Index1));
}

QString FilterChars(const QString& S, const TCharSet& Chars, QChar Replace)
{
    QString r;
    r.reserve(S.size());
    for (QChar c : S) {
        // A null Replace drops the characters that are not in Chars; any other Replace stands in
        // for each of them.
        if (Chars.Contains(c))
            r += c;
        else if (!Replace.isNull())
            r += Replace;
    }
    return r;
}

QString OnlyDigits(const QString& S)
{
    static const TCharSet digits = TCharSet::Range(u'0', u'9');
    return FilterChars(S, digits, QChar());
}

QString ReplaceChar(const QString& S, QChar Old, QChar New)
{
    QString r = S;
    return r.replace(Old, New);
}

QString RemoveChar(const QString& S, QChar C)
{
    QString r = S;
    return r.remove(C);
}

QString ReplaceStr(const QString& S, const QString& OldPattern, const QString& NewPattern, bool Rescan)
{
    if (OldPattern.isEmpty())
        return S;
    // Searching again from the start ends only when replacing cannot lengthen the text: a NewPattern
    // that holds OldPattern repeats for ever, and so can a longer one ("aab", "ab" -> "bbaa" forms a
    // new "ab" in front of every replacement). Those get one plain pass.
    if (Rescan && (NewPattern.size() > OldPattern.size() || NewPattern == OldPattern))
        Rescan = false;
    QString r = S;
    int p = PosFrom(OldPattern, r, 1);
    while (p > 0) {
        r.replace(p - 1, OldPattern.size(), NewPattern);
        // Without rescanning, the search resumes just past the replacement: "aaa" with "aa"
        // replaced by "a" gives "aa", while rescanning from position 1 goes on to "a".
        p += static_cast<int>(NewPattern.size());
        p = PosFrom(OldPattern, r, Rescan ? 1 : p);
    }
    return r;
}

QString QuoteStr(const QString& S, QChar Quote)
{
    QString r;
    r.reserve(S.size() + 2);
    r += Quote;
    // Each quote inside the text is doubled, so x'y becomes 'x''y'.
    for (QChar c : S) {
        r += c;
        if (c == Quote)
            r += c;
    }
    r += Quote;
    return r;
}

QString SQLQuotedStr(const QString& S)
{
    // Backticks become single quotes first, so they are doubled too: a`b gives 'a''b'.
    return QuoteStr(ReplaceChar(S, u'`', u'\''), u'\'');
}

QChar RemoveAccentChar(QChar C)
{
    // U+00C0 to U+00FF, in order; a blank marks the letters that have no plain base here.
    static constexpr char16_t map[] = u"AAAAA  CEEEEIIII NOOOOO  UUUU   "
                                      u"aaaaa  ceeeeiiii nooooo  uuuu   ";
    // Sixty-four entries plus the terminating null, one entry for each code from U+00C0 to U+00FF.
    static_assert(std::size(map) == 0x40 + 1);
    const char16_t code = C.unicode();
    if (code < 0xC0 || code > 0xFF)
        return C;
    const char16_t base = map[code - 0xC0];
    return base == u' ' ? C : QChar(base);
}

QString RemoveAccents(const QString& S, bool Upper)
{
    QString r = S;
    for (QChar& c : r) {
        c = RemoveAccentChar(c);
        // Upper-casing covers only ASCII a to z and runs after the base letter is taken, so
        // letters the map keeps stay as they are.
        if (Upper && c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return r;
}

QString ExtractToken(QString& S, QChar Sep)
{
    qsizetype i = 0;
    // A control character below U+0020 ends the token just as Sep does, and that one character is
    // consumed: "12, 7" with ',' gives "12" and leaves " 7".
    while (i < S.size() && S.at(i).unicode() >= 0x20 && S.at(i) != Sep)
        ++i;
    const QString token = S.left(i);
    // Two separators in a row give an empty token; a separator at the very end leaves S empty, so
    // no empty token follows it.
    S = i < S.size() ? S.mid(i + 1) : QString();
    return token;
}

QString JoinNonEmpty(const QString& A, const QString& B, const QString& Sep)
{
    const QString a = TrimSpaces(A);
    const QString b = TrimSpaces(B);
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + Sep + b;
}

QString JoinStr(const QString& A, const QString& B, const QString& Sep, bool QuoteB, bool KeepEmpty, bool Trim)
{
    QString a = Trim ? TrimSpaces(A) : A;
    QString b = Trim ? TrimSpaces(B) : B;
    // Quoting comes after trimming, so an empty B becomes '' and is no longer empty.
    if (QuoteB)
        b = QuoteStr(b, u'\'');
    if (a.isEmpty())
        return b;
    // KeepEmpty adds the separator even for an empty B: JoinStr("a", "", ",", false, true, false)
    // gives "a,".
    if (!b.isEmpty() || KeepEmpty)
        return a + Sep + b;
    return a;
}

QString IntToStrGrouped(int Value)
{
    const QChar separator = FormatSettings.ThousandSeparator;
    QString r;
    do {
        // C++ remainders keep the sign of the dividend, so inner groups use abs and only the
        // leading group keeps the minus: -1234 gives "-1", then the separator, then "234".
        const int group = Value % 1000;
        Value /= 1000;
        // 1234567 yields "567", then "234", each with the separator in front, and then "1" at the
        // start.
        if (Value != 0)
            r.prepend(separator + QString::number(std::abs(group)).rightJustified(3, u'0'));
        else
            r.prepend(QString::number(group));
    } while (Value != 0);
    return r;
}

QString PluralText(int Count, const QString& Singular, const QString& Plural, const QString& Zero, bool Grouped)
{
    if (Count <= 0)
        return Zero;
    if (Count == 1)
        return Format(Singular, {qint64{Count}});
    if (!Grouped)
        return Format(Plural, {qint64{Count}});
    // Only a plain "%d" is swapped for "%s", so the grouped text fits: "%d items" with 1500 and a
    // ',' separator gives "1,500 items".
    return Format(ReplaceStr(Plural, QStringLiteral("%d"), QStringLiteral("%s"), false), {IntToStrGrouped(Count)});
}

QString JoinPath(const QString& A, const QString& B, QChar Sep)
{
    // A null Sep defaults to a backslash.
    if (Sep.isNull())
        Sep = u'\\';
    const QString a = RemoveEdgeChar(A, true, Sep);
    const QString b = RemoveEdgeChar(B, false, Sep);
    // One Sep is dropped from each side before joining, so with '/' the texts "a/" and "/b" give
    // "a/b"; an empty A gives B without a separator.
    return a.isEmpty() ? b : a + Sep + b;
}

void AddStrInt(TStrings& Strings, const QString& S, int Value)
{
    // Zero goes in as a plain row, which matches the rule that an empty slot reads as 0.
    if (Value == 0)
        Strings.Add(S);
    else
        Strings.AddObject(S, Value);
}

int ObjectAsInt(const TStrings& Strings, int Index)
{
    // An index outside the list reads as 0 instead of raising.
    if (Index < 0 || Index >= Strings.Count())
        return 0;
    return static_cast<int>(Strings.Objects(Index));
}
