#include "core/Collation.h"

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

int AnsiCompareText(const QString& a, const QString& b)
{
    // Only letter case is ignored: both sides are case-folded, then compared in full.
    return compareFully(a.toCaseFolded(), b.toCaseFolded());
}

int AnsiCompareStr(const QString& a, const QString& b)
{
    return compareFully(a, b);
}
