#pragma once

#include <QString>

#include "core/DateTime.h"
#include "core/FormatSettings.h"

// The platform's conversions of text to integers, dates and times. The strict forms raise
// EConvertError with the platform's message; the Try forms answer false and leave the result as it was;
// the Def forms answer the default.

// Optional "+" or "-", then the decimal digits 0-9 alone (no blanks, no hexadecimal), within 32 bits.
bool TryStrToInt(const QString& S, int& Value);
// "'S' is not a valid integer value".
int StrToInt(const QString& S);
int StrToIntDef(const QString& S, int Default);

// Day, month and year in the order of the short date format, split by the date separator, blanks
// allowed around the whole: one or two digits for day and month; a year of four digits, or of one or
// two placed by TwoDigitYearCenturyWindow around the clock's current year. Without a year, the
// current year. The date must exist.
bool TryStrToDate(const QString& S, TDateTime& Value, const TFormatSettings& settings = FormatSettings);
// "'S' is not a valid date".
TDateTime StrToDate(const QString& S, const TFormatSettings& settings = FormatSettings);
TDateTime StrToDateDef(const QString& S, TDateTime Default, const TFormatSettings& settings = FormatSettings);

// Hours and minutes, optionally seconds, of one or two digits each, split by the time separator,
// blanks allowed around the whole. The fraction is the one EncodeTime gives, so equal times compare equal.
bool TryStrToTime(const QString& S, TDateTime& Value, const TFormatSettings& settings = FormatSettings);
// "'S' is not a valid time".
TDateTime StrToTime(const QString& S, const TFormatSettings& settings = FormatSettings);
TDateTime StrToTimeDef(const QString& S, TDateTime Default, const TFormatSettings& settings = FormatSettings);
