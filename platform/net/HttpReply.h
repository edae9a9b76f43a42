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
    // Whether a header block has begun and its empty line not yet come.
    bool inHeaderBlock = false;
    // Whether the final (not 1xx) header block has ended: every later line is a trailer.
    bool headersComplete = false;

    void Reset() { *this = HttpReply(); }

    // The value of the first header of that name (ignoring case); empty when there is none.
    QByteArray HeaderValue(const QByteArray& name) const;
    // Each header as name "=" value, in the order received.
    QStringList HeaderLines() const;
    // The status line in the form "HTTP/1.1 503 Service Unavailable".
    QString StatusLineText() const;

    // Takes one line from curl's header callback. The first line of each header block is its
    // status line and starts the headers anew, so interim responses (100 Continue) leave only
    // the final response; lines after the final block (trailers, even after an empty body) go to
    // the trailers. statusAsCurlReadIt is curl's reading of the block's status code (0 when not
    // known): it decides whether the block is an interim one, as it does for curl.
    void AddHeaderLine(const char* data, std::size_t size, int statusAsCurlReadIt = 0);
};

// What curl's callbacks hand over, taken into the reply. Each takes all it is given, or nothing
// (which ends the transfer) when the response grows beyond the limits or memory runs out.
// CollectHeaderLine takes one header line with curl's reading of its block's status code (0 when
// not known); CollectBody is curl's write callback, with the HttpReply as user pointer.
std::size_t CollectHeaderLine(HttpReply& reply, const char* data, std::size_t bytes, int statusAsCurlReadIt) noexcept;
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* reply) noexcept;

} // namespace net
