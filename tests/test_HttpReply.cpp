// What is read of a response, line by line as curl hands it over: no server needed.

#include <gtest/gtest.h>

#include "HttpReply.h"
#include "QtPrinters.h"

namespace {

void feed(net::HttpReply& reply, const QByteArrayList& lines)
{
    for (QByteArray line : lines) {
        line += "\r\n";
        ASSERT_EQ(net::CollectHeader(line.data(), 1, std::size_t(line.size()), &reply), std::size_t(line.size()));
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

TEST(HttpReplyHeaders, LinesAfterTheBodyAreAddedNotANewResponse)
{
    net::HttpReply reply;
    feed(reply, {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", ""});
    char body[] = "abc";
    ASSERT_EQ(net::CollectBody(body, 1, 3, &reply), 3u);
    feed(reply, {"X-Checksum: 1", ""});
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.HeaderLines(),
              (QStringList{QStringLiteral("Transfer-Encoding=chunked"), QStringLiteral("X-Checksum=1")}));
}

} // namespace
