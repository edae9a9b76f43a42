#pragma once

#include <array>

#include <QChar>
#include <QString>

// The process-wide settings that every date, time and number conversion reads.
struct TFormatSettings
{
    QString CurrencyString;
    quint8 CurrencyFormat = 0;
    quint8 NegCurrFormat = 0;
    quint8 CurrencyDecimals = 2;
    QChar ThousandSeparator;
    QChar DecimalSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar ListSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString TimeAMString;
    QString TimePMString;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    // Sunday first.
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    std::array<QString, 7> EraInfo;
    QString NormalizedLocaleName;
    quint16 TwoDigitYearCenturyWindow = 50;

    // The settings a process starts with, taken from the user's locale.
    static TFormatSettings FromSystemLocale();
};

// The one settings record of the process.
extern TFormatSettings FormatSettings;
