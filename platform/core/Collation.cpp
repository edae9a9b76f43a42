#include "core/Collation.h"

#include <algorithm>

#include <QCollator>
#include <QLocale>

namespace {

QLocale collationLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    return system;
}

// Made on first use; comparisons run on the user-interface thread only. Case-sensitive: a collator
// that ignores case also ignores width, superscripts, ligatures and the like, which are other texts.
QCollator& collator()
{
    static QCollator sensitive = [] {
        QCollator c(collationLocale());
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return sensitive;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The locale's order; texts that collate alike but differ in their code units (control characters and
// soft hyphens are ignorable to the collator) still differ, in code-unit order.
int compareFully(const QString& a, const QString& b)
{
    const int r = collator().compare(a, b);
    if (r == 0 && a != b)
        return sign(QString::compare(a, b));
    return sign(r);
}

} // namespace

bool IsPlainText(QStringView s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x300; });
}

QString ComposedText(const QString& s)
{
    // A plain text (every text of the usual Portuguese rows) is not copied.
    return IsPlainText(s) ? s : s.normalized(QString::NormalizationForm_C);
}

QString FoldedText(const QString& s)
{
    if (IsPlainText(s)) {
        // Not normalised: below U+0300 only the capital I with dot above folds otherwise once
        // decomposed, and its folded form is the small i with the dot as a mark.
        QString folded = s.toCaseFolded();
        if (folded.contains(QChar(0x0130)))
            folded.replace(QChar(0x0130), QStringLiteral(u"i\u0307"));
        return folded;
    }
    // Folded decomposed: a composed letter may have no folded form of its own (U+0130), so folding
    // composed text would tell apart texts that differ only in case. Folding may leave the text out
    // of canonical order (U+0345, a mark, folds to a small iota, a letter); composing afterwards puts
    // that right, and folding the result once more would change nothing.
    return s.normalized(QString::NormalizationForm_D).toCaseFolded().normalized(QString::NormalizationForm_C);
}

int AnsiCompareText(const QString& a, const QString& b)
{
    return compareFully(FoldedText(a), FoldedText(b));
}

int AnsiCompareStr(const QString& a, const QString& b)
{
    return compareFully(ComposedText(a), ComposedText(b));
}
