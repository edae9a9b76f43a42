// What a TLS connection did (its closing alert, its data, its alerts) says something of that
// connection's reply alone. A transfer may go over several connections: a redirect's reply on a
// kept one, the next reply on a new one after the server closed the first. The closing alert of
// the first never vouches for the end of the second.

#include <gtest/gtest.h>
#include <optional>

#include "net/NetExceptions.h"
#include "net/RESTClient.h"
#include "net/TclHttp.h"
#include "DoseSubmissionTest.h"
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

// A reply with no length of its own, cut by a plain close after 20 bytes: only a closing alert on
// its own connection could have said it was whole.
const QByteArray CutResult = "HTTP/1.1 200 OK\r\n\r\n" + QByteArray("0123456789abcdefghij");

// The server ends the connection of the redirect with its closing alert, at once or while the
// client may already be sending the next request on it.
struct Closing
{
    const char* name;
    int afterMs;
};
const Closing Closings[] = {{"close_notify at once", 0}, {"close_notify 150 ms later", 150}};

// The redirect on a connection kept alive, then its closing alert; every later connection gets the
// reply cut short.
std::vector<Script> RedirectThenCutResult(const QByteArray& redirect, int closeAfterMs)
{
    return {ScriptedTlsServer::Sending({redirect}, Ending::CloseNotify, closeAfterMs),
            ScriptedTlsServer::Sending({CutResult}, Ending::Close)};
}

const QByteArray SeeOther = "HTTP/1.1 303 See Other\r\nLocation: /api/result\r\nContent-Length: 0\r\n\r\n";

class ConnectionFacts : public ScriptedSubmissionTest
{
protected:
    // The exception Execute raised; null when it returned.
    std::exception_ptr Execute()
    {
        try {
            m_request.Execute();
        } catch (const Exception&) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST_F(ConnectionFacts, TheClosingAlertOfTheRedirectsConnectionDoesNotVouchForTheResult)
{
    for (const Closing& c : Closings) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer server;
        server.SetScripts(RedirectThenCutResult(SeeOther, c.afterMs));
        m_client.SetBaseURL(server.Url(QStringLiteral("/api/")));

        const std::exception_ptr raised = Execute();

        ASSERT_TRUE(raised) << "returned with status " << m_response.StatusCode();
        try {
            std::rethrow_exception(raised);
        } catch (const EIncompleteResponse&) {
        } catch (const Exception& e) {
            ADD_FAILURE() << "not an incomplete response: " << e.Message().toStdString();
        }
        EXPECT_EQ(Posts(server), 1u);
        // The result was asked for, so its reply is the one in doubt.
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, "GET");
        EXPECT_EQ(requests.back().target, "/api/result");
    }
}

TEST_F(ConnectionFacts, TheTokenRequestsRedirectDoesNotVouchForTheTokenReply)
{
    const QByteArray found = "HTTP/1.1 302 Found\r\nLocation: /api/token2\r\nContent-Length: 0\r\n\r\n";
    for (const Closing& c : Closings) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer server;
        server.SetScripts(RedirectThenCutResult(found, c.afterMs));
        TclHttp http;
        http.CAFile = TestCertificates::Instance().RootCaFile();
        http.AllowRedirects = true;

        std::optional<QString> reply;
        try {
            reply = http.Get(server.Url(QStringLiteral("/api/token")));
        } catch (const EclSocketError&) {
        } catch (const Exception& e) {
            ADD_FAILURE() << "not a socket error: " << e.Message().toStdString();
        }

        EXPECT_EQ(reply, std::nullopt);
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().target, "/api/token2");
    }
}

using ConnectionFactsOfTheSubmission = DoseSubmissionTest;

TEST_F(ConnectionFactsOfTheSubmission, AResultCutShortAfterAClosedKeptConnectionIsNoSuccess)
{
    for (const Closing& c : Closings) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer services;
        services.SetScripts(RedirectThenCutResult(SeeOther, c.afterMs));
        EXPECT_EQ(SubmitTo(services), QString());

        EXPECT_FALSE(m_view.events.contains(QStringLiteral("info:A requisição foi processada corretamente")))
            << m_view.events.join(u'|').toStdString();
        ASSERT_FALSE(m_view.events.isEmpty());
        EXPECT_TRUE(m_view.events.back().startsWith(QStringLiteral("error:Aconteceu um erro ao enviar a requisição")))
            << m_view.events.back().toStdString();
        EXPECT_EQ(CountOfMethod(services.Requests(), "POST"), 1u);
    }
}

} // namespace
