#pragma once

#include <ostream>

#include <QChar>
#include <QString>

// Readable Qt texts in GoogleTest's failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(QChar c, std::ostream* os)
{
    *os << "U+" << std::hex << unsigned{c.unicode()} << std::dec;
}
