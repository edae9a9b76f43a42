#pragma once

// The one way both HTTP components make an HTTPS request: a fresh curl handle for every request
// (nothing of an earlier reply can leak into the next), every option checked, TLS 1.2 or newer
// with the server verified, a connect time-out and an inactivity time-out, size limits, redirects
// followed as NextRequest decides, a reply taken as complete only when its end is certain, and a
// failure reported by its cause. The connections stay open between requests until
// DropConnections.

#include <functional>
#include <memory>
#include <optional>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <QByteArray>

#include "net/HttpReply.h"
#include "net/NetHandles.h"
#include "net/TlsObserver.h"
#include "net/TransferFailure.h"
#include "net/TransferRequest.h"

namespace net {

class CurlEventLoop;

// The most of one request's header lines together. curl builds the whole request head in a
// buffer of 1 MiB and fails beyond it as if memory had run out; servers refuse far less.
inline constexpr qsizetype MaxRequestHeaderSize = 256 * 1024;

class HttpTransfer
{
public:
    enum class Waiting
    {
        // The Qt event loop runs while the transfer waits: the window repaints and takes input.
        KeepEventsFlowing,
        // The calling thread waits for the transfer and does nothing else.
        BlockThread
    };
    // Called during a TLS handshake in which the server asks for a client certificate. It must
    // not raise.
    using CertificateProvider = TlsObserver::CertificateProvider;

    explicit HttpTransfer(Waiting waiting);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    CertificateProvider ClientCertificate;
    // For tests: an option for which it answers true is refused as libcurl refuses one it does
    // not take. Unset, every option goes to libcurl.
    std::function<bool(CURLoption option)> RefusesOption;

    // Performs the request and returns the final reply, with the status code as curl read it
    // (and, where a 303 answered the request's body, that 303 with it); nothing when it was
    // cancelled. Raises EHttpTransferFailed when no complete final reply could be had: with what
    // arrived of it once a final status (200-599, as curl read it) had come, with the report
    // telling whether the whole request had gone out first, or, before anything is sent, when
    // the header lines pass MaxRequestHeaderSize. A reply that ends with the connection is
    // complete only when the server ended that connection with TLS's closing alert, and a reply
    // whose header block never ended is never complete.
    std::optional<HttpReply> Perform(const TransferRequest& request);
    // Ends a running transfer; Perform then returns nothing.
    void Cancel();
    // Closes the connections kept open (and forgets cookies); the next request starts afresh.
    // Must not be called while a transfer runs.
    void DropConnections();

private:
    struct Collector;

    std::optional<HttpReply> performOnce(const TransferRequest& request, QByteArray& redirectUrl);
    void configure(CURL* easy, const TransferRequest& request, curl_slist* headers, Collector& collector);

    static CURLcode sslContextHook(CURL* curl, void* sslContext, void* self);
    static int prerequest(void* collector, char* primaryIp, char* localIp, int primaryPort, int localPort);
    static std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* collector) noexcept;

    Waiting m_waiting;
    // Members go in the reverse of this order, and that is relied on: the event loop holds the
    // kept connections, whose closing still runs the TLS callbacks that reach the observer, so it
    // goes first, the cookies' share after it; the observer refers to ClientCertificate, declared
    // before it, and goes before it.
    TlsObserver m_tls{ClientCertificate};
    std::unique_ptr<CURLSH, CDeleter<curl_share_cleanup>> m_cookies;
    std::unique_ptr<CurlEventLoop> m_loop;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    bool m_running = false;
};

} // namespace net
