/*
 * Checks header fields as they are made and works out the whole time a request may take.
 */
#include "net/TransferRequest.h"

#include <algorithm>
#include <limits>

#include "net/TransferFailure.h"

namespace net {

namespace {

bool isHeaderName(const QString& name)
{
    // Besides letters and digits, a token allows only these marks; a space or colon in the name
    // refuses it.
    static const QString marks = QStringLiteral("!#$%&'*+-.^_`|~");
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
        if (!alnum && !marks.contains(c))
            return false;
    }
    return true;
}

} // namespace

QByteArray HeaderField::Line() const
{
    // curl sends no header whose value is empty; it takes its own of that name away instead.
    return value.isEmpty() ? name + ':' : name + ": " + value;
}

HeaderField MakeHeaderField(const QString& name, const QByteArray& value)
{
    if (!isHeaderName(name))
        throw EHttpTransferFailed(QStringLiteral("The header name \"%1\" is not valid").arg(name));
    for (const char ch : value) {
        const auto b = static_cast<unsigned char>(ch);
        // Tab, CR, LF and the other bytes below 0x20, and DEL, are refused; bytes from 0x80 up
        // pass.
        if (b < 0x20 || b == 0x7F)
            throw EHttpTransferFailed(QStringLiteral("The header \"%1\" holds a control character").arg(name));
    }
    return HeaderField{name.toUtf8(), value};
}

int TotalTimeoutOf(const TransferRequest& request)
{
    if (request.totalTimeoutMs > 0)
        return request.totalTimeoutMs;
    // For example 30000 ms of inactivity gives 300000; 0 or less counts as 1 ms; the product is
    // taken as long long and capped at INT_MAX.
    const long long total = static_cast<long long>(std::max(1, request.inactivityTimeoutMs)) * TotalTimeFactor;
    return static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
}

} // namespace net
