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
// The text as AnsiCompareText sees it: case-folded (simple folding) while decomposed, then composed,
// so that texts that differ only in letter case fold alike whatever form their accents take
// ("\u0130", "I\u0307" and "i\u0307" all fold to "i\u0307").
QString FoldedText(const QString& s);
// Whether every code unit lies below U+0300: nothing there combines with what precedes it, so such
// a text is composed already and holds one code unit per character.
bool IsPlainText(QStringView s);
