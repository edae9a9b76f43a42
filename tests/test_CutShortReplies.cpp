// Replies that end badly once the server has begun to answer: cut short, reset, malformed,
// ended without TLS's closing alert. Both HTTP components, against a server that sends exactly
// the bytes each case gives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "net/HttpReply.h"
#include "net/NetExceptions.h"
#include "net/RESTClient.h"
#include "net/TclCertificateStore.h"
#include "net/TclHttp.h"
#include "ClinicWords.h"
#include "MockRnds.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "ScriptedSubmission.h"
#include "ScriptedTlsServer.h"
#include "TestCertificates.h"

namespace {

// Both flags exist only so that the two installs run during static initialization, before any test
// body; the Qt application must be in place before the fixture's client and the scripted servers
// are used.
const bool qtApp = QtTestApplication::Install();
const bool servers = MockRnds::Install();

using Ending = ScriptedTlsServer::Ending;
using Script = ScriptedTlsServer::Script;

// Stops after the first header, without the blank line that ends the headers, so each case appends
// its own framing headers and then "\r\n".
const QByteArray Created = "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n";
const QByteArray Document = R"({"resourceType":"Bundle","id":"abc","type":"document"})";
// Twenty bytes cut from the front of Document, which is 54 bytes long; the cases that announce
// "Content-Length: 54" therefore promise the whole Document but send only this prefix.
const QByteArray CutDocument = R"({"resourceType":"Bun)";

// The submission's request, as the form sets it up, to the scripted server.
class CutShortTest : public ScriptedSubmissionTest
{
protected:
    // The message of what Execute raised; nothing when it returned.
    std::optional<QString> Execute()
    {
        // Runs the fixture's request. A failure derived from Exception becomes its ClinicWords
        // text, and an exception of any other type escapes to gtest and fails the test.
        try {
            m_request.Execute();
        } catch (const Exception& e) {
            // Keeps the thrown object with its dynamic type, so that tests can rethrow it and tell
            // EIncompleteResponse apart from other failures; the const Exception& alone would not
            // allow that.
            m_raised = std::current_exception();
            return ClinicWords(e);
        }
        return std::nullopt;
    }

    // Execute never clears this on success, so tests that rethrow it set it to nullptr before each
    // case; otherwise an earlier case's exception would be inspected.
    std::exception_ptr m_raised;
};

// A reply without Content-Length or chunks ends with the connection: only TLS's closing alert says
// that it ended where the server meant it to.
TEST_F(CutShortTest, AReplyEndedByTheConnectionIsCompleteOnlyWithTheClosingAlert)
{
    struct Case
    {
        const char* name;
        Script script;
        bool complete;
        QString content;
    };
    // Only the first case sends the whole Document. The other two send just CutDocument, so the
    // content checks also show that a failing reply keeps the bytes that did arrive.
    const Case cases[] = {
        {"close_notify", ScriptedTlsServer::Sending({Created + "\r\n" + Document}, Ending::CloseNotify), true,
         QString::fromUtf8(Document)},
        {"closed without close_notify", ScriptedTlsServer::Sending({Created + "\r\n" + CutDocument}, Ending::Close),
         false, QString::fromUtf8(CutDocument)},
        {"reset", ScriptedTlsServer::Sending({Created + "\r\n" + CutDocument}, Ending::Reset), false,
         QString::fromUtf8(CutDocument)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so that its request count reflects only this case.
        ScriptedTlsServer server;
        server.SetScript(c.script);
        m_client.SetBaseURL(server.Url(QStringLiteral("/api/")));

        const std::optional<QString> raised = Execute();

        // The expected result is no message when complete and a message otherwise; on a mismatch
        // the streamed text shows what was raised.
        EXPECT_EQ(!raised, c.complete) << raised.value_or(QString()).toStdString();
        // Even when Execute raised, the status and the partial body must still be in m_response.
        EXPECT_EQ(m_response.StatusCode(), 201);
        EXPECT_EQ(m_response.Content(), c.content);
        // Exactly one request: a reply that ended without the closing alert is not retried.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// The same three endings through TclHttp::Get: only the ending with the closing alert returns the
// body, and the other two must raise EclSocketError.
TEST_F(CutShortTest, TheTokenRequestTakesAReplyEndedByTheConnectionOnlyWithTheClosingAlert)
{
    // The headers end here with no length, so only the end of the connection marks the end of the
    // body.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
    const QByteArray token = R"({"access_token":"abc"})";
    struct Case
    {
        const char* name;
        Ending ending;
        bool complete;
    };
    const Case cases[] = {
        {"close_notify", Ending::CloseNotify, true},
        {"closed without close_notify", Ending::Close, false},
        {"reset", Ending::Reset, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer server;
        server.SetScript(ScriptedTlsServer::Sending({ok + token}, c.ending));
        TclHttp http;
        // Points the client at the test root CA file, against which the handshake with the
        // scripted server takes place.
        http.CAFile = TestCertificates::Instance().RootCaFile();
        const QString url = server.Url(QStringLiteral("/api/token"));
        if (c.complete)
            EXPECT_EQ(http.Get(url), QString::fromUtf8(token));
        else
            EXPECT_THROW(http.Get(url), EclSocketError);
    }
}

// A kept connection that the server closes while it is idle, or as the next request arrives,
// without its closing alert, is not reused: the next request goes out on a new connection, once.
TEST_F(CutShortTest, AKeptConnectionTheServerClosedDoesNotFailTheNextRequest)
{
    // Carries a Content-Length, so the client can tell where the reply ends without the connection
    // closing, and the connection may be kept for the next request.
    const QByteArray reply = Created + "Content-Length: " + QByteArray::number(Document.size()) + "\r\n\r\n" + Document;
    struct Case
    {
        const char* name;
        Ending ending;
        // How long the server keeps the connection open after its reply, and how long the client
        // waits before its next request.
        int keptMs;
        int nextAfterMs;
    };
    // With 50 ms kept and 400 ms before the next request, the server ends the connection well
    // before the client sends again. With 400 ms kept and 50 ms, the client sends on the
    // connection while the server is still holding it, and the ending comes just after.
    const Case cases[] = {
        {"closed while idle", Ending::Close, 50, 400},
        {"reset while idle", Ending::Reset, 50, 400},
        {"closed as the next request comes", Ending::Close, 400, 50},
        {"reset as the next request comes", Ending::Reset, 400, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer server;
        Script s = ScriptedTlsServer::Sending({reply}, c.ending);
        // Delays the ending by keptMs after the reply was sent.
        s.pauseMs = c.keptMs;
        server.SetScript(s);
        m_client.SetBaseURL(server.Url(QStringLiteral("/api/")));

        // Two requests in a row; the pause before the second decides which of the two timings
        // above takes place.
        for (int i = 0; i < 2; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(c.nextAfterMs));
            const std::optional<QString> raised = Execute();
            EXPECT_FALSE(raised) << raised.value_or(QString()).toStdString();
            EXPECT_EQ(m_response.Content(), QString::fromUtf8(Document));
        }
        // Two requests over two connections: the second request went out once, on a new
        // connection, and the dead connection did not make it fail.
        EXPECT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(server.Connections(), 2);
    }
}

// Once the status line came, a failure later in the reply is raised with that status, and the
// response holds the status line, the headers and as much of the body as could be read.
TEST_F(CutShortTest, AFailureAfterTheStatusLineCarriesTheStatusAndWhatArrived)
{
    // The repeated "1," body compresses to a small gzip stream; cutting its bytes in half and
    // announcing that halved length keeps the HTTP framing complete, so only the gzip stream ends
    // early.
    const QByteArray compressed = GzipCompress(R"({"issue":[)" + QByteArray(4000, '0').replace("0", "1,") + "1]}");
    const QByteArray cutGzip = compressed.left(compressed.size() / 2);
    // One byte over net::MaxBodySize, so the reply fails on its size alone.
    const QByteArray huge(net::MaxBodySize + 1, ' ');
    // The response lists headers as Name=Value strings.
    const QString json = QStringLiteral("Content-Type=application/json");
    struct Case
    {
        const char* name;
        Script script;
        QStringList headers;
        // The content, where the case sets it.
        std::optional<QString> content;
    };
    // For the mid-body reset, the first write carries the headers and 8 bytes and the second
    // carries the remaining 12, so all 20 bytes of CutDocument arrive before the reset. For the
    // broken chunk, the first 8-byte chunk is read and then "zz" is not a hexadecimal size, so
    // only those 8 bytes are kept. The corrupt body's Content-Length of 19 is the exact length of
    // "definitely not gzip", and nothing of it inflates, so the content is empty.
    const Case cases[] = {
        {"a body shorter than its Content-Length",
         ScriptedTlsServer::Sending({Created + "Content-Length: 54\r\n\r\n" + CutDocument}, Ending::CloseNotify),
         {json, QStringLiteral("Content-Length=54")},
         QString::fromUtf8(CutDocument)},
        {"a reset in the middle of the body",
         ScriptedTlsServer::Sending({Created + "Content-Length: 54\r\n\r\n" + CutDocument.left(8), CutDocument.mid(8)},
                                    Ending::Reset),
         {json, QStringLiteral("Content-Length=54")},
         QString::fromUtf8(CutDocument)},
        {"a corrupt compressed body",
         ScriptedTlsServer::Sending(
             {Created + "Content-Encoding: gzip\r\nContent-Length: 19\r\n\r\ndefinitely not gzip"},
             Ending::CloseNotify),
         {json, QStringLiteral("Content-Encoding=gzip"), QStringLiteral("Content-Length=19")},
         QString()},
        {"a compressed body cut short",
         ScriptedTlsServer::Sending({Created + "Content-Encoding: gzip\r\nContent-Length: " +
                                     QByteArray::number(cutGzip.size()) + "\r\n\r\n" + cutGzip},
                                    Ending::CloseNotify),
         {json, QStringLiteral("Content-Encoding=gzip"), QStringLiteral("Content-Length=%1").arg(cutGzip.size())},
         std::nullopt},
        {"a body over the size limit",
         ScriptedTlsServer::Sending({Created + "Content-Length: " + QByteArray::number(huge.size()) + "\r\n\r\n", huge},
                                    Ending::CloseNotify),
         {json, QStringLiteral("Content-Length=%1").arg(huge.size())},
         std::nullopt},
        {"a broken chunk size",
         ScriptedTlsServer::Sending({Created + "Transfer-Encoding: chunked\r\n\r\n8\r\n" + CutDocument.left(8) +
                                     "\r\nzz\r\n" + CutDocument.mid(8)},
                                    Ending::CloseNotify),
         {json, QStringLiteral("Transfer-Encoding=chunked")},
         QString::fromUtf8(CutDocument.left(8))},
        {"closed in the headers",
         ScriptedTlsServer::Sending({Created + "Content-Length: 54\r\n"}, Ending::Close),
         {json, QStringLiteral("Content-Length=54")},
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer server;
        server.SetScript(c.script);
        m_client.SetBaseURL(server.Url(QStringLiteral("/api/")));
        // Clears the exception left by the previous case; see m_raised.
        m_raised = nullptr;

        const std::optional<QString> raised = Execute();

        // Every case here must fail. ASSERT ends the whole test at the first case that does not,
        // so the later cases are not run.
        ASSERT_TRUE(raised);
        // Rethrows to check the type. The EIncompleteResponse handler comes first, so the general
        // Exception handler receives only other types, and each of those is reported as a failure.
        try {
            std::rethrow_exception(m_raised);
        } catch (const EIncompleteResponse& e) {
            EXPECT_EQ(e.StatusCode(), 201);
            EXPECT_EQ(e.StatusLine(), QStringLiteral("HTTP/1.1 201 Created"));
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("REST request failed: "))) << e.Message().toStdString();
        } catch (const Exception& e) {
            ADD_FAILURE() << "not an incomplete response: " << e.Message().toStdString();
        }
        EXPECT_EQ(m_response.StatusCode(), 201);
        EXPECT_EQ(m_response.StatusLine(), QStringLiteral("HTTP/1.1 201 Created"));
        // The headers are those that arrived. In the case closed in the headers, that includes
        // Content-Length even though the blank line after it never came.
        EXPECT_EQ(m_response.Headers(), c.headers);
        if (c.content) {
            EXPECT_EQ(m_response.Content(), *c.content);
        }
        // A single request reached the server: a failure after the status line is not sent again.
        EXPECT_EQ(Posts(server), 1u);
    }
}

TEST_F(CutShortTest, ACompressedBodyCutShortShowsWhatInflates)
{
    // The numbers 0 to 2999, each followed by a comma, give a body of about 13,900 bytes that
    // compresses far less than a repeated pattern, so half of the gzip stream inflates to a
    // sizeable prefix.
    QByteArray document = R"({"issue":[)";
    for (int i = 0; i < 3000; ++i)
        document += QByteArray::number(i) + ',';
    document += "0]}";
    const QByteArray compressed = GzipCompress(document);
    const QByteArray cut = compressed.left(compressed.size() / 2);
    ScriptedTlsServer server;
    // Unlike the earlier cut-gzip case, this announces the full compressed length and sends only
    // half of it, so the HTTP body is short as well as the gzip stream.
    server.SetScript(ScriptedTlsServer::Sending({Created + "Content-Encoding: gzip\r\nContent-Length: " +
                                                 QByteArray::number(compressed.size()) + "\r\n\r\n" + cut},
                                                Ending::CloseNotify));
    m_client.SetBaseURL(server.Url(QStringLiteral("/api/")));

    EXPECT_TRUE(Execute());

    // More than 100 characters inflated, yet fewer than the whole document, and they are exactly
    // its start: whatever inflated before the cut is kept in the content.
    EXPECT_GT(m_response.Content().size(), 100);
    EXPECT_LT(m_response.Content().size(), document.size());
    EXPECT_TRUE(QString::fromUtf8(document).startsWith(m_response.Content()));
}

// Before the status line, nothing of a response is there to report.
TEST_F(CutShortTest, AFailureBeforeTheStatusLineStaysATransportFailure)
{
    // Nothing at all, and a status line broken inside its code; in both cases no status line was
    // complete when the reset came.
    for (const QByteArray& sent : {QByteArray(), QByteArray("HTTP/1.1 20")}) {
        SCOPED_TRACE(sent.toStdString());
        ScriptedTlsServer server;
        server.SetScript(ScriptedTlsServer::Sending({sent}, Ending::Reset));
        m_client.SetBaseURL(server.Url(QStringLiteral("/api/")));
        m_raised = nullptr;

        ASSERT_TRUE(Execute());

        try {
            std::rethrow_exception(m_raised);
        } catch (const EIncompleteResponse&) {
            ADD_FAILURE() << "reported with a status";
        } catch (const ERESTException& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("REST request failed: "))) << e.Message().toStdString();
        }
        // Status code 0: no status line was recorded in the response.
        EXPECT_EQ(m_response.StatusCode(), 0);
    }
}

// The certificate can be at fault only while the handshake runs: once bytes of the reply came,
// the server took it, and a failure is the reply's.
TEST_F(CutShortTest, AFailureAfterTheReplyBeganDoesNotBlameTheCertificate)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray token = R"({"access_token":"abc"})";
    struct Case
    {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        {"reset in the middle of the body",
         ScriptedTlsServer::Sending({ok + "Content-Length: 22\r\n\r\n" + token.left(10)}, Ending::Reset)},
        {"a broken chunk size",
         ScriptedTlsServer::Sending({ok + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"ac\r\nzz\r\n"},
                                    Ending::CloseNotify)},
        {"reset in the status line", ScriptedTlsServer::Sending({"HTTP/1.1 20"}, Ending::Reset)},
        {"ended without close_notify", ScriptedTlsServer::Sending({ok + "\r\n" + token.left(10)}, Ending::Close)},
    };
    TclCertificateStore store;
    // Finds the test clinic certificate in the "MY" store by comparing DER bytes; if several items
    // match, the last one is kept.
    store.Open(QStringLiteral("MY"));
    TclCertificate* clinic = nullptr;
    for (int i = 0; i < store.Items().Count(); ++i) {
        if (store.Items().Items(i)->Der() == TestCertificates::Instance().Clinic().der)
            clinic = store.Items().Items(i);
    }
    ASSERT_NE(clinic, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test expects this server to call OnGetCertificate exactly once per connection, as
        // counted by handOvers.
        ScriptedTlsServer auth(ScriptedTlsServer::Options{true});
        auth.SetScript(c.script);
        TclHttp http;
        http.CAFile = TestCertificates::Instance().RootCaFile();
        int handOvers = 0;
        // Counts each call and hands over the clinic certificate, marking the request handled so
        // that no other choice is made.
        http.OnGetCertificate = [&](TclHttp*, TclCertificate*& certificate, TclCertificateList&, bool& handled) {
            ++handOvers;
            certificate = clinic;
            handled = true;
        };
        QString message;
        try {
            http.Get(auth.Url(QStringLiteral("/api/token")));
        } catch (const EclSocketError& e) {
            message = ClinicWords(e);
        }
        // One call shows that the handshake got as far as the certificate. The message must then
        // name the authorization server's reply, add the technical detail line, and not mention
        // the certificate.
        EXPECT_EQ(handOvers, 1);
        EXPECT_TRUE(message.startsWith(QStringLiteral("A resposta do servidor de autorização falhou")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("\r\nDetalhe técnico: "))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("certificado"))) << message.toStdString();

        // The submission's reply, failing the same way, names its own server.
        ScriptedTlsServer services;
        services.SetScript(c.script);
        m_client.SetBaseURL(services.Url(QStringLiteral("/api/")));
        // If Execute did not raise, failure is empty and the startsWith check below fails,
        // reporting the case.
        const QString failure = Execute().value_or(QString());
        EXPECT_TRUE(failure.startsWith(QStringLiteral("REST request failed: A resposta do servidor falhou")))
            << failure.toStdString();
        EXPECT_FALSE(failure.contains(QStringLiteral("certificado"))) << failure.toStdString();
    }
}

} // namespace
