#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/ssl.h>

#include <QByteArray>
#include <QString>

#include "net/NetHandles.h"

// What the tests' TLS servers on 127.0.0.1 have in common: their TLS context, how they read a
// request off a connection and write a reply to it, and the record they keep of each request.

struct RecordedRequest
{
    using Header = std::pair<QByteArray, QByteArray>;

    QByteArray method;
    QByteArray target;
    std::vector<Header> headers;
    QByteArray body;
    int connection = 0;
    // The header of that name (letter case ignored); empty when there is none.
    QByteArray HeaderValue(const QByteArray& name) const;
    bool HasHeader(const QByteArray& name) const;
};

// How many of the requests have that method.
std::size_t CountOfMethod(const std::vector<RecordedRequest>& requests, const QByteArray& method);

using TlsContextPtr = std::unique_ptr<SSL_CTX, net::CDeleter<SSL_CTX_free>>;

// A server context with that certificate chain and key; with a client CA file it requires a
// client certificate issued under that CA.
TlsContextPtr MakeServerTlsContext(const QString& certFile, const QString& keyFile, const QString& clientCaFile);

// Reads one request (its body by Content-Length) off the connection; false at its end. Bytes read
// beyond the request stay in buffer for the next one.
bool ReadHttpRequest(SSL* ssl, QByteArray& buffer, RecordedRequest& request);
// Reads only the head of one request, the rest staying in buffer; bodyLength receives its
// Content-Length. False at the connection's end.
bool ReadHttpRequestHead(SSL* ssl, QByteArray& buffer, RecordedRequest& request, qsizetype& bodyLength);
bool WriteAllTls(SSL* ssl, const QByteArray& data);

// The listening side of a test server: a socket on 127.0.0.1 at an ephemeral port, and a thread
// that accepts connections on it until Stop. Each socket is handed over with Nagle's delay off:
// every write leaves at once, as a real server's reply does, so pauses between pieces are what
// the client sees. Raises std::runtime_error when it cannot listen.
class LoopbackAcceptor
{
public:
    LoopbackAcceptor();
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    // Starts accepting; accepted runs on the accepting thread, once for each connection.
    void Start(std::function<void(int fd)> accepted);
    // Ends accepting and waits for the accepting thread; Stopping is true from then on.
    void Stop();
    bool Stopping() const { return m_stopping; }
    quint16 Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_wakeup[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
