#pragma once

// One HTTPS request as the transfer makes it: where, how, with which headers and limits.

#include <vector>

#include <QByteArray>
#include <QString>

namespace net {

struct HeaderField
{
    QByteArray name;
    // Empty for a header that only takes curl's own of that name away ("Expect:").
    QByteArray value;

    // "name: value", or "name:" when the value is empty.
    QByteArray Line() const;
};

// The field, refused (EHttpTransferFailed) when the name is not a single token or the value holds a
// character that could end the line and start another header.
HeaderField MakeHeaderField(const QString& name, const QByteArray& value);

struct TransferRequest
{
    QByteArray url;
    // "GET", "POST", "PUT", "PATCH", "DELETE".
    QByteArray method = "GET";
    bool sendsBody = false;
    QByteArray body;
    std::vector<HeaderField> headers;
    // The CA certificates that vouch for servers; empty for the system's store.
    QByteArray caFile;
    int connectTimeoutMs = 30000;
    // How long the transfer may go without a byte sent or received.
    int inactivityTimeoutMs = 30000;
    // How long the whole transfer may take, bytes coming or not; 0 is TotalTimeFactor times the
    // inactivity time-out.
    int totalTimeoutMs = 0;
    // Redirects followed, as NextRequest decides; 0 follows none.
    int maxRedirects = 0;
    // Whether a redirect to another scheme, host or port is left unfollowed (its reply is then
    // the reply), so that credentials in the headers never reach another server.
    bool redirectsStayWithOrigin = true;
    bool keepConnection = true;
    bool cookies = false;
};

// A transfer may take this many times its inactivity time-out in all, unless told otherwise.
inline constexpr int TotalTimeFactor = 10;

// The whole time the request may take, in milliseconds.
int TotalTimeoutOf(const TransferRequest& request);

} // namespace net
