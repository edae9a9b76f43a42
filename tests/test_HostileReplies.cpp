// Replies a hostile or broken services server may send to the document's POST: interim statuses,
// lengths that contradict themselves, status lines of other versions, malformed headers. Whatever
// comes, the document goes once, and a reply counts as complete only when its end is certain.

#include <gtest/gtest.h>
#include <optional>

#include "net/NetExceptions.h"
#include "net/RESTClient.h"
#include "MockRnds.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "ScriptedSubmission.h"
#include "ScriptedTlsServer.h"
#include "TestCertificates.h"

namespace {

const bool qtApp = QtTestApplication::Install();
const bool servers = MockRnds::Install();

using Ending = ScriptedTlsServer::Ending;
using Script = ScriptedTlsServer::Script;

const QByteArray Document = R"({"resourceType":"Bundle","id":"abc"})";
const QByteArray Length = "Content-Length: " + QByteArray::number(Document.size()) + "\r\n";
const QByteArray Created = "HTTP/1.1 201 Created\r\n";

struct Case
{
    const char* name;
    QByteArray sent;
    Ending ending;
};

class HostileReplyTest : public ScriptedSubmissionTest
{
protected:
    // Posts to a server that answers with the case's bytes; the exception raised, if one was.
    std::exception_ptr Post(const Case& c) { return Post(ScriptedTlsServer::Sending({c.sent}, c.ending, 30)); }

    // Posts to a server that follows the script.
    std::exception_ptr Post(const ScriptedTlsServer::Script& script)
    {
        ScriptedTlsServer server;
        server.SetScript(script);
        m_client.SetBaseURL(server.Url(QStringLiteral("/api/")));
        std::exception_ptr raised;
        try {
            m_request.Execute();
        } catch (const Exception&) {
            raised = std::current_exception();
        }
        m_posts = Posts(server);
        return raised;
    }

    // The status an EIncompleteResponse carries; nothing for any other outcome.
    static std::optional<int> IncompleteStatus(const std::exception_ptr& raised)
    {
        if (!raised)
            return std::nullopt;
        try {
            std::rethrow_exception(raised);
        } catch (const EIncompleteResponse& e) {
            return e.StatusCode();
        } catch (const Exception&) {
        }
        return std::nullopt;
    }

    static std::string MessageOf(const std::exception_ptr& raised)
    {
        try {
            if (raised)
                std::rethrow_exception(raised);
        } catch (const Exception& e) {
            return e.Message().toStdString();
        }
        return "nothing raised";
    }

    std::size_t m_posts = 0;
};

// curl reads a body whose length it cannot take as a number as one that ends with the connection,
// and of two lengths it believes the last; a status line that names another version changes
// nothing of that on an HTTP/1.1 connection. Such a 201 is one whose end is in doubt.
TEST_F(HostileReplyTest, AReplyWhoseEndIsInDoubtIsNeverComplete)
{
    const QByteArray tooLarge = "Content-Length: 99999999999999999999999\r\n";
    const Case cases[] = {
        {"an HTTP/2 status line, without close_notify", "HTTP/2 201\r\n\r\n" + Document, Ending::Close},
        {"an HTTP/2.0 status line, without close_notify", "HTTP/2.0 201 Created\r\n\r\n" + Document, Ending::Close},
        {"a length too large to read, without close_notify", Created + tooLarge + "\r\n" + Document, Ending::Close},
        {"a length too large to read, with close_notify", Created + tooLarge + "\r\n" + Document, Ending::CloseNotify},
        {"a larger length, then the true one", Created + "Content-Length: 99\r\n" + Length + "\r\n" + Document,
         Ending::CloseNotify},
        {"the true length, then a shorter one", Created + Length + "Content-Length: 5\r\n\r\n" + Document,
         Ending::CloseNotify},
        {"a list of two lengths", Created + "Content-Length: 5, 36\r\n\r\n" + Document, Ending::CloseNotify},
        {"a signed length", Created + "Content-Length: +36\r\n\r\n" + Document, Ending::CloseNotify},
        {"a length with letters after it", Created + "Content-Length: 36x\r\n\r\n" + Document, Ending::CloseNotify},
        {"a blank before the colon of the length, without close_notify",
         Created + "Content-Length : 36\r\n\r\n" + Document, Ending::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);

        const std::exception_ptr raised = Post(c);

        EXPECT_EQ(IncompleteStatus(raised), 201) << MessageOf(raised);
        EXPECT_EQ(m_response.StatusCode(), 201);
        EXPECT_EQ(m_posts, 1u);
    }
}

// What a server may rightly send: interim statuses before the final one, one length said twice,
// chunk extensions, a reply of HTTP/1.0 that ends with close_notify.
TEST_F(HostileReplyTest, AReplyOfACertainEndIsCompleteAndOnlyItsFinalBlockCounts)
{
    const QByteArray chunked =
        Created + "Transfer-Encoding: chunked\r\n\r\n" + "24;id=1\r\n" + Document + "\r\n0;end\r\n\r\n";
    struct Row
    {
        Case sent;
        QStringList headers;
    };
    const QString length = QStringLiteral("Content-Length=36");
    const Row rows[] = {
        {{"100 Continue, then 201", "HTTP/1.1 100 Continue\r\n\r\n" + Created + Length + "\r\n" + Document,
          Ending::Close},
         {length}},
        {{"102 Processing with headers, then 201",
          "HTTP/1.1 102 Processing\r\nX-Step: 1\r\n\r\n" + Created + Length + "\r\n" + Document, Ending::Close},
         {length}},
        {{"103 Early Hints, then 201",
          "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n" + Created + Length + "\r\n" + Document,
          Ending::Close},
         {length}},
        {{"one length said twice", Created + Length + Length + "\r\n" + Document, Ending::Close}, {length, length}},
        {{"one length in a list", Created + "Content-Length: 36, 36\r\n\r\n" + Document, Ending::Close},
         {QStringLiteral("Content-Length=36, 36")}},
        {{"chunk extensions", chunked, Ending::Close}, {QStringLiteral("Transfer-Encoding=chunked")}},
        {{"HTTP/1.0 without a length, with close_notify", "HTTP/1.0 201 Created\r\n\r\n" + Document,
          Ending::CloseNotify},
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sent.name);

        const std::exception_ptr raised = Post(r.sent);

        EXPECT_FALSE(raised) << MessageOf(raised);
        EXPECT_EQ(m_response.StatusCode(), 201);
        EXPECT_EQ(m_response.Headers(), r.headers);
        EXPECT_EQ(m_response.Content(), QString::fromUtf8(Document));
        EXPECT_EQ(m_posts, 1u);
    }
}

// No 2xx is made of what is not a final status: an interim status and then nothing, a status
// line that is not one, a code outside 100 to 999, a switch of protocols nobody asked for.
TEST_F(HostileReplyTest, WithoutAFinalStatusNothingIsASuccess)
{
    const Case cases[] = {
        {"100 Continue, then a cut status line", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Cre", Ending::Close},
        {"100 Continue, then close_notify", "HTTP/1.1 100 Continue\r\n\r\n", Ending::CloseNotify},
        {"101 Switching Protocols, then a 201",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n" + Created + Length + "\r\n" + Document,
         Ending::CloseNotify},
        {"a code of two digits", "HTTP/1.1 099 X\r\n" + Length + "\r\n" + Document, Ending::CloseNotify},
        {"a code of four digits", "HTTP/1.1 2010 X\r\n" + Length + "\r\n" + Document, Ending::CloseNotify},
        {"no version", "HTTP 201 Created\r\n" + Length + "\r\n" + Document, Ending::CloseNotify},
        {"a blank before the version", " HTTP/1.1 201 Created\r\n" + Length + "\r\n" + Document, Ending::CloseNotify},
        {"garbage", "HELLO\r\n\r\n" + Document, Ending::CloseNotify},
        {"a code of 600", "HTTP/1.1 600 X\r\n" + Length + "\r\n" + Document, Ending::CloseNotify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);

        const std::exception_ptr raised = Post(c);

        EXPECT_NE(m_response.StatusCode() / 100, 2) << MessageOf(raised);
        EXPECT_EQ(IncompleteStatus(raised), std::nullopt) << MessageOf(raised);
        EXPECT_EQ(m_posts, 1u);
    }
}

// Headers curl refuses after the status line, and bodies whose framing breaks, fail with that status.
TEST_F(HostileReplyTest, MalformedFramingAfterTheStatusFailsWithIt)
{
    const Case cases[] = {
        {"a NUL byte in a header", Created + QByteArray("X-A: a\0b\r\n", 10) + Length + "\r\n" + Document,
         Ending::CloseNotify},
        {"a header line without a colon", Created + "X-A\r\n" + Length + "\r\n" + Document, Ending::CloseNotify},
        {"a negative length", Created + "Content-Length: -1\r\n\r\n" + Document, Ending::Close},
        {"a length folded onto a second line", Created + "Content-Length:\r\n 36\r\n\r\n" + Document, Ending::Close},
        {"chunks without the last one, then close_notify",
         Created + "Transfer-Encoding: chunked\r\n\r\n24\r\n" + Document + "\r\n", Ending::CloseNotify},
        {"chunks of a compression that is not there",
         Created + "Transfer-Encoding: gzip, chunked\r\n\r\n24\r\n" + Document + "\r\n0\r\n\r\n", Ending::CloseNotify},
        {"a carriage return without a line feed", "HTTP/1.1 201 Created\rContent-Length: 36\r\r\n" + Document,
         Ending::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);

        const std::exception_ptr raised = Post(c);

        EXPECT_EQ(IncompleteStatus(raised), 201) << MessageOf(raised);
        EXPECT_EQ(m_posts, 1u);
    }
}

// The end of a body is where curl ends it, by the header lines curl takes: a line curl does not
// read as framing (a blank before the colon, a value folded onto the next line) frames nothing,
// and of two transfer codings the last says how the body comes. The header block that counts is
// the one that follows what curl took for an interim status.
TEST_F(HostileReplyTest, TheEndOfTheReplyIsReadByTheHeaderLinesCurlTakes)
{
    const QByteArray chunks = "5\r\nhello\r\n0\r\n\r\n";
    const QByteArray json = R"({"id":"abc"})";
    struct Row
    {
        const char* name;
        Script script;
        // The outcome: an incomplete 201, or a complete one with this body and these headers.
        bool complete;
        QString content;
        QString contentType;
        QStringList headers;
    };
    const auto sending = [](const QByteArray& sent, Ending ending) {
        return ScriptedTlsServer::Sending({sent}, ending, 30);
    };
    Script leftOpen = sending(Created + "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks,
                              Ending::LeftOpen);
    leftOpen.endingPauseMs = 1000;
    const Row rows[] = {
        {"a blank before the colon of Transfer-Encoding, without close_notify",
         sending(Created + "Transfer-Encoding : chunked\r\n\r\n" + chunks.left(12), Ending::Close),
         false,
         {},
         {},
         {}},
        {"Transfer-Encoding folded onto a second line, without close_notify",
         sending(Created + "Transfer-Encoding:\r\n chunked\r\n\r\n" + chunks.left(12), Ending::Close),
         false,
         {},
         {},
         {}},
        {"identity, then chunked, the connection left open",
         leftOpen,
         true,
         QStringLiteral("hello"),
         QString(),
         {QStringLiteral("Transfer-Encoding=identity"), QStringLiteral("Transfer-Encoding=chunked")}},
        {"an interim status without a blank before its reason, then 201 ended by close_notify",
         sending("HTTP/1.1 100Continue\r\n\r\n" + Created + "Content-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(json.size()) + "\r\n\r\n" + json,
                 Ending::CloseNotify),
         true,
         QString::fromUtf8(json),
         QStringLiteral("application/json"),
         {QStringLiteral("Content-Type=application/json"), QStringLiteral("Content-Length=%1").arg(json.size())}},
        {"chunked",
         sending(Created + "Transfer-Encoding: chunked\r\n\r\n" + chunks, Ending::Close),
         true,
         QStringLiteral("hello"),
         QString(),
         {QStringLiteral("Transfer-Encoding=chunked")}},
        {"no length, with close_notify",
         sending(Created + "\r\n" + json, Ending::CloseNotify),
         true,
         QString::fromUtf8(json),
         QString(),
         {}},
        {"no length, without close_notify", sending(Created + "\r\n" + json, Ending::Close), false, {}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);

        const std::exception_ptr raised = Post(r.script);

        EXPECT_EQ(m_response.StatusCode(), 201);
        EXPECT_EQ(m_posts, 1u);
        if (!r.complete) {
            EXPECT_EQ(IncompleteStatus(raised), 201) << MessageOf(raised);
            continue;
        }
        EXPECT_FALSE(raised) << MessageOf(raised);
        // Nothing ended the connection: no word of its end may come.
        EXPECT_FALSE(QString::fromStdString(MessageOf(raised)).contains(QStringLiteral("connection ended")));
        EXPECT_EQ(m_response.Content(), r.content);
        EXPECT_EQ(m_response.ContentType(), r.contentType);
        EXPECT_EQ(m_response.Headers(), r.headers);
    }
}

// What counts as a status, where a block ends and which block is the last are curl's reading
// alone. A status line curl reads no final status from is no reply, whatever its digits say; an
// interim block ended by a line that starts with CR is followed by the real reply.
TEST_F(HostileReplyTest, OnlyAStatusCurlReadAsFinalMakesAReply)
{
    const Case noReply[] = {
        {"a version curl reads as 2, a status it reads as 0", "HTTP/20 201 Created\r\nContent-Length: 2\r\n\r\nok",
         Ending::CloseNotify},
        {"a status curl reads as 1", "HTTP/201 Created\r\n\r\n" + Document, Ending::CloseNotify},
        {"101 Switching Protocols, then a body cut by the connection",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nok", Ending::Close},
        {"an interim block cut by the connection", "HTTP/1.1 100 Continue\r\nX-A: 1\r\n", Ending::Close},
    };
    for (const Case& c : noReply) {
        SCOPED_TRACE(c.name);

        const std::exception_ptr raised = Post(c);

        ASSERT_TRUE(raised);
        EXPECT_EQ(IncompleteStatus(raised), std::nullopt) << MessageOf(raised);
        try {
            std::rethrow_exception(raised);
        } catch (const ERESTException& e) {
            ASSERT_TRUE(e.Report());
            EXPECT_EQ(e.Report()->cause, net::TransferFailure::NoFinalStatus) << MessageOf(raised);
            EXPECT_TRUE(e.Report()->requestSentWhole);
        }
        EXPECT_EQ(m_posts, 1u);
    }

    const std::exception_ptr raised = Post(Case{"an interim block ended by CR and a letter",
                                                "HTTP/1.1 100 Continue\r\n\rX\r\n" + Created +
                                                    "Content-Type: application/json\r\n" + Length + "\r\n" + Document,
                                                Ending::CloseNotify});
    EXPECT_FALSE(raised) << MessageOf(raised);
    EXPECT_EQ(m_response.StatusCode(), 201);
    EXPECT_EQ(m_response.Content(), QString::fromLatin1(Document));
}

// Whether the whole request had gone out before a failure is what curl counted as sent: the
// request's head and every byte of its body. A server that gives up while the body is still
// coming, one that refuses the handshake, and one nothing listens for got nothing to act on.
TEST_F(HostileReplyTest, AFailureTellsWhetherTheWholeRequestHadGoneOut)
{
    const auto sending = [](const QByteArray& sent, Ending ending) {
        return ScriptedTlsServer::Sending({sent}, ending, 30);
    };
    Script headOnly = sending(QByteArray(), Ending::Reset);
    headOnly.pieces.clear();
    headOnly.endsAfterTheHead = true;
    Script silent = sending(QByteArray(), Ending::LeftOpen);
    silent.pieces.clear();
    silent.endingPauseMs = 3000;
    struct Row
    {
        const char* name;
        Script script;
        // Far more than the connection's buffers hold, so that curl is still writing it.
        bool largeBody;
        bool requireClientCertificate;
        bool sentWhole;
    };
    const Row rows[] = {
        {"no reply", sending(QByteArray(), Ending::Close), false, false, true},
        {"silence past the inactivity limit", silent, false, false, true},
        {"a large body, then no reply", sending(QByteArray(), Ending::CloseNotify), true, false, true},
        {"reset while the body is still being written", headOnly, true, false, false},
        {"the handshake refused for want of a certificate", sending(QByteArray(), Ending::Close), false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScriptedTlsServer server(ScriptedTlsServer::Options{r.requireClientCertificate});
        server.SetScript(r.script);
        m_client.SetBaseURL(server.Url(QStringLiteral("/api/")));
        m_client.ReadTimeout = 300;
        m_request.AddBody(r.largeBody ? QString(32 * 1024 * 1024, u'x') : QStringLiteral("{}"),
                          QStringLiteral("application/json+fhir"));
        try {
            m_request.Execute();
            ADD_FAILURE() << "no failure";
        } catch (const ERESTException& e) {
            ASSERT_TRUE(e.Report()) << e.Message().toStdString();
            EXPECT_EQ(e.Report()->requestSentWhole, r.sentWhole) << e.Message().toStdString();
        }
    }
}

} // namespace
