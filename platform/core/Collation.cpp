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
    // Composed before folding, so that the same text in either form folds alike; folding may in turn
    // leave something to compose.
    return ComposedText(ComposedText(s).toCaseFolded());
}

int AnsiCompareText(const QString& a, const QString& b)
{
    return compareFully(FoldedText(a), FoldedText(b));
}

int AnsiCompareStr(const QString& a, const QString& b)
{
    return compareFully(ComposedText(a), ComposedText(b));
}
