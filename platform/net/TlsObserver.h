#pragma once

// What each TLS connection of a transfer told of itself: whether the server asked for the client
// certificate and whether it was given, the first fatal alerts, whether the reply's data began to
// arrive, whether the server ended it with the closing alert. A transfer may hold several
// connections at once (a kept one that curl checks, a new one for the next request), and what one
// of them did says nothing of another's reply; so the facts live with each connection's own SSL
// object, and the transfer reads those of the connection that carried its request.

#include <functional>
#include <memory>

#include <openssl/ssl.h>

#include <QString>

namespace net {

// TLS alert numbers, as the protocol defines them.
namespace TlsAlert {
inline constexpr int HandshakeFailure = 40;
inline constexpr int BadCertificate = 42;
inline constexpr int UnsupportedCertificate = 43;
inline constexpr int CertificateRevoked = 44;
inline constexpr int CertificateExpired = 45;
inline constexpr int CertificateUnknown = 46;
inline constexpr int UnknownCa = 48;
inline constexpr int AccessDenied = 49;
inline constexpr int ProtocolVersion = 70;
inline constexpr int CertificateRequired = 116;
} // namespace TlsAlert

// The alert's name, as the protocol's registry gives it.
QString TlsAlertName(int alert);
// Whether the alert is one a server sends about the client's certificate.
bool IsClientCertificateAlert(int alert);

struct TlsConnectionFacts
{
    bool certificateRequested = false;
    bool certificateGiven = false;
    // The first fatal alert each way, -1 for none: the first says why the connection ended.
    int alertReceived = -1;
    int alertSent = -1;
    // Application data (the HTTP reply) came: the handshake was over, and the server had taken
    // the certificate.
    bool replyDataReceived = false;
    // The server ended the connection with TLS's closing alert.
    bool closeNotifyReceived = false;
    // The handshake was over on this side, under TLS 1.3; and the server sent something other
    // than an alert after it (a session ticket, data), which says it took the handshake.
    bool handshakeDone = false;
    bool tls13 = false;
    bool serverSpokeAfterHandshake = false;
};

// Whether the server refused the handshake itself, though this side had finished it and may have
// sent the request already: under TLS 1.3 the server judges the client's certificate only after
// the client's last handshake message, and answers a refusal with an alert and nothing else. A
// request sent on such a connection was never read.
bool RefusedTheHandshake(const TlsConnectionFacts& facts);

// Watches the TLS connections that one transfer object opens, through OpenSSL's callbacks on
// each connection's context, and hands the client certificate over when a server asks for it.
// Used from one thread, the one that runs the transfer: curl makes the contexts and OpenSSL calls
// the callbacks inside curl on that thread, and the transfer reads the facts there once curl has
// returned. Nothing writes the facts while they are read, so they need no lock.
class TlsObserver
{
public:
    // As OpenSSL's client certificate callback: 1 with the certificate and key set, 0 for none.
    using CertificateProvider = std::function<int(SSL* ssl, X509** x509, EVP_PKEY** pkey)>;

    // The provider is read when a server asks, so it may be set or changed later; it must outlive
    // the observer.
    explicit TlsObserver(const CertificateProvider& provider);
    TlsObserver(const TlsObserver&) = delete;
    TlsObserver& operator=(const TlsObserver&) = delete;

    // Watches the connection about to be made with this context; false when it cannot be.
    bool Attach(SSL_CTX* context);
    // A request begins: no connection carries it yet.
    void BeginRequest();
    // The connection that carries the request, once curl has made or chosen it. From then on its
    // facts are of this request: a kept connection's earlier reply and handshake are forgotten.
    void NoteCarrier(const SSL* ssl);
    // What the connection that carried the request did; when none came to carry it (its
    // handshake failed), what the connection made for it did during the handshake; else nothing.
    TlsConnectionFacts Facts() const;

private:
    static TlsObserver* observerOf(const SSL* ssl);
    static int clientCertificate(SSL* ssl, X509** x509, EVP_PKEY** pkey);
    static void info(const SSL* ssl, int where, int ret);
    static void message(int writing, int version, int contentType, const void* data, std::size_t length, SSL* ssl,
                        void* argument);
    // The facts of that connection, made on its first callback.
    std::shared_ptr<TlsConnectionFacts> factsOf(const SSL* ssl);

    const CertificateProvider& m_provider;
    // Shared with the SSL object: a connection that failed is freed before its facts are read.
    std::shared_ptr<TlsConnectionFacts> m_carrier;
    std::shared_ptr<TlsConnectionFacts> m_handshake;
};

} // namespace net
