#include "Collation.h"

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

// One collator per mode, made on first use; comparisons run on the user-interface thread only.
QCollator& collator(Qt::CaseSensitivity cs)
{
    static QCollator insensitive = [] {
        QCollator c(collationLocale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    static QCollator sensitive = [] {
        QCollator c(collationLocale());
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return cs == Qt::CaseSensitive ? sensitive : insensitive;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

int AnsiCompareText(const QString& a, const QString& b)
{
    return sign(collator(Qt::CaseInsensitive).compare(a, b));
}

int AnsiCompareStr(const QString& a, const QString& b)
{
    const int r = collator(Qt::CaseSensitive).compare(a, b);
    // Texts that collate alike but differ in their code units still have an order.
    if (r == 0 && a != b)
        return sign(QString::compare(a, b));
    return sign(r);
}
