// Whether a finished reply's end can be trusted, decided from its header block as curl read it:
// no server needed. Each row says how curl 7.88 frames the body for those lines.

#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "net/ReplyFraming.h"
#include "QtPrinters.h"

namespace {

using Lines = std::vector<QByteArray>;

struct Case
{
    const char* name;
    int status;
    Lines lines;
    // The length curl read the body by, -1 for none.
    curl_off_t lengthRead;
    bool closeNotify;
    bool trusted;
    // The line that ends the header block came.
    bool headerBlockEnded = true;
};

TEST(ReplyFraming, TheEndIsTrustedOnlyWhereCurlKnewItOrTheServerClosedWithTheAlert)
{
    const Case cases[] = {
        {"a length read", 201, {"Content-Length: 5"}, 5, false, true},
        {"a length of zero", 303, {"Location: /x", "Content-Length: 0"}, 0, false, true},
        {"no length, closed with the alert", 201, {"Content-Type: text/plain"}, -1, true, true},
        {"no length, closed without the alert", 201, {"Content-Type: text/plain"}, -1, false, false},
        {"chunked", 201, {"Transfer-Encoding: chunked"}, -1, false, true},
        {"chunked in capitals, among codings", 201, {"transfer-encoding: gzip, CHUNKED"}, -1, false, true},
        // curl 7.88 decodes chunks wherever the coding stands in the list.
        {"chunked before another coding", 201, {"Transfer-Encoding: chunked, gzip"}, -1, false, true},
        {"chunked with a trailing blank", 201, {"Transfer-Encoding: chunked "}, -1, false, true},
        {"chunked on a second line after identity",
         201,
         {"Transfer-Encoding: identity", "Transfer-Encoding: chunked"},
         -1,
         false,
         true},
        // curl ignores a name with a blank before its colon and reads to the connection's end.
        {"a blank before the colon", 201, {"Transfer-Encoding : chunked"}, -1, false, false},
        {"a blank before the colon, closed with the alert", 201, {"Transfer-Encoding : chunked"}, -1, true, true},
        // A folded value is a line of its own to curl: the coding line names none.
        {"the value folded onto the next line", 201, {"Transfer-Encoding:", " chunked"}, -1, false, false},
        {"a coding that only looks like chunked", 201, {"Transfer-Encoding: chunkedx"}, -1, false, false},
        {"a coding split by a blank", 201, {"Transfer-Encoding: chun ked"}, -1, false, false},
        {"identity alone ends with the connection", 201, {"Transfer-Encoding: identity"}, -1, false, false},
        {"identity alone, closed with the alert", 201, {"Transfer-Encoding: identity"}, -1, true, true},
        // Any coding but chunked makes curl ignore the length.
        {"identity beside a length", 201, {"Transfer-Encoding: identity", "Content-Length: 5"}, -1, false, false},
        {"two lengths that differ", 201, {"Content-Length: 5", "Content-Length: 6"}, 6, true, false},
        {"one length twice in a list", 201, {"Content-Length: 5, 5"}, 5, false, true},
        {"a signed length", 201, {"Content-Length: +5"}, 5, true, false},
        {"a length too large to read", 201, {"Content-Length: 99999999999999999999999"}, -1, false, false},
        {"a length curl ignored for the blank before its colon", 201, {"Content-Length : 5"}, -1, true, false},
        {"no body for 204", 204, {}, -1, false, true},
        {"no body for 304", 304, {}, -1, false, true},
        {"a 200 of a GET without the alert", 200, {}, -1, false, false},
        // curl ends a transfer quietly where the connection ends inside the header block: no
        // status, no alert and no length makes that a complete reply.
        {"a 201 whose header block never ended", 201, {"Location: /x"}, -1, true, false, false},
        {"a 204 whose header block never ended", 204, {}, -1, true, false, false},
        {"a 200 whose header block never ended, closed without the alert", 200, {}, -1, false, false, false},
        {"a 201 of stated length whose header block never ended", 201, {"Content-Length: 0"}, 0, true, false, false},
        // Only a status curl read as 200-599 is a final one. "HTTP/20 201 Created" reads as 0 and
        // "HTTP/201 Created" as 1; after a 101 curl reads a body to the connection's end; a
        // connection cut inside an interim block leaves its 100.
        {"a status curl read as 0", 0, {"Content-Length: 2"}, 2, true, false},
        {"a status curl read as 1, read to the end", 1, {}, -1, true, false},
        {"a 101 whose body curl read to the end", 101, {}, -1, true, false},
        {"an interim block cut by the connection", 100, {"X-A: 1"}, -1, true, false, false},
        {"a status past 599", 600, {"Content-Length: 2"}, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::ReplyFrame frame;
        frame.statusCode = c.status;
        frame.headerBlockEnded = c.headerBlockEnded;
        frame.headerLines = c.lines;
        frame.lengthRead = c.lengthRead;
        frame.closeNotify = c.closeNotify;
        const std::optional<QString> doubt = net::UntrustedEnd(frame);
        EXPECT_EQ(!doubt, c.trusted) << doubt.value_or(QString()).toStdString();
    }
}

// The detail says what is in doubt; no message says the connection ended without the alert where
// curl read the body by its framing.
TEST(ReplyFraming, TheDetailNamesWhatIsInDoubt)
{
    net::ReplyFrame frame;
    frame.statusCode = 201;
    frame.lengthRead = -1;
    frame.headerLines = {"Content-Type: text/plain"};
    EXPECT_EQ(net::UntrustedEnd(frame).value_or(QString()),
              QStringLiteral("The connection ended without TLS close_notify before a reply of no stated length; it "
                             "may be incomplete"));
    frame.headerLines = {"Content-Length: 5", "Content-Length: 6"};
    frame.lengthRead = 6;
    frame.closeNotify = true;
    EXPECT_EQ(net::UntrustedEnd(frame).value_or(QString()),
              QStringLiteral("The Content-Length \"5,6\" does not give one length the body can be read by"));
}

} // namespace
