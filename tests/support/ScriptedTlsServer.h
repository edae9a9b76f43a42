#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QString>

#include "TlsServerParts.h"

// An HTTPS server on 127.0.0.1 (an ephemeral port) that answers every request with bytes the test
// gives, whatever they say, and ends the connection in the way the test chooses: for replies cut
// short, malformed or ended without TLS's closing alert, which a well-behaved server never sends.
// It presents the test server certificate and records every request it reads.
class ScriptedTlsServer
{
public:
    using Request = RecordedRequest;

    // How a connection ends once its replies are sent.
    enum class Ending
    {
        // TLS close_notify, then the TCP connection is closed.
        CloseNotify,
        // The TCP connection is closed without a TLS alert.
        Close,
        // The TCP connection is reset (SO_LINGER 0, then closed).
        Reset,
        // Nothing: the connection stays open, as a server that keeps it alive leaves it, until the
        // client closes it or the ending pause passes; it is then let go without a TLS alert.
        LeftOpen,
    };

    struct Script
    {
        // Sent after each request is read, one piece after the other, pauseMs apart.
        std::vector<QByteArray> pieces;
        // Also waited after the last piece, before the connection ends.
        int pauseMs = 0;
        Ending ending = Ending::CloseNotify;
        // Requests answered on one connection before it ends; it also ends when the client closes.
        int requestsPerConnection = 1;
        // Waited after the last piece, before the ending, in place of pauseMs.
        std::optional<int> endingPauseMs;
        // The pieces go onto the TCP connection as they are, outside TLS: bytes that are no TLS
        // record.
        bool piecesOutsideTls = false;
        // The connection ends as soon as a request's head is read, its body left unread: for a
        // server that gives up while the body is still coming.
        bool endsAfterTheHead = false;
        // The connection is TLS 1.2 and, once a request is read, the server renegotiates it
        // asking for a client certificate, and ends it with a handshake_failure alert when none
        // comes; no piece is sent.
        bool renegotiatesAfterTheRequest = false;
    };
    // The pieces, pauseMs apart (time for the client to take the bytes before the connection
    // ends), then the ending.
    static Script Sending(std::vector<QByteArray> pieces, Ending ending, int pauseMs = 100);

    struct Options
    {
        // Requires a client certificate issued under the test root, as the authorisation server does.
        bool requireClientCertificate = false;
    };

    explicit ScriptedTlsServer(Options options);
    ScriptedTlsServer();
    ~ScriptedTlsServer();
    ScriptedTlsServer(const ScriptedTlsServer&) = delete;
    ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

    quint16 Port() const { return m_acceptor.Port(); }
    // "https://127.0.0.1:<port>" followed by the path.
    QString Url(const QString& path) const;

    // Applies to connections accepted from now on.
    void SetScript(Script script);
    // The k-th connection accepted from now on follows scripts[k], and every one after the last
    // script follows the last: a reply that depends on the connection it goes out on.
    void SetScripts(std::vector<Script> scripts);
    // The requests read so far, in the order they came.
    std::vector<Request> Requests() const;
    // The connections accepted so far, whatever became of them.
    int Connections() const;

private:
    void serve(int fd, int connection, Script script);
    // Waits, unless the server stops meanwhile; false when it does.
    bool pause(int milliseconds) const;
    // Waits until the client closes the connection, the time passes or the server stops.
    void keepOpen(SSL* ssl, int fd, int milliseconds) const;

    TlsContextPtr m_context;
    LoopbackAcceptor m_acceptor;

    mutable std::mutex m_mutex;
    std::vector<Script> m_scripts{Script{}};
    // The connection that follows m_scripts[0].
    int m_firstScripted = 1;
    std::vector<std::thread> m_connections;
    std::vector<int> m_openSockets;
    std::vector<Request> m_requests;
    int m_nextConnection = 1;
};
