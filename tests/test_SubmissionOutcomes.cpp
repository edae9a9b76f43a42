// What the clinic is told once the document went out: a redirect after the POST, a result that
// fails, a reply that fails after an error status, a token that cannot be sent. The box says what
// failed, and warns against sending the dose again wherever the server may have registered it.

#include <gtest/gtest.h>
#include <optional>

#include "DoseSubmissionTest.h"
#include "MockRnds.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "ScriptedTlsServer.h"

namespace {

const bool qtApp = QtTestApplication::Install();
const bool servers = MockRnds::Install();

using Ending = ScriptedTlsServer::Ending;
using Script = ScriptedTlsServer::Script;

const QString ErrorBox = QStringLiteral("error:Aconteceu um erro ao enviar a requisição");
const QString InfoBox = QStringLiteral("info:A requisição foi processada corretamente");
const QString ProbablyRegistered =
    QStringLiteral("É provável que a dose tenha sido registrada: verifique no RNDS antes de enviá-la novamente.");

using SubmissionOutcome = DoseSubmissionTest;

// The view's events, one a line, for a failure's message.
std::string eventsOf(const RecordingView& view)
{
    return view.events.join(QStringLiteral("\n")).toStdString();
}

// The box shown last; empty when none was.
QString lastBox(const RecordingView& view)
{
    for (auto event = view.events.crbegin(); event != view.events.crend(); ++event) {
        if (event->startsWith(QStringLiteral("error:")) || event->startsWith(QStringLiteral("info:")))
            return *event;
    }
    return QString();
}

// A 303 says the document was taken. Whatever its result then answers, or however fetching it
// fails, the box names the 303 and warns against sending the dose again; where the result had a
// status, a line names it too.
TEST_F(SubmissionOutcome, ASeeOtherIsNamedWhateverItsResultAnswers)
{
    ScriptedTlsServer elsewhere;
    MockTlsServer::Reply toElsewhere;
    toElsewhere.status = 302;
    toElsewhere.reason = "Found";
    toElsewhere.headers = {{"Location", elsewhere.Url(QStringLiteral("/x")).toUtf8()}};
    MockTlsServer::Reply cutShort = MockTlsServer::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", "0123456789");
    cutShort.bareHeaders = true;
    struct Case
    {
        const char* name;
        MockTlsServer::Reply result;
        // Said by the box besides the 303 and its warning.
        QStringList said;
    };
    const Case cases[] = {
        {"404 Not Found",
         MockRnds::JsonReply(404, "Not Found", R"({"issue":[{"code":"not-found"}]})"),
         {QStringLiteral("O endereço do resultado respondeu \"HTTP/1.1 404 Not Found\".")}},
        {"500 Internal Server Error",
         MockRnds::JsonReply(500, "Internal Server Error", "{}"),
         {QStringLiteral("Erro: HTTP/1.1 500 Internal Server Error")}},
        {"302 Found to another server, not followed",
         toElsewhere,
         {QStringLiteral("O endereço do resultado respondeu \"HTTP/1.1 302 Found\".")}},
        {"200 OK cut short", cutShort, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        MockTlsServer::Reply seeOther;
        seeOther.status = 303;
        seeOther.reason = "See Other";
        seeOther.headers = {{"Location", "/api/result"}, {"Content-Length", "0"}};
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", seeOther);
        Rnds().Services().SetReply("GET", "/api/result", c.result);
        m_view.events.clear();

        EXPECT_EQ(SubmitAndKeepTheMessage(), QString());

        const QString box = lastBox(m_view);
        EXPECT_TRUE(box.startsWith(ErrorBox)) << eventsOf(m_view);
        for (const QString& said : QStringList{QStringLiteral("\"HTTP/1.1 303 See Other\""),
                                               QStringLiteral("a requisição foi processada"), ProbablyRegistered} +
                                       c.said)
            EXPECT_TRUE(box.contains(said)) << said.toStdString() << "\nnot in\n" << box.toStdString();
        EXPECT_FALSE(m_view.events.contains(InfoBox)) << eventsOf(m_view);
        EXPECT_EQ(CountOfMethod(Rnds().Services().Requests(), "POST"), 1u);
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

// Only a 307 or a 308 asks for the same request again. A 301 or a 302 after the POST is no leave
// to send the document twice (browsers would even turn it into a GET): it is shown, and the box
// says where the server pointed and that the document did not go again.
TEST_F(SubmissionOutcome, OnlyARedirectThatKeepsTheMethodPostsTheDocumentAgain)
{
    const QByteArray location = "/api/fhir/r4/Bundle?_id=abc";
    const QByteArray created = "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 12\r\n\r\n"
                               R"({"id":"abc"})";
    struct Case
    {
        int status;
        QByteArray statusLine;
        bool postedAgain;
    };
    const Case cases[] = {
        {302, "HTTP/1.1 302 Found", false},
        {301, "HTTP/1.1 301 Moved Permanently", false},
        {307, "HTTP/1.1 307 Temporary Redirect", true},
        {308, "HTTP/1.1 308 Permanent Redirect", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusLine.toStdString());
        ScriptedTlsServer services;
        // A second request on the redirect's connection, whatever it is, is read and seen.
        Script redirect = ScriptedTlsServer::Sending(
            {c.statusLine + "\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"}, Ending::CloseNotify);
        redirect.requestsPerConnection = 2;
        services.SetScripts({redirect, ScriptedTlsServer::Sending({created}, Ending::CloseNotify)});
        EXPECT_EQ(SubmitTo(services), QString());

        const auto requests = services.Requests();
        const QString box = lastBox(m_view);
        if (c.postedAgain) {
            EXPECT_EQ(box, InfoBox) << eventsOf(m_view);
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].method, "POST");
            EXPECT_EQ(requests[1].target, location);
            EXPECT_EQ(requests[1].body, requests[0].body);
            continue;
        }
        // Neither the document again nor a GET in its place.
        EXPECT_EQ(requests.size(), 1u);
        EXPECT_EQ(CountOfMethod(requests, "POST"), 1u);
        EXPECT_EQ(m_action.Response().StatusCode(), c.status);
        EXPECT_TRUE(m_view.response.contains(QStringLiteral("Location=") + QString::fromLatin1(location)))
            << m_view.response.toStdString();
        EXPECT_TRUE(box.startsWith(ErrorBox)) << eventsOf(m_view);
        for (const QString& said : {QStringLiteral("\"%1\"").arg(QString::fromLatin1(c.statusLine)),
                                    QStringLiteral("\"%1\"").arg(QString::fromLatin1(location)),
                                    QStringLiteral("o documento não foi enviado a esse endereço"),
                                    QStringLiteral("verifique no RNDS antes de enviá-la novamente")})
            EXPECT_TRUE(box.contains(said)) << said.toStdString() << "\nnot in\n" << box.toStdString();
    }
}

// After an error status the dose was not taken, and the status says all there is to say: a body
// that then fails to come whole, or to inflate, neither hides it behind the transport's words nor
// fills "Dados Recebidos" with half a reply. After a 2xx, what came is still shown, with the
// warning.
TEST_F(SubmissionOutcome, AReplyThatFailsAfterAnErrorStatusIsReportedByThatStatus)
{
    struct Case
    {
        const char* name;
        QByteArray sent;
        Ending ending;
        QString boxStart;
        QStringList said;
        QStringList unsaid;
        // Whether "Dados Recebidos" is filled; either, where nothing is required.
        std::optional<bool> shown;
    };
    const Case cases[] = {
        {"500 with a body that does not inflate",
         "HTTP/1.1 500 Internal Server Error\r\nContent-Encoding: gzip\r\nContent-Length: 19\r\n\r\n"
         "definitely not gzip",
         Ending::CloseNotify,
         ErrorBox + QStringLiteral("\r\nErro: HTTP/1.1 500 Internal Server Error"),
         {},
         {QStringLiteral("REST request failed")},
         std::nullopt},
        {"404 cut short without close_notify",
         "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"issue\":[",
         Ending::Close,
         ErrorBox,
         {},
         {QStringLiteral("REST request failed")},
         false},
        {"422 cut short",
         "HTTP/1.1 422 Unprocessable Entity\r\nContent-Length: 30\r\n\r\n{\"issue\":",
         Ending::CloseNotify,
         ErrorBox + QStringLiteral("\r\nA resposta do servidor não pôde ser lida por inteiro."),
         {},
         {QStringLiteral("REST request failed"), QStringLiteral("provável")},
         false},
        {"503 reset in the body",
         "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 30\r\n\r\n{\"issue\":",
         Ending::Reset,
         ErrorBox + QStringLiteral("\r\nErro: HTTP/1.1 503 Service Unavailable\r\nA resposta do servidor não pôde ser "
                                   "lida por inteiro."),
         {},
         {QStringLiteral("REST request failed"), QStringLiteral("provável")},
         false},
        {"201 cut short without close_notify",
         "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"resourceType\"",
         Ending::Close,
         ErrorBox,
         {QStringLiteral("O servidor respondeu \"HTTP/1.1 201 Created\", mas a resposta não pôde ser lida por "
                         "inteiro."),
          ProbablyRegistered},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer services;
        services.SetScript(ScriptedTlsServer::Sending({c.sent}, c.ending));
        EXPECT_EQ(SubmitTo(services), QString());

        const QString box = lastBox(m_view);
        EXPECT_TRUE(box.startsWith(c.boxStart)) << box.toStdString();
        for (const QString& said : c.said)
            EXPECT_TRUE(box.contains(said)) << said.toStdString() << "\nnot in\n" << box.toStdString();
        for (const QString& unsaid : c.unsaid)
            EXPECT_FALSE(box.contains(unsaid)) << unsaid.toStdString() << "\nin\n" << box.toStdString();
        if (c.shown) {
            EXPECT_EQ(m_view.events.contains(QStringLiteral("response")), *c.shown) << eventsOf(m_view);
            EXPECT_EQ(m_view.response.isEmpty(), !*c.shown) << m_view.response.toStdString();
        }
        EXPECT_EQ(CountOfMethod(services.Requests(), "POST"), 1u);
    }
}

} // namespace
