#pragma once

// Decoding a received body: first its content coding (gzip, deflate), then its charset, into text.
// The body's size limit, MaxBodySize, is that of the reply (net/HttpReply.h).

#include <QByteArray>
#include <QString>

namespace net {

// Inflates a body sent with Content-Encoding gzip (every member of it, joined) or deflate; any other
// encoding is returned unchanged. Raises Exception when the data is corrupt, cut short or followed
// by bytes that are no stream of its own, or would inflate beyond a sane size.
QByteArray InflateBody(const QByteArray& body, const QByteArray& contentEncoding);
// As much of such a body as inflates: a stream cut short or corrupt gives what came before the
// fault, at most MaxBodySize bytes, and failure (when given) receives why it stopped short; it is
// left empty when the body inflated whole. Never raises.
QByteArray InflateBodyPrefix(const QByteArray& body, const QByteArray& contentEncoding, QString* failure = nullptr);

// Whether the media type is one a client shows as text (text/*, JSON, XML, form data ...);
// a missing type counts as text.
bool IsTextualContentType(const QByteArray& contentType);

// The body decoded by the charset that the content type declares (its name taken without the
// blanks and quotes around it), by any the system can decode; UTF-8 without one or when the charset
// is unknown. UTF-16 and UTF-32 (UCS-2, UCS-4), under any name that gives no byte order, are
// big-endian without a byte-order mark. Each sequence of bytes that is broken or cut short becomes
// one U+FFFD, in every charset.
QString DecodeBody(const QByteArray& body, const QByteArray& contentType);

} // namespace net
