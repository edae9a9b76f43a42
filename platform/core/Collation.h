#pragma once

#include <QString>
#include <QStringView>

// Locale-aware comparisons in the user's locale (pt_BR where the locale is C or POSIX).
// Negative, zero or positive, like strcmp. A text compares equal to the same text in another
// canonical form: "é" typed as one character or as "e" and a combining accent.
int AnsiCompareText(const QString& a, const QString& b); // ignoring letter case, and nothing else
int AnsiCompareStr(const QString& a, const QString& b);  // case-sensitive

// The text in Unicode's composed form (NFC).
QString ComposedText(const QString& s);
// The text as AnsiCompareText sees it: composed and case-folded.
QString FoldedText(const QString& s);
// Whether every code unit lies below U+0300: nothing there decomposes or combines with what
// precedes it, so such a text is composed already and holds one code unit per character.
bool IsPlainText(QStringView s);
