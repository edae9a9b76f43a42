#include "ScriptedTlsServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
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
        m_connections.emplace_back([this, fd, connection, script = m_script] { serve(fd, connection, script); });
    });
}

ScriptedTlsServer::~ScriptedTlsServer()
{
    m_acceptor.Stop();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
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
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

std::vector<ScriptedTlsServer::Request> ScriptedTlsServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int ScriptedTlsServer::Connections() const
{
    std::lock_guard lock(m_mutex);
    return m_nextConnection - 1;
}

bool ScriptedTlsServer::pause(int milliseconds) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_acceptor.Stopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !m_acceptor.Stopping();
}

void ScriptedTlsServer::serve(int fd, int connection, Script script)
{
    std::unique_ptr<SSL, net::CDeleter<SSL_free>> ssl(SSL_new(m_context.get()));
    SSL_set_fd(ssl.get(), fd);
    bool open = SSL_accept(ssl.get()) == 1;
    QByteArray buffer;
    for (int answered = 0; open && answered < script.requestsPerConnection && !m_acceptor.Stopping(); ++answered) {
        Request request;
        request.connection = connection;
        if (!ReadHttpRequest(ssl.get(), buffer, request))
            break;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        for (std::size_t i = 0; open && i < script.pieces.size(); ++i)
            open = (i == 0 || pause(script.pauseMs)) && WriteAllTls(ssl.get(), script.pieces[i]);
    }
    if (open && pause(script.pauseMs)) {
        if (script.ending == Ending::CloseNotify) {
            SSL_shutdown(ssl.get());
        } else if (script.ending == Ending::Reset) {
            const linger reset{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
    }
    ERR_clear_error();
    std::lock_guard lock(m_mutex);
    std::erase(m_openSockets, fd);
    close(fd);
}
