#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <QByteArray>
#include <QString>

#include "core/Exceptions.h"
#include "net/HttpReply.h"
#include "net/NetHandles.h"

namespace net {

class CurlEventLoop;

// A transfer that could not be done: the message says what went wrong, in words for the user
// first, then the technical detail. The HTTP components raise it again as their own errors.
class ETransferFailed : public Exception
{
public:
    ETransferFailed(const QString& message, CURLcode code = CURLE_OK, std::shared_ptr<const HttpReply> partial = {})
        : Exception(message)
        , m_code(code)
        , m_partial(std::move(partial))
    {}
    CURLcode Code() const { return m_code; }
    // What arrived of the reply when the failure came after its final status line; null before.
    const HttpReply* PartialReply() const { return m_partial.get(); }

private:
    CURLcode m_code;
    // Shared: an exception is copied as it travels, a body may be large.
    std::shared_ptr<const HttpReply> m_partial;
};

// A transfer may take this many times its inactivity time-out in all, unless told otherwise.
inline constexpr int TotalTimeFactor = 10;

// The most of one request's header lines together. curl builds the whole request head in a
// buffer of 1 MiB and fails beyond it as if memory had run out; servers refuse far less.
inline constexpr qsizetype MaxRequestHeaderSize = 256 * 1024;

struct TransferRequest
{
    QByteArray url;
    // "GET", "POST", "PUT", "PATCH", "DELETE".
    QByteArray method = "GET";
    bool sendsBody = false;
    QByteArray body;
    // Complete header lines, made with HeaderLine.
    std::vector<QByteArray> headerLines;
    // The CA certificates that vouch for servers; empty for the system's store.
    QByteArray caFile;
    int connectTimeoutMs = 30000;
    // How long the transfer may go without a byte sent or received.
    int inactivityTimeoutMs = 30000;
    // How long the whole transfer may take, bytes coming or not; 0 is TotalTimeFactor times the
    // inactivity time-out.
    int totalTimeoutMs = 0;
    // Redirects followed; 0 follows none. A redirect is followed with the same method and body,
    // except a 303 ("See Other"): the request was handled, and its result is fetched with a GET
    // that carries neither the body nor the headers that describe it.
    int maxRedirects = 0;
    // Whether a redirect to another scheme, host or port is left unfollowed (its reply is then
    // the reply), so that credentials in the headers never reach another server.
    bool redirectsStayWithOrigin = true;
    bool keepConnection = true;
    bool cookies = false;
    // How failure messages name the server ("A resposta do <name> falhou ...").
    QString serverName = QStringLiteral("servidor");
};

// One way to do an HTTPS request for both HTTP components: a fresh curl handle for every request
// (nothing of an earlier reply can leak into the next), every option checked, TLS 1.2 or newer
// with the server verified, a connect time-out and an inactivity time-out, size limits, redirects
// followed only where they may be, and a failure message that names the real failure. The
// connections stay open in the transfer between requests until DropConnections.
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
    // Called during a TLS handshake in which the server asks for a client certificate, as
    // OpenSSL's client certificate callback is: 1 with the certificate and key set, 0 for none.
    // It must not raise.
    using CertificateProvider = std::function<int(SSL* ssl, X509** x509, EVP_PKEY** pkey)>;

    explicit HttpTransfer(Waiting waiting);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    CertificateProvider ClientCertificate;

    // Performs the request and returns the final reply, with the status code as curl read it;
    // nothing when it was cancelled. Raises ETransferFailed when no complete reply could be had,
    // with what arrived of it once its status line had come, or when the header lines pass
    // MaxRequestHeaderSize (then nothing is sent). A reply that ends with the connection is
    // complete only when the server ended it with TLS's closing alert.
    std::optional<HttpReply> Perform(const TransferRequest& request);
    // Ends a running transfer; Perform then returns nothing.
    void Cancel();
    bool Running() const { return m_running; }
    // Closes the connections kept open (and forgets cookies); the next request starts afresh.
    // Must not be called while a transfer runs.
    void DropConnections();

    // "name: value", refused (ETransferFailed) when the name is not a single token or the value
    // holds a character that could end the line and start another header.
    static QByteArray HeaderLine(const QString& name, const QByteArray& value);

    // For tests: makes every setting of that option fail as libcurl fails an option it refuses.
    class ScopedOptionRefusal
    {
    public:
        explicit ScopedOptionRefusal(CURLoption option);
        ~ScopedOptionRefusal();
        ScopedOptionRefusal(const ScopedOptionRefusal&) = delete;
        ScopedOptionRefusal& operator=(const ScopedOptionRefusal&) = delete;
    };

private:
    std::optional<HttpReply> performOnce(const TransferRequest& request, const QByteArray& url,
                                         QByteArray& redirectUrl);
    void configure(CURL* easy, const TransferRequest& request, const QByteArray& url, curl_slist* headers,
                   HttpReply& reply);
    QString failureMessage(CURLcode code, bool timedOut, bool tooSlow, long verifyResult,
                           const TransferRequest& request, bool replyBegan) const;

    static CURLcode sslContextHook(CURL* curl, void* sslContext, void* self);
    static int clientCertificate(SSL* ssl, X509** x509, EVP_PKEY** pkey);
    static void tlsInfo(const SSL* ssl, int where, int ret);
    static void tlsMessage(int writing, int version, int contentType, const void* data, std::size_t length, SSL* ssl,
                           void* argument);

    Waiting m_waiting;
    std::unique_ptr<CurlEventLoop> m_loop;
    std::unique_ptr<CURLSH, CDeleter<curl_share_cleanup>> m_cookies;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    bool m_running = false;
    // What the TLS layer told of the current request's handshake.
    bool m_certificateRequested = false;
    bool m_certificateGiven = false;
    int m_alertReceived = -1;
    int m_alertSent = -1;
    // Whether application data (the HTTP reply) came over TLS: the handshake is over then, and
    // the server took the certificate.
    bool m_replyDataReceived = false;
    // Whether the server ended the connection with TLS's closing alert.
    bool m_closeNotifyReceived = false;
};

} // namespace net
