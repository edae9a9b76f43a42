#include "net/TransferFailure.h"

#include <optional>

namespace net {

namespace {

// Limits of curl's own, read from the source of curl 7.88.1 (Debian 12's); they are not part of
// its interface. All of one response's header lines (MAX_HTTP_RESP_HEADER_SIZE): past it curl
// fails the receive.
constexpr long CurlsResponseHeaderLimit = 300 * 1024;
// One response header line (CURL_MAX_HTTP_HEADER, which curl's header does publish).
constexpr long CurlsHeaderLineLimit = CURL_MAX_HTTP_HEADER;
// One trailer line, which curl gathers in a buffer of its own of 64 KiB.
constexpr long CurlsTrailerLineLimit = 64 * 1024;

QString alertDetail(int alert, bool received)
{
    return QStringLiteral("TLS alert \"%1\" (%2) %3")
        .arg(TlsAlertName(alert))
        .arg(alert)
        .arg(received ? QStringLiteral("received from the server") : QStringLiteral("sent to the server"));
}

TransferFailureReport report(TransferFailure cause, const QString& detail, int alert = -1)
{
    return TransferFailureReport{cause, detail, alert};
}

// What passed curl's own limits on a response's headers, when that ended the transfer: one
// header line over CurlsHeaderLineLimit fails as if memory had run out (with no note), all of them
// over CurlsResponseHeaderLimit as a receive error, and a trailer over CurlsTrailerLineLimit as a
// chunk that ran out of memory. The last is
// told by curl's note alone; the tests of over-long trailers fail should its wording change.
std::optional<QString> curlsHeaderLimit(const FailureCircumstances& c)
{
    if (c.code == CURLE_RECV_ERROR && c.curlHeaderBytes > CurlsResponseHeaderLimit)
        return c.curlNote.isEmpty() ? QStringLiteral("Response headers over %1 bytes").arg(CurlsResponseHeaderLimit)
                                    : c.curlNote;
    if (c.code == CURLE_RECV_ERROR && c.headersComplete &&
        c.curlNote.startsWith(QLatin1StringView("Out of memory in chunked-encoding")))
        return QStringLiteral("A trailer line over %1 bytes").arg(CurlsTrailerLineLimit);
    if (c.code == CURLE_OUT_OF_MEMORY && c.requestSent && !c.headersComplete)
        return c.curlNote.isEmpty() ? QStringLiteral("A response header line over %1 bytes").arg(CurlsHeaderLineLimit)
                                    : c.curlNote;
    return std::nullopt;
}

} // namespace

TransferFailureReport DescribeFailure(const FailureCircumstances& c)
{
    if (c.overflow == HttpReply::Overflow::Headers)
        return report(TransferFailure::ResponseHeadersTooLong,
                      QStringLiteral("Response headers over %1 bytes").arg(MaxHeaderSize));
    if (c.overflow == HttpReply::Overflow::Body)
        return report(TransferFailure::ResponseTooLarge, QStringLiteral("The response is too large"));
    if (const std::optional<QString> detail = curlsHeaderLimit(c))
        return report(TransferFailure::ResponseHeadersTooLong, *detail);
    if (c.tooSlow)
        return report(TransferFailure::TooSlow,
                      QStringLiteral("Transfer not finished after %1 milliseconds, though data kept arriving")
                          .arg(c.totalTimeoutMs));
    // curl's buffer holds its first note of the transfer, which is not always the failure
    // ("getpeername() failed" when the server has just closed the connection; a test of each
    // failure of the connection fails should that note reach a message).
    QString curlText = c.curlNote.trimmed();
    if (curlText.isEmpty() || curlText.startsWith(QLatin1StringView("getpeername()")))
        curlText = QString::fromUtf8(curl_easy_strerror(c.code));
    if (c.timedOut)
        curlText = QStringLiteral("Operation timed out after %1 milliseconds with no data received")
                       .arg(c.inactivityTimeoutMs);

    const TlsConnectionFacts& tls = c.tls;
    // Once bytes of the reply came, the handshake was over and the server had taken the
    // certificate: whatever fails now is the reply's, never the certificate's.
    if ((tls.replyDataReceived || c.replyBegan) && !c.timedOut) {
        // curl refuses some malformed header blocks (a folded line with no header before it)
        // with a code about its own arguments.
        if (c.code == CURLE_BAD_FUNCTION_ARGUMENT)
            return report(TransferFailure::MalformedHeaders, curlText);
        return report(TransferFailure::ReplyFailed,
                      tls.alertReceived > 0 ? alertDetail(tls.alertReceived, true) + QStringLiteral("; ") + curlText
                                            : curlText);
    }
    if (tls.alertReceived > 0) {
        const int alert = tls.alertReceived;
        const QString detail = alertDetail(alert, true);
        if (alert == TlsAlert::CertificateRequired ||
            (tls.certificateRequested && !tls.certificateGiven &&
             (alert == TlsAlert::HandshakeFailure || IsClientCertificateAlert(alert))))
            return report(TransferFailure::CertificateNotPresented, detail, alert);
        if (IsClientCertificateAlert(alert))
            return report(TransferFailure::CertificateRefused, detail, alert);
        if (alert == TlsAlert::ProtocolVersion)
            return report(TransferFailure::TlsVersionRefused, detail, alert);
        return report(TransferFailure::SecureConnectionEnded, detail, alert);
    }
    if (tls.alertSent == TlsAlert::ProtocolVersion)
        return report(TransferFailure::ServerTlsTooOld, alertDetail(tls.alertSent, false));
    const bool connectionLost = c.code == CURLE_RECV_ERROR || c.code == CURLE_SEND_ERROR ||
                                c.code == CURLE_SSL_CONNECT_ERROR || c.code == CURLE_GOT_NOTHING;
    if (connectionLost && tls.certificateRequested && !tls.certificateGiven)
        return report(TransferFailure::CertificateNotPresented, curlText);
    if (connectionLost && tls.certificateGiven)
        return report(TransferFailure::CertificateProbablyRefused, curlText);
    switch (c.code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        // curl gives one code for both, and its verdict on the chain is the same for a name that
        // failed: only its note tells them apart. A chain that did not check out is noted as
        // OpenSSL's finding, under this wording (curl 7.88; a test fails should it change); any
        // other note is curl's own check of the name, a certificate without any name included.
        if (curlText.startsWith(QLatin1StringView("SSL certificate problem")))
            return report(TransferFailure::ServerCertificateUntrusted, curlText);
        return report(TransferFailure::ServerCertificateWrongName, curlText);
    case CURLE_COULDNT_CONNECT:
        return report(TransferFailure::CannotConnect, curlText);
    case CURLE_COULDNT_RESOLVE_HOST:
        return report(TransferFailure::HostNotFound, curlText);
    case CURLE_OPERATION_TIMEDOUT:
        return report(TransferFailure::NoAnswer, curlText);
    default:
        return report(TransferFailure::Other, curlText);
    }
}

} // namespace net
