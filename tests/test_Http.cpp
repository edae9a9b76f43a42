/*
 * Tests two HTTP clients against local mock TLS servers. The TclHttp component fetches a token
 * from the Auth server, presenting a client certificate that its OnGetCertificate handler picks
 * from the "MY" store. The TRESTClient, TRESTRequest and TRESTResponse trio posts a body to the
 * Services server. Each fixture resets the servers and reopens the store in SetUp. Table-driven
 * tests call Reset, Close or Disconnect between cases so that each case starts on a fresh
 * connection with empty logs. Checks compare what the servers recorded (requests, header order,
 * handshakes) and the text ClinicWordsOf returns for each thrown exception.
 */
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTimer>

#include "net/DatabaseLogin.h"
#include "net/HttpTransfer.h"
#include "net/NetExceptions.h"
#include "net/RESTClient.h"
#include "net/TclCertificateStore.h"
#include "net/TclHttp.h"
#include "ClinicWords.h"
#include "MockRnds.h"
#include "PasswordAnswers.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "RunOnce.h"
#include "TestCertificates.h"

using testing::_;
using testing::AllOf;
using testing::AllOfArray;
using testing::Gt;
using testing::HasSubstr;
using testing::Matcher;
using testing::Not;
using testing::Property;
using testing::ResultOf;
using testing::StartsWith;
using testing::StrEq;
using testing::Throws;
using testing::ThrowsMessage;
using testing::WhenDynamicCastTo;

namespace {

// These namespace-scope initializers run once while this file is being initialized, so the Qt
// application object and the mock servers exist before the first test uses qApp or Rnds().
const bool qtApp = QtTestApplication::Install();
const bool servers = MockRnds::Install();

using Header = MockTlsServer::Header;

// Keeps the names in the order the server received them, duplicates included, so a test can
// compare a client's exact header order; a request without headers gives an empty vector.
std::vector<QByteArray> headerNames(const MockTlsServer::Request& request)
{
    std::vector<QByteArray> names;
    for (const Header& h : request.headers)
        names.push_back(h.first);
    return names;
}

// What curl refuses (a line or all of them over its limits) and what the reply refuses (all the
// lines together over MaxHeaderSize) are named as headers too long, never as a lack of memory or
// a refused certificate; so are trailers.
std::vector<std::pair<const char*, MockTlsServer::Reply>> OverlongHeaderReplies(int status, const QByteArray& body)
{
    // All four replies carry the given status and body. Two put their bulk in the header block:
    // one 200 KB line, then 1100 lines of 1 KB each. The other two put the same shapes in the
    // trailer section after a chunked body.
    MockTlsServer::Reply oneLine;
    oneLine.status = status;
    // 200 * 1024 = 204800 bytes of 'a' in a single field value.
    oneLine.headers = {{"X-Long", QByteArray(200 * 1024, 'a')}};
    oneLine.body = body;
    // Keeps the status and body of oneLine; only the header list is rebuilt.
    MockTlsServer::Reply manyLines = oneLine;
    manyLines.headers.clear();
    // 1100 fields of 1000 bytes each, plus their names, make a block of over 1.1 MB while no
    // single line is long.
    for (int i = 0; i < 1100; ++i)
        manyLines.headers.emplace_back("X-Filler-" + QByteArray::number(i), QByteArray(1000, 'f'));
    // The whole body goes in one chunk, whose size line is hexadecimal, followed by the last-chunk
    // marker "0\r\n". For example, a 20-byte body gives the size line "14". The trailer fields
    // follow this marker directly.
    const QByteArray chunk = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n";
    // The head declares chunked transfer and no length, so the client has to parse the chunk
    // framing before it reaches the trailer.
    const MockTlsServer::Reply longTrailer =
        MockTlsServer::Raw("HTTP/1.1 " + QByteArray::number(status) + " X\r\nTransfer-Encoding: chunked\r\n\r\n",
                           chunk + "X-Long: " + QByteArray(200 * 1024, 'a') + "\r\n\r\n");
    // Reuses the head of longTrailer and rebuilds only the bytes after it, starting again from the
    // chunk.
    MockTlsServer::Reply manyTrailers = longTrailer;
    manyTrailers.body = chunk;
    for (int i = 0; i < 1100; ++i)
        manyTrailers.body += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'f') + "\r\n";
    // The blank line ends the trailer section and, with it, the reply.
    manyTrailers.body += "\r\n";
    return {{"one line of 200 KB", oneLine},
            {"1100 lines of 1 KB", manyLines},
            {"a trailer of 200 KB", longTrailer},
            {"1100 trailers of 1 KB", manyTrailers}};
}

// A proxy on 127.0.0.1 for one HTTPS connection: it answers CONNECT with a header block of its
// own, then relays the bytes both ways until either side closes.
class ConnectProxy
{
public:
    // Binds to port 0 on loopback so the kernel picks a free port, which getsockname reads back.
    // The serving thread starts only once the socket is listening, so a client connecting to
    // Port() is not refused.
    ConnectProxy()
    {
        // SOCK_CLOEXEC keeps the descriptor out of any child process.
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // If any step fails, this throws before the thread exists. The constructor then never
        // completes, so no destructor runs and no thread is left to join.
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 4) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
        // The port the kernel chose, converted from network to host byte order.
        m_port = ntohs(address.sin_port);
        // Started last, once m_listener and m_port hold their final values; the lambda captures
        // this, so the object must outlive the thread, which the destructor's join ensures.
        m_thread = std::thread([this] { serveOne(); });
    }
    // Shuts down the listener so a blocked accept4 returns, and both relay sockets so a blocked
    // read or poll wakes, then joins. The listener is closed only after the join, so the thread
    // never works on a closed descriptor.
    ~ConnectProxy()
    {
        shutdown(m_listener, SHUT_RDWR);
        // The atomics let this thread see descriptors that the serving thread set; -1 means none
        // is open or finish has already closed it.
        for (const int fd : {m_client.load(), m_upstream.load()}) {
            if (fd >= 0)
                shutdown(fd, SHUT_RDWR);
        }
        m_thread.join();
        close(m_listener);
    }
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    quint16 Port() const { return m_port; }
    // The target of the CONNECT received, as "host:port".
    QByteArray Target() const
    {
        std::lock_guard lock(m_mutex);
        return m_target;
    }

private:
    // Serves a single client: it reads the CONNECT header block, records the target, connects to
    // that port on loopback, answers with its own 200 block, then relays. Every exit after the
    // accept goes through finish.
    void serveOne()
    {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        m_client = client;
        QByteArray head;
        char buffer[16384];
        // Reads until the blank line that ends the header block. A closed or failing read ends the
        // session before any upstream exists, hence the -1.
        while (!head.contains("\r\n\r\n")) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                return finish(client, -1);
            head.append(buffer, n);
        }
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.value(1);
        {
            std::lock_guard lock(m_mutex);
            m_target = target;
        }
        // Created before the method check, and published through the atomic, so that both finish
        // and the destructor can reach it from here on.
        const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_upstream = upstream;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<quint16>(target.mid(target.lastIndexOf(':') + 1).toUInt()));
        // The extra X-Proxy field makes it visible if the proxy's answer were ever mixed into the
        // response; the proxy test expects the server's headers exactly.
        const QByteArray established = "HTTP/1.1 200 Connection established\r\nX-Proxy: 1\r\n\r\n";
        // The checks stop at the first failure, so a method other than CONNECT gets no 200 block.
        // A refused upstream or a short write of the block also ends the session.
        if (requestLine.value(0) != "CONNECT" ||
            connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            write(client, established.constData(), std::size_t(established.size())) != established.size())
            return finish(client, upstream);
        // Relays until poll fails or either side ends. POLLHUP and POLLERR are treated as
        // readable, so the read that follows returns 0 or an error and ends the relay.
        pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        while (poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // Each read is written whole to the other descriptor, fds[1 - i]. A short write or
                // an end of input on either side closes both.
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0 || write(fds[1 - i].fd, buffer, std::size_t(n)) != n)
                    return finish(client, upstream);
            }
        }
        finish(client, upstream);
    }

    // Clears the atomics before closing, so the destructor does not shut down descriptors already
    // closed here; an upstream of -1 means no socket was created.
    void finish(int client, int upstream)
    {
        m_client = -1;
        m_upstream = -1;
        close(client);
        if (upstream >= 0)
            close(upstream);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    // Written by the serving thread and read by the destructor, hence atomic; -1 when no socket is
    // open.
    std::atomic<int> m_client{-1};
    std::atomic<int> m_upstream{-1};
    // Mutable so that the const Target() can lock it; it guards only m_target.
    mutable std::mutex m_mutex;
    QByteArray m_target;
    std::thread m_thread;
};

// The start of the message expected in every overlong-header case. The token tests expect it at
// the front; the REST tests expect it after their own prefix.
const char* const HeadersTooLong = "Os cabeçalhos da resposta do servidor são longos demais.";

class NetworkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Reset first, so requests, handshakes and replies set by an earlier test do not carry
        // into this one.
        MockRnds::Instance().Reset();
        // The password test changes HOME and calls Open again; here the store is opened from the
        // environment as it stands.
        m_store.Open(QStringLiteral("MY"));
    }

    MockRnds& Rnds() { return MockRnds::Instance(); }

    // A linear search comparing DER bytes. It returns nullptr when no item matches, which a test
    // can use on purpose to hand over no certificate.
    TclCertificate* StoreCertificate(const TestCertificates::Identity& identity)
    {
        for (int i = 0; i < m_store.Items().Count(); ++i) {
            if (m_store.Items().Items(i)->Der() == identity.der)
                return m_store.Items().Items(i);
        }
        return nullptr;
    }

    TclCertificateStore m_store;
};

// The token request's component, set up as the form sets it, handing over `chosen`.
// A bare submission of "{}" to the services server, for the tests that time both components.
struct BareSubmission
{
    // Sets up a POST of "{}" to fhir/r4/Bundle on the services base URL, trusting the mock CA
    // file. The request keeps the addresses of its sibling members, so an instance must not be
    // copied after construction.
    BareSubmission()
    {
        client.SetBaseURL(MockRnds::Instance().ServicesBaseUrl());
        client.CAFile = MockRnds::Instance().CaFile();
        request.Client = &client;
        request.Response = &response;
        request.Method = TRESTRequestMethod::rmPOST;
        // Relative to the base URL; the servers record it as /api/fhir/r4/Bundle.
        request.Resource = QStringLiteral("fhir/r4/Bundle");
        request.AddBody(QStringLiteral("{}"), QStringLiteral("application/json"));
    }

    TRESTClient client;
    TRESTRequest request;
    TRESTResponse response;
};

class TokenRequestTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // Caching, redirects and cookies are all off in this fixture; the redirect test turns
        // redirects back on for itself.
        m_http.AllowCaching = false;
        m_http.AllowRedirects = false;
        m_http.AllowCookies = false;
        m_http.CAFile = Rnds().CaFile();
        // The clinic identity as found in the store. A test may change m_chosen before any
        // request, since the handler reads it at each call.
        m_chosen = StoreCertificate(TestCertificates::Instance().Clinic());
        // Counts each call and hands over m_chosen as it stands at that moment. handled is false
        // for nullptr, which the "no certificate handed over" case relies on.
        m_http.OnGetCertificate = [this](TclHttp*, TclCertificate*& certificate, TclCertificateList&, bool& handled) {
            ++m_handOvers;
            certificate = m_chosen;
            handled = certificate != nullptr;
        };
    }

    // The recorded target /api/token shows that the auth base URL ends in "/api/".
    QString TokenUrl() const { return MockRnds::Instance().AuthBaseUrl() + QStringLiteral("token"); }

    TclHttp m_http;
    TclCertificate* m_chosen = nullptr;
    int m_handOvers = 0;
};

TEST_F(TokenRequestTest, SendsTheComponentsRequestAndReturnsTheBody)
{
    const QString body = m_http.Get(TokenUrl());

    // The default token reply, wrapped in the JSON the mock sends, comes back unchanged as the
    // result of Get.
    EXPECT_EQ(body.toUtf8(),
              R"({"access_token":")" + MockRnds::DefaultToken() + R"(","token_type":"Bearer","expires_in":1800})");
    const auto requests = Rnds().Auth().Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/api/token");
    // The complete header list in order: anything added or missing fails the test, and a GET
    // without a body sends no Content-Length.
    const std::vector<QByteArray> names{"Host",          "Accept",          "User-Agent",
                                        "Cache-Control", "Accept-Encoding", "Connection"};
    EXPECT_EQ(headerNames(r), names);
    // The port appears in Host because the mock server does not listen on the default HTTPS port.
    EXPECT_EQ(r.HeaderValue("Host"), "127.0.0.1:" + QByteArray::number(Rnds().Auth().Port()));
    EXPECT_EQ(r.HeaderValue("Accept"), "*/*");
    EXPECT_EQ(r.HeaderValue("User-Agent"), "Mozilla/4.0 (compatible; Clever Internet Suite)");
    EXPECT_EQ(r.HeaderValue("Cache-Control"), "no-cache");
    EXPECT_EQ(r.HeaderValue("Accept-Encoding"), "gzip");
    EXPECT_EQ(r.HeaderValue("Connection"), "Keep-Alive");
    EXPECT_TRUE(r.body.isEmpty());

    // The server trusts only the root: the clinic's intermediate had to travel with it.
    const auto handshakes = Rnds().Auth().Handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_TRUE(handshakes[0].succeeded);
    EXPECT_EQ(TestCertificates::Instance().NameOf(handshakes[0].clientCertificate), QStringLiteral("clinic"));
    // One handshake and one hand-over: the handler is asked once for the connection.
    EXPECT_EQ(m_handOvers, 1);
}

TEST_F(TokenRequestTest, ClosingBeforeEachRequestMakesANewHandshakeAndHandOver)
{
    const auto& pki = TestCertificates::Instance();
    // Closing before the first Get makes sure it opens a connection of its own.
    m_http.Close();
    m_http.Get(TokenUrl());
    // Changed between the two requests; since the handler reads m_chosen when called, the second
    // handshake must carry the unlabelled certificate.
    m_chosen = StoreCertificate(pki.Unlabelled());
    m_http.Close();
    m_http.Get(TokenUrl());

    const auto handshakes = Rnds().Auth().Handshakes();
    ASSERT_EQ(handshakes.size(), 2u);
    EXPECT_EQ(m_handOvers, 2);
    // A resumed TLS session would skip the certificate exchange, so a new hand-over requires a
    // full handshake.
    EXPECT_FALSE(handshakes[1].resumed);
    EXPECT_EQ(pki.NameOf(handshakes[0].clientCertificate), pki.Clinic().name);
    EXPECT_EQ(pki.NameOf(handshakes[1].clientCertificate), pki.Unlabelled().name);
    const auto requests = Rnds().Auth().Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two requests arrived on different connections, as the Close between them demands.
    EXPECT_NE(requests[0].connection, requests[1].connection);
}

TEST_F(TokenRequestTest, WithoutClosingTheConnectionIsKept)
{
    auto reply = MockRnds::TokenReply(R"({"access_token":"t"})");
    // The cookie set here is what the second request would send back if cookies were kept.
    reply.headers.emplace_back("Set-Cookie", "session=1; Path=/");
    Rnds().Auth().SetReply("GET", "/api/token", reply);
    m_http.Get(TokenUrl());
    m_http.Get(TokenUrl());

    // A kept connection means two requests ride on one handshake and one hand-over.
    EXPECT_EQ(Rnds().Auth().Handshakes().size(), 1u);
    EXPECT_EQ(m_handOvers, 1);
    const auto requests = Rnds().Auth().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].connection, requests[1].connection);
    // Cookies are off.
    EXPECT_FALSE(requests[1].HasHeader("Cookie"));
}

// Each way the connection can fail gets a message that names it, with a hint where the user can
// mend it (the certificate chosen), then the technical detail: never a note curl made on the way.
TEST_F(TokenRequestTest, EachFailureOfTheConnectionIsNamed)
{
    using Fault = MockTlsServer::HandshakeFault;
    const auto& pki = TestCertificates::Instance();
    const QString hint = QStringLiteral("Verifique o certificado escolhido em \"Certificado digital\"");
    const QString port = QString::number(Rnds().Auth().Port());
    // Holds the reply back for 20 s, far beyond the 1000 ms time-out that only the time-out case
    // sets.
    MockTlsServer::Reply silent = MockRnds::TokenReply("{}");
    silent.delayMs = 20000;
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString url;
        QStringList keyWords;
    };
    const Case cases[] = {
        {"no certificate handed over",
         [this] { m_chosen = nullptr; },
         TokenUrl(),
         {QStringLiteral("exige um certificado digital e nenhum foi apresentado"), hint,
          QStringLiteral("certificate required")}},
        {"issuer not trusted by the server",
         [this, &pki] { m_chosen = StoreCertificate(pki.SelfSigned()); },
         TokenUrl(),
         {QStringLiteral("recusou o certificado digital"), QStringLiteral("não confia em quem o emitiu"), hint,
          QStringLiteral("unknown CA")}},
        {"expired client certificate",
         [this] { Rnds().Auth().SetHandshakeFault(Fault::RefuseClientCertificateAsExpired); },
         TokenUrl(),
         {QStringLiteral("recusou o certificado digital"), QStringLiteral("vencido"), hint,
          QStringLiteral("certificate expired")}},
        {"connection reset after the certificate",
         [this] { Rnds().Auth().SetHandshakeFault(Fault::ResetAfterHandshake); },
         TokenUrl(),
         {QStringLiteral("encerrou a conexão depois de receber o certificado digital"), hint}},
        {"untrusted server certificate",
         [this] { Rnds().Auth().PresentUntrustedCertificate(true); },
         TokenUrl(),
         {QStringLiteral("O certificado do servidor não é de confiança"), QStringLiteral("SSL certificate problem")}},
        {"server certificate for another host",
         [] {},
         QStringLiteral("https://[::ffff:127.0.0.1]:%1/api/token").arg(port),
         {QStringLiteral("O certificado do servidor não foi emitido para este endereço")}},
        {"TLS version refused",
         [this] { Rnds().Auth().SetHandshakeFault(Fault::OfferOnlyTls11); },
         TokenUrl(),
         {QStringLiteral("versão do protocolo TLS"), QStringLiteral("protocol version")}},
        {"connection refused",
         [] {},
         QStringLiteral("https://127.0.0.1:1/api/token"),
         {QStringLiteral("Não foi possível conectar ao servidor"), QStringLiteral("port 1")}},
        {"time-out",
         [this, silent] {
             // Only this case shortens the time-out; the loop puts 60000 back before every case.
             m_http.TimeOut = 1000;
             Rnds().Auth().SetReply("GET", "/api/token", silent);
         },
         TokenUrl(),
         {QStringLiteral("O servidor não respondeu dentro do tempo limite"), QStringLiteral("1000 milliseconds")}},
    };
    // Each case starts from reset servers, the clinic certificate, a 60 s time-out and a closed
    // connection, then applies just its own change in arrange.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        m_chosen = StoreCertificate(pki.Clinic());
        m_http.TimeOut = 60000;
        m_http.Close();
        c.arrange();
        // Every key word becomes a substring matcher, and all of them must match the one message.
        std::vector<Matcher<std::string>> words;
        for (const QString& word : c.keyWords)
            words.push_back(HasSubstr(word.toStdString()));
        EXPECT_THAT(ClinicWordsOf<EclSocketError>([&] { m_http.Get(c.url); }),
                    AllOf(AllOfArray(words), Not(HasSubstr("getpeername"))));
    }
    // Ends the connection still waiting on the time-out case's silent reply, so it does not reach
    // the next test.
    Rnds().Auth().DropConnections();
}

TEST_F(TokenRequestTest, AnErrorInTheHandlerEndsTheRequestWithThatError)
{
    // The handler runs inside the handshake, so its exception has to cross the transfer and
    // surface from Get.
    m_http.OnGetCertificate = [](TclHttp*, TclCertificate*&, TclCertificateList&, bool&) {
        throw EListError(QStringLiteral("List index out of bounds (-1)"));
    };
    // RunOnce packages the call for the Throws matchers; both the type and the exact message of
    // the handler's error must come through.
    EXPECT_THAT(RunOnce([&] { m_http.Get(TokenUrl()); }),
                ThrowsMessage<EListError>(StrEq("List index out of bounds (-1)")));
    // The handshake failed first, so no request reached the server.
    EXPECT_TRUE(Rnds().Auth().Requests().empty());
    // The component stays usable.
    m_http.OnGetCertificate = [this](TclHttp*, TclCertificate*& c, TclCertificateList&, bool& h) {
        c = m_chosen;
        h = true;
    };
    // A handler that answers normally now succeeds on the same object, with no reset in between.
    EXPECT_NO_THROW(m_http.Get(TokenUrl()));
}

TEST_F(TokenRequestTest, ACertificateWithoutKeyCannotBeHandedOver)
{
    // The ASSERT checks that this certificate is in the store, so the throw below comes from the
    // hand-over and not from a failed lookup.
    m_chosen = StoreCertificate(TestCertificates::Instance().Expired());
    ASSERT_NE(m_chosen, nullptr);
    EXPECT_THROW(m_http.Get(TokenUrl()), EclCertificateError);
    EXPECT_TRUE(Rnds().Auth().Requests().empty());
}

// The clinic's certificate in a database with a password of its own: the password is asked for
// inside the handshake, while the question (a dialog in the program) keeps the event loop turning.
TEST_F(TokenRequestTest, ALockedDatabaseIsAskedForItsPasswordInTheHandshake)
{
    // Includes a character outside ASCII, taken as its UTF-8 bytes.
    static const QByteArray password = QStringLiteral("cofre-Ã7").toUtf8();
    // The path of this home directory must appear in each failure message below.
    const QString lockedHome = PasswordProtectedHome(password);

    // Answers the password questions with the list given to Expect and records each question
    // asked.
    PasswordAnswers person(30);
    // HOME is changed for the rest of the process. The store is reopened and the test certificates
    // pointed at that home, so the clinic identity is looked up there.
    setenv("HOME", QFile::encodeName(lockedHome).constData(), 1);
    m_store.Open(QStringLiteral("MY"));
    TestCertificates::Instance().UseTestHome();
    m_chosen = StoreCertificate(TestCertificates::Instance().Clinic());
    ASSERT_NE(m_chosen, nullptr);

    struct Case
    {
        const char* name;
        std::vector<std::optional<QByteArray>> answers;
        int questions;
        const char* error; // a part of the message; nullptr when the request goes through
    };
    // A wrong password then the right one, a cancel given as nullopt, and three wrong answers; the
    // questions count matches the answers given in each case.
    const Case cases[] = {
        {"wrong, then right", {QByteArray("cofre"), password}, 2, nullptr},
        {"cancel", {std::nullopt}, 1, "não foi informada"},
        {"three wrong ones", {QByteArray("a"), QByteArray("b"), QByteArray("c")}, 3, "3 tentativas sem sucesso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        // ForgetQuestions clears the record after Expect, so the count at the end belongs to this
        // case alone.
        person.Expect(c.answers);
        person.ForgetQuestions();
        // Closing forces a new handshake, and with it a new question, in every case.
        m_http.Close();
        if (!c.error) {
            EXPECT_NO_THROW(m_http.Get(TokenUrl()));
            const auto handshakes = Rnds().Auth().Handshakes();
            ASSERT_EQ(handshakes.size(), 1u);
            EXPECT_EQ(TestCertificates::Instance().NameOf(handshakes[0].clientCertificate), QStringLiteral("clinic"));
            EXPECT_EQ(Rnds().Auth().Requests().size(), 1u);
        } else {
            EXPECT_THAT(ClinicWordsOf<net::EDatabaseLoginFailed>([&] { m_http.Get(TokenUrl()); }),
                        AllOf(HasSubstr(c.error), HasSubstr(lockedHome.toStdString())));
            // On every failure nothing is sent: no request reaches the server and no handshake
            // completes there.
            EXPECT_TRUE(Rnds().Auth().Requests().empty()) << "something was sent";
            EXPECT_EQ(Rnds().Auth().SucceededHandshakes(), 0);
        }
        EXPECT_EQ(person.Questions().size(), static_cast<size_t>(c.questions));
    }
}

TEST_F(TokenRequestTest, TheReplyIsDecodedAsItDeclares)
{
    struct Case
    {
        const char* name;
        MockTlsServer::Reply reply;
        QString expected;
    };
    // The accented letters make each wrong decoding visible in the comparison.
    const QString accented = QStringLiteral("{\"access_token\":\"ação\"}");
    auto gzip = MockRnds::TokenReply(accented.toUtf8());
    gzip.gzip = true;
    MockTlsServer::Reply latin1;
    latin1.headers = {{"Content-Type", "application/json; charset=ISO-8859-1"}};
    // The same text as Latin-1 bytes; only the declared charset lets the client read it back
    // unchanged.
    latin1.body = accented.toLatin1();
    MockTlsServer::Reply undeclared;
    // No Content-Type at all: the UTF-8 bytes must still be read as UTF-8.
    undeclared.body = accented.toUtf8();
    MockTlsServer::Reply windows;
    windows.headers = {{"Content-Type", "text/plain; charset=\"windows-1252\""}};
    // In windows-1252 these bytes are the euro sign and curly quotes shown in the expected text;
    // read as Latin-1 they would be control codes instead.
    windows.body = "\x80 \x93ok\x94";
    // UTF-16 without a byte-order mark, under a name that gives no order: big-endian.
    MockTlsServer::Reply utf16;
    utf16.headers = {{"Content-Type", "application/json; charset=utf16"}};
    // QStringEncoder writes no byte-order mark with its default flags.
    utf16.body = QStringEncoder(QStringConverter::Utf16BE)(accented);
    // The same bytes under the name UCS-2 must decode the same way.
    MockTlsServer::Reply ucs2 = utf16;
    ucs2.headers = {{"Content-Type", "application/json; charset=UCS-2"}};
    // Redirects are off in this fixture, so the 302's own body is the result; the final loop
    // checks that the Location was never requested.
    MockTlsServer::Reply redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    redirect.headers = {{"Location", "/api/elsewhere"}, {"Content-Type", "text/html"}};
    redirect.body = "<a href=\"/api/elsewhere\">moved</a>";
    const Case cases[] = {
        {"gzip", gzip, accented},
        {"latin-1", latin1, accented},
        {"no charset", undeclared, accented},
        {"windows-1252", windows, QStringLiteral("€ “ok”")},
        {"utf16", utf16, accented},
        {"ucs-2", ucs2, accented},
        {"redirect not followed", redirect, QStringLiteral("<a href=\"/api/elsewhere\">moved</a>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Auth().SetReply("GET", "/api/token", c.reply);
        // Closed every round, so each reply is read on a fresh connection.
        m_http.Close();
        EXPECT_EQ(m_http.Get(TokenUrl()), c.expected);
    }
    // Every recorded request went to /api/token and none to /api/elsewhere.
    for (const auto& r : Rnds().Auth().Requests())
        EXPECT_EQ(r.target, "/api/token");
}

// Allowed to follow redirects, the token request still follows none to another server, which
// would otherwise be handed the clinic's certificate (and ask for its database's password).
TEST_F(TokenRequestTest, RedirectsAreFollowedOnlyOnTheSameServer)
{
    m_http.AllowRedirects = true;
    MockTlsServer::Reply toServices;
    toServices.status = 302;
    toServices.reason = "Found";
    // An absolute address on the services server, a different host:port from the auth server.
    toServices.headers = {{"Location", Rnds().ServicesBaseUrl().toUtf8() + "token"}};
    toServices.body = "moved";
    MockTlsServer::Reply sameServer = toServices;
    sameServer.headers = {{"Location", "/api/token2"}};
    // Services would answer with a token of its own, so following the redirect there would show in
    // the result.
    Rnds().Services().SetReply("GET", "/api/token", MockRnds::TokenReply(R"({"access_token":"alheio"})"));
    Rnds().Auth().SetReply("GET", "/api/token2", MockRnds::TokenReply(R"({"access_token":"aqui"})"));

    // A relative Location stays on the same server and is followed to /api/token2.
    Rnds().Auth().SetReply("GET", "/api/token", sameServer);
    m_http.Close();
    EXPECT_EQ(m_http.Get(TokenUrl()), QStringLiteral(R"({"access_token":"aqui"})"));

    Rnds().Auth().SetReply("GET", "/api/token", toServices);
    m_http.Close();
    // Not followed: the 302's own body is returned as the result.
    EXPECT_EQ(m_http.Get(TokenUrl()), QStringLiteral("moved"));
    // Not even a handshake took place on services, so no certificate was offered there.
    EXPECT_TRUE(Rnds().Services().Handshakes().empty());
    EXPECT_TRUE(Rnds().Services().Requests().empty());
}

TEST_F(TokenRequestTest, AnErrorStatusIsRaisedWithItsStatusLine)
{
    Rnds().Auth().SetReply("GET", "/api/token", MockRnds::JsonReply(401, "Unauthorized", R"({"error":"x"})"));
    // what() is the exact status line and StatusCode the number taken from it.
    EXPECT_THAT(RunOnce([&] { m_http.Get(TokenUrl()); }),
                Throws<EclHttpError>(AllOf(Property("what", &EclHttpError::what, StrEq("HTTP/1.1 401 Unauthorized")),
                                           Property("StatusCode", &EclHttpError::StatusCode, 401))));
}

TEST_F(TokenRequestTest, ACorruptCompressedReplyIsAnError)
{
    auto reply = MockRnds::TokenReply("{}");
    // Declares gzip over bytes that are not gzip, so inflating fails and the request ends in a
    // socket error.
    reply.headers.emplace_back("Content-Encoding", "gzip");
    reply.body = "definitely not gzip";
    Rnds().Auth().SetReply("GET", "/api/token", reply);
    EXPECT_THROW(m_http.Get(TokenUrl()), EclSocketError);
}

TEST_F(TokenRequestTest, AnOversizedReplyIsCutOff)
{
    auto reply = MockRnds::TokenReply("{}");
    // One byte over net::MaxBodySize is enough for the reply to be refused.
    reply.body = QByteArray(net::MaxBodySize + 1, 'a');
    Rnds().Auth().SetReply("GET", "/api/token", reply);
    EXPECT_THAT(ClinicWordsOf<EclSocketError>([&] { m_http.Get(TokenUrl()); }),
                StrEq("A resposta do servidor de autorização é grande demais.\r\nDetalhe técnico: The response is too "
                      "large"));
}

// Fields after a chunked body are trailers: they neither replace the status nor change how the
// body is inflated or decoded.
TEST_F(TokenRequestTest, TrailersChangeNothingOfTheReply)
{
    struct Case
    {
        const char* name;
        QByteArray head;
        QByteArray chunked;
        QString body; // empty: an error status is raised
    };
    // If the first trailer were honoured, the plain body would fail to inflate. If the second
    // were, the 20 bytes would be read as 10 UTF-16 units. The third checks that a trailer does
    // not hide a 503.
    const Case cases[] = {
        {"an encoding named after a plain body",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         "14\r\n{\"access_token\":\"t\"}\r\n0\r\nContent-Encoding: gzip\r\n\r\n",
         QStringLiteral(R"({"access_token":"t"})")},
        {"a charset named after the body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         "14\r\n{\"access_token\":\"t\"}\r\n0\r\nContent-Type: text/plain; charset=utf-16\r\n\r\n",
         QStringLiteral(R"({"access_token":"t"})")},
        {"a server error with an empty body", "HTTP/1.1 503 Service Unavailable\r\nTransfer-Encoding: chunked\r\n\r\n",
         "0\r\nX-Trailer: 1\r\n\r\n", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Auth().SetReply("GET", "/api/token", MockTlsServer::Raw(c.head, c.chunked));
        // An empty expected body selects the error branch; none of the success cases has an empty
        // body.
        if (!c.body.isEmpty())
            EXPECT_EQ(m_http.Get(TokenUrl()), c.body);
        else
            EXPECT_THAT(RunOnce([&] { m_http.Get(TokenUrl()); }),
                        ThrowsMessage<EclHttpError>(StrEq("HTTP/1.1 503 Service Unavailable")));
    }
}

TEST_F(TokenRequestTest, OverlongReplyHeadersAreNamed)
{
    for (const auto& [name, reply] : OverlongHeaderReplies(200, R"({"access_token":"t"})")) {
        SCOPED_TRACE(name);
        Rnds().Auth().SetReply("GET", "/api/token", reply);
        // The message must start with the headers-too-long words and must never speak of memory.
        EXPECT_THAT(ClinicWordsOf<EclSocketError>([&] { m_http.Get(TokenUrl()); }),
                    AllOf(StartsWith(HeadersTooLong), Not(HasSubstr("memory"))));
    }
}

TEST_F(TokenRequestTest, AUserAgentWithALineBreakIsRefusedBeforeSending)
{
    // CR LF inside the agent would start a new header line; the request must fail with nothing
    // sent.
    m_http.UserAgent = QStringLiteral("agent\r\nX-Injected: 1");
    EXPECT_THROW(m_http.Get(TokenUrl()), EclSocketError);
    EXPECT_TRUE(Rnds().Auth().Requests().empty());
}

// The time-out measures the time without a byte, not the whole transfer: a reply that trickles
// in, slower in total than the time-out but never silent that long, arrives; a silent server
// fails once the time-out has passed, not sooner. Both HTTP components, as they wait differently.
TEST_F(TokenRequestTest, TheTimeOutMeasuresSilenceNotTheWholeTransfer)
{
    constexpr int timeOut = 2000;
    MockTlsServer::Reply trickle = MockRnds::TokenReply(R"([1])");
    // trickleMs is the gap between bytes, as the next test's arithmetic shows. Each gap of 1100 ms
    // stays under the 2000 ms time-out, while the reply as a whole takes far longer.
    trickle.trickleMs = 1100;
    MockTlsServer::Reply silent = MockRnds::TokenReply("{}");
    silent.delayMs = 20000;
    struct Case
    {
        const char* name;
        bool token;
        // A reference to the locals above, which outlive the loop.
        const MockTlsServer::Reply& reply;
        bool succeeds;
    };
    const Case cases[] = {
        {"token, trickling", true, trickle, true},
        {"token, silent", true, silent, false},
        {"submission, trickling", false, trickle, true},
        {"submission, silent", false, silent, false},
    };
    // One submission object is reused for both of its cases.
    BareSubmission submission;
    submission.client.ReadTimeout = timeOut;
    m_http.TimeOut = timeOut;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both servers get the same reply every round; only the one this case calls is used.
        Rnds().Auth().SetReply("GET", "/api/token", c.reply);
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", c.reply);
        QElapsedTimer clock;
        clock.start();
        QString failure;
        // The failure is caught and turned into its clinic message, so the checks below compare it
        // rather than letting it end the test.
        try {
            if (c.token) {
                m_http.Close();
                EXPECT_EQ(m_http.Get(TokenUrl()), QStringLiteral("[1]"));
            } else {
                submission.request.Execute();
                EXPECT_EQ(submission.response.Content(), QStringLiteral("[1]"));
            }
        } catch (const Exception& e) {
            failure = ClinicWords(e);
        }
        const qint64 elapsed = clock.elapsed();
        if (c.succeeds) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            // The reply took longer than the time-out in all.
            EXPECT_GT(elapsed, timeOut);
        } else {
            EXPECT_TRUE(failure.contains(QStringLiteral("tempo limite"))) << failure.toStdString();
            // Allows 50 ms of slack below the time-out.
            EXPECT_GE(elapsed, timeOut - 50);
            // Generous: sanitizer builds run slowly.
            EXPECT_LT(elapsed, timeOut + 5000);
        }
    }
    Rnds().Auth().DropConnections();
    Rnds().Services().DropConnections();
}

// A server that sends a byte now and then, never going silent for the inactivity time-out, would
// hold the window for ever; the whole transfer is cut off at ten times that time-out.
TEST_F(TokenRequestTest, AServerThatTricklesForEverIsCutOff)
{
    // 300 bytes a byte every 40 ms: 12 s in all, while no gap comes near the inactivity time-out
    // even on a loaded machine.
    const QByteArray token(300 - 19, 'a');
    // 19 is the length of the JSON around the token, {"access_token":" plus "}, so the body is
    // exactly 300 bytes.
    MockTlsServer::Reply trickle = MockRnds::TokenReply(R"({"access_token":")" + token + R"("})");
    trickle.trickleMs = 40;
    struct Case
    {
        const char* name;
        bool token;
        int inactivityMs;
    };
    // Inactivity limits of 500 and 400 ms give cut-offs at 5000 and 4000 ms, both far short of the
    // 12 s the reply needs.
    const Case cases[] = {
        {"token, the window's events flowing", true, 500},
        {"submission, the window waiting", false, 400},
    };
    BareSubmission submission;
    Rnds().Auth().SetReply("GET", "/api/token", trickle);
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", trickle);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten times the inactivity time-out: 10 × 500 = 5000 ms for the token case.
        const int limit = 10 * c.inactivityMs;
        QElapsedTimer clock;
        clock.start();
        if (c.token) {
            m_http.TimeOut = c.inactivityMs;
            m_http.Close();
            EXPECT_THAT(ClinicWordsOf<Exception>([&] { m_http.Get(TokenUrl()); }),
                        HasSubstr("não terminou a resposta dentro do tempo limite"));
        } else {
            submission.client.ReadTimeout = c.inactivityMs;
            // The submission's own inactivity setting is ReadTimeout; the same tenfold bound must
            // apply to it.
            EXPECT_THAT(ClinicWordsOf<Exception>([&] { submission.request.Execute(); }),
                        HasSubstr("não terminou a resposta dentro do tempo limite"));
        }
        const qint64 elapsed = clock.elapsed();
        EXPECT_GE(elapsed, limit - 50);
        // The whole reply would take 12 s; generous, as sanitizer builds run slowly.
        EXPECT_LT(elapsed, limit + 4000);
    }
    // The trickle may still be sending when the request gives up; dropping connections ends it
    // here.
    Rnds().Auth().DropConnections();
    Rnds().Services().DropConnections();
}

TEST_F(TokenRequestTest, TheEventLoopRunsWhileTheRequestWaits)
{
    auto reply = MockRnds::TokenReply("{\"access_token\":\"t\"}");
    // At one tick every 20 ms, the 400 ms wait allows about 20 ticks. The bar of 5 still holds on
    // a slow machine, while a wait that blocked the loop would give none.
    reply.delayMs = 400;
    Rnds().Auth().SetReply("GET", "/api/token", reply);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
    timer.start(20);

    m_http.Get(TokenUrl());
    EXPECT_GE(ticks, 5);
}

TEST_F(TokenRequestTest, CancellingOrQuittingEndsTheWaitSilently)
{
    struct Case
    {
        const char* name;
        std::function<void(TclHttp&)> interrupt;
    };
    const Case cases[] = {
        {"cancel", [](TclHttp& http) { http.Cancel(); }},
        {"close", [](TclHttp& http) { http.Close(); }},
        {"application quits", [](TclHttp&) { QCoreApplication::exit(0); }},
    };
    auto reply = MockRnds::TokenReply("{}");
    reply.delayMs = 5000;
    Rnds().Auth().SetReply("GET", "/api/token", reply);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fires 100 ms into the 5000 ms wait, from the event loop that Get keeps running. c is
        // captured by reference and outlives the call.
        QTimer::singleShot(100, qApp, [this, &c] { c.interrupt(m_http); });
        QElapsedTimer clock;
        clock.start();
        // All three interruptions end the wait with EAbort, whichever of them happened.
        EXPECT_THROW(m_http.Get(TokenUrl()), EAbort);
        // Well before the reply would have come; generous, as sanitizer builds run slowly.
        EXPECT_LT(clock.elapsed(), 4000);
        // The component is idle again afterwards, so it can be used for the next case.
        EXPECT_FALSE(m_http.Active());
        // Ends the delayed reply still pending on the server before the next case starts.
        Rnds().Auth().DropConnections();
    }
    // Told to quit, Qt starts no event loop until the application's own has run once more;
    // the other tests need it running.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    // exec returns when the queued exit runs, which leaves the application able to run event loops
    // again.
    QCoreApplication::exec();
}

// A token request made while another runs fails at once, reported as the transfer's failures are,
// so the clinic reads it in Portuguese too; the running one goes on.
TEST_F(TokenRequestTest, ARequestWhileAnotherRunsIsToldInPortuguese)
{
    auto slow = MockRnds::TokenReply("{}");
    slow.delayMs = 300;
    Rnds().Auth().SetReply("GET", "/api/token", slow);
    // Kept as "not tried" if the timer never fires, so the final comparison shows that too.
    std::string overlapping = "not tried";
    // The context ends with the test, and with it a call that never came.
    const QObject context;
    // At 50 ms, inside the first Get's 300 ms wait, a second Get on the same object runs from the
    // event loop.
    QTimer::singleShot(50, &context,
                       [&] { overlapping = ClinicWordsOf<EclSocketError>([&] { m_http.Get(TokenUrl()); }); });
    // The running request still finishes with its own body.
    EXPECT_EQ(m_http.Get(TokenUrl()), QStringLiteral("{}"));
    EXPECT_EQ(overlapping, "Não foi possível concluir a comunicação com o servidor de autorização.\r\nDetalhe técnico: "
                           "The HTTP client is busy with another request");
}

class RestTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        m_client.SetBaseURL(Rnds().ServicesBaseUrl());
        m_client.CAFile = Rnds().CaFile();
        // Set to match the user agent that the token component sends by default.
        m_client.UserAgent = QStringLiteral("Mozilla/4.0 (compatible; Clever Internet Suite)");
        m_request.Client = &m_client;
        m_request.Response = &m_response;
        m_request.Method = TRESTRequestMethod::rmPOST;
        m_request.Resource = QStringLiteral("fhir/r4/Bundle");
        // Both header parameters are added once with empty values and filled in by Post.
        // X-Authorization-Server is not encoded; Authorization keeps the default, which the 303
        // test shows turning a space into %20.
        m_request.Params.Add(QStringLiteral("X-Authorization-Server"), QString(),
                             TRESTRequestParameterKind::pkHTTPHEADER, poDoNotEncode);
        m_request.Params.Add(QStringLiteral("Authorization"), QString(), TRESTRequestParameterKind::pkHTTPHEADER);
    }

    // Fills in both header values, replaces the body and runs the request. m_response holds the
    // result, and any exception from Execute reaches the caller.
    void Post(const QString& token, const QString& responsible, const QString& body)
    {
        m_request.Params.ParameterByName(QStringLiteral("X-Authorization-Server"))->Value =
            QStringLiteral("Bearer ") + token;
        m_request.Params.ParameterByName(QStringLiteral("Authorization"))->Value = responsible;
        // Cleared so that each call sends only its own body.
        m_request.ClearBody();
        m_request.AddBody(body, QStringLiteral("application/json+fhir"));
        m_request.Execute();
    }

    TRESTClient m_client;
    TRESTRequest m_request;
    TRESTResponse m_response;
};

TEST_F(RestTest, PostsTheBodyWithTheHeadersInOrder)
{
    // CR LF and accented letters must reach the server byte for byte as UTF-8.
    const QString body = QStringLiteral("{\r\n  \"lotNumber\": \"ação ª\"\r\n}");
    Post(QStringLiteral("abc.DEF-1"), QStringLiteral("123.456.789-09"), body);

    const auto requests = Rnds().Services().Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/fhir/r4/Bundle");
    // The two parameters come in the order they were added, before the client's own fields;
    // Content-Length comes last.
    const std::vector<QByteArray> names{"Host",   "X-Authorization-Server", "Authorization", "Content-Type",
                                        "Accept", "Accept-Charset",         "User-Agent",    "Content-Length"};
    EXPECT_EQ(headerNames(r), names);
    EXPECT_EQ(r.HeaderValue("X-Authorization-Server"), "Bearer abc.DEF-1");
    EXPECT_EQ(r.HeaderValue("Authorization"), "123.456.789-09");
    EXPECT_EQ(r.HeaderValue("Content-Type"), "application/json+fhir");
    EXPECT_EQ(r.HeaderValue("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(r.HeaderValue("Accept-Charset"), "utf-8, *;q=0.8");
    EXPECT_EQ(r.HeaderValue("User-Agent"), "Mozilla/4.0 (compatible; Clever Internet Suite)");
    EXPECT_EQ(r.body, body.toUtf8());
    // No UTF-8 byte-order mark is put in front of the body.
    EXPECT_FALSE(r.body.startsWith("\xEF\xBB\xBF"));
    // The submission never presents a client certificate.
    EXPECT_TRUE(Rnds().Services().Handshakes().at(0).clientCertificate.isEmpty());
}

TEST_F(RestTest, AnUnencodedHeaderValueCannotCarryALineBreak)
{
    // This header goes out unencoded, so control characters in it must be refused: CR LF, a lone
    // LF and the byte 0x01.
    for (const char* token : {"abc\r\nX-Injected: 1", "abc\ndef", "abc\x01"}) {
        SCOPED_TRACE(token);
        EXPECT_THROW(Post(QString::fromLatin1(token), QStringLiteral("1"), QStringLiteral("{}")), ERESTException);
    }
    // None of the refused posts reached the server.
    EXPECT_TRUE(Rnds().Services().Requests().empty());
}

TEST_F(RestTest, NoHeaderCanCarryAnotherHeader)
{
    struct Case
    {
        const char* name;
        std::function<void(TRESTClient&, TRESTRequest&)> arrange;
    };
    const Case cases[] = {
        {"line break in a parameter's name",
         [](TRESTClient&, TRESTRequest& r) {
             r.Params.Add(QStringLiteral("X-A: 1\r\nX-Injected"), QStringLiteral("2"),
                          TRESTRequestParameterKind::pkHTTPHEADER);
         }},
        {"colon in a parameter's name",
         [](TRESTClient&, TRESTRequest& r) {
             r.Params.Add(QStringLiteral("X-A: b"), QStringLiteral("2"), TRESTRequestParameterKind::pkHTTPHEADER);
         }},
        {"empty parameter name",
         [](TRESTClient&, TRESTRequest& r) {
             r.Params.Add(QString(), QStringLiteral("2"), TRESTRequestParameterKind::pkHTTPHEADER);
         }},
        {"line break in the user agent",
         [](TRESTClient& c, TRESTRequest&) { c.UserAgent = QStringLiteral("agent\nX-Injected: 1"); }},
        {"line break in Accept", [](TRESTClient& c, TRESTRequest&) { c.Accept = QStringLiteral("*/*\r\n"); }},
        {"line break in Accept-Charset",
         [](TRESTClient& c, TRESTRequest&) { c.AcceptCharset = QStringLiteral("utf-8\rX: 1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client and request for each case, so no case's change carries into the next.
        TRESTClient client(Rnds().ServicesBaseUrl());
        client.CAFile = Rnds().CaFile();
        TRESTRequest request;
        request.Client = &client;
        request.Method = TRESTRequestMethod::rmPOST;
        request.AddBody(QStringLiteral("{}"), QStringLiteral("application/json"));
        c.arrange(client, request);
        EXPECT_THROW(request.Execute(), ERESTException);
    }
    // So is a body's content type.
    m_request.AddBody(QStringLiteral("{}"), QStringLiteral("application/json\r\nX-Injected: 1"));
    EXPECT_THROW(m_request.Execute(), ERESTException);
    // Every refusal happens before sending; the server recorded nothing.
    EXPECT_TRUE(Rnds().Services().Requests().empty());
}

TEST_F(RestTest, TheResponseIsFilledAsReceived)
{
    struct Case
    {
        const char* name;
        MockTlsServer::Reply reply;
        int status;
        QStringList headers;
        QString content;
    };
    MockTlsServer::Reply text;
    text.status = 400;
    text.reason = "Bad Request";
    // Each header is shown as Name=Value, split at the first colon only, so "a=b: c" stays whole.
    text.headers = {{"Content-Type", "text/plain; charset=iso-8859-1"}, {"X-Trace", "a=b: c"}};
    // "inválido" is 8 bytes in Latin-1, hence Content-Length=8.
    text.body = QStringLiteral("inválido").toLatin1();
    MockTlsServer::Reply empty;
    empty.status = 204;
    empty.reason = "No Content";
    empty.headers = {{"Content-Length", "0"}};
    MockTlsServer::Reply image;
    image.headers = {{"Content-Type", "image/png"}};
    // Four bytes of a non-text type: Content stays empty although the length is reported.
    image.body = "\x89PNG";
    MockTlsServer::Reply bare;
    // No header lines at all: Headers is empty and the body is still read as UTF-8.
    bare.bareHeaders = true;
    bare.body = "sem cabe\xC3\xA7"
                "alhos";
    auto gzip = MockRnds::JsonReply(422, "Unprocessable Entity", R"({"issue":[]})");
    // Content-Length=32 is the size of the compressed body, while Content is the inflated
    // 12-character text.
    gzip.gzip = true;
    const Case cases[] = {
        {"JSON",
         MockRnds::JsonReply(201, "Created", R"({"id":"1"})"),
         201,
         {QStringLiteral("Content-Type=application/json; charset=utf-8"), QStringLiteral("Content-Length=10")},
         QStringLiteral(R"({"id":"1"})")},
        {"text",
         text,
         400,
         {QStringLiteral("Content-Type=text/plain; charset=iso-8859-1"), QStringLiteral("X-Trace=a=b: c"),
          QStringLiteral("Content-Length=8")},
         QStringLiteral("inválido")},
        {"empty", empty, 204, {QStringLiteral("Content-Length=0")}, QString()},
        {"not text",
         image,
         200,
         {QStringLiteral("Content-Type=image/png"), QStringLiteral("Content-Length=4")},
         QString()},
        {"no headers", bare, 200, {}, QStringLiteral("sem cabeçalhos")},
        {"gzip",
         gzip,
         422,
         {QStringLiteral("Content-Type=application/json; charset=utf-8"), QStringLiteral("Content-Encoding=gzip"),
          QStringLiteral("Content-Length=32")},
         QStringLiteral(R"({"issue":[]})")},
    };
    // The same m_response is refilled in each case, so every field must be overwritten, not merged
    // with the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", c.reply);
        EXPECT_NO_THROW(Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")));
        EXPECT_EQ(m_response.StatusCode(), c.status);
        EXPECT_EQ(m_response.Headers(), c.headers);
        EXPECT_EQ(m_response.Content(), c.content);
    }
}

// The status is curl's reading of the final response; the header lines are that response's.
TEST_F(RestTest, TheStatusAndHeadersAreThoseOfTheFinalResponse)
{
    struct Case
    {
        const char* name;
        QByteArray head;
        int status;
        QString statusLine;
        QStringList headers;
    };
    // A header whose name begins like a version must not start a new response. Doubled blanks are
    // reduced to single ones in StatusLine. An interim 100 response's headers are dropped.
    const Case cases[] = {
        {"a header named like a version",
         "HTTP/1.1 201 Created\r\nX-A: 1\r\nHTTP/2-Settings: x\r\nX-B: 2\r\nContent-Length: 2\r\n\r\n",
         201,
         QStringLiteral("HTTP/1.1 201 Created"),
         {QStringLiteral("X-A=1"), QStringLiteral("HTTP/2-Settings=x"), QStringLiteral("X-B=2"),
          QStringLiteral("Content-Length=2")}},
        {"two blanks before the code",
         "HTTP/1.1  201 Created\r\nContent-Length: 2\r\n\r\n",
         201,
         QStringLiteral("HTTP/1.1 201 Created"),
         {QStringLiteral("Content-Length=2")}},
        {"two blanks before a server error",
         "HTTP/1.1  503  Service Unavailable\r\nContent-Length: 2\r\n\r\n",
         503,
         QStringLiteral("HTTP/1.1 503 Service Unavailable"),
         {QStringLiteral("Content-Length=2")}},
        {"an interim response first",
         "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 201 Created\r\nX-Final: 1\r\n"
         "Content-Length: 2\r\n\r\n",
         201,
         QStringLiteral("HTTP/1.1 201 Created"),
         {QStringLiteral("X-Final=1"), QStringLiteral("Content-Length=2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", MockTlsServer::Raw(c.head, "{}"));
        const auto post = [&] { Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")); };
        // Only statuses of 500 and above raise ERequestError; the checks below show that the
        // response is filled either way.
        if (c.status < 500)
            EXPECT_NO_THROW(post());
        else
            EXPECT_THAT(RunOnce(post), ThrowsMessage<ERequestError>(StrEq(c.statusLine.toStdString())));
        EXPECT_EQ(m_response.StatusCode(), c.status);
        EXPECT_EQ(m_response.StatusLine(), c.statusLine);
        EXPECT_EQ(m_response.Headers(), c.headers);
        EXPECT_EQ(m_response.Content(), QStringLiteral("{}"));
    }
}

TEST_F(RestTest, AServerErrorFillsTheResponseThenRaisesTheStatusLine)
{
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle",
                               MockRnds::JsonReply(503, "Service Unavailable", R"({"error":"down"})"));
    EXPECT_THAT(RunOnce([&] { Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")); }),
                ThrowsMessage<ERequestError>(StrEq("HTTP/1.1 503 Service Unavailable")));
    EXPECT_EQ(m_response.StatusCode(), 503);
    EXPECT_EQ(m_response.Content(), QStringLiteral(R"({"error":"down"})"));
}

TEST_F(RestTest, AResponseThatCannotBeReadKeepsNothingOfTheLastOne)
{
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", MockRnds::JsonReply(201, "Created", R"({"id":"1"})"));
    Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}"));
    ASSERT_EQ(m_response.Content(), QStringLiteral(R"({"id":"1"})"));

    auto corrupt = MockRnds::JsonReply(422, "Unprocessable Entity", "definitely not gzip");
    corrupt.headers.emplace_back("Content-Encoding", "gzip");
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", corrupt);
    EXPECT_THROW(Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")), ERESTException);
    // The status survives, while the content and raw bytes from the earlier response are cleared.
    EXPECT_EQ(m_response.StatusCode(), 422);
    EXPECT_TRUE(m_response.Content().isEmpty());
    EXPECT_TRUE(m_response.RawBytes().isEmpty());
}

TEST_F(RestTest, AnOversizedResponseIsCutOff)
{
    MockTlsServer::Reply huge = MockRnds::JsonReply(201, "Created", "{}");
    // Spaces, one byte over net::MaxBodySize.
    huge.body = QByteArray(net::MaxBodySize + 1, ' ');
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", huge);
    EXPECT_THAT(
        ClinicWordsOf<ERESTException>([&] { Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")); }),
        StrEq("REST request failed: A resposta do servidor é grande demais.\r\nDetalhe técnico: The response is too "
              "large"));
}

TEST_F(RestTest, TransportFailuresAreRaisedWithTheTransportsMessage)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
    };
    // The server closes without a reply.
    MockTlsServer::Reply hangUp;
    hangUp.hangUp = true;
    MockTlsServer::Reply slow = MockRnds::JsonReply(201, "Created", "{}");
    slow.delayMs = 5000;
    const Case cases[] = {
        {"connection refused", [this] { m_client.SetBaseURL(QStringLiteral("https://127.0.0.1:1/api/")); }},
        {"hang-up", [this, hangUp] { Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", hangUp); }},
        {"untrusted server", [this] { Rnds().Services().PresentUntrustedCertificate(true); }},
        {"no trust for the test root", [this] { m_client.CAFile.clear(); }},
        {"read time-out",
         [this, slow] {
             m_client.ReadTimeout = 300;
             Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", slow);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the URL, the CA file and a closed connection that an earlier case may have
        // changed, before applying this case's change.
        Rnds().Reset();
        m_client.SetBaseURL(Rnds().ServicesBaseUrl());
        m_client.CAFile = Rnds().CaFile();
        m_client.Disconnect();
        c.arrange();
        // A transport failure, not a status error, and the transport's own words follow the prefix.
        const QString prefix = QStringLiteral("REST request failed: ");
        // Gt(prefix.size() + 5) demands at least six characters of transport detail after the
        // prefix.
        const auto length = [](const QString& message) { return message.size(); };
        // Matches ERESTException but not its ERequestError subtype, so a status error would fail
        // the check.
        EXPECT_THAT(
            RunOnce([&] { Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")); }),
            Throws<ERESTException>(AllOf(
                Not(WhenDynamicCastTo<const ERequestError&>(_)),
                Property("what", &ERESTException::what, StartsWith(prefix.toStdString())),
                Property("Message", &ERESTException::Message, ResultOf("its length", length, Gt(prefix.size() + 5))))));
    }
}

TEST_F(RestTest, RedirectsAreFollowedUpToFive)
{
    const auto redirect = [](const QByteArray& to) {
        MockTlsServer::Reply r;
        r.status = 307;
        r.reason = "Temporary Redirect";
        r.headers = {{"Location", to}};
        return r;
    };
    auto& services = Rnds().Services();
    services.SetReply("POST", "/api/fhir/r4/Bundle", redirect("/api/r1"));
    // The chain runs Bundle, r1, r2, r3, r4, r5. The redirect set here for r5 is replaced just
    // below by the final answer.
    for (int i = 1; i <= 5; ++i)
        services.SetReply("POST", "/api/r" + QByteArray::number(i), redirect("/api/r" + QByteArray::number(i + 1)));
    services.SetReply("POST", "/api/r5", MockRnds::JsonReply(201, "Created", "{}"));

    // Five redirects: the POST, r1 .. r4 each send one on, r5 answers.
    EXPECT_NO_THROW(Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{\"a\":1}")));
    EXPECT_EQ(m_response.StatusCode(), 201);
    // The last request, at r5, still carries the body: each 307 keeps the method and the body.
    EXPECT_EQ(services.Requests().back().body, "{\"a\":1}");

    // One more hop makes six redirects, which must end in an exception.
    services.SetReply("POST", "/api/r5", redirect("/api/r6"));
    services.SetReply("POST", "/api/r6", MockRnds::JsonReply(201, "Created", "{}"));
    EXPECT_THROW(Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")), ERESTException);
}

TEST_F(RestTest, AFoldedReplyAfterAnEarlierSubmissionIsReadSafely)
{
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle",
                               MockRnds::JsonReply(201, "Created", R"({"id":"primeiro"})"));
    Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}"));
    ASSERT_EQ(m_response.StatusCode(), 201);

    MockTlsServer::Reply folded;
    // The status line is followed at once by a line that starts with a space, a continuation with
    // no field before it.
    folded.rawHead = "HTTP/1.1 201 Created\r\n X-Folded: continued\r\nContent-Type: application/json\r\n"
                     "Content-Length: 17\r\n\r\n";
    folded.body = R"({"id":"segundo"})";
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", folded);
    // A folded line with no header before it is malformed: the reply is refused, clearly, and
    // nothing of the first reply's headers is read in its place.
    EXPECT_THAT(
        ClinicWordsOf<ERESTException>([&] { Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")); }),
        HasSubstr("cabeçalhos malformados"));
    // The malformed reply was still requested; it is the reading that fails, not the sending.
    EXPECT_EQ(Rnds().Services().Requests().size(), 2u);

    // The next submission is not affected.
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle",
                               MockRnds::JsonReply(201, "Created", R"({"id":"terceiro"})"));
    Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}"));
    EXPECT_EQ(m_response.Content(), QStringLiteral(R"({"id":"terceiro"})"));
}

// An option that libcurl refuses must stop the request: sent without it, it would go out with
// weaker TLS or to a protocol never meant.
TEST_F(RestTest, ARefusedOptionFailsTheRequestBeforeAnythingIsSent)
{
    // The options listed in options and names must stay in the same order; names[i] is the text
    // expected in both messages for options[i].
    const CURLoption options[] = {CURLOPT_SSLVERSION,    CURLOPT_SSL_VERIFYPEER, CURLOPT_SSL_VERIFYHOST,
                                  CURLOPT_PROTOCOLS_STR, CURLOPT_CAINFO,         CURLOPT_CONNECTTIMEOUT_MS};
    const char* names[] = {"CURLOPT_SSLVERSION",    "CURLOPT_SSL_VERIFYPEER", "CURLOPT_SSL_VERIFYHOST",
                           "CURLOPT_PROTOCOLS_STR", "CURLOPT_CAINFO",         "CURLOPT_CONNECTTIMEOUT_MS"};
    TclHttp http;
    http.CAFile = Rnds().CaFile();
    for (std::size_t i = 0; i < std::size(options); ++i) {
        SCOPED_TRACE(names[i]);
        // Refuses only this round's option; both clients get the same predicate.
        const auto refuses = [refused = options[i]](CURLoption option) { return option == refused; };
        m_client.Transfer().RefusesOption = refuses;
        http.Transfer().RefusesOption = refuses;
        EXPECT_THAT(ClinicWordsOf<ERESTException>(
                        [&] { Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")); }),
                    AllOf(StartsWith("REST request failed: "), HasSubstr(names[i])));
        EXPECT_THAT(ClinicWordsOf<EclSocketError>([&] { http.Get(Rnds().AuthBaseUrl() + QStringLiteral("token")); }),
                    HasSubstr(names[i]));
    }
    // Only m_client's hook is cleared here; http is a local object.
    m_client.Transfer().RefusesOption = {};
    // No handshake on either server across all six rounds: each refusal stopped its request before
    // it connected.
    EXPECT_TRUE(Rnds().Services().Handshakes().empty());
    EXPECT_TRUE(Rnds().Auth().Handshakes().empty());
    // Nothing is left behind: the next request goes out in full.
    EXPECT_NO_THROW(Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")));
    EXPECT_EQ(Rnds().Services().Requests().size(), 1u);
}

// A request that has no client fails before any transfer, reported as the transfer's failures are,
// so the clinic reads it in Portuguese too.
TEST_F(RestTest, ARequestWithoutAClientIsToldInPortuguese)
{
    TRESTRequest orphan;
    // The message has the same shape as a transfer failure: a Portuguese sentence, then the
    // technical detail.
    EXPECT_THAT(ClinicWordsOf<ERESTException>([&] { orphan.Execute(); }),
                StrEq("REST request failed: Não foi possível concluir a comunicação com o servidor.\r\nDetalhe "
                      "técnico: the request has no client"));
}

TEST_F(RestTest, ARedirectOnTheSameServerKeepsTheMethodAndTheBody)
{
    struct Case
    {
        int status;
        QByteArray reason;
        bool absolute;
        // A 307 or 308 says the request was not handled; a 301 or 302 says nothing of that, and
        // the document is not sent again: the redirect is the response.
        bool followed;
    };
    // Each status is tried with a relative or an absolute Location on the same server.
    const Case cases[] = {
        {301, "Moved Permanently", false, false},
        {302, "Found", true, false},
        {307, "Temporary Redirect", true, true},
        {308, "Permanent Redirect", false, true},
    };
    const QByteArray document = R"({"resourceType":"Bundle","type":"document"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Rnds().Reset();
        MockTlsServer::Reply redirect;
        redirect.status = c.status;
        redirect.reason = c.reason;
        const QByteArray path = "/api/destino";
        redirect.headers = {{"Location", c.absolute ? Rnds().ServicesBaseUrl().toUtf8() + "destino" : path}};
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", redirect);
        Rnds().Services().SetReply("POST", path, MockRnds::JsonReply(201, "Created", R"({"id":"1"})"));
        // A GET reply on the same path, so a follow that switched to GET would return
        // {"login":true} instead of 201.
        Rnds().Services().SetReply("GET", path, MockRnds::JsonReply(200, "OK", R"({"login":true})"));

        Post(QStringLiteral("tok"), QStringLiteral("1"), QString::fromUtf8(document));

        const auto requests = Rnds().Services().Requests();
        if (!c.followed) {
            EXPECT_EQ(m_response.StatusCode(), c.status);
            // SeeOtherStatusLine stays empty for any status other than 303.
            EXPECT_TRUE(m_response.SeeOtherStatusLine().isEmpty());
            ASSERT_EQ(requests.size(), 1u);
            continue;
        }
        EXPECT_EQ(m_response.StatusCode(), 201);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].target, path);
        // The second POST carries the same document, its content type and the token header.
        EXPECT_EQ(requests[1].body, document);
        EXPECT_EQ(requests[1].HeaderValue("Content-Type"), "application/json+fhir");
        EXPECT_EQ(requests[1].HeaderValue("X-Authorization-Server"), "Bearer tok");
    }
}

// A 303 says the document was taken and the result is elsewhere: that is fetched with a GET,
// without the document or its type, and the other headers go along as to any page of the same
// server. Redirects after it keep the GET.
TEST_F(RestTest, ASeeOtherIsFetchedWithAGetAndTheDocumentGoesOnce)
{
    struct Case
    {
        const char* name;
        QByteArray location;
        // The replies to GETs, by path.
        std::vector<std::pair<QByteArray, MockTlsServer::Reply>> pages;
        std::vector<QByteArray> gets;
        int status;
        QString content;
    };
    const auto redirect = [](int status, const QByteArray& reason, const QByteArray& to) {
        MockTlsServer::Reply r;
        r.status = status;
        r.reason = reason;
        r.headers = {{"Location", to}};
        return r;
    };
    // The path a See Other sends the client to, in most cases.
    const QByteArray result = "/api/fhir/r4/Bundle/abc";
    const auto found = MockRnds::JsonReply(200, "OK", R"({"id":"abc"})");
    const auto missing = MockRnds::JsonReply(404, "Not Found", R"({"issue":[]})");
    const Case cases[] = {
        {"a path", result, {{result, found}}, {result}, 200, QStringLiteral(R"({"id":"abc"})")},
        {"an absolute address",
         Rnds().ServicesBaseUrl().toUtf8() + "fhir/r4/Bundle/abc",
         {{result, found}},
         {result},
         200,
         QStringLiteral(R"({"id":"abc"})")},
        {"a result that is not there", result, {{result, missing}}, {result}, 404, QStringLiteral(R"({"issue":[]})")},
        {"then a temporary redirect",
         "/api/a",
         {{"/api/a", redirect(307, "Temporary Redirect", result)}, {result, found}},
         {"/api/a", result},
         200,
         QStringLiteral(R"({"id":"abc"})")},
    };
    const QByteArray document = R"({"resourceType":"Bundle","type":"document"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        auto& services = Rnds().Services();
        services.SetReply("POST", "/api/fhir/r4/Bundle", redirect(303, "See Other", c.location));
        for (const auto& [path, reply] : c.pages) {
            services.SetReply("GET", path, reply);
            // POST replies on the same paths: a POST wrongly kept after the 303 would show as 201
            // "{}".
            services.SetReply("POST", path, MockRnds::JsonReply(201, "Created", "{}"));
        }

        // "1 2" goes out percent-encoded as "1%202", the default encoding for the Authorization
        // parameter.
        EXPECT_NO_THROW(Post(QStringLiteral("tok"), QStringLiteral("1 2"), QString::fromUtf8(document)));

        EXPECT_EQ(m_response.StatusCode(), c.status);
        EXPECT_EQ(m_response.Content(), c.content);
        const auto requests = services.Requests();
        // One POST, then one GET for each path in gets.
        ASSERT_EQ(requests.size(), 1 + c.gets.size());
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, document);
        for (std::size_t i = 0; i < c.gets.size(); ++i) {
            const auto& get = requests[i + 1];
            EXPECT_EQ(get.method, "GET");
            EXPECT_EQ(get.target, c.gets[i]);
            EXPECT_TRUE(get.body.isEmpty());
            // The GETs carry neither the document's type nor its length.
            EXPECT_FALSE(get.HasHeader("Content-Type"));
            EXPECT_FALSE(get.HasHeader("Content-Length"));
            EXPECT_EQ(get.HeaderValue("X-Authorization-Server"), "Bearer tok");
            EXPECT_EQ(get.HeaderValue("Authorization"), "1%202");
            EXPECT_EQ(get.HeaderValue("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
        }
    }
}

// The token goes only to the services server: a redirect elsewhere is not followed, and it is
// the response.
TEST_F(RestTest, ARedirectToAnotherServerIsTheResponse)
{
    const QString elsewhere = Rnds().AuthBaseUrl() + QStringLiteral("destino");
    // Same host and port as the services server but plain http, so a different scheme counts as
    // another server.
    const QString otherScheme = QStringLiteral("http://127.0.0.1:%1/api/destino").arg(Rnds().Services().Port());
    for (const int status : {303, 307}) {
        for (const QString& location : {elsewhere, otherScheme}) {
            SCOPED_TRACE(status);
            SCOPED_TRACE(location.toStdString());
            Rnds().Reset();
            MockTlsServer::Reply redirect;
            redirect.status = status;
            redirect.reason = status == 303 ? "See Other" : "Temporary Redirect";
            redirect.headers = {{"Location", location.toUtf8()}};
            Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", redirect);
            Rnds().Auth().SetReply("POST", "/api/destino", MockRnds::JsonReply(201, "Created", "{}"));
            Rnds().Auth().SetReply("GET", "/api/destino", MockRnds::JsonReply(200, "OK", "{}"));

            EXPECT_NO_THROW(Post(QStringLiteral("tok"), QStringLiteral("1"), QStringLiteral("{}")));

            EXPECT_EQ(m_response.StatusCode(), status);
            // The Location comes back unchanged for the caller to read.
            EXPECT_EQ(m_response.HeaderValue(QStringLiteral("Location")), location);
            EXPECT_EQ(Rnds().Services().Requests().size(), 1u);
            EXPECT_TRUE(Rnds().Auth().Handshakes().empty());
            EXPECT_TRUE(Rnds().Auth().Requests().empty());
        }
    }
}

// Fields after a chunked body are trailers: the status, the headers and the reading of the body
// are those of the header block, even when the body is empty.
TEST_F(RestTest, TrailersChangeNothingOfTheResponse)
{
    struct Case
    {
        const char* name;
        QByteArray head;
        QByteArray chunked;
        int status;
        QStringList headers;
        QString content;
    };
    // In the third case "ação" is 6 bytes in UTF-8, hence the chunk size 6. The last case's
    // trailer Location must not replace /api/y.
    const Case cases[] = {
        {"a server error with an empty body",
         "HTTP/1.1 503 Service Unavailable\r\nLocation: /api/x\r\nTransfer-Encoding: chunked\r\n\r\n",
         "0\r\nX-Trailer: 1\r\n\r\n",
         503,
         {QStringLiteral("Location=/api/x"), QStringLiteral("Transfer-Encoding=chunked")},
         QString()},
        {"an encoding named after a plain body",
         "HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
         "6\r\naceito\r\n0\r\nContent-Encoding: gzip\r\n\r\n",
         201,
         {QStringLiteral("Content-Type=text/plain"), QStringLiteral("Transfer-Encoding=chunked")},
         QStringLiteral("aceito")},
        {"a charset named after the body",
         "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n",
         "6\r\na\xC3\xA7\xC3\xA3o\r\n0\r\nContent-Type: text/plain; charset=utf-16\r\n\r\n",
         201,
         {QStringLiteral("Transfer-Encoding=chunked")},
         QStringLiteral("ação")},
        {"an interim response first and an empty body",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nLocation: /api/y\r\n"
         "Transfer-Encoding: chunked\r\n\r\n",
         "0\r\nX-Trailer: 1\r\nLocation: /api/z\r\n\r\n",
         201,
         {QStringLiteral("Location=/api/y"), QStringLiteral("Transfer-Encoding=chunked")},
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", MockTlsServer::Raw(c.head, c.chunked));
        const auto post = [&] { Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")); };
        // As above, only a 500-class status raises, and the response is checked in both branches.
        if (c.status < 500)
            EXPECT_NO_THROW(post());
        else
            EXPECT_THAT(RunOnce(post), ThrowsMessage<ERequestError>(StrEq("HTTP/1.1 503 Service Unavailable")));
        EXPECT_EQ(m_response.StatusCode(), c.status);
        EXPECT_EQ(m_response.Headers(), c.headers);
        EXPECT_EQ(m_response.Content(), c.content);
    }
}

TEST_F(RestTest, OverlongResponseHeadersAreNamed)
{
    for (const auto& [name, reply] : OverlongHeaderReplies(201, "{}")) {
        SCOPED_TRACE(name);
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", reply);
        EXPECT_THAT(ClinicWordsOf<ERESTException>(
                        [&] { Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}")); }),
                    AllOf(StartsWith(std::string("REST request failed: ") + HeadersTooLong), Not(HasSubstr("memory"))));
    }
}

// Headers longer than curl can send at all are refused before connecting, by name.
TEST_F(RestTest, RequestHeadersTooLongToSendAreNamed)
{
    // A token of 1 MiB makes the headers too large for curl to send.
    const QString huge(1024 * 1024, u'x');
    EXPECT_THAT(ClinicWordsOf<ERESTException>([&] { Post(huge, QStringLiteral("1"), QStringLiteral("{}")); }),

                AllOf(StartsWith("REST request failed: Os cabeçalhos da requisição são longos demais"),
                      Not(HasSubstr("memory"))));
    // Refused before connecting: no handshake reached the server.
    EXPECT_TRUE(Rnds().Services().Handshakes().empty());
    // Well within the bound, the same token goes out whole.
    const QString large(16 * 1024, u'x');
    EXPECT_NO_THROW(Post(large, QStringLiteral("1"), QStringLiteral("{}")));
    ASSERT_EQ(Rnds().Services().Requests().size(), 1u);
    EXPECT_EQ(Rnds().Services().Requests()[0].HeaderValue("X-Authorization-Server"), "Bearer " + large.toUtf8());
}

// A proxy's answer to CONNECT is no part of the response: the status and headers shown are the
// server's.
TEST_F(RestTest, ThroughAProxyTheResponseIsTheServersOwn)
{
    ConnectProxy proxy;
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(proxy.Port());
    // libcurl reads the https_proxy variable, so the next connection goes through the proxy.
    ASSERT_EQ(setenv("https_proxy", address.constData(), 1), 0);
    // Runs on every exit from the test, disconnecting and removing the variable so later tests
    // connect directly.
    const auto noProxy = qScopeGuard([this] {
        m_client.Disconnect();
        unsetenv("https_proxy");
    });
    // Closes any kept connection, so the post opens a new one through the proxy.
    m_client.Disconnect();

    Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}"));

    // The proxy was asked for the services server's own host and port.
    EXPECT_EQ(proxy.Target(), "127.0.0.1:" + QByteArray::number(Rnds().Services().Port()));
    EXPECT_EQ(m_response.StatusCode(), 201);
    EXPECT_EQ(m_response.StatusLine(), QStringLiteral("HTTP/1.1 201 Created"));
    // The proxy's X-Proxy field is absent: these are exactly the server's two headers.
    EXPECT_EQ(m_response.Headers(), (QStringList{QStringLiteral("Content-Type=application/json; charset=utf-8"),
                                                 QStringLiteral("Content-Length=54")}));
    EXPECT_EQ(Rnds().Services().Requests().size(), 1u);
}

TEST_F(RestTest, TheBaseAddressIsJoinedWithOneSlash)
{
    // The base address is tried both with and without its trailing slash.
    for (const QString& base : {Rnds().ServicesBaseUrl(), Rnds().ServicesBaseUrl().chopped(1)}) {
        m_client.SetBaseURL(base);
        // The stored base has no trailing slash in either case, so joining it with the resource
        // puts exactly one slash between them.
        EXPECT_FALSE(m_client.BaseURL().endsWith(u'/'));
        Post(QStringLiteral("t"), QStringLiteral("1"), QStringLiteral("{}"));
        EXPECT_EQ(Rnds().Services().Requests().back().target, "/api/fhir/r4/Bundle");
    }
}

} // namespace

// A server that took a POST and then closed the connection without a word may have handled it:
// the request goes out once, even on a connection kept open from the request before.
TEST_F(RestTest, APostTheServerTookWithoutAnsweringIsNotSentAgain)
{
    // The first POST leaves a connection open; the second goes out on it and meets a server that
    // hangs up.
    Post(QStringLiteral("tok"), QStringLiteral("1"), QStringLiteral("{\"n\":1}"));
    ASSERT_EQ(m_response.StatusCode(), 201);
    MockTlsServer::Reply silent;
    silent.hangUp = true;
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", silent);

    EXPECT_THROW(Post(QStringLiteral("tok"), QStringLiteral("1"), QStringLiteral("{\"n\":2}")), ERESTException);

    const auto requests = Rnds().Services().Requests();
    // Two requests in all: the hung-up POST went out once.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body, "{\"n\":2}");
}
