/*
 * Supplies the tests' TLS servers with a loopback listener and its accepting thread, a server TLS
 * context, and HTTP reading and writing over SSL. LoopbackAcceptor's thread hands each accepted
 * descriptor to the callback given to Start. The caller wraps that descriptor in an SSL made from
 * MakeServerTlsContext's context, reads requests with ReadHttpRequest and answers with
 * WriteAllTls. Each connection needs one buffer kept across its reads, because bytes past one
 * request stay in it.
 */
#include "TlsServerParts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QList>

namespace {

// Any SSL_read result of zero or less, a clean close or an error alike, gives false, which the
// callers take as the connection's end.
bool readMore(SSL* ssl, QByteArray& buffer)
{
    char chunk[16384];
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    buffer.append(chunk, n);
    return true;
}

} // namespace

// The first header of that name in arrival order wins; HasHeader tells an empty value apart from a
// missing header.
QByteArray RecordedRequest::HeaderValue(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::HasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::size_t CountOfMethod(const std::vector<RecordedRequest>& requests, const QByteArray& method)
{
    std::size_t count = 0;
    for (const RecordedRequest& r : requests)
        count += r.method == method ? 1 : 0;
    return count;
}

// Throws std::runtime_error when no context can be made or when the chain or key does not load.
TlsContextPtr MakeServerTlsContext(const QString& certFile, const QString& keyFile, const QString& clientCaFile)
{
    TlsContextPtr context(SSL_CTX_new(TLS_server_method()));
    if (!context)
        throw std::runtime_error("test server: no TLS context");
    if (SSL_CTX_use_certificate_chain_file(context.get(), QFile::encodeName(certFile).constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("test server: cannot load " + certFile.toStdString());
    // Sessions may be resumed, as a real server allows: a client that resumes would skip the
    // certificate request, and the handshake records show it.
    static const unsigned char sessionContext[] = "calmora-mock";
    SSL_CTX_set_session_id_context(context.get(), sessionContext, sizeof sessionContext - 1);
    // Without a CA file no client certificate is asked for, so any client completes the handshake.
    if (!clientCaFile.isEmpty()) {
        const QByteArray ca = QFile::encodeName(clientCaFile);
        SSL_CTX_load_verify_locations(context.get(), ca.constData(), nullptr);
        SSL_CTX_set_client_CA_list(context.get(), SSL_load_client_CA_file(ca.constData()));
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    return context;
}

// Repeats SSL_write until every byte is out, returning false at the first result of zero or less;
// empty data returns true without writing.
bool WriteAllTls(SSL* ssl, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const int n = SSL_write(ssl, data.constData() + sent, static_cast<int>(data.size() - sent));
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Example: "GET /x HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello" gives method GET, target
// /x, two headers and bodyLength 5, and leaves "hello" in buffer. Headers are appended, so request
// should start empty.
bool ReadHttpRequestHead(SSL* ssl, QByteArray& buffer, RecordedRequest& request, qsizetype& bodyLength)
{
    qsizetype end = -1;
    while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
        if (!readMore(ssl, buffer))
            return false;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.remove(0, end + 4);
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    // Without Content-Length the body is empty; if the header repeats, its last value counts, and
    // a value that is no number reads as 0.
    bodyLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
        if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
            bodyLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    return true;
}

bool ReadHttpRequest(SSL* ssl, QByteArray& buffer, RecordedRequest& request)
{
    qsizetype length = 0;
    if (!ReadHttpRequestHead(ssl, buffer, request, length))
        return false;
    // Bytes beyond the body stay in buffer for the next request; if the connection ends first,
    // false comes back with only the head filled in.
    while (buffer.size() < length) {
        if (!readMore(ssl, buffer))
            return false;
    }
    request.body = buffer.left(length);
    buffer.remove(0, length);
    return true;
}

namespace {

// Port 0 lets the system choose a free port, which is read back with getsockname; any failure
// closes the socket and throws.
int listenOnLoopback(quint16& port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0) {
        if (listener >= 0)
            close(listener);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace

// A throwing constructor runs no destructor, so the listener is closed here when the pipe cannot
// be made.
LoopbackAcceptor::LoopbackAcceptor()
{
    m_listener = listenOnLoopback(m_port);
    if (pipe2(m_wakeup, O_CLOEXEC) != 0) {
        close(m_listener);
        throw std::runtime_error("test server: no pipe");
    }
}

LoopbackAcceptor::~LoopbackAcceptor()
{
    // Stop comes first, so the thread has left poll before its descriptors are closed.
    Stop();
    close(m_listener);
    close(m_wakeup[0]);
    close(m_wakeup[1]);
}

// Call at most once: assigning to a joinable m_thread calls std::terminate, and after Stop the
// flag stays set, so a new loop would leave at once.
void LoopbackAcceptor::Start(std::function<void(int fd)> accepted)
{
    m_thread = std::thread([this, accepted = std::move(accepted)] {
        while (!m_stopping) {
            pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wakeup[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0)
                continue;
            if (m_stopping || (fds[1].revents & POLLIN))
                break;
            if (!(fds[0].revents & POLLIN))
                continue;
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Runs on this thread and takes over the descriptor, which is not closed here; no
            // further connection is accepted until it returns.
            accepted(fd);
        }
    });
}

void LoopbackAcceptor::Stop()
{
    m_stopping = true;
    if (!m_thread.joinable())
        return;
    const char wake = 'x';
    // The byte is never read, so the pipe stays readable and wakes any later poll at once.
    [[maybe_unused]] const auto written = write(m_wakeup[1], &wake, 1);
    m_thread.join();
}
