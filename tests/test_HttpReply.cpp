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

TEST(HttpReplyCharsets, TheBodyIsDecodedByTheCharsetItDeclares)
{
    struct Case
    {
        const char* contentType;
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {"text/plain; charset=iso-8859-15", "\xA4 \xE7", QStringLiteral("\u20AC \u00E7")},
        {"text/plain; charset=ISO-8859-1", "\xA4 \xE7", QStringLiteral("\u00A4 \u00E7")},
        {"text/plain; charset=windows-1250", "\x8A\xB9", QStringLiteral("\u0160\u0105")},
        {"text/plain; charset=\"KOI8-R\"", "\xC1", QStringLiteral("\u0430")},
        {"application/json; charset=utf-16", QByteArray("\0A\0\xE7", 4), QStringLiteral("A\u00E7")},
        {"application/json; charset=utf-16", QByteArray("\xFF\xFE" "A\0\xE7\0", 6), QStringLiteral("A\u00E7")},
        {"application/json; charset=utf-16", QByteArray("\xFE\xFF\0A", 4), QStringLiteral("A")},
        {"application/json; charset=UTF-16LE", QByteArray("A\0\xE7\0", 4), QStringLiteral("A\u00E7")},
        {"application/json; charset=utf-32", QByteArray("\0\0\0A", 4), QStringLiteral("A")},
        {"text/plain; charset=utf-8", "a\xC3\xA7\xC3\xA3o", QStringLiteral("a\u00E7\u00E3o")},
        {"text/plain", "a\xC3\xA7\xC3\xA3o", QStringLiteral("a\u00E7\u00E3o")},
        {"text/plain; charset=x-no-such-charset", "a\xC3\xA7", QStringLiteral("a\u00E7")},
        {"text/plain; charset=iso-8859-15", "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(net::DecodeBody(c.body, c.contentType), c.text);
    }
}

TEST(HttpReplyCharsets, BytesTheCharsetDoesNotHaveBecomeReplacementCharacters)
{
    // 0x81 is unassigned in windows-1250; a lone 0xE7 cannot start an EUC-JP character.
    EXPECT_EQ(net::DecodeBody("a\x81z", "text/plain; charset=windows-1250"), QStringLiteral("a\uFFFDz"));
    EXPECT_EQ(net::DecodeBody("a\xE7", "text/plain; charset=euc-jp"), QStringLiteral("a\uFFFD"));
}

} // namespace
