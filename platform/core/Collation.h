#pragma once

#include <QString>

// Locale-aware comparisons in the user's locale (pt_BR where the locale is C or POSIX).
// Negative, zero or positive, like strcmp. A text compares equal to the same text in another
// canonical form: "é" typed as one character or as "e" and a combining accent.
int AnsiCompareText(const QString& a, const QString& b); // ignoring letter case, and nothing else
int AnsiCompareStr(const QString& a, const QString& b);  // case-sensitive

// The text in Unicode's composed form (NFC).
QString ComposedText(const QString& s);
