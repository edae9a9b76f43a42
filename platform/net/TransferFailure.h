#pragma once

// How a transfer failed, as the transfer reports it: a cause the caller can put in its own words,
// the technical detail (curl's or ours, in English), and what had arrived of the reply. The
// transfer says nothing to the user itself.

#include <memory>

#include <curl/curl.h>

#include <QString>

#include "core/Exceptions.h"
#include "net/HttpReply.h"
#include "net/TlsObserver.h"

namespace net {

enum class TransferFailure
{
    // Nothing more to say than the detail: the HTTP library could not be started or used, memory
    // ran out, a header was refused, a request overlapped another or had no client.
    Other,
    // The library refused an option (the detail names it): nothing was sent.
    OptionRefused,
    // The request's header lines pass what is sent in one request: nothing was sent.
    RequestHeadersTooLong,
    // The response's headers pass curl's limits or ours.
    ResponseHeadersTooLong,
    // The response's body passes what is kept of one.
    ResponseTooLarge,
    // The server kept redirecting past the number of redirects followed.
    TooManyRedirects,
    // The body came compressed and does not inflate: corrupt, cut, followed by other bytes, or
    // larger inflated than is kept of one.
    UndecodableBody,
    // The request was cancelled before its reply came.
    Cancelled,
    // Data kept coming, but the whole transfer took longer than allowed.
    TooSlow,
    // The reply began to arrive and then failed: cut short, reset, an end in doubt.
    ReplyFailed,
    // The reply began with a header block curl refused.
    MalformedHeaders,
    // The reply ended without a final status curl could read: after an interim one only, or
    // after a status line curl read as no HTTP status.
    NoFinalStatus,
    // The server wants a client certificate and none was given.
    CertificateNotPresented,
    // The server refused the client certificate; the alert says why.
    CertificateRefused,
    // The server ended the connection once it had the client certificate.
    CertificateProbablyRefused,
    // The server refused the TLS versions offered.
    TlsVersionRefused,
    // The server offered only a TLS version older than allowed.
    ServerTlsTooOld,
    // The server ended the secure connection with another fatal alert.
    SecureConnectionEnded,
    // The server's certificate was not issued for the address.
    ServerCertificateWrongName,
    // The server's certificate does not chain to a trusted authority.
    ServerCertificateUntrusted,
    CannotConnect,
    HostNotFound,
    // No byte came within the inactivity time-out.
    NoAnswer,
    // Not a cause: how many there are. It stays last, so that a walk over every cause (the test of
    // their words) takes in each new one.
    Count
};

struct TransferFailureReport
{
    TransferFailure cause = TransferFailure::Other;
    // In English, as curl or the transfer gives it.
    QString detail;
    // The fatal TLS alert received, -1 for none: why a certificate was refused.
    int alertReceived = -1;
    // The whole request, its body included, had been handed to the connection before it failed:
    // the server may have acted on it, though no complete reply says so.
    bool requestSentWhole = false;
};

// What HttpTransfer raises when a transfer could not be done, with what arrived of the reply. It
// never leaves the HTTP components: they raise their own errors in its place (those of the
// ETransportFailure kind), carrying its report on.
class EHttpTransferFailed : public Exception
{
public:
    explicit EHttpTransferFailed(TransferFailureReport report, CURLcode code = CURLE_OK,
                                 std::shared_ptr<const HttpReply> partial = {})
        : Exception(report.detail)
        , m_report(std::move(report))
        , m_code(code)
        , m_partial(std::move(partial))
    {}
    // A failure with nothing more to say than its detail.
    explicit EHttpTransferFailed(const QString& detail, CURLcode code = CURLE_OK)
        : EHttpTransferFailed(TransferFailureReport{TransferFailure::Other, detail, -1}, code)
    {}

    const TransferFailureReport& Report() const { return m_report; }
    CURLcode Code() const { return m_code; }
    // What arrived of the reply when the failure came after its final status line; null before.
    const HttpReply* PartialReply() const { return m_partial.get(); }
    // Carries the reply that the failure leaves as the outcome.
    EHttpTransferFailed WithPartial(std::shared_ptr<const HttpReply> partial) const
    {
        return EHttpTransferFailed(m_report, m_code, std::move(partial));
    }

private:
    TransferFailureReport m_report;
    CURLcode m_code;
    // Shared: an exception is copied as it travels, a body may be large.
    std::shared_ptr<const HttpReply> m_partial;
};

// What the transfer knew when curl gave up on a request.
struct FailureCircumstances
{
    CURLcode code = CURLE_OK;
    // No byte came within the inactivity time-out; data kept coming past the total time.
    bool timedOut = false;
    bool tooSlow = false;
    // curl's first note of the transfer (its error buffer).
    QString curlNote;
    // What the connection that carried the request (or was made for it) did.
    TlsConnectionFacts tls;
    // A header block began, an interim one too: the server had taken the request's head.
    bool replyBegan = false;
    // The reply's state: which of our limits it outgrew, whether its final header block ended.
    HttpReply::Overflow overflow = HttpReply::Overflow::None;
    bool headersComplete = false;
    // The request went out; the header bytes curl counted of the response.
    bool requestSent = false;
    long curlHeaderBytes = 0;
    int inactivityTimeoutMs = 0;
    int totalTimeoutMs = 0;
};

// The cause and detail of a failed transfer.
TransferFailureReport DescribeFailure(const FailureCircumstances& circumstances);

} // namespace net
