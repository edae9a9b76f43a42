// What is read of a response, line by line as curl hands it over: no server needed.

#include <gtest/gtest.h>

#include "net/HttpReply.h"
#include "QtPrinters.h"

namespace {

// The lines, each with the status curl reads from its block's status line: these tables write
// every status line plainly, so the code is the first number after the version.
void feed(net::HttpReply& reply, const QByteArrayList& lines)
{
    int status = 0;
    bool blockStarts = !reply.inHeaderBlock;
    for (QByteArray line : lines) {
        if (blockStarts)
            status = line.simplified().split(' ').value(1).toInt();
        blockStarts = line.isEmpty();
        line += "\r\n";
        ASSERT_EQ(net::CollectHeaderLine(reply, line.data(), std::size_t(line.size()), status),
                  std::size_t(line.size()));
    }
}

TEST(HttpReplyHeaders, EachBlockStartsWithItsStatusLineWhateverTheText)
{
    struct Case
    {
        const char* name;
        QByteArrayList lines;
        QByteArray statusLine;
        QByteArray reason;
        QStringList headers;
    };
    const Case cases[] = {
        {"a header named like a version",
         {"HTTP/1.1 201 Created", "X-A: 1", "HTTP/2-Settings: x", "X-B: 2", ""},
         "HTTP/1.1 201 Created",
         "Created",
         {QStringLiteral("X-A=1"), QStringLiteral("HTTP/2-Settings=x"), QStringLiteral("X-B=2")}},
        {"blanks doubled",
         {"HTTP/1.1  422   Unprocessable Entity", "X-A: 1", ""},
         "HTTP/1.1  422   Unprocessable Entity",
         "Unprocessable Entity",
         {QStringLiteral("X-A=1")}},
        {"an interim response, then the final one",
         {"HTTP/1.1 100 Continue", "X-Interim: 1", "", "HTTP/1.1 200 OK", "X-Final: 1", ""},
         "HTTP/1.1 200 OK",
         "OK",
         {QStringLiteral("X-Final=1")}},
        {"a folded line continues the header before it",
         {"HTTP/1.1 200 OK", "X-A: one", " two", "\tthree", ""},
         "HTTP/1.1 200 OK",
         "OK",
         {QStringLiteral("X-A=one two three")}},
        {"no reason phrase", {"HTTP/1.1 204", ""}, "HTTP/1.1 204", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::HttpReply reply;
        feed(reply, c.lines);
        EXPECT_EQ(reply.statusLine, c.statusLine);
        EXPECT_EQ(reply.reasonPhrase, c.reason);
        EXPECT_EQ(reply.HeaderLines(), c.headers);
    }
}

// Fields after a chunked body are trailers: they never change the status, the headers or how the
// body is read, whether the body is empty or not.
TEST(HttpReplyHeaders, TrailersStayApartFromTheStatusAndTheHeaders)
{
    struct Case
    {
        const char* name;
        QByteArrayList head;
        QByteArray body;
        QByteArrayList trailers;
        QByteArray statusLine;
        QStringList headers;
        // Kept apart, as name "=" value.
        QStringList kept;
    };
    const Case cases[] = {
        {"after a body",
         {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", ""},
         "abc",
         {"X-Checksum: 1", ""},
         "HTTP/1.1 200 OK",
         {QStringLiteral("Transfer-Encoding=chunked")},
         {QStringLiteral("X-Checksum=1")}},
        {"after an empty body",
         {"HTTP/1.1 503 Service Unavailable", "Location: /api/x", "Transfer-Encoding: chunked", ""},
         "",
         {"X-Trailer: 1", "X-Other: 2", ""},
         "HTTP/1.1 503 Service Unavailable",
         {QStringLiteral("Location=/api/x"), QStringLiteral("Transfer-Encoding=chunked")},
         {QStringLiteral("X-Trailer=1"), QStringLiteral("X-Other=2")}},
        {"naming an encoding",
         {"HTTP/1.1 201 Created", "Transfer-Encoding: chunked", ""},
         "",
         {"Content-Encoding: gzip", ""},
         "HTTP/1.1 201 Created",
         {QStringLiteral("Transfer-Encoding=chunked")},
         {QStringLiteral("Content-Encoding=gzip")}},
        {"written like a status line",
         {"HTTP/1.1 201 Created", "Transfer-Encoding: chunked", ""},
         "",
         {"HTTP/1.1 500 Internal Server Error", ""},
         "HTTP/1.1 201 Created",
         {QStringLiteral("Transfer-Encoding=chunked")},
         {}},
        {"after an interim response and the final one",
         {"HTTP/1.1 100 Continue", "", "HTTP/1.1 201 Created", "Transfer-Encoding: chunked", ""},
         "",
         {"X-Trailer: 1", ""},
         "HTTP/1.1 201 Created",
         {QStringLiteral("Transfer-Encoding=chunked")},
         {QStringLiteral("X-Trailer=1")}},
        {"after two interim responses",
         {"HTTP/1.1 100 Continue", "", "HTTP/1.1 103 Early Hints", "Link: </a>", "", "HTTP/1.1 200 OK", "X-A: 1", ""},
         "x",
         {"X-Trailer: 1", ""},
         "HTTP/1.1 200 OK",
         {QStringLiteral("X-A=1")},
         {QStringLiteral("X-Trailer=1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::HttpReply reply;
        feed(reply, c.head);
        QByteArray body = c.body;
        ASSERT_EQ(net::CollectBody(body.data(), 1, std::size_t(body.size()), &reply), std::size_t(body.size()));
        feed(reply, c.trailers);
        EXPECT_EQ(reply.statusLine, c.statusLine);
        EXPECT_EQ(reply.HeaderLines(), c.headers);
        EXPECT_TRUE(reply.HeaderValue("Content-Encoding").isEmpty());
        QStringList kept;
        for (const auto& [name, value] : reply.trailers)
            kept.append(QString::fromLatin1(name + '=' + value));
        EXPECT_EQ(kept, c.kept);
    }
}

// The collecting callbacks themselves: all is taken up to the limit, nothing beyond it, and a
// new header block (the final response after an interim one) starts the header count again.
TEST(HttpReplyLimits, ACallbackRefusesWhatWouldPassTheLimit)
{
    net::HttpReply reply;
    QByteArray chunk(1024 * 1024, 'x');
    for (qsizetype taken = 0; taken < net::MaxBodySize; taken += chunk.size())
        ASSERT_EQ(net::CollectBody(chunk.data(), 1, std::size_t(chunk.size()), &reply), std::size_t(chunk.size()));
    EXPECT_EQ(reply.overflow, net::HttpReply::Overflow::None);
    char one = 'y';
    EXPECT_EQ(net::CollectBody(&one, 1, 1, &reply), 0u);
    EXPECT_EQ(reply.overflow, net::HttpReply::Overflow::Body);
    EXPECT_EQ(reply.body.size(), net::MaxBodySize);

    net::HttpReply headers;
    // Of one length, so that the same number of lines fills either block.
    QByteArray statuses[] = {"HTTP/1.1 100 Continue\r\n", "HTTP/1.1 202 Accepted\r\n"};
    const int curlStatuses[] = {100, 202};
    QByteArray blank = "\r\n";
    QByteArray line = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    const std::size_t fitting = std::size_t(net::MaxHeaderSize - statuses[0].size()) / std::size_t(line.size());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QByteArray& status = statuses[round];
        ASSERT_EQ(net::CollectHeaderLine(headers, status.data(), std::size_t(status.size()), curlStatuses[round]),
                  std::size_t(status.size()));
        for (std::size_t i = 0; i < fitting; ++i)
            ASSERT_EQ(net::CollectHeaderLine(headers, line.data(), std::size_t(line.size()), curlStatuses[round]),
                      std::size_t(line.size()));
        EXPECT_EQ(headers.overflow, net::HttpReply::Overflow::None);
        if (round == 0) {
            ASSERT_EQ(net::CollectHeaderLine(headers, blank.data(), 2, curlStatuses[round]), 2u);
        }
    }
    EXPECT_EQ(net::CollectHeaderLine(headers, line.data(), std::size_t(line.size()), 202), 0u);
    EXPECT_EQ(headers.overflow, net::HttpReply::Overflow::Headers);
}

} // namespace

namespace {

// curl reads a status code from the first three digits after the version, so "100Continue" is an
// interim reply to curl: the block after it is the final one, its lines headers and not trailers,
// and its lines are kept as they came for the framing to be read from.
TEST(HttpReplyHeaders, CurlsReadingOfTheStatusDecidesWhichBlockIsFinal)
{
    struct Line
    {
        QByteArray text;
        int curlStatus;
    };
    const Line lines[] = {
        {"HTTP/1.1 100Continue", 100}, {"", 100},
        {"HTTP/1.1 201 Created", 201}, {"Content-Type: application/json", 201},
        {"X-Folded: a", 201},          {"  b", 201},
        {"Content-Length: 2", 201},    {"", 201},
    };
    net::HttpReply reply;
    for (const Line& line : lines) {
        const QByteArray sent = line.text + "\r\n";
        ASSERT_EQ(net::CollectHeaderLine(reply, sent.constData(), std::size_t(sent.size()), line.curlStatus),
                  std::size_t(sent.size()));
    }
    EXPECT_EQ(reply.statusCode, 201);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 201 Created");
    EXPECT_TRUE(reply.headersComplete);
    EXPECT_EQ(reply.HeaderLines(), (QStringList{QStringLiteral("Content-Type=application/json"),
                                                QStringLiteral("X-Folded=a b"), QStringLiteral("Content-Length=2")}));
    EXPECT_TRUE(reply.trailers.empty());
    EXPECT_EQ(reply.blockLines,
              (std::vector<QByteArray>{"Content-Type: application/json", "X-Folded: a", "  b", "Content-Length: 2"}));
}

} // namespace

namespace {

// The status of each block, where a block ends and which block is the last are curl's reading
// alone: a status line curl read no status from keeps none, a line starting with CR ends the block
// whatever follows it, and a block curl read as 1xx is never the last.
TEST(HttpReplyHeaders, TheBlocksAreCurlsReadingAlone)
{
    struct Line
    {
        QByteArray text;
        int curlStatus;
    };
    struct Case
    {
        const char* name;
        std::vector<Line> lines;
        int status;
        QByteArray statusLine;
        bool ended;
        QStringList headers;
    };
    const Case cases[] = {
        {"a version curl reads as 2 and a status it reads as 0",
         {{"HTTP/20 201 Created", 0}, {"Content-Length: 2", 0}, {"", 0}},
         0,
         "HTTP/20 201 Created",
         true,
         {QStringLiteral("Content-Length=2")}},
        {"a status curl reads as 1", {{"HTTP/201 Created", 1}, {"", 1}}, 1, "HTTP/201 Created", true, {}},
        {"an interim block ended by a line that starts with CR",
         {{"HTTP/1.1 100 Continue", 100},
          {"\rX", 100},
          {"HTTP/1.1 201 Created", 201},
          {"Content-Length: 2", 201},
          {"", 201}},
         201,
         "HTTP/1.1 201 Created",
         true,
         {QStringLiteral("Content-Length=2")}},
        {"an interim block cut short",
         {{"HTTP/1.1 100 Continue", 100}, {"X-A: 1", 100}},
         100,
         "HTTP/1.1 100 Continue",
         false,
         {QStringLiteral("X-A=1")}},
        {"a 101 that was not asked for",
         {{"HTTP/1.1 101 Switching Protocols", 101}, {"Upgrade: x", 101}, {"", 101}},
         101,
         "HTTP/1.1 101 Switching Protocols",
         false,
         {QStringLiteral("Upgrade=x")}},
        {"a final block cut short",
         {{"HTTP/1.1 201 Created", 201}, {"Location: /x", 201}},
         201,
         "HTTP/1.1 201 Created",
         false,
         {QStringLiteral("Location=/x")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::HttpReply reply;
        for (const Line& line : c.lines) {
            const QByteArray sent = line.text + "\r\n";
            ASSERT_EQ(net::CollectHeaderLine(reply, sent.constData(), std::size_t(sent.size()), line.curlStatus),
                      std::size_t(sent.size()));
        }
        EXPECT_EQ(reply.statusCode, c.status);
        EXPECT_EQ(reply.statusLine, c.statusLine);
        EXPECT_EQ(reply.headersComplete, c.ended);
        EXPECT_EQ(reply.HeaderLines(), c.headers);
        EXPECT_TRUE(reply.trailers.empty());
    }
}

} // namespace
