#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "net/NetHandles.h"
#include "TlsServerParts.h"

// An HTTPS server on 127.0.0.1 (an ephemeral port) for the network tests: OpenSSL in threads of
// its own, one per connection, keep-alive as HTTP/1.1 has it. It answers each route with a reply
// the test sets, records every request, and counts the TLS handshakes with the client
// certificate each one presented.
class MockTlsServer
{
public:
    using Header = std::pair<QByteArray, QByteArray>;

    struct Reply
    {
        int status = 200;
        QByteArray reason = "OK";
        std::vector<Header> headers;
        QByteArray body;
        // Sends the body gzip-compressed, with "Content-Encoding: gzip".
        bool gzip = false;
        // Sends exactly the headers above (none added, not even a length) and closes the
        // connection after the body.
        bool bareHeaders = false;
        // When set, sent as it is in place of the status line and headers (it ends with the empty
        // line); the body follows.
        QByteArray rawHead;
        // Closes the connection instead of answering.
        bool hangUp = false;
        // Waits this long before answering.
        int delayMs = 0;
        // Sends the body one byte at a time, this long apart (the headers go at once).
        int trickleMs = 0;
    };
    // A reply sent as it is: the head (status line and header lines, ending with the empty line),
    // then the body.
    static Reply Raw(QByteArray head, QByteArray body);

    using Request = RecordedRequest;

    struct Handshake
    {
        int connection = 0;
        bool succeeded = false;
        bool resumed = false;
        QByteArray clientCertificate; // DER; empty when the client presented none
    };

    // Ways a handshake can go wrong on the server's side.
    enum class HandshakeFault
    {
        None,
        // Refuses the client's certificate as expired, whatever it is.
        RefuseClientCertificateAsExpired,
        // Speaks nothing newer than TLS 1.1.
        OfferOnlyTls11,
        // Completes the handshake, then resets the connection without a word.
        ResetAfterHandshake,
    };

    struct Options
    {
        QString certFile;
        QString keyFile;
        QString untrustedCertFile;
        QString untrustedKeyFile;
        // Require a client certificate issued under this CA.
        QString clientCaFile;
    };

    explicit MockTlsServer(Options options);
    ~MockTlsServer();
    MockTlsServer(const MockTlsServer&) = delete;
    MockTlsServer& operator=(const MockTlsServer&) = delete;

    quint16 Port() const { return m_acceptor.Port(); }
    // "https://127.0.0.1:<port>/api/"
    QString BaseUrl() const;

    // The reply for requests of that method to that path (without the query); 404 otherwise.
    void SetReply(const QByteArray& method, const QByteArray& path, Reply reply);
    // Presents the untrusted certificate on new connections while set.
    void PresentUntrustedCertificate(bool untrusted);
    // Applies to new connections until Reset.
    void SetHandshakeFault(HandshakeFault fault) { m_fault = fault; }

    // The connections accepted since the last Reset, whatever became of them.
    int Connections() const;
    std::vector<Request> Requests() const;
    std::vector<Handshake> Handshakes() const;
    int SucceededHandshakes() const;
    // Forgets requests and handshakes and restores the default replies and certificate.
    void Reset();
    // Closes every open connection (so a kept-alive one cannot serve the next test).
    void DropConnections();

private:
    void serve(int fd, int connection);
    // drops: the count of DropConnections when the connection began.
    bool answer(SSL* ssl, const Request& request, int drops);

    Options m_options;
    std::unique_ptr<SSL_CTX, net::CDeleter<SSL_CTX_free>> m_context;
    std::unique_ptr<SSL_CTX, net::CDeleter<SSL_CTX_free>> m_untrustedContext;
    std::atomic<bool> m_untrusted{false};
    std::atomic<int> m_drops{0};
    std::atomic<HandshakeFault> m_fault{HandshakeFault::None};
    LoopbackAcceptor m_acceptor;

    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<int> m_openSockets;
    std::map<QByteArray, Reply> m_replies;
    std::vector<Request> m_requests;
    std::vector<Handshake> m_handshakes;
    int m_nextConnection = 1;
};

// The body gzip-compressed (for replies and for tests of the inflating side).
QByteArray GzipCompress(const QByteArray& data);
