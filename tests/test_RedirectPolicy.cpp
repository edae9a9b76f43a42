// Which redirect a request follows, and as what: a function of the request and the reply, no
// server needed.

#include <gtest/gtest.h>

#include "net/RedirectPolicy.h"
#include "QtPrinters.h"

namespace {

using net::RedirectStep;
using Action = RedirectStep::Action;

// The request that begins every chain is a POST with a JSON body, credentials, and headers
// describing the body. It allows at most five redirects and holds them to the same scheme, host
// and port.
net::TransferRequest documentPost()
{
    net::TransferRequest post;
    post.url = "https://rnds.example:8443/api/fhir/r4/Bundle";
    post.method = "POST";
    post.sendsBody = true;
    post.body = R"({"resourceType":"Bundle"})";
    post.headers = {{"X-Authorization-Server", "Bearer tok"},
                    {"Authorization", "1"},
                    {"Content-Type", "application/json+fhir"},
                    {"content-language", "pt"},
                    {"Accept", "application/json"}};
    post.maxRedirects = 5;
    post.redirectsStayWithOrigin = true;
    return post;
}

// A later GET for the result is copied from the POST so its limits and origin rule match. Only the
// credentials and Accept are kept, and the body is cleared.
net::TransferRequest resultGet()
{
    net::TransferRequest get = documentPost();
    get.url = "https://rnds.example:8443/api/fhir/r4/Bundle/abc";
    get.method = "GET";
    get.sendsBody = false;
    get.body.clear();
    get.headers = {{"X-Authorization-Server", "Bearer tok"}, {"Authorization", "1"}, {"Accept", "application/json"}};
    return get;
}

TEST(RedirectPolicy, TheDocumentIsNeverPostedAgainExceptWhereTheServerSaysItWasNotHandled)
{
    // The same scheme, host and port as the POST with only the path changed, so in those rows the
    // status alone decides.
    const QByteArray same = "https://rnds.example:8443/api/outro";
    struct Case
    {
        const char* name;
        net::TransferRequest current;
        int status;
        QByteArray target;
        int redirectsSoFar;
        Action action;
        // When followed: the method sent next, and whether the redirect said the request was handled.
        QByteArray nextMethod;
        bool requestHandled;
    };
    // After the POST, only 303, 307 and 308 are followed, while 301 and 302 are handed back. A 303
    // turns into a GET and marks the request handled, and 307 or 308 resend the POST. A different
    // host, a different port, plain HTTP or a missing target all deliver the reply. For the GET,
    // 301, 302 and 303 are all followed as GET.
    const Case cases[] = {
        {"a success", documentPost(), 201, QByteArray(), 0, Action::Deliver, {}, false},
        {"301 after the POST", documentPost(), 301, same, 0, Action::Deliver, {}, false},
        {"302 after the POST", documentPost(), 302, same, 0, Action::Deliver, {}, false},
        {"303 after the POST", documentPost(), 303, same, 0, Action::Follow, "GET", true},
        {"307 after the POST", documentPost(), 307, same, 0, Action::Follow, "POST", false},
        {"308 after the POST", documentPost(), 308, same, 0, Action::Follow, "POST", false},
        {"307 to another host", documentPost(), 307, "https://outro.example:8443/api/x", 0, Action::Deliver, {}, false},
        {"307 to another port", documentPost(), 307, "https://rnds.example/api/x", 0, Action::Deliver, {}, false},
        {"307 to plain HTTP", documentPost(), 307, "http://rnds.example:8443/api/x", 0, Action::Deliver, {}, false},
        {"303 without an address", documentPost(), 303, QByteArray(), 0, Action::Deliver, {}, false},
        {"307 past the limit", documentPost(), 307, same, 5, Action::TooMany, {}, false},
        {"303 past the limit", documentPost(), 303, same, 5, Action::TooMany, {}, false},
        {"301 of the result's GET", resultGet(), 301, same, 1, Action::Follow, "GET", false},
        {"302 of the result's GET", resultGet(), 302, same, 1, Action::Follow, "GET", false},
        {"303 of the result's GET", resultGet(), 303, same, 1, Action::Follow, "GET", false},
        {"302 of the result's GET to another host",
         resultGet(),
         302,
         "https://outro.example/x",
         1,
         Action::Deliver,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first argument is the POST that began the chain, and the second is the request that
        // drew this reply. A redirectsSoFar of 5 equals maxRedirects, so one more hop gives
        // TooMany.
        const RedirectStep step = net::NextRequest(documentPost(), c.current, c.status, c.target, c.redirectsSoFar);
        EXPECT_EQ(step.action, c.action);
        EXPECT_EQ(step.requestHandled, c.requestHandled);
        // The next request is only checked for followed steps.
        if (c.action != Action::Follow)
            continue;
        EXPECT_EQ(step.next.method, c.nextMethod);
        EXPECT_EQ(step.next.url, c.target);
    }
}

// The 303's result is fetched with a GET that carries neither the document nor the headers that
// describe it; everything else goes along, the credentials to the same server included.
TEST(RedirectPolicy, TheResultOfASeeOtherIsFetchedWithoutTheDocument)
{
    // The target shares the POST's origin, so only the 303 rule shapes the next request.
    const RedirectStep step =
        net::NextRequest(documentPost(), documentPost(), 303, "https://rnds.example:8443/api/fhir/r4/Bundle/abc", 0);
    ASSERT_EQ(step.action, Action::Follow);
    EXPECT_FALSE(step.next.sendsBody);
    EXPECT_TRUE(step.next.body.isEmpty());
    // Header names are collected in order. Content-Type and the lower-case content-language must
    // both be dropped, while the credentials and Accept keep their original order.
    std::vector<QByteArray> names;
    for (const net::HeaderField& field : step.next.headers)
        names.push_back(field.name);
    EXPECT_EQ(names, (std::vector<QByteArray>{"X-Authorization-Server", "Authorization", "Accept"}));

    // A 307 keeps all of it.
    const RedirectStep kept = net::NextRequest(documentPost(), documentPost(), 307, "https://rnds.example:8443/x", 0);
    ASSERT_EQ(kept.action, Action::Follow);
    EXPECT_TRUE(kept.next.sendsBody);
    EXPECT_EQ(kept.next.body, documentPost().body);
    EXPECT_EQ(kept.next.headers.size(), documentPost().headers.size());
}

// With redirectsStayWithOrigin false, a redirect may go to another host, but the HTTPS rule and
// maxRedirects still apply.
TEST(RedirectPolicy, WhereTheRequestAllowsItARedirectGoesElsewhere)
{
    net::TransferRequest open = resultGet();
    open.redirectsStayWithOrigin = false;
    EXPECT_EQ(net::NextRequest(open, open, 302, "https://outro.example/x", 0).action, Action::Follow);
    // Never over plain HTTP, and never when no redirect is allowed.
    EXPECT_EQ(net::NextRequest(open, open, 302, "http://outro.example/x", 0).action, Action::Deliver);
    // With a limit of zero, the very first redirect is delivered as it is, not reported as TooMany
    // as it is in the rows at the limit of five.
    open.maxRedirects = 0;
    EXPECT_EQ(net::NextRequest(open, open, 302, "https://outro.example/x", 0).action, Action::Deliver);
    // The default port is the same port written out.
    net::TransferRequest plain = resultGet();
    plain.url = "https://rnds.example/api/x";
    EXPECT_EQ(net::NextRequest(plain, plain, 302, "https://RNDS.example:443/api/y", 0).action, Action::Follow);
}

} // namespace
