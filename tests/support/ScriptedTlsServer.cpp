/*
 * Runs an HTTPS server whose connections follow scripts instead of routes. Each accepted
 * connection takes its script when it is accepted, and its own thread reads requests, sends the
 * script's pieces with pauses between them, and ends the connection the scripted way. SetScripts
 * gives scripts, in order, to the connections accepted after it. One mutex guards the scripts, the
 * open sockets, the threads and the recorded requests.
 */
#include "ScriptedTlsServer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include "TestCertificates.h"

ScriptedTlsServer::ScriptedTlsServer()
    : ScriptedTlsServer(Options{})
{}

ScriptedTlsServer::ScriptedTlsServer(Options options)
{
    // A client that hangs up while we write must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    const TestCertificates& pki = TestCertificates::Instance();
    m_context = MakeServerTlsContext(pki.Server().certFile, pki.Server().keyFile,
                                     options.requireClientCertificate ? pki.RootCaFile() : QString());
    m_acceptor.Start([this](int fd) {
        std::lock_guard lock(m_mutex);
        m_openSockets.push_back(fd);
        const int connection = m_nextConnection++;
        // Scripts count from the first connection after the last SetScripts, and later connections
        // reuse the last script. For example, with three scripts set when the next connection was
        // 4, connections 4, 5 and 6 get scripts 0, 1 and 2, and connection 7 onwards gets script
        // 2.
        const auto scripted = static_cast<std::size_t>(connection - m_firstScripted);
        Script script = m_scripts[std::min(scripted, m_scripts.size() - 1)];
        m_connections.emplace_back(
            [this, fd, connection, script = std::move(script)] { serve(fd, connection, script); });
    });
}

ScriptedTlsServer::~ScriptedTlsServer()
{
    m_acceptor.Stop();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        // The sockets are shut under the lock while their threads are still listed, so every
        // blocked read or write returns before the joins.
        for (const int fd : m_openSockets)
            shutdown(fd, SHUT_RDWR);
        connections.swap(m_connections);
    }
    for (std::thread& t : connections)
        t.join();
}

ScriptedTlsServer::Script ScriptedTlsServer::Sending(std::vector<QByteArray> pieces, Ending ending, int pauseMs)
{
    Script script;
    script.pieces = std::move(pieces);
    script.pauseMs = pauseMs;
    script.ending = ending;
    return script;
}

QString ScriptedTlsServer::Url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_acceptor.Port()).arg(path);
}

void ScriptedTlsServer::SetScript(Script script)
{
    SetScripts({std::move(script)});
}

void ScriptedTlsServer::SetScripts(std::vector<Script> scripts)
{
    // An empty list is refused, because the accept callback always picks an element of it.
    if (scripts.empty())
        throw std::invalid_argument("ScriptedTlsServer::SetScripts needs a script");
    std::lock_guard lock(m_mutex);
    m_scripts = std::move(scripts);
    m_firstScripted = m_nextConnection;
}

std::vector<ScriptedTlsServer::Request> ScriptedTlsServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int ScriptedTlsServer::Connections() const
{
    std::lock_guard lock(m_mutex);
    // Counts the connections accepted since construction, not since the last SetScripts.
    return m_nextConnection - 1;
}

bool ScriptedTlsServer::pause(int milliseconds) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_acceptor.Stopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // False when the server began stopping during the pause.
    return !m_acceptor.Stopping();
}

void ScriptedTlsServer::keepOpen(SSL* ssl, int fd, int milliseconds) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_acceptor.Stopping() && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // Polls in 5 ms steps, so a stop or the deadline is noticed quickly.
        if (poll(&p, 1, 5) <= 0)
            continue;
        // Whatever the client still sends is read and dropped; its end ends the wait.
        char discard[4096];
        // A read of zero or less means the client closed or failed, and that ends the wait early.
        if (SSL_read(ssl, discard, sizeof discard) <= 0)
            return;
    }
}

void ScriptedTlsServer::serve(int fd, int connection, Script script)
{
    std::unique_ptr<SSL, net::CDeleter<SSL_free>> ssl(SSL_new(m_context.get()));
    SSL_set_fd(ssl.get(), fd);
    // Renegotiation is a TLS 1.2 matter: TLS 1.3 has none.
    if (script.renegotiatesAfterTheRequest)
        SSL_set_max_proto_version(ssl.get(), TLS1_2_VERSION);
    bool open = SSL_accept(ssl.get()) == 1;
    QByteArray buffer;
    for (int answered = 0; open && answered < script.requestsPerConnection && !m_acceptor.Stopping(); ++answered) {
        Request request;
        request.connection = connection;
        qsizetype bodyLength = 0;
        // With endsAfterTheHead only the head is read. The request is recorded and nothing is
        // sent.
        const bool read = script.endsAfterTheHead ? ReadHttpRequestHead(ssl.get(), buffer, request, bodyLength)
                                                  : ReadHttpRequest(ssl.get(), buffer, request);
        if (!read)
            break;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        if (script.endsAfterTheHead)
            break;
        if (script.renegotiatesAfterTheRequest) {
            // The client's new handshake runs inside the read; without a certificate it fails,
            // and the server sends its alert. A resumed session would skip the request for one.
            SSL_set_options(ssl.get(), SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
            SSL_set_verify(ssl.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
            char discard[1];
            // The connection stays open only if the renegotiation succeeds and the client then
            // sends at least one byte. Either way, this request gets no scripted pieces.
            open = SSL_renegotiate(ssl.get()) == 1 && SSL_do_handshake(ssl.get()) == 1 &&
                   SSL_read(ssl.get(), discard, sizeof discard) > 0;
            break;
        }
        for (std::size_t i = 0; open && i < script.pieces.size(); ++i) {
            const QByteArray& piece = script.pieces[i];
            // The first piece goes at once, and each later one waits pauseMs. With
            // piecesOutsideTls the bytes go straight to the socket, bypassing TLS, and a short
            // send counts as a failure.
            open = (i == 0 || pause(script.pauseMs)) &&
                   (script.piecesOutsideTls
                        ? send(fd, piece.constData(), std::size_t(piece.size()), MSG_NOSIGNAL) == piece.size()
                        : WriteAllTls(ssl.get(), piece));
        }
    }
    // The ending waits endingPauseMs when the script sets it, and pauseMs otherwise.
    const int endingPause = script.endingPauseMs.value_or(script.pauseMs);
    if (open && script.ending == Ending::LeftOpen) {
        keepOpen(ssl.get(), fd, endingPause);
    } else if (open && pause(endingPause)) {
        // With pieces sent outside TLS, CloseNotify ends in a plain close, without a TLS shutdown.
        if (script.ending == Ending::CloseNotify && !script.piecesOutsideTls) {
            SSL_shutdown(ssl.get());
        } else if (script.ending == Ending::Reset) {
            // A zero linger makes close send a TCP reset.
            const linger reset{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
    }
    ERR_clear_error();
    // The socket is unlisted before it closes, so the destructor does not shut a descriptor that
    // is already closed.
    std::lock_guard lock(m_mutex);
    std::erase(m_openSockets, fd);
    close(fd);
}
