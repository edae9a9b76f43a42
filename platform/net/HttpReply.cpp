#include "net/HttpReply.h"

#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#include <iconv.h>
#include <zlib.h>

#include <QStringDecoder>

#include "core/Exceptions.h"
#include "core/Windows1252.h"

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

QByteArray mediaType(const QByteArray& contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

QByteArray charsetOf(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

// UTF-16 and UTF-32 without a byte-order mark are big-endian; a mark, when there is one, says
// otherwise.
QString decodeUnicode(const QByteArray& body, int unitSize)
{
    const bool littleMark =
        unitSize == 2 ? body.startsWith("\xFF\xFE") : body.startsWith(QByteArray("\xFF\xFE\0\0", 4));
    QStringDecoder decoder(unitSize == 2 ? (littleMark ? QStringConverter::Utf16LE : QStringConverter::Utf16BE)
                                         : (littleMark ? QStringConverter::Utf32LE : QStringConverter::Utf32BE));
    return decoder(body);
}

// Any other charset the system's converter knows; nothing when it knows none of that name.
// A byte sequence that is not valid in the charset becomes U+FFFD.
std::optional<QString> decodeWithIconv(const QByteArray& body, const QByteArray& charset)
{
    const iconv_t converter = iconv_open("UTF-8", charset.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    const auto close = std::unique_ptr<void, decltype(&iconv_close)>(converter, &iconv_close);
    QByteArray out;
    std::array<char, 4096> chunk{};
    char* in = const_cast<char*>(body.constData());
    std::size_t inLeft = static_cast<std::size_t>(body.size());
    while (inLeft > 0) {
        char* next = chunk.data();
        std::size_t outLeft = chunk.size();
        const std::size_t done = iconv(converter, &in, &inLeft, &next, &outLeft);
        out.append(chunk.data(), static_cast<qsizetype>(chunk.size() - outLeft));
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        out.append("\xEF\xBF\xBD");
        if (errno == EINVAL)
            break;
        ++in;
        --inLeft;
    }
    return QString::fromUtf8(out);
}

QByteArray inflateWith(const QByteArray& body, int windowBits)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        throw Exception(QStringLiteral("Cannot inflate the response"));
    const auto end = std::unique_ptr<z_stream, decltype(&inflateEnd)>(&stream, &inflateEnd);

    QByteArray out;
    std::array<char, 16384> chunk{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = static_cast<uInt>(body.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            throw Exception(QStringLiteral("The compressed response is corrupt"));
        out.append(chunk.data(), static_cast<qsizetype>(chunk.size() - stream.avail_out));
        if (out.size() > MaxBodySize)
            throw Exception(QStringLiteral("The compressed response is too large"));
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            throw Exception(QStringLiteral("The compressed response is incomplete"));
    }
    return out;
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

void HttpReply::AddHeaderLine(const char* data, std::size_t size)
{
    QByteArray line(data, static_cast<qsizetype>(size));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        // An interim response (1xx) is followed by another block; the final one by the body and
        // perhaps trailers. The block's state tells them apart: an empty body cannot.
        if (inHeaderBlock && statusCode / 100 != 1)
            headersComplete = true;
        inHeaderBlock = false;
        return;
    }
    auto& fields = headersComplete ? trailers : headers;
    if (!inHeaderBlock && !headersComplete) {
        inHeaderBlock = true;
        // Whatever its text, a block's first line is its status line: "HTTP/" at the start of a
        // later line is just a header's name.
        headers.clear();
        headerSize = 0;
        statusLine = line;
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
        const qsizetype codeStart = blank(versionEnd);
        const qsizetype codeEnd = word(codeStart);
        statusCode = line.mid(codeStart, codeEnd - codeStart).toInt();
        reasonPhrase = line.mid(blank(codeEnd)).trimmed();
        return;
    }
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
std::size_t CollectHeader(char* data, std::size_t size, std::size_t count, void* reply) noexcept
{
    auto* r = static_cast<HttpReply*>(reply);
    const std::size_t bytes = size * count;
    if (bytes > static_cast<std::size_t>(MaxHeaderSize - r->headerSize)) {
        r->tooLarge = true;
        r->headersTooLarge = true;
        return 0;
    }
    try {
        r->AddHeaderLine(data, bytes);
    } catch (...) {
        return 0;
    }
    // Counted after the line: a status line starts the count anew.
    r->headerSize += static_cast<qsizetype>(bytes);
    return bytes;
}

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* reply) noexcept
{
    auto* r = static_cast<HttpReply*>(reply);
    const std::size_t bytes = size * count;
    if (bytes > static_cast<std::size_t>(MaxBodySize - r->body.size())) {
        r->tooLarge = true;
        return 0;
    }
    try {
        r->body.append(data, static_cast<qsizetype>(bytes));
    } catch (...) {
        return 0;
    }
    return bytes;
}

QByteArray InflateBody(const QByteArray& body, const QByteArray& contentEncoding)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (body.isEmpty())
        return body;
    if (encoding == "gzip" || encoding == "x-gzip")
        return inflateWith(body, 15 + 16);
    if (encoding == "deflate") {
        // "deflate" should be zlib-wrapped, but some servers send the raw stream.
        try {
            return inflateWith(body, 15);
        } catch (const Exception&) {
            return inflateWith(body, -15);
        }
    }
    return body;
}

bool IsTextualContentType(const QByteArray& contentType)
{
    const QByteArray type = mediaType(contentType);
    if (type.isEmpty() || type.startsWith("text/"))
        return true;
    const qsizetype slash = type.indexOf('/');
    if (slash < 0 || type.left(slash) != "application")
        return false;
    const QByteArray subtype = type.mid(slash + 1);
    if (subtype == "javascript" || subtype == "ecmascript" || subtype == "x-www-form-urlencoded")
        return true;
    // application/json, application/fhir+json, application/json+fhir, application/xhtml+xml ...
    for (const QByteArray& token : subtype.split('+')) {
        if (token == "json" || token == "xml")
            return true;
    }
    return false;
}

QString DecodeBody(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (charset == "windows-1252" || charset == "cp1252" || charset == "x-cp1252")
        return DecodeWindows1252(body);
    if (charset == "us-ascii" || charset == "ascii")
        return QString::fromLatin1(body);
    if (charset == "utf-16")
        return decodeUnicode(body, 2);
    if (charset == "utf-32")
        return decodeUnicode(body, 4);
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        // Qt's own decoders for the Unicode forms and Latin-1, the system's for the rest.
        if (const auto encoding = QStringConverter::encodingForName(charset.constData());
            encoding && *encoding != QStringConverter::System) {
            QStringDecoder decoder(*encoding);
            return decoder(body);
        }
        if (std::optional<QString> text = decodeWithIconv(body, charset))
            return *text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8(body);
}

} // namespace net
