#include "net/ReplyFraming.h"

#include <algorithm>

#include <QByteArrayList>

namespace net {

namespace {

bool startsWithName(const QByteArray& line, QByteArrayView prefix)
{
    return line.size() >= prefix.size() && line.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpace(char c)
{
    return isBlank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

const QByteArrayView TransferEncoding = "Transfer-Encoding:";

// The codings of one Transfer-Encoding line as curl splits them: leading blanks and commas
// skipped, a name running to the next comma, trailing spaces not counted.
bool namesChunked(QByteArrayView codings)
{
    qsizetype at = 0;
    while (at < codings.size()) {
        while (at < codings.size() && (isBlank(codings[at]) || codings[at] == ','))
            ++at;
        const qsizetype start = at;
        qsizetype length = 0;
        for (; at < codings.size() && codings[at] != ','; ++at) {
            if (!isSpace(codings[at]))
                length = at - start + 1;
        }
        if (length == 7 && codings.sliced(start, 7).compare("chunked", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool hasTransferEncoding(const std::vector<QByteArray>& lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const QByteArray& line) { return startsWithName(line, TransferEncoding); });
}

} // namespace

bool ChunkedAsCurlReadsIt(const std::vector<QByteArray>& headerLines)
{
    // Any line naming chunked makes curl decode chunks; no later line undoes it.
    return std::any_of(headerLines.begin(), headerLines.end(), [](const QByteArray& line) {
        return startsWithName(line, TransferEncoding) &&
               namesChunked(QByteArrayView(line).sliced(TransferEncoding.size()));
    });
}

std::optional<QString> UntrustedEnd(const ReplyFrame& frame)
{
    // No status makes up for a header block whose end never came: its lines may be cut anywhere,
    // the one that gives the body's framing among them.
    if (!frame.headerBlockEnded)
        return QStringLiteral("The connection ended inside the reply's header block");
    // An interim status, or none curl could read, is no reply whose end could be trusted.
    if (frame.statusCode < 200 || frame.statusCode > 599)
        return QStringLiteral("The reply has no final status (curl read %1)").arg(frame.statusCode);
    if (frame.statusCode == 204 || frame.statusCode == 304)
        return std::nullopt;
    // curl checks the chunks through to the last one; a connection that ends before it fails.
    if (ChunkedAsCurlReadsIt(frame.headerLines))
        return std::nullopt;
    // Any other transfer coding makes curl ignore the length and read to the connection's end.
    if (!hasTransferEncoding(frame.headerLines)) {
        // curl reads a length it cannot take as a number (too large, signed) as no length, and of
        // several that differ it takes the last; a name with a blank before its colon it ignores.
        // Any of these puts the server's own framing in doubt.
        QByteArrayList lengths;
        for (const QByteArray& line : frame.headerLines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.first(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                lengths += line.mid(colon + 1).trimmed().split(',');
        }
        for (const QByteArray& value : lengths) {
            const QByteArray digits = value.trimmed();
            bool number = !digits.isEmpty() &&
                          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!number || frame.lengthRead < 0 || digits.toLongLong(&number) != frame.lengthRead || !number)
                return QStringLiteral("The Content-Length \"%1\" does not give one length the body can be read by")
                    .arg(QString::fromLatin1(lengths.join(',')));
        }
        if (!lengths.isEmpty())
            return std::nullopt;
    }
    if (!frame.closeNotify)
        return QStringLiteral("The connection ended without TLS close_notify before a reply of no stated length; it "
                              "may be incomplete");
    return std::nullopt;
}

} // namespace net
