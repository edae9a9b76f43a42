#pragma once

#include <QString>

#include "core/DateTime.h"
#include "core/FormatSettings.h"

// Calendar arithmetic on the date-time value (proleptic Gregorian calendar, years 1 to 9999).

bool IsLeapYear(int year);
// 28 to 31; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// False, and Date untouched, for a year outside 1..9999 or a day the month does not have.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// Raises EConvertError "Invalid argument to date encode" where TryEncodeDate fails.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
// Raises EConvertError "Invalid argument to time encode" for a time outside the day.
TDateTime EncodeTime(int hour, int min, int sec, int msec);

// The day of date (its integral part) at the time of day of time (its fraction's absolute value). Before
// 30/12/1899 the day is negative and the time of day is subtracted from it, so that the value decodes
// to that day and that time.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday … 7 = Saturday.
int DayOfWeek(TDateTime date);

// The platform's date-time formatting: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after an hour),
// yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, "/" and ":" as the settings' separators,
// text between double or single quotes copied as it stands.
QString FormatDateTime(const QString& format, TDateTime dateTime, const TFormatSettings& settings = FormatSettings);
