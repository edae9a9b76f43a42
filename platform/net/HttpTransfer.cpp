#include "net/HttpTransfer.h"

#include <algorithm>
#include <optional>

#include <QScopeGuard>

#include "net/CurlEventLoop.h"
#include "net/RedirectPolicy.h"
#include "net/ReplyFraming.h"

namespace net {

namespace {

// Every option is checked: a libcurl that refuses one (a TLS version, the verification, the
// protocols) must fail the request, never send it with less than was asked for.
template <typename T>
void setOption(const std::function<bool(CURLoption)>& refuses, CURL* easy, CURLoption option, const char* name, T value)
{
    const CURLcode result = refuses && refuses(option) ? CURLE_UNKNOWN_OPTION : curl_easy_setopt(easy, option, value);
    if (result != CURLE_OK)
        throw EHttpTransferFailed(
            TransferFailureReport{
                TransferFailure::OptionRefused,
                QStringLiteral("%1: %2").arg(QLatin1StringView(name), QString::fromUtf8(curl_easy_strerror(result))),
                -1},
            result);
}

#define CALMORA_SET(easy, option, value) setOption(RefusesOption, easy, option, #option, value)

// Whether curl handed any of the request's head to the connection.
bool headWentOut(CURL* easy)
{
    long headBytes = 0;
    return curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &headBytes) == CURLE_OK && headBytes > 0;
}

// Whether the whole request, its body included, was handed to the connection, as curl counts
// it: the request's head went out, and every byte of the body after it (curl 7.88 counts only the
// body's bytes as uploaded, also when the head itself went out in pieces). From then on the
// server may have acted on it, whatever comes back.
bool wentOutWhole(CURL* easy, const TransferRequest& request)
{
    if (!headWentOut(easy))
        return false;
    if (!request.sendsBody)
        return true;
    curl_off_t bodyBytes = 0;
    return curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &bodyBytes) == CURLE_OK &&
           bodyBytes == static_cast<curl_off_t>(request.body.size());
}

} // namespace

// The reply as it is collected, with the handle that reads it: curl's own reading of each header
// block's status is asked for as the block comes, and the connection that carries the request is
// told to the TLS observer.
struct HttpTransfer::Collector
{
    CURL* easy = nullptr;
    TlsObserver* tls = nullptr;
    HttpReply reply;
};

HttpTransfer::HttpTransfer(Waiting waiting)
    : m_waiting(waiting)
{}

HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::Cancel()
{
    if (m_loop)
        m_loop->Cancel();
}

void HttpTransfer::DropConnections()
{
    // The connections live in the multi handle's cache; both go, and with them any TLS session
    // that could be resumed without asking for the certificate again.
    m_loop.reset();
    m_cookies.reset();
}

std::optional<HttpReply> HttpTransfer::Perform(const TransferRequest& request)
{
    if (m_running)
        throw EHttpTransferFailed(QStringLiteral("The HTTP client is busy with another request"));
    qsizetype headerBytes = 0;
    for (const HeaderField& field : request.headers)
        headerBytes += field.Line().size() + 2;
    if (headerBytes > MaxRequestHeaderSize)
        throw EHttpTransferFailed(TransferFailureReport{TransferFailure::RequestHeadersTooLong,
                                                        QStringLiteral("Request header lines of %1 bytes; at most %2 "
                                                                       "are sent")
                                                            .arg(headerBytes)
                                                            .arg(MaxRequestHeaderSize),
                                                        -1});
    TransferRequest current = request;
    // A 303 to a request with a body says the server has handled it: whatever comes of fetching
    // the result, that 303 goes with it.
    std::shared_ptr<const HttpReply> seeOther;
    for (int redirects = 0;; ++redirects) {
        QByteArray target;
        std::optional<HttpReply> reply;
        try {
            reply = performOnce(current, target);
        } catch (const EHttpTransferFailed& e) {
            if (!seeOther)
                throw;
            // Failing before any reply leaves the 303 as what the server did.
            std::shared_ptr<HttpReply> partial =
                std::make_shared<HttpReply>(e.PartialReply() ? *e.PartialReply() : *seeOther);
            if (e.PartialReply())
                partial->seeOther = seeOther;
            throw e.WithPartial(std::move(partial));
        }
        if (!reply)
            return reply;
        reply->seeOther = seeOther;
        const RedirectStep step = NextRequest(request, current, reply->statusCode, target, redirects);
        switch (step.action) {
        case RedirectStep::Action::Deliver:
            return reply;
        case RedirectStep::Action::TooMany:
            throw EHttpTransferFailed(
                TransferFailureReport{TransferFailure::TooManyRedirects,
                                      QStringLiteral("Maximum (%1) redirects followed").arg(request.maxRedirects), -1},
                CURLE_TOO_MANY_REDIRECTS, seeOther);
        case RedirectStep::Action::Follow:
            if (step.requestHandled) {
                reply->seeOther.reset();
                seeOther = std::make_shared<const HttpReply>(std::move(*reply));
            }
            current = step.next;
            break;
        }
    }
}

void HttpTransfer::configure(CURL* easy, const TransferRequest& request, curl_slist* headers, Collector& collector)
{
    CALMORA_SET(easy, CURLOPT_NOSIGNAL, 1L);
    CALMORA_SET(easy, CURLOPT_URL, request.url.constData());
    CALMORA_SET(easy, CURLOPT_PROTOCOLS_STR, "https");
    CALMORA_SET(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    CALMORA_SET(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    CALMORA_SET(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.isEmpty()) {
        CALMORA_SET(easy, CURLOPT_CAINFO, request.caFile.constData());
        CALMORA_SET(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    CALMORA_SET(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    CALMORA_SET(easy, CURLOPT_SSL_CTX_FUNCTION, &HttpTransfer::sslContextHook);
    CALMORA_SET(easy, CURLOPT_SSL_CTX_DATA, static_cast<void*>(&m_tls));
    // Which connection carries the request is known once curl has made or chosen it.
    CALMORA_SET(easy, CURLOPT_PREREQFUNCTION, &HttpTransfer::prerequest);
    CALMORA_SET(easy, CURLOPT_PREREQDATA, static_cast<void*>(&collector));
    // A resumed session skips the certificate request, and with it the hand-over.
    if (ClientCertificate)
        CALMORA_SET(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // Redirects are followed here, one request at a time, so each can be checked first.
    CALMORA_SET(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy's answer to CONNECT would reach the reply as a header block of its own, ahead of
    // the server's, which it could not tell from trailers.
    CALMORA_SET(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    CALMORA_SET(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, request.connectTimeoutMs)));
    CALMORA_SET(easy, CURLOPT_FORBID_REUSE, request.keepConnection ? 0L : 1L);
    if (request.cookies) {
        if (!m_cookies) {
            m_cookies.reset(curl_share_init());
            if (!m_cookies || curl_share_setopt(m_cookies.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK)
                throw EHttpTransferFailed(QStringLiteral("The HTTP client cannot keep cookies"));
        }
        CALMORA_SET(easy, CURLOPT_SHARE, m_cookies.get());
        CALMORA_SET(easy, CURLOPT_COOKIEFILE, "");
    }
    CALMORA_SET(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    CALMORA_SET(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::collectHeader);
    CALMORA_SET(easy, CURLOPT_HEADERDATA, static_cast<void*>(&collector));
    CALMORA_SET(easy, CURLOPT_WRITEFUNCTION, &CollectBody);
    CALMORA_SET(easy, CURLOPT_WRITEDATA, static_cast<void*>(&collector.reply));
    CALMORA_SET(easy, CURLOPT_HTTPHEADER, headers);

    if (!request.sendsBody) {
        if (request.method == "GET")
            CALMORA_SET(easy, CURLOPT_HTTPGET, 1L);
        else
            CALMORA_SET(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
        return;
    }
    // curl sends a request again on a new connection when a kept one closes before any reply, as
    // if the server could not have seen it; but the server may have handled it and then closed.
    // A request that is not safe to repeat goes out on a connection of its own, where curl never
    // does that.
    if (request.method == "POST" || request.method == "PATCH")
        CALMORA_SET(easy, CURLOPT_FRESH_CONNECT, 1L);
    CALMORA_SET(easy, CURLOPT_POST, 1L);
    CALMORA_SET(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    CALMORA_SET(easy, CURLOPT_POSTFIELDS, request.body.constData());
    if (request.method != "POST")
        CALMORA_SET(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
}

std::optional<HttpReply> HttpTransfer::performOnce(const TransferRequest& request, QByteArray& redirectUrl)
{
    // A fresh handle for every request: a reused one carries pieces of the last reply over.
    CurlEasyPtr easy(curl_easy_init());
    if (!easy)
        throw EHttpTransferFailed(QStringLiteral("The HTTP client cannot be started"), CURLE_FAILED_INIT);
    CurlSlistPtr headers;
    for (const HeaderField& field : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), field.Line().constData());
        if (!grown)
            throw EHttpTransferFailed(QStringLiteral("Out of memory"), CURLE_OUT_OF_MEMORY);
        headers.release();
        headers.reset(grown);
    }
    Collector collector;
    collector.easy = easy.get();
    collector.tls = &m_tls;
    HttpReply& reply = collector.reply;
    m_errorBuffer[0] = '\0';
    m_tls.BeginRequest();
    configure(easy.get(), request, headers.get(), collector);

    if (!m_loop)
        m_loop = std::make_unique<CurlEventLoop>(m_waiting == Waiting::KeepEventsFlowing);
    m_running = true;
    const auto notRunning = qScopeGuard([this] { m_running = false; });
    const CurlEventLoop::Outcome outcome =
        m_loop->Run(easy.get(), request.inactivityTimeoutMs, TotalTimeoutOf(request));

    if (outcome.kind == CurlEventLoop::Outcome::Cancelled)
        return std::nullopt;
    // The reply's status is curl's reading already: the header callback took it with each block.
    const TlsConnectionFacts tls = m_tls.Facts();
    // What arrived goes with a failure only once a final status came: an interim one (100
    // Continue) says nothing of what the server did with the request.
    const auto failWith = [&](TransferFailureReport failure, CURLcode code) {
        // A request on a connection whose handshake the server refused was never read, whatever
        // curl counted as sent.
        failure.requestSentWhole = wentOutWhole(easy.get(), request) && !RefusedTheHandshake(tls);
        easy.reset();
        // Later requests must not ride on whatever state a failed transfer left behind.
        DropConnections();
        std::shared_ptr<const HttpReply> partial;
        if (!reply.statusLine.isEmpty() && IsFinalStatus(reply.statusCode))
            partial = std::make_shared<const HttpReply>(std::move(reply));
        throw EHttpTransferFailed(std::move(failure), code, std::move(partial));
    };
    if (outcome.kind != CurlEventLoop::Outcome::Finished || outcome.code != CURLE_OK) {
        FailureCircumstances circumstances;
        circumstances.code = outcome.code;
        circumstances.timedOut = outcome.kind == CurlEventLoop::Outcome::TimedOut;
        circumstances.tooSlow = outcome.kind == CurlEventLoop::Outcome::TooSlow;
        circumstances.curlNote = QString::fromUtf8(m_errorBuffer);
        circumstances.tls = tls;
        circumstances.replyBegan = !reply.statusLine.isEmpty();
        circumstances.overflow = reply.overflow;
        circumstances.headersComplete = reply.headersComplete;
        circumstances.requestSent = headWentOut(easy.get());
        curl_easy_getinfo(easy.get(), CURLINFO_HEADER_SIZE, &circumstances.curlHeaderBytes);
        circumstances.inactivityTimeoutMs = request.inactivityTimeoutMs;
        circumstances.totalTimeoutMs = TotalTimeoutOf(request);
        failWith(DescribeFailure(circumstances), outcome.code);
    }
    // curl 7.88 ends a transfer without complaint where the connection ends before a final status
    // (after an interim block, or after a status it could not read as one) or inside the header
    // block: neither is a reply.
    if (!IsFinalStatus(reply.statusCode))
        failWith(TransferFailureReport{TransferFailure::NoFinalStatus,
                                       reply.statusLine.isEmpty()
                                           ? QStringLiteral("The reply ended before any status")
                                           : QStringLiteral("The reply ended without a final status (curl read %1 "
                                                            "from the last status line)")
                                                 .arg(reply.statusCode),
                                       -1},
                 CURLE_WEIRD_SERVER_REPLY);

    ReplyFrame frame;
    frame.statusCode = reply.statusCode;
    frame.headerLines = reply.blockLines;
    frame.headerBlockEnded = reply.headersComplete;
    if (curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &frame.lengthRead) != CURLE_OK)
        frame.lengthRead = -1;
    frame.closeNotify = tls.closeNotifyReceived;
    if (const std::optional<QString> doubt = UntrustedEnd(frame))
        failWith(TransferFailureReport{TransferFailure::ReplyFailed, *doubt, -1}, CURLE_PARTIAL_FILE);
    char* location = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        redirectUrl = location;
    return std::move(reply);
}

CURLcode HttpTransfer::sslContextHook(CURL*, void* sslContext, void* observer)
{
    return static_cast<TlsObserver*>(observer)->Attach(static_cast<SSL_CTX*>(sslContext)) ? CURLE_OK
                                                                                          : CURLE_SSL_CERTPROBLEM;
}

int HttpTransfer::prerequest(void* collector, char*, char*, int, int)
{
    auto* c = static_cast<Collector*>(collector);
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(c->easy, CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK && session &&
        session->backend == CURLSSLBACKEND_OPENSSL)
        c->tls->NoteCarrier(static_cast<const SSL*>(session->internals));
    return CURL_PREREQFUNC_OK;
}

std::size_t HttpTransfer::collectHeader(char* data, std::size_t size, std::size_t count, void* collector) noexcept
{
    auto* c = static_cast<Collector*>(collector);
    // curl has read the block's status line before it hands any of the block's lines over.
    long status = 0;
    if (curl_easy_getinfo(c->easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        status = 0;
    return CollectHeaderLine(c->reply, data, size * count, static_cast<int>(status));
}

} // namespace net
