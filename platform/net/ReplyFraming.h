#pragma once

// Whether the end of a finished reply can be trusted. HTTP/1 ends a body at its Content-Length,
// at its last chunk, or else where the connection ends; curl takes the end of the connection for
// the end of such a body whether or not the server closed it with TLS's closing alert, so a reply
// cut short would read as complete; and it takes the end of the connection inside the header
// block for no error at all. The verdict reads the header block as curl read it: its status code,
// whether its end came, its lines as curl delivered them, the length curl took.

#include <optional>
#include <vector>

#include <curl/curl.h>

#include <QByteArray>
#include <QString>

namespace net {

struct ReplyFrame
{
    // The final status, as curl read it.
    int statusCode = 0;
    // The line that ends the header block came.
    bool headerBlockEnded = true;
    // The final header block's lines as curl delivered them, without the status line and the
    // line ends.
    std::vector<QByteArray> headerLines;
    // The length curl read the body by; -1 when it read to the connection's end or by chunks.
    curl_off_t lengthRead = -1;
    // The connection that carried the reply ended with TLS's closing alert.
    bool closeNotify = false;
};

// Why the end of the body cannot be trusted (a technical detail), or nothing when it can.
std::optional<QString> UntrustedEnd(const ReplyFrame& frame);

// Whether curl decodes the body by chunks: a line starting "Transfer-Encoding:" (letter case
// aside, no blank before the colon) names "chunked" among its comma-separated codings. Folded
// lines are lines of their own to curl.
bool ChunkedAsCurlReadsIt(const std::vector<QByteArray>& headerLines);

} // namespace net
