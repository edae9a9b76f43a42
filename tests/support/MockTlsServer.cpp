/*
 * Runs the HTTPS mock. The acceptor hands each accepted socket to a new thread running serve. That
 * thread does the TLS handshake, records it, and then reads requests while answer replies from the
 * route table, until the client, the reply or the server ends the connection. One mutex guards the
 * threads, the open sockets, the routes and the records. The untrusted flag and the fault are
 * atomics that serve reads when each connection begins. Reset and the destructor first shut every
 * open socket and then join the threads, so no connection outlives them.
 */
#include "MockTlsServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <zlib.h>

namespace {

// A null certificate, meaning the client sent none, gives an empty array.
QByteArray derOf(X509* cert)
{
    if (!cert)
        return {};
    unsigned char* data = nullptr;
    const int length = i2d_X509(cert, &data);
    QByteArray der(reinterpret_cast<const char*>(data), length);
    OPENSSL_free(data);
    return der;
}

} // namespace

QByteArray GzipCompress(const QByteArray& data)
{
    z_stream stream{};
    // A window of 15 + 16 makes zlib write a gzip wrapper instead of a zlib one.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The 32 extra bytes add headroom beyond deflateBound, so that the single Z_FINISH call can
    // write everything.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

MockTlsServer::MockTlsServer(Options options)
    : m_options(std::move(options))
{
    // A client that hangs up while we write must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    m_context = MakeServerTlsContext(m_options.certFile, m_options.keyFile, m_options.clientCaFile);
    // The untrusted context is made only when its files are given. Without it, serve uses the
    // trusted context even while PresentUntrustedCertificate is set.
    if (!m_options.untrustedCertFile.isEmpty())
        m_untrustedContext =
            MakeServerTlsContext(m_options.untrustedCertFile, m_options.untrustedKeyFile, m_options.clientCaFile);

    // Runs on the acceptor's thread. Connection numbers start at 1 and rise with each accepted
    // socket. The socket is listed before its thread starts, so DropConnections can reach it at
    // once.
    m_acceptor.Start([this](int fd) {
        std::lock_guard lock(m_mutex);
        m_openSockets.push_back(fd);
        const int connection = m_nextConnection++;
        m_connections.emplace_back([this, fd, connection] { serve(fd, connection); });
    });
}

MockTlsServer::~MockTlsServer()
{
    // Stops accepting before dropping, so no connection arrives after the sockets are shut. The
    // threads are moved out under the lock and joined outside it, because each finishing serve
    // takes the same lock.
    m_acceptor.Stop();
    DropConnections();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (std::thread& t : connections)
        t.join();
}

MockTlsServer::Reply MockTlsServer::Raw(QByteArray head, QByteArray body)
{
    Reply reply;
    reply.rawHead = std::move(head);
    reply.body = std::move(body);
    return reply;
}

QString MockTlsServer::BaseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/api/").arg(m_acceptor.Port());
}

void MockTlsServer::SetReply(const QByteArray& method, const QByteArray& path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    // The key is the method, a space and the path. answer builds the same key from the request,
    // with the query cut off. A second call for a route replaces its reply.
    m_replies[method + ' ' + path] = std::move(reply);
}

void MockTlsServer::PresentUntrustedCertificate(bool untrusted)
{
    m_untrusted = untrusted;
}

int MockTlsServer::Connections() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_connections.size());
}

std::vector<MockTlsServer::Request> MockTlsServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<MockTlsServer::Handshake> MockTlsServer::Handshakes() const
{
    std::lock_guard lock(m_mutex);
    return m_handshakes;
}

// A handshake ended by ResetAfterHandshake is recorded as failed, so it is not counted here.
int MockTlsServer::SucceededHandshakes() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const Handshake& h : m_handshakes)
        count += h.succeeded ? 1 : 0;
    return count;
}

void MockTlsServer::Reset()
{
    // A connection of the last test that is still closing would otherwise record its handshake
    // or request after the records are cleared, as if the next test had made it.
    DropConnections();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (std::thread& t : connections)
        t.join();
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_handshakes.clear();
    m_replies.clear();
    m_untrusted = false;
    m_fault = HandshakeFault::None;
}

void MockTlsServer::DropConnections()
{
    // The counter rises before the sockets are shut, so an answer that is still waiting sees the
    // change and gives up.
    ++m_drops;
    std::lock_guard lock(m_mutex);
    for (int fd : m_openSockets)
        shutdown(fd, SHUT_RDWR);
}

void MockTlsServer::serve(int fd, int connection)
{
    // Taken first, so that answer can tell a later DropConnections apart from earlier ones.
    const int drops = m_drops;
    SSL_CTX* context = (m_untrusted && m_untrustedContext) ? m_untrustedContext.get() : m_context.get();
    std::unique_ptr<SSL, net::CDeleter<SSL_free>> ssl(SSL_new(context));
    SSL_set_fd(ssl.get(), fd);
    const HandshakeFault fault = m_fault;
    if (fault == HandshakeFault::RefuseClientCertificateAsExpired)
        SSL_set_verify(ssl.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, [](int, X509_STORE_CTX* store) {
            X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_HAS_EXPIRED);
            return 0;
        });
    if (fault == HandshakeFault::OfferOnlyTls11) {
        // Security level 0 lets OpenSSL negotiate TLS 1.0 or 1.1. The version range then leaves
        // the client nothing newer.
        SSL_set_security_level(ssl.get(), 0);
        SSL_set_min_proto_version(ssl.get(), TLS1_VERSION);
        SSL_set_max_proto_version(ssl.get(), TLS1_1_VERSION);
    }
    Handshake handshake;
    handshake.connection = connection;
    handshake.succeeded = SSL_accept(ssl.get()) == 1;
    if (handshake.succeeded) {
        handshake.resumed = SSL_session_reused(ssl.get()) == 1;
        handshake.clientCertificate = derOf(SSL_get0_peer_certificate(ssl.get()));
    } else {
        // Let the alert reach the client: closing with its data unread would reset the
        // connection and could throw the alert away.
        shutdown(fd, SHUT_WR);
        char drain[4096];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 500) > 0 && read(fd, drain, sizeof drain) > 0) {
        }
    }
    // Empties this thread's OpenSSL error queue, so the handshake's errors do not reach later
    // calls on the same thread.
    ERR_clear_error();
    if (handshake.succeeded && fault == HandshakeFault::ResetAfterHandshake) {
        // SO_LINGER with a zero timeout makes close send a TCP reset. The handshake is recorded as
        // failed, and the socket is unlisted under the lock before it closes.
        const linger reset{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        handshake.succeeded = false;
        std::lock_guard lock(m_mutex);
        m_handshakes.push_back(handshake);
        std::erase(m_openSockets, fd);
        close(fd);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_handshakes.push_back(handshake);
    }

    QByteArray buffer;
    // Keep-alive loop, one request per turn. It ends when a read fails, when answer says to close,
    // or when the server is stopping. The buffer is kept across turns and handed to each read.
    while (handshake.succeeded && !m_acceptor.Stopping()) {
        Request request;
        request.connection = connection;
        if (!ReadHttpRequest(ssl.get(), buffer, request))
            break;
        {
            // The request is recorded before it is answered, so a test sees it even when the reply
            // hangs up.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        if (!answer(ssl.get(), request, drops))
            break;
    }
    if (handshake.succeeded)
        SSL_shutdown(ssl.get());
    ERR_clear_error();
    std::lock_guard lock(m_mutex);
    std::erase(m_openSockets, fd);
    close(fd);
}

bool MockTlsServer::answer(SSL* ssl, const Request& request, int drops)
{
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        // Routes ignore the query: "/api/token?x=1" looks up "GET /api/token". A request with no
        // route gets a plain-text 404 "no route".
        const qsizetype query = request.target.indexOf('?');
        const QByteArray path = query < 0 ? request.target : request.target.left(query);
        const auto found = m_replies.find(request.method + ' ' + path);
        if (found != m_replies.end()) {
            // Copied under the lock, so a SetReply made during the delay below does not change
            // this answer.
            reply = found->second;
        } else {
            reply.status = 404;
            reply.reason = "Not Found";
            reply.headers = {{"Content-Type", "text/plain"}};
            reply.body = "no route";
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
    // A dropped connection stops waiting: its socket is shut already.
    const auto dropped = [&] { return m_acceptor.Stopping() || m_drops != drops; };
    // The delay is slept in 5 ms steps, so a stop or a drop ends it quickly. With delayMs 0 the
    // loop does not run.
    while (!dropped() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (reply.hangUp || dropped())
        return false;

    const QByteArray body = reply.gzip ? GzipCompress(reply.body) : reply.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    // With bareHeaders neither an encoding nor a length is added. The return at the end then
    // closes the connection after the body.
    if (!reply.bareHeaders) {
        if (reply.gzip)
            head += "Content-Encoding: gzip\r\n";
        if (!hasLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    head += "\r\n";
    // A raw head replaces everything built above, including the empty line. The body still
    // follows.
    if (!reply.rawHead.isEmpty())
        head = reply.rawHead;
    // The headers go at once, and each body byte follows after trickleMs. For example, a 4-byte
    // body at 100 ms takes about 400 ms. A stop between bytes ends the connection.
    if (reply.trickleMs > 0) {
        if (!WriteAllTls(ssl, head))
            return false;
        for (const char byte : body) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.trickleMs);
            while (!m_acceptor.Stopping() && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_acceptor.Stopping() || !WriteAllTls(ssl, QByteArray(1, byte)))
                return false;
        }
    } else if (!WriteAllTls(ssl, head + body)) {
        return false;
    }
    // Returning false when the client asked to close stops serve from waiting for a request that
    // will not come.
    const bool closeRequested = request.HeaderValue("Connection").compare("close", Qt::CaseInsensitive) == 0;
    return !reply.bareHeaders && !closeRequested;
}
