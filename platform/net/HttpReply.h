#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace net {

// The most of one response kept in memory, far beyond any reply of these servers: a server that
// sends more is cut off rather than left to fill the memory.
constexpr qsizetype MaxHeaderSize = 1024 * 1024;
constexpr qsizetype MaxBodySize = 64 * 1024 * 1024;

// What arrives of one HTTP response: the status line, the header lines in the order received
// and the body as sent (still compressed, if it was).
struct HttpReply
{
    QByteArray statusLine;
    QByteArray version;
    int statusCode = 0;
    QByteArray reasonPhrase;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // The lines of the same block as they came, without the status line and the line ends: what
    // curl read the body's framing from.
    std::vector<QByteArray> blockLines;
    // Fields sent after a chunked body. They say nothing of the status, the headers or the body.
    std::vector<std::pair<QByteArray, QByteArray>> trailers;
    QByteArray body;
    // The 303 that answered the request's body, when this reply is the result it pointed at: the
    // server has handled the request whatever the result says.
    std::shared_ptr<const HttpReply> seeOther;
    // The header bytes of the response so far.
    qsizetype headerSize = 0;
    // Which limit above the response outgrew, if one: its header lines (trailers counted) or its
    // body. Nothing more of it was taken.
    enum class Overflow
    {
        None,
        Headers,
        Body
    };
    Overflow overflow = Overflow::None;
    // Whether a header block has begun and the line that ends it not yet come.
    bool inHeaderBlock = false;
    // Whether a header block that curl took as the last one (its status not 1xx) has ended: every
    // later line is a trailer. A connection that ends before that line leaves the reply cut short,
    // whatever its status.
    bool headersComplete = false;

    void Reset() { *this = HttpReply(); }

    // The value of the first header of that name (ignoring case); empty when there is none.
    QByteArray HeaderValue(const QByteArray& name) const;
    // Each header as name "=" value, in the order received.
    QStringList HeaderLines() const;
    // The status line in the form "HTTP/1.1 503 Service Unavailable".
    QString StatusLineText() const;

    // Takes one line from curl's header callback, with curl's reading of its block's status code
    // (0 where curl read none). Blocks are read as curl 7.88 reads them: the first line of a block
    // is its status line and starts the headers anew, a line that begins with CR or LF ends the
    // block, and a block whose status curl read as 1xx is an interim one, followed by another.
    // Lines after the last block (trailers, even after an empty body) go to the trailers. The
    // status code is curl's alone; the version and the reason are only read for showing.
    void AddHeaderLine(const char* data, std::size_t size, int statusAsCurlReadIt);
};

// What curl's callbacks hand over, taken into the reply. Each takes all it is given, or nothing
// (which ends the transfer) when the response grows beyond the limits or memory runs out.
// CollectHeaderLine takes one header line with curl's reading of its block's status code (0 when
// curl read none); CollectBody is curl's write callback, with the HttpReply as user pointer.
std::size_t CollectHeaderLine(HttpReply& reply, const char* data, std::size_t bytes, int statusAsCurlReadIt) noexcept;
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* reply) noexcept;

// Whether curl's reading of a status makes it a final reply: 1xx ones are interim, and anything
// outside 200-599 is no HTTP status at all.
constexpr bool IsFinalStatus(int statusCode)
{
    return statusCode >= 200 && statusCode <= 599;
}

} // namespace net
