#pragma once

#include <QString>

// Locale-aware comparisons in the user's locale (pt_BR where the locale is C or POSIX).
// Negative, zero or positive, like strcmp.
int AnsiCompareText(const QString& a, const QString& b); // ignoring letter case, and nothing else
int AnsiCompareStr(const QString& a, const QString& b);  // case-sensitive
