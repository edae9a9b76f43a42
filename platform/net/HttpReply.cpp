#include "net/HttpReply.h"

#include <QStringDecoder>

namespace net {

namespace {

QString headerText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

} // namespace

QByteArray HttpReply::HeaderValue(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QStringList HttpReply::HeaderLines() const
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(headers.size()));
    for (const auto& [key, value] : headers)
        lines.append(headerText(key) + u'=' + headerText(value));
    return lines;
}

QString HttpReply::StatusLineText() const
{
    // HTTP/2 and later name no minor version on the wire; the status line names one anyway.
    QByteArray name = version;
    if (!name.contains('.'))
        name += ".0";
    return QString::fromLatin1(name) + u' ' + QString::number(statusCode) + u' ' + headerText(reasonPhrase);
}

void HttpReply::AddHeaderLine(const char* data, std::size_t size, int statusAsCurlReadIt)
{
    // curl ends a header block at any line whose first byte is CR or LF, whatever follows it on
    // that line ("\rX" too); the block after an interim one then starts with a status line.
    if (size > 0 && (data[0] == '\r' || data[0] == '\n')) {
        if (inHeaderBlock && statusCode / 100 != 1)
            headersComplete = true;
        inHeaderBlock = false;
        return;
    }
    QByteArray line(data, static_cast<qsizetype>(size));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    auto& fields = headersComplete ? trailers : headers;
    if (!inHeaderBlock && !headersComplete) {
        inHeaderBlock = true;
        // Whatever its text, a block's first line is its status line: "HTTP/" at the start of a
        // later line is just a header's name.
        headers.clear();
        blockLines.clear();
        headerSize = 0;
        statusLine = line;
        statusCode = statusAsCurlReadIt;
        const auto blank = [&line](qsizetype from) {
            while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
                ++from;
            return from;
        };
        const auto word = [&line](qsizetype from) {
            while (from < line.size() && line[from] != ' ' && line[from] != '\t')
                ++from;
            return from;
        };
        const qsizetype versionEnd = word(0);
        version = line.left(versionEnd);
        reasonPhrase = line.mid(blank(word(blank(versionEnd)))).trimmed();
        return;
    }
    if (!headersComplete)
        blockLines.push_back(line);
    if ((line.startsWith(' ') || line.startsWith('\t')) && !fields.empty()) {
        // An obsolete folded line continues the previous field.
        fields.back().second += ' ' + line.trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    fields.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
}

// No exception may cross curl: running out of memory ends the transfer as a refusal does.
std::size_t CollectHeaderLine(HttpReply& reply, const char* data, std::size_t bytes, int statusAsCurlReadIt) noexcept
{
    if (bytes > static_cast<std::size_t>(MaxHeaderSize - reply.headerSize)) {
        reply.overflow = HttpReply::Overflow::Headers;
        return 0;
    }
    try {
        reply.AddHeaderLine(data, bytes, statusAsCurlReadIt);
    } catch (...) {
        return 0;
    }
    // Counted after the line: a status line starts the count anew.
    reply.headerSize += static_cast<qsizetype>(bytes);
    return bytes;
}

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* reply) noexcept
{
    auto* r = static_cast<HttpReply*>(reply);
    const std::size_t bytes = size * count;
    if (bytes > static_cast<std::size_t>(MaxBodySize - r->body.size())) {
        r->overflow = HttpReply::Overflow::Body;
        return 0;
    }
    try {
        r->body.append(data, static_cast<qsizetype>(bytes));
    } catch (...) {
        return 0;
    }
    return bytes;
}

} // namespace net
