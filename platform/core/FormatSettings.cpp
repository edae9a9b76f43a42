/*
 * Builds the process's starting format settings from Qt's system locale. Separators, the currency
 * symbol, month and day names and the AM/PM texts come from the locale. Its date and time patterns
 * are rewritten run by run into the platform's pattern letters, and the other fields take fixed
 * values. The global record below is built by one call during static initialization.
 */
#include "core/FormatSettings.h"

#include <QLocale>

namespace {

QChar firstCharOr(const QString& text, QChar fallback)
{
    // Keeps only the first character of the locale's text, or the fallback when the locale gives
    // none.
    return text.isEmpty() ? fallback : text.front();
}

// Qt's date patterns are another language; only the pieces that map one to one are carried over,
// everything else falls back to the platform's own defaults.
QString toPlatformPattern(QString qtPattern)
{
    QString out;
    // Walks the pattern in runs of one repeated character and maps each run whole, e.g.
    // "dd.MM.yyyy HH:mm" becomes "dd.mm.yyyy hh:nn"; a run of apostrophes of any length becomes a
    // single double quote.
    for (qsizetype i = 0; i < qtPattern.size();) {
        const QChar c = qtPattern.at(i);
        qsizetype run = 1;
        while (i + run < qtPattern.size() && qtPattern.at(i + run) == c)
            ++run;
        const QString piece = qtPattern.mid(i, run);
        if (c == u'M')
            out += QString(run, u'm');
        else if (c == u'm')
            out += QString(run, u'n');
        else if (c == u'H')
            out += QString(run, u'h');
        else if (c == u'\'')
            out += u'"';
        else
            out += piece;
        i += run;
    }
    return out;
}

} // namespace

TFormatSettings TFormatSettings::FromSystemLocale()
{
    const QLocale locale = QLocale::system();
    TFormatSettings s;
    s.CurrencyString = locale.currencySymbol();
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.CurrencyDecimals = 2;
    s.ThousandSeparator = firstCharOr(locale.groupSeparator(), u',');
    s.DecimalSeparator = firstCharOr(locale.decimalPoint(), u'.');
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    // A list separator that would collide with the decimal separator is replaced, as Windows does.
    s.ListSeparator = s.DecimalSeparator == u',' ? u';' : u',';
    s.ShortDateFormat = toPlatformPattern(locale.dateFormat(QLocale::ShortFormat));
    s.LongDateFormat = toPlatformPattern(locale.dateFormat(QLocale::LongFormat));
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    s.ShortTimeFormat = toPlatformPattern(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = toPlatformPattern(locale.timeFormat(QLocale::LongFormat));
    // Index 0 holds January, while Qt numbers months from 1.
    for (int m = 0; m < 12; ++m) {
        s.ShortMonthNames[m] = locale.monthName(m + 1, QLocale::ShortFormat);
        s.LongMonthNames[m] = locale.monthName(m + 1, QLocale::LongFormat);
    }
    // The arrays start at Sunday, so index 0 asks Qt for day 7, and indexes 1 to 6 keep their
    // numbers.
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts Monday = 1 … Sunday = 7
        s.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    s.NormalizedLocaleName = locale.bcp47Name();
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings FormatSettings = TFormatSettings::FromSystemLocale();
