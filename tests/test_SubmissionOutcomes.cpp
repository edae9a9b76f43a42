// What the clinic is told once the document went out: a redirect after the POST, a result that
// fails, a reply that fails after an error status, a token that cannot be sent. The box says what
// failed, and warns against sending the dose again wherever the server may have registered it.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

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
const QString MaybeRegistered =
    QStringLiteral("É possível que a dose tenha sido registrada: verifique no RNDS antes de enviá-la novamente.");
const QString SentWhole = QStringLiteral("O documento foi enviado por inteiro antes da falha.");
const QString NotReadInFull = QStringLiteral("A resposta do servidor não pôde ser lida por inteiro.");

// A port on 127.0.0.1 bound and never listened on: a connection to it is refused.
class RefusingPort
{
public:
    RefusingPort()
        : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no port to refuse connections on";
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    QString Url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path); }

private:
    int m_fd;
    quint16 m_port = 0;
};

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

// Once the whole document had gone out, the server may have registered the dose whatever came
// back: no answer, an answer that is no final status, a header block that never ended, a
// redirect cut short. Every such ending keeps what it says of the failure and warns against
// sending the dose again; a failure before the document went out whole stays plain.
TEST_F(SubmissionOutcome, OnceTheDocumentWentOutWholeNoEndingInvitesASecondSend)
{
    const auto sending = [](const QByteArray& sent, Ending ending) {
        return ScriptedTlsServer::Sending({sent}, ending, 30);
    };
    Script silent = sending(QByteArray(), Ending::LeftOpen);
    silent.pieces.clear();
    silent.endingPauseMs = 3000;
    // A status line a byte at a time, still not whole when the whole time allowed is over.
    Script trickling;
    for (const char c : QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"))
        trickling.pieces.push_back(QByteArray(1, c));
    trickling.pauseMs = 150;
    Script renegotiating;
    renegotiating.renegotiatesAfterTheRequest = true;
    Script outsideTls = sending("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", Ending::Close);
    outsideTls.piecesOutsideTls = true;
    Script tempRedirect =
        sending("HTTP/1.1 307 Temporary Redirect\r\nLocation: /api/fhir/r4/Bundle\r\nContent-Length: 0\r\n\r\n",
                Ending::CloseNotify);
    Script seeOther =
        sending("HTTP/1.1 303 See Other\r\nLocation: /api/result\r\nContent-Length: 0\r\n\r\n", Ending::CloseNotify);
    Script headThenReset = sending(QByteArray(), Ending::Reset);
    headThenReset.pieces.clear();
    headThenReset.endsAfterTheHead = true;

    const QString noAnswer = QStringLiteral("O servidor não respondeu dentro do tempo limite.");
    const QString notFinished = QStringLiteral("O servidor não terminou a resposta dentro do tempo limite.");
    const QString certificateHint = QStringLiteral("Verifique o certificado escolhido");
    const QString created = QStringLiteral("O servidor respondeu \"HTTP/1.1 201 Created\", mas a resposta não pôde "
                                           "ser lida por inteiro.");
    const QString redirected = QStringLiteral("O servidor respondeu \"HTTP/1.1 302 Found\" e indicou outro endereço "
                                              "(\"/api/x\"); o documento não foi enviado a esse endereço.");
    enum class Warning
    {
        // Plain: nothing had gone out whole.
        None,
        // No final status came back after the document went out whole.
        SentWhole,
        // A final status came, and the reply was cut short.
        StatusNamed,
        // A 301 or 302 cut short.
        Redirect,
    };
    struct Case
    {
        const char* name;
        std::vector<Script> scripts;
        Warning warning;
        // Also said by the box.
        QStringList said;
        std::size_t posts = 1;
        bool requireClientCertificate = false;
        int readTimeout = 30000;
    };
    const Case cases[] = {
        {"no reply, TCP close", {sending(QByteArray(), Ending::Close)}, Warning::SentWhole, {}},
        {"no reply, close_notify", {sending(QByteArray(), Ending::CloseNotify)}, Warning::SentWhole, {}},
        {"no reply, reset", {sending(QByteArray(), Ending::Reset)}, Warning::SentWhole, {}},
        {"100 Continue, then the end",
         {sending("HTTP/1.1 100 Continue\r\n\r\n", Ending::CloseNotify)},
         Warning::SentWhole,
         {}},
        {"100 Continue, then a body with no status",
         {sending("HTTP/1.1 100 Continue\r\n\r\n{\"id\":\"abc\"}", Ending::CloseNotify)},
         Warning::SentWhole,
         {}},
        {"100 Continue whose headers pass the limit",
         {sending("HTTP/1.1 100 Continue\r\n" + QByteArray(400, 'x').prepend("X-A: ").append("\r\n").repeated(1000),
                  Ending::CloseNotify)},
         Warning::SentWhole,
         {QStringLiteral("Os cabeçalhos da resposta do servidor são longos demais.")}},
        {"100 Continue cut inside its header block",
         {sending("HTTP/1.1 100 Continue\r\nX-A: 1\r\n", Ending::Close)},
         Warning::SentWhole,
         {}},
        {"a cut status line", {sending("HTTP/1.1 20", Ending::Close)}, Warning::SentWhole, {}},
        {"a garbage status line", {sending("HELLO\r\n\r\n", Ending::CloseNotify)}, Warning::SentWhole, {}},
        {"a bare body", {sending(R"({"id":"abc"})", Ending::CloseNotify)}, Warning::SentWhole, {}},
        {"a blank before the version",
         {sending(" HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", Ending::CloseNotify)},
         Warning::SentWhole,
         {}},
        {"a code of four digits",
         {sending("HTTP/1.1 2010 Created\r\nContent-Length: 0\r\n\r\n", Ending::CloseNotify)},
         Warning::SentWhole,
         {}},
        {"a version curl reads as 2 and a code it reads as 0",
         {sending("HTTP/20 201 Created\r\nContent-Length: 2\r\n\r\nok", Ending::CloseNotify)},
         Warning::SentWhole,
         {}},
        {"a code curl reads as 1",
         {sending("HTTP/201 Created\r\n\r\nok", Ending::CloseNotify)},
         Warning::SentWhole,
         {}},
        {"101 Switching Protocols that nobody asked for",
         {sending("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nok", Ending::Close)},
         Warning::SentWhole,
         {}},
        {"bytes that are no TLS record", {outsideTls}, Warning::SentWhole, {}},
        {"silence past the inactivity limit", {silent}, Warning::SentWhole, {noAnswer}, 1, false, 300},
        {"a status line trickled past the whole time allowed",
         {trickling},
         Warning::SentWhole,
         {notFinished},
         1,
         false,
         300},
        {"a renegotiation after the request, ended by the server's alert",
         {renegotiating},
         Warning::SentWhole,
         {certificateHint}},
        {"a 307 whose new POST gets no reply",
         {tempRedirect, sending(QByteArray(), Ending::Close)},
         Warning::SentWhole,
         {},
         2},
        {"201 whose header block never ended, close_notify",
         {sending("HTTP/1.1 201 Created\r\nLocation: /api/x\r\n", Ending::CloseNotify)},
         Warning::StatusNamed,
         {created}},
        {"a bare 204, close_notify",
         {sending("HTTP/1.1 204 No Content\r\n", Ending::CloseNotify)},
         Warning::StatusNamed,
         {QStringLiteral("\"HTTP/1.1 204 No Content\"")}},
        {"a bare 200, TCP close",
         {sending("HTTP/1.1 200 OK\r\n", Ending::Close)},
         Warning::StatusNamed,
         {QStringLiteral("\"HTTP/1.1 200 OK\"")}},
        {"a 303 whose result's header block never ended",
         {seeOther, sending("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", Ending::CloseNotify)},
         Warning::StatusNamed,
         {QStringLiteral("\"HTTP/1.1 303 See Other\""),
          QStringLiteral("O endereço do resultado respondeu \"HTTP/1.1 200 OK\", mas a resposta não pôde ser lida por "
                         "inteiro.")}},
        {"302 cut short of its length, TCP close",
         {sending("HTTP/1.1 302 Found\r\nLocation: /api/x\r\nContent-Length: 100\r\n\r\nabc", Ending::Close)},
         Warning::Redirect,
         {redirected}},
        {"302 cut short of its length, reset",
         {sending("HTTP/1.1 302 Found\r\nLocation: /api/x\r\nContent-Length: 100\r\n\r\nabc", Ending::Reset)},
         Warning::Redirect,
         {redirected}},
        {"302 of no length without close_notify",
         {sending("HTTP/1.1 302 Found\r\nLocation: /api/x\r\n\r\nabc", Ending::Close)},
         Warning::Redirect,
         {redirected}},
        {"301 whose compressed body does not inflate",
         {sending("HTTP/1.1 301 Moved Permanently\r\nLocation: /api/x\r\nContent-Encoding: gzip\r\n"
                  "Content-Length: 5\r\n\r\nnotgz",
                  Ending::CloseNotify)},
         Warning::Redirect,
         {QStringLiteral("O servidor respondeu \"HTTP/1.1 301 Moved Permanently\" e indicou outro endereço "
                         "(\"/api/x\"); o documento não foi enviado a esse endereço.")}},
        {"302 whose header block never ended",
         {sending("HTTP/1.1 302 Found\r\nLocation: /api/x\r\n", Ending::CloseNotify)},
         Warning::Redirect,
         {redirected}},
        // Before the document went out whole: nothing can have been registered.
        {"the handshake refused for want of a certificate",
         {sending(QByteArray(), Ending::Close)},
         Warning::None,
         {certificateHint},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTlsServer services(ScriptedTlsServer::Options{c.requireClientCertificate});
        services.SetScripts(c.scripts);
        EXPECT_EQ(SubmitTo(services.Url(QStringLiteral("/api/")), c.readTimeout), QString());

        const QString box = lastBox(m_view);
        EXPECT_TRUE(box.startsWith(ErrorBox)) << eventsOf(m_view);
        QStringList said = c.said;
        QStringList unsaid;
        switch (c.warning) {
        case Warning::None:
            unsaid << SentWhole << ProbablyRegistered << MaybeRegistered;
            break;
        case Warning::SentWhole:
            said << SentWhole << ProbablyRegistered;
            break;
        case Warning::StatusNamed:
            said << ProbablyRegistered;
            unsaid << SentWhole;
            break;
        case Warning::Redirect:
            said << MaybeRegistered << NotReadInFull;
            unsaid << SentWhole;
            break;
        }
        for (const QString& text : said)
            EXPECT_TRUE(box.contains(text)) << text.toStdString() << "\nnot in\n" << box.toStdString();
        for (const QString& text : unsaid)
            EXPECT_FALSE(box.contains(text)) << text.toStdString() << "\nin\n" << box.toStdString();
        EXPECT_FALSE(m_view.events.contains(InfoBox)) << eventsOf(m_view);
        EXPECT_EQ(CountOfMethod(services.Requests(), "POST"), c.posts);
    }

    // Nothing to connect to: nothing went out.
    const RefusingPort refusing;
    EXPECT_EQ(SubmitTo(refusing.Url(QStringLiteral("/api/")), 30000), QString());
    const QString box = lastBox(m_view);
    EXPECT_TRUE(box.contains(QStringLiteral("Não foi possível conectar ao servidor."))) << box.toStdString();
    for (const QString& text : {SentWhole, ProbablyRegistered, MaybeRegistered})
        EXPECT_FALSE(box.contains(text)) << box.toStdString();
}

} // namespace
