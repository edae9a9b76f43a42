// The whole action through the real stack: the window (offscreen), the user's NSS database, the
// token request with the TLS client certificate and the submission, against local servers.

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "core/Json.h"
#include "gui/Application.h"
#include "gui/ExceptionGuard.h"
#include "net/DatabaseLogin.h"
#include "net/TclCertificateStore.h"
#include "BitBtn.h"
#include "DoseForm.h"
#include "DoseSubmission.h"
#include "KeyStrokes.h"
#include "Memo.h"
#include "MessageBoxCheck.h"
#include "MockRnds.h"
#include "OV.Procs.VCL.h"
#include "PageControl.h"
#include "Panel.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "SampleDose.h"
#include "TestCertificates.h"
#include "WindowControls.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

const bool qtApp = QtTestApplication::Install();
const bool servers = MockRnds::Install();

const QString Success = QStringLiteral("A requisição foi processada corretamente");
const QString Failure = QStringLiteral("Aconteceu um erro ao enviar a requisição");

struct Box
{
    QString caption;
    QString text;
};

// A request's header lines as the server read them, in order.
std::vector<std::string> headerLines(const MockTlsServer::Request& request)
{
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers)
        lines.push_back((name + ": " + value).toStdString());
    return lines;
}

QString memoText(const QString& text)
{
    // The memo keeps lines, not line-break characters.
    QString lines = text;
    return lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

class EndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        TestCertificates::Instance().UseTestHome();
        MockRnds::Instance().Reset();
        OVProcsVCLInitialize();
        m_previousBox = SetMessageBoxFunc([this](const QString& text, const QString& caption, int, int) {
            m_boxes.push_back({caption, text});
            return IDOK;
        });
        m_previousExceptionBox = SetExceptionBoxFunction([this](const QString& caption, const QString& text) {
            m_exceptionBoxes.push_back({caption, text});
        });
        Clock::SetNowFunction([] { return EncodeDate(2022, 8, 20) + EncodeTime(14, 3, 5, 123); });
        // The system clock, which the document's stamp is read from.
        Clock::SetSystemTimeFunction([] { return StampMoment(); });
        Clock::SetTickCountFunction([] { return std::uint32_t{12345}; });

        OpenWindow();
        Fill();
    }

    void TearDown() override
    {
        m_controls.reset();
        m_window.reset();
        Clock::SetNowFunction({});
        Clock::SetSystemTimeFunction({});
        Clock::SetTickCountFunction({});
        SetExceptionBoxFunction(m_previousExceptionBox);
        SetMessageBoxFunc(m_previousBox);
    }

    void OpenWindow()
    {
        m_window = std::make_unique<TwMain>(nullptr, IniPath());
        m_window->SetServers({Rnds().AuthBaseUrl(), Rnds().ServicesBaseUrl(), Rnds().CaFile()});
        m_controls = std::make_unique<WindowControls>(*m_window);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    void Fill()
    {
        DoseForm form;
        form.cmbVac = 2;
        FillDoseForm(ui(), form);
    }

    // 2022-08-20 14:03:05.123 in São Paulo.
    static std::chrono::system_clock::time_point StampMoment()
    {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(1661014985123));
    }

    // The document the window must post for the values Fill typed.
    QString ExpectedBody() const
    {
        const WindowControls& w = ui();
        TImmunizationFields f = SampleDose();
        f.Stamp = LocalTimeAt(StampMoment());
        f.ClinicCode = QStringLiteral("4321");
        f.RespInfo = QStringLiteral("123 456");
        f.CNES = QStringLiteral("7654321");
        f.Patient = QStringLiteral("12345678909");
        f.Applicator = QStringLiteral("700000000000000");
        f.VaccineCode = QString::number(w.cmbVac->Items().GetObject(2));
        f.ManufacturerCode = QString::number(w.cmbFab->Items().GetObject(0));
        f.SiteCode = QString::number(w.cmbLoc->Items().GetObject(0));
        f.RouteCode = QString::number(w.cmbVia->Items().GetObject(0));
        f.Lot = QStringLiteral("AB\"12/3");
        f.Dose = QStringLiteral("1ª dose");
        f.ValidityDate = EncodeDate(2023, 12, 31);
        return BuildImmunizationBody(f);
    }

    void Press() { QTest::mouseClick(ui().btnAplicar, Qt::LeftButton); }

    // The screen as a failed token request must leave it. The first tab stays in front, so that
    // bringing either of the others forward shows.
    void MarkScreen()
    {
        ui().memoBody->setPlainText(QStringLiteral("documento anterior"));
        ui().memoResp->setPlainText(QStringLiteral("resposta anterior"));
        ui().PageControl1->setCurrentWidget(ui().tabCadastro);
    }

    void ExpectScreenUnchanged()
    {
        EXPECT_EQ(ui().memoBody->toPlainText(), QStringLiteral("documento anterior"));
        EXPECT_EQ(ui().memoResp->toPlainText(), QStringLiteral("resposta anterior"));
        EXPECT_EQ(ui().PageControl1->currentWidget(), ui().tabCadastro);
    }

    QString IniPath() const { return m_dir.filePath(QStringLiteral("CalmoraRNDS.ini")); }
    const WindowControls& ui() const { return *m_controls; }
    static MockRnds& Rnds() { return MockRnds::Instance(); }

    QTemporaryDir m_dir;
    std::unique_ptr<TwMain> m_window;
    std::unique_ptr<WindowControls> m_controls;
    std::vector<Box> m_boxes;
    std::vector<Box> m_exceptionBoxes;
    TMessageBoxFunc m_previousBox;
    TExceptionBoxFunction m_previousExceptionBox;
};

TEST_F(EndToEnd, AnAcceptedDocumentIsShownAndReported)
{
    Press();

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Atenção"));
    EXPECT_EQ(m_boxes[0].text, Success);
    EXPECT_TRUE(m_exceptionBoxes.empty());
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().tabResp);
    EXPECT_EQ(ui().memoResp->toPlainText(),
              memoText(QStringLiteral("Content-Type=application/json; charset=utf-8\r\nContent-Length=54\r\n\r\n"
                                      "{\r\n    \"resourceType\": \"Bundle\",\r\n    \"id\": \"abc\",\r\n"
                                      "    \"type\": \"document\"\r\n}")));
    EXPECT_EQ(Screen.Cursor(), crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const auto posts = Rnds().Services().Requests();
    ASSERT_EQ(posts.size(), 1u);
    const auto& post = posts[0];
    EXPECT_EQ(post.target, "/api/fhir/r4/Bundle");
    EXPECT_EQ(post.HeaderValue("X-Authorization-Server"), "Bearer " + MockRnds::DefaultToken());
    EXPECT_EQ(post.HeaderValue("Authorization"), "123%20456");
    EXPECT_EQ(post.HeaderValue("Content-Type"), "application/json+fhir");
    const QString expected = ExpectedBody();
    EXPECT_EQ(QString::fromUtf8(post.body), expected);
    EXPECT_NE(ParseJSONValue(post.body), nullptr);
    EXPECT_EQ(ui().memoBody->toPlainText(), memoText(expected));

    const auto handshakes = Rnds().Auth().Handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(TestCertificates::Instance().NameOf(handshakes[0].clientCertificate), QStringLiteral("clinic"));
}

// What the network sees comes from the window's own components, set as the form sets them: every
// header of both requests, in order. A cookie set by the authorisation server is never sent back.
TEST_F(EndToEnd, BothRequestsCarryExactlyTheComponentsHeaders)
{
    auto token = MockRnds::TokenReply(R"({"access_token":"tok-1"})");
    token.headers.emplace_back("Set-Cookie", "sessao=abc; Path=/");
    Rnds().Auth().SetReply("GET", "/api/token", token);

    Press();
    Press();

    const std::string agent = "User-Agent: Mozilla/4.0 (compatible; Clever Internet Suite)";
    const std::vector<std::string> tokenHeaders{"Host: 127.0.0.1:" + std::to_string(Rnds().Auth().Port()),
                                                "Accept: */*",
                                                agent,
                                                "Cache-Control: no-cache",
                                                "Accept-Encoding: gzip",
                                                "Connection: Keep-Alive"};
    const auto gets = Rnds().Auth().Requests();
    ASSERT_EQ(gets.size(), 2u);
    for (const auto& get : gets) {
        EXPECT_EQ(get.method, "GET");
        EXPECT_EQ(get.target, "/api/token");
        EXPECT_EQ(headerLines(get), tokenHeaders);
        EXPECT_TRUE(get.body.isEmpty());
    }

    const auto posts = Rnds().Services().Requests();
    ASSERT_EQ(posts.size(), 2u);
    const auto& post = posts[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/api/fhir/r4/Bundle");
    const std::vector<std::string> postHeaders{"Host: 127.0.0.1:" + std::to_string(Rnds().Services().Port()),
                                               "X-Authorization-Server: Bearer tok-1",
                                               "Authorization: 123%20456",
                                               "Content-Type: application/json+fhir",
                                               "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,",
                                               "Accept-Charset: utf-8, *;q=0.8",
                                               agent,
                                               "Content-Length: " + std::to_string(post.body.size())};
    EXPECT_EQ(headerLines(post), postHeaders);
}

// The token request follows no redirect: the redirect's own body is the reply.
TEST_F(EndToEnd, TheTokenRequestFollowsNoRedirect)
{
    auto redirect = MockRnds::JsonReply(302, "Found", R"({"access_token":"do-redirecionamento"})");
    redirect.headers.emplace_back("Location", "/api/outro");
    Rnds().Auth().SetReply("GET", "/api/token", redirect);
    Rnds().Auth().SetReply("GET", "/api/outro", MockRnds::TokenReply(R"({"access_token":"seguido"})"));

    Press();

    EXPECT_EQ(Rnds().Auth().Requests().size(), 1u);
    const auto posts = Rnds().Services().Requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].HeaderValue("X-Authorization-Server"), "Bearer do-redirecionamento");
}

TEST_F(EndToEnd, TheResponseDecidesTheBox)
{
    struct Case
    {
        const char* name;
        MockTlsServer::Reply reply;
        QString box;
        QString memo;
    };
    MockTlsServer::Reply text;
    text.status = 400;
    text.reason = "Bad Request";
    text.headers = {{"Content-Type", "text/plain"}};
    text.body = "Documento inválido {";
    MockTlsServer::Reply empty;
    empty.headers = {{"Content-Length", "0"}};
    const Case cases[] = {
        {"422 JSON", MockRnds::JsonReply(422, "Unprocessable Entity", R"({"issue":[{"severity":"error"}]})"), Failure,
         QStringLiteral(
             "Content-Type=application/json; charset=utf-8\r\nContent-Length=32\r\n\r\n{\r\n    \"issue\": [\r\n"
             "        {\r\n            \"severity\": \"error\"\r\n        }\r\n    ]\r\n}")},
        {"not JSON", text, Failure,
         QStringLiteral("Content-Type=text/plain\r\nContent-Length=21\r\n\r\nDocumento inválido {")},
        {"empty", empty, Success, QStringLiteral("Content-Length=0\r\n\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        ui().PageControl1->setCurrentWidget(ui().tabCadastro);
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", c.reply);

        Press();

        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, c.box);
        EXPECT_EQ(m_boxes[0].caption, c.box == Success ? QStringLiteral("Atenção") : QStringLiteral("Erro."));
        EXPECT_EQ(ui().memoResp->toPlainText(), memoText(c.memo));
        EXPECT_EQ(ui().PageControl1->currentWidget(), ui().tabResp);
    }
    EXPECT_TRUE(m_exceptionBoxes.empty());
}

TEST_F(EndToEnd, ARedirectToAnotherServerIsShownWithTheErrorBoxAndTheTokenStaysHome)
{
    const QByteArray elsewhere = Rnds().AuthBaseUrl().toUtf8() + "destino";
    MockTlsServer::Reply redirect;
    redirect.status = 307;
    redirect.reason = "Temporary Redirect";
    redirect.headers = {{"Location", elsewhere}};
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", redirect);
    Rnds().Auth().SetReply("POST", "/api/destino", MockRnds::JsonReply(201, "Created", "{}"));

    Press();

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, Failure);
    EXPECT_EQ(ui().memoResp->toPlainText(), memoText(QStringLiteral("Location=") + QString::fromUtf8(elsewhere) +
                                                     QStringLiteral("\r\nContent-Length=0\r\n\r\n")));
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().tabResp);
    // Only the token request reached the other server.
    const auto requests = Rnds().Auth().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/token");
    EXPECT_TRUE(m_exceptionBoxes.empty());
}

// A 303 after the POST says the document was taken and where its result is: the document goes
// out once, the result is fetched with a GET on the same server, and that response decides the
// box; a result that is no success still has the box name the 303 and warn against sending the
// dose again. Sent to another server, the 303 itself is the response.
TEST_F(EndToEnd, ASeeOtherSendsTheDocumentOnceAndTheResultDecidesTheBox)
{
    struct Case
    {
        const char* name;
        QByteArray location;
        MockTlsServer::Reply result;
        std::size_t gets;
        QString box;
        QString memo;
    };
    const QByteArray path = "/api/fhir/r4/Bundle/abc";
    MockTlsServer::Reply found;
    found.headers = {{"Content-Type", "text/plain"}};
    found.body = "registro abc";
    MockTlsServer::Reply missing = found;
    missing.status = 404;
    missing.reason = "Not Found";
    missing.body = "sem registro";
    const QByteArray elsewhere = Rnds().AuthBaseUrl().toUtf8() + "fhir/r4/Bundle/abc";
    const Case cases[] = {
        {"the result is there", path, found, 1, Success,
         QStringLiteral("Content-Type=text/plain\r\nContent-Length=12\r\n\r\nregistro abc")},
        {"the result is not there", path, missing, 1,
         Failure + QStringLiteral("\r\nO servidor respondeu \"HTTP/1.1 303 See Other\": a requisição foi "
                                  "processada e o resultado está em outro endereço, mas esse resultado não pôde ser "
                                  "lido.\r\nO endereço do resultado respondeu \"HTTP/1.1 404 Not Found\".\r\n"
                                  "É provável que a dose tenha sido registrada: verifique no RNDS antes de "
                                  "enviá-la novamente."),
         QStringLiteral("Content-Type=text/plain\r\nContent-Length=12\r\n\r\nsem registro")},
        {"the result is on another server", elsewhere, found, 0,
         Failure + QStringLiteral("\r\nO servidor respondeu \"HTTP/1.1 303 See Other\": a requisição foi "
                                  "processada e o resultado está em outro endereço, que não foi consultado.\r\n"
                                  "É provável que a dose tenha sido registrada: verifique no RNDS antes de "
                                  "enviá-la novamente."),
         QStringLiteral("Location=") + QString::fromUtf8(elsewhere) + QStringLiteral("\r\nContent-Length=0\r\n\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        m_boxes.clear();
        MockTlsServer::Reply seeOther;
        seeOther.status = 303;
        seeOther.reason = "See Other";
        seeOther.headers = {{"Location", c.location}};
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", seeOther);
        Rnds().Services().SetReply("GET", path, c.result);
        Rnds().Services().SetReply("POST", path, MockRnds::JsonReply(201, "Created", "{}"));
        Rnds().Auth().SetReply("GET", "/api/fhir/r4/Bundle/abc", c.result);

        Press();

        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, c.box);
        EXPECT_EQ(ui().memoResp->toPlainText(), memoText(c.memo));
        const auto requests = Rnds().Services().Requests();
        ASSERT_EQ(requests.size(), 1 + c.gets);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(QString::fromUtf8(requests[0].body), ExpectedBody());
        if (c.gets == 1) {
            EXPECT_EQ(requests[1].method, "GET");
            EXPECT_EQ(requests[1].target, path);
            EXPECT_TRUE(requests[1].body.isEmpty());
        }
        // The other server saw the token request alone.
        EXPECT_EQ(Rnds().Auth().Requests().size(), 1u);
    }
    EXPECT_TRUE(m_exceptionBoxes.empty());
}

// The 303 says the dose was taken; when its result then cannot be fetched, the box names the 303
// and warns against sending the dose again, and "Dados Recebidos" shows where the result is.
TEST_F(EndToEnd, ASeeOtherWhoseResultCannotBeFetchedStillSaysTheDoseWasTaken)
{
    const QByteArray path = "/api/fhir/r4/Bundle/abc";
    MockTlsServer::Reply seeOther;
    seeOther.status = 303;
    seeOther.reason = "See Other";
    seeOther.headers = {{"Location", path}};
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", seeOther);
    MockTlsServer::Reply gone;
    gone.hangUp = true;
    Rnds().Services().SetReply("GET", path, gone);

    Press();

    ASSERT_EQ(m_boxes.size(), 1u);
    const QString text = m_boxes[0].text;
    EXPECT_TRUE(text.startsWith(Failure + QStringLiteral("\r\nErro: REST request failed: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(
        "\r\nO servidor respondeu \"HTTP/1.1 303 See Other\": a requisição foi processada e o resultado está em "
        "outro endereço, mas esse resultado não pôde ser lido.\r\nÉ provável que a dose tenha sido registrada: "
        "verifique no RNDS antes de enviá-la novamente.")))
        << text.toStdString();
    EXPECT_EQ(ui().memoResp->toPlainText(),
              memoText(QStringLiteral("HTTP/1.1 303 See Other\r\nLocation=/api/fhir/r4/Bundle/abc\r\n"
                                      "Content-Length=0\r\n\r\n")));
    // Fetching may be tried again (a GET is safe to repeat); the document went once.
    const auto requests = Rnds().Services().Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].method, "GET");
    EXPECT_TRUE(m_exceptionBoxes.empty());
}

TEST_F(EndToEnd, FailuresWhileSendingEndInTheErrorBoxAndLeaveTheResponseShown)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString secondLine;
    };
    const Case cases[] = {
        {"503",
         [] {
             Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle",
                                        MockRnds::JsonReply(503, "Service Unavailable", "{}"));
         },
         QStringLiteral("Erro: HTTP/1.1 503 Service Unavailable")},
        {"untrusted services server", [] { Rnds().Services().PresentUntrustedCertificate(true); },
         QStringLiteral("Erro: REST request failed: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        m_boxes.clear();
        MarkScreen();
        c.arrange();

        Press();

        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Erro."));
        EXPECT_TRUE(m_boxes[0].text.startsWith(Failure + QStringLiteral("\r\n") + c.secondLine))
            << m_boxes[0].text.toStdString();
        EXPECT_EQ(ui().memoResp->toPlainText(), QStringLiteral("resposta anterior"));
        EXPECT_EQ(ui().PageControl1->currentWidget(), ui().tabCadastro);
        // The document was made and kept all the same.
        EXPECT_EQ(ui().memoBody->toPlainText(), memoText(ExpectedBody()));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(m_exceptionBoxes.empty());
}

TEST_F(EndToEnd, ATokenFailureChangesNothingAndSendsNothing)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        // What the standard box's text begins with.
        QString message;
        bool tokenRequestSent;
    };
    const QString authentication = ExceptionBoxText(AuthenticationFailedMessage());
    MockTlsServer::Reply html;
    html.headers = {{"Content-Type", "text/html"}};
    html.body = "<html><body>Bem-vindo</body></html>";
    const auto token = [](const QByteArray& json) {
        return [json] { Rnds().Auth().SetReply("GET", "/api/token", MockRnds::TokenReply(json)); };
    };
    const Case cases[] = {
        {"no member", token(R"({"token":"x"})"), authentication, true},
        {"empty token", token(R"({"access_token":""})"), authentication, true},
        {"HTML", [html] { Rnds().Auth().SetReply("GET", "/api/token", html); }, authentication, true},
        {"token with a line break", token(R"({"access_token":"abc\r\nX-Evil: 1"})"), authentication, true},
        {"server error",
         [] { Rnds().Auth().SetReply("GET", "/api/token", MockRnds::JsonReply(500, "Internal Server Error", "{}")); },
         QStringLiteral("HTTP/1.1 500 Internal Server Error."), true},
        {"untrusted authorisation server", [] { Rnds().Auth().PresentUntrustedCertificate(true); },
         QStringLiteral("O certificado do servidor não é de confiança."), false},
        {"certificate text matching no row", [this] { ui().cmbCer->SetText(QStringLiteral("Certificado removido")); },
         QStringLiteral("O servidor exige um certificado digital e nenhum foi apresentado."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        Fill();
        m_exceptionBoxes.clear();
        m_boxes.clear();
        MarkScreen();
        c.arrange();

        Press();

        ASSERT_EQ(m_exceptionBoxes.size(), 1u);
        EXPECT_TRUE(m_exceptionBoxes[0].text.startsWith(c.message)) << m_exceptionBoxes[0].text.toStdString();
        EXPECT_TRUE(m_boxes.empty());
        ExpectScreenUnchanged();
        EXPECT_EQ(Rnds().Auth().Requests().size(), c.tokenRequestSent ? 1u : 0u);
        EXPECT_TRUE(Rnds().Services().Requests().empty());
    }
}

TEST_F(EndToEnd, EveryPressAuthenticatesAnewWithTheCertificateThenChosen)
{
    const auto& pki = TestCertificates::Instance();
    Press();
    Press();
    // The shared text stands for the first of its two certificates in store order.
    ui().cmbCer->SetText(TestCertificates::SharedCommonName().toLower());
    Press();

    TclCertificateStore store;
    store.Open(QStringLiteral("MY"));
    QByteArray firstShared;
    for (int i = 0; i < store.Items().Count() && firstShared.isEmpty(); ++i) {
        if (store.Items().Items(i)->IssuedTo() == TestCertificates::SharedCommonName())
            firstShared = store.Items().Items(i)->Der();
    }

    const auto handshakes = Rnds().Auth().Handshakes();
    ASSERT_EQ(handshakes.size(), 3u);
    EXPECT_EQ(pki.NameOf(handshakes[0].clientCertificate), pki.Clinic().name);
    EXPECT_EQ(pki.NameOf(handshakes[1].clientCertificate), pki.Clinic().name);
    EXPECT_EQ(pki.NameOf(handshakes[2].clientCertificate), pki.NameOf(firstShared));
    for (const auto& h : handshakes)
        EXPECT_FALSE(h.resumed);
    EXPECT_EQ(Rnds().Auth().Requests().size(), 3u);
    EXPECT_EQ(Rnds().Services().Requests().size(), 3u);
    EXPECT_EQ(m_boxes.size(), 3u);
    // The row found stays selected, in its own letter case.
    EXPECT_EQ(ui().cmbCer->Text(), TestCertificates::SharedCommonName());
}

TEST_F(EndToEnd, ACompressedTokenReplyIsInflated)
{
    auto reply = MockRnds::TokenReply(R"({"access_token":"comprimido-1"})");
    reply.gzip = true;
    Rnds().Auth().SetReply("GET", "/api/token", reply);
    Press();
    ASSERT_EQ(Rnds().Services().Requests().size(), 1u);
    EXPECT_EQ(Rnds().Services().Requests()[0].HeaderValue("X-Authorization-Server"), "Bearer comprimido-1");
}

TEST_F(EndToEnd, TheWindowTakesInputWhileTheTokenIsAwaitedButStartsNoSecondAction)
{
    auto reply = MockRnds::TokenReply(R"({"access_token":"lento"})");
    reply.delayMs = 600;
    Rnds().Auth().SetReply("GET", "/api/token", reply);
    QString typedWhileWaiting;
    QTimer::singleShot(150, m_window.get(), [this, &typedWhileWaiting] {
        QTest::keyClicks(ui().edtCNES, QStringLiteral("9"));
        typedWhileWaiting = ui().edtCNES->text();
        Press();
    });

    Press();

    EXPECT_EQ(typedWhileWaiting, QStringLiteral("76543219"));
    EXPECT_EQ(Rnds().Auth().Requests().size(), 1u);
    const auto posts = Rnds().Services().Requests();
    ASSERT_EQ(posts.size(), 1u);
    // The values were taken when the button was pressed.
    EXPECT_EQ(QString::fromUtf8(posts[0].body), ExpectedBody());
    EXPECT_EQ(m_boxes.size(), 1u);
}

// Return held on the focused button while the services server fails: the key goes on repeating
// into the error box and, once the box is gone, over the button. The dose is sent once, the box
// waits for a fresh press, and a fresh Return or Space on the button starts the next action.
TEST_F(EndToEnd, AHeldKeySendsTheDoseOnce)
{
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", MockRnds::JsonReply(503, "Service Unavailable", "{}"));
    // The first box is the real one; a later box would belong to another action and is answered
    // at once.
    SetMessageBoxFunc([this](const QString& text, const QString& caption, int flags, int extra) {
        m_boxes.push_back({caption, text});
        return m_boxes.size() == 1 ? AppMessageBox(text, caption, flags, extra) : IDOK;
    });
    KeyStrokes keys;
    QWindow* window = m_window->windowHandle();
    ui().btnAplicar->setFocus();
    bool openWhileHeld = false;
    bool openAfterRelease = false;
    bool closedByFreshPress = false;
    OnNextBox([&](QMessageBox* box) {
        QWindow* boxWindow = box->windowHandle();
        for (int i = 0; i < 5; ++i)
            keys.Repeat(boxWindow, Qt::Key_Return);
        keys.Repeat(boxWindow, Qt::Key_Return, false);
        openWhileHeld = box->isVisible();
        keys.Release(boxWindow, Qt::Key_Return);
        openAfterRelease = box->isVisible();
        keys.Press(boxWindow, Qt::Key_Return);
        closedByFreshPress = !box->isVisible();
    });

    // GIVEN Return pressed on the button, which runs the whole action and its box
    keys.Press(window, Qt::Key_Return);
    // WHEN the Return that closed the box is held over the button
    for (int i = 0; i < 5; ++i)
        keys.Repeat(window, Qt::Key_Return);
    keys.Repeat(window, Qt::Key_Return, false);
    keys.Release(window, Qt::Key_Return);

    // THEN one document went, and its box stayed until the fresh press
    EXPECT_EQ(Rnds().Services().Requests().size(), 1u);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith(Failure));
    EXPECT_TRUE(openWhileHeld);
    EXPECT_TRUE(openAfterRelease);
    EXPECT_TRUE(closedByFreshPress);
    EXPECT_TRUE(m_exceptionBoxes.empty());

    // AND fresh presses of Space and of Return each start one action
    keys.Press(window, Qt::Key_Space);
    keys.Release(window, Qt::Key_Space);
    EXPECT_EQ(Rnds().Services().Requests().size(), 2u);
    keys.Press(window, Qt::Key_Return);
    keys.Release(window, Qt::Key_Return);
    EXPECT_EQ(Rnds().Services().Requests().size(), 3u);
    EXPECT_EQ(m_boxes.size(), 3u);
}

// Keys typed while the document is on its way wait in the window system's queue, addressed to the
// window that had the keyboard when they went down (or to none, which means the focus window of the
// moment they are read), and are read only once the reply is in and its box is opening. A thread of
// the test queues them as the platform does, while the GUI thread is held by the send. None of them
// may close that box before it was seen, nor send the dose again; a fresh press then closes the box
// and starts nothing, and a fresh press on the button sends again.
struct Stroke
{
    QEvent::Type type;
    int key;
};

struct TypedWhileSending
{
    const char* name;
    // Typed while the document is on its way.
    std::vector<Stroke> queued;
    // Those strokes come addressed to no window rather than to the main window.
    bool toNoWindow;
    // Typed at the box once it shows.
    std::vector<Stroke> atBox;
};

struct Outcome
{
    const char* name;
    MockTlsServer::Reply reply;
    QString box; // what its text begins with
};

constexpr Stroke press(int key)
{
    return {QEvent::KeyPress, key};
}

constexpr Stroke release(int key)
{
    return {QEvent::KeyRelease, key};
}

const TypedWhileSending typedWhileSending[] = {
    {"Return", {press(Qt::Key_Return), release(Qt::Key_Return)}, false, {}},
    {"Space", {press(Qt::Key_Space), release(Qt::Key_Space)}, false, {}},
    {"Escape", {press(Qt::Key_Escape), release(Qt::Key_Escape)}, false, {}},
    {"ReturnReleasedAtTheBox", {press(Qt::Key_Return)}, false, {release(Qt::Key_Return)}},
    {"SpaceReleasedAtTheBox", {press(Qt::Key_Space)}, false, {release(Qt::Key_Space)}},
    {"ReturnToNoWindow", {press(Qt::Key_Return), release(Qt::Key_Return)}, true, {}},
    {"SpaceToNoWindow", {press(Qt::Key_Space), release(Qt::Key_Space)}, true, {}},
};

const Outcome outcomes[] = {
    {"Refused", MockRnds::JsonReply(503, "Service Unavailable", "{}"), Failure},
    {"Accepted", MockRnds::JsonReply(201, "Created", R"({"resourceType":"Bundle"})"), Success},
};

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << outcome.name;
}

void PrintTo(const TypedWhileSending& typed, std::ostream* os)
{
    *os << typed.name;
}

class KeysTypedWhileSending : public EndToEnd,
                              public testing::WithParamInterface<std::tuple<Outcome, TypedWhileSending>>
{
};

TEST_P(KeysTypedWhileSending, NeitherCloseTheBoxUnseenNorSendAgain)
{
    const auto& [outcome, typed] = GetParam();
    MockTlsServer::Reply reply = outcome.reply;
    reply.delayMs = 300;
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", reply);

    KeyStrokes keys;
    QWindow* window = m_window->windowHandle();
    std::thread typist;
    // The first box is the real one; a later box would belong to another action and is answered
    // at once.
    SetMessageBoxFunc([&](const QString& text, const QString& caption, int flags, int extra) -> int {
        m_boxes.push_back({caption, text});
        if (m_boxes.size() > 1)
            return IDOK;
        // The reply is in and the GUI thread has read nothing from the window system since the
        // document went: all that was typed meanwhile waits in the queue.
        typist.join();
        return AppMessageBox(text, caption, flags, extra);
    });
    bool openAfterTheQueuedKeys = false;
    bool closedByFreshPress = false;
    OnNextBox([&](QMessageBox* box) {
        KeyStrokes::Deliver();
        for (const Stroke& s : typed.atBox)
            keys.Queue(box->windowHandle(), s.type, s.key);
        KeyStrokes::Deliver();
        openAfterTheQueuedKeys = box->isVisible();
        keys.Queue(box->windowHandle(), QEvent::KeyPress, Qt::Key_Return);
        KeyStrokes::Deliver();
        closedByFreshPress = !box->isVisible();
    });

    // GIVEN Return pressed on the button, let go while the document is on its way, and more keys
    // typed meanwhile
    ui().btnAplicar->setFocus();
    keys.Queue(window, QEvent::KeyPress, Qt::Key_Return);
    typist = std::thread([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Rnds().Services().Requests().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        keys.Queue(window, QEvent::KeyRelease, Qt::Key_Return);
        for (const Stroke& s : typed.queued)
            keys.Queue(typed.toNoWindow ? nullptr : window, s.type, s.key);
    });
    KeyStrokes::Deliver();
    if (typist.joinable())
        typist.join();
    // WHEN the Return that closed the box is let go over the button, and time passes
    keys.Queue(window, QEvent::KeyRelease, Qt::Key_Return);
    QTest::qWait(200);

    // THEN one document went, and its box waited for the fresh press
    EXPECT_EQ(Rnds().Services().Requests().size(), 1u);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith(outcome.box)) << m_boxes[0].text.toStdString();
    EXPECT_TRUE(openAfterTheQueuedKeys);
    EXPECT_TRUE(closedByFreshPress);
    EXPECT_TRUE(m_exceptionBoxes.empty());

    // AND a fresh Return on the button, once the person is back at it, sends again
    ui().PageControl1->setCurrentWidget(ui().tabCadastro);
    ui().btnAplicar->setFocus();
    keys.Queue(window, QEvent::KeyPress, Qt::Key_Return);
    keys.Queue(window, QEvent::KeyRelease, Qt::Key_Return);
    KeyStrokes::Deliver();
    EXPECT_EQ(Rnds().Services().Requests().size(), 2u);
    EXPECT_EQ(m_boxes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, KeysTypedWhileSending,
                         testing::Combine(testing::ValuesIn(outcomes), testing::ValuesIn(typedWhileSending)),
                         [](const testing::TestParamInfo<KeysTypedWhileSending::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST_F(EndToEnd, ClosingWhileTheTokenIsAwaitedEndsTheActionAndSavesTheFields)
{
    auto reply = MockRnds::TokenReply(R"({"access_token":"tarde"})");
    reply.delayMs = 4000;
    Rnds().Auth().SetReply("GET", "/api/token", reply);
    QTimer::singleShot(150, m_window.get(), [this] { m_window->close(); });
    QElapsedTimer clock;
    clock.start();

    Press();

    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_exceptionBoxes.empty());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(Rnds().Services().Requests().empty());

    m_controls.reset();
    m_window.reset();
    QSettings ini(IniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("RNDS/edtCNES")).toString(), QStringLiteral("7654321"));
    EXPECT_EQ(ini.value(QStringLiteral("RNDS/cmbCer")).toString(), TestCertificates::ClinicLabel());
}

// A choice whose certificate is not in the store (being imported again, say) hands nothing over
// and the action fails, but the choice stays in the combo and is saved on close.
TEST_F(EndToEnd, AChoiceMatchingNoCertificateFailsButIsKept)
{
    const QString choice = QStringLiteral("Clínica Exemplo (reimportando)");
    ui().cmbCer->SetText(choice);

    Press();

    ASSERT_EQ(m_exceptionBoxes.size(), 1u);
    EXPECT_TRUE(m_exceptionBoxes[0].text.startsWith(
        QStringLiteral("O servidor exige um certificado digital e nenhum foi apresentado.")))
        << m_exceptionBoxes[0].text.toStdString();
    EXPECT_TRUE(Rnds().Services().Requests().empty());
    EXPECT_EQ(ui().cmbCer->Text(), choice);

    m_controls.reset();
    m_window.reset();
    QSettings ini(IniPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("RNDS/cmbCer")).toString(), choice);
}

// A certificate database with a password is asked for it once the button is pressed, before the
// token request connects: however long the person takes to type, no connection waits for them.
// Each press asks anew, because the database is locked again once its request ended.
TEST_F(EndToEnd, ALockedDatabaseIsAskedForItsPasswordBeforeAnythingConnects)
{
    static const QByteArray password = QStringLiteral("senha da clínica").toUtf8();
    const QString lockedHome = PasswordProtectedHome(password);
    setenv("HOME", QFile::encodeName(lockedHome).constData(), 1);
    QTest::mouseClick(ui().btnCert, Qt::LeftButton);
    TestCertificates::Instance().UseTestHome();
    ui().cmbCer->SetText(TestCertificates::ClinicLabel());

    std::optional<QByteArray> answer;
    std::vector<int> connectionsAtQuestion;
    auto previous = net::SetDatabasePasswordFunction([&](const net::DatabasePasswordRequest&) {
        connectionsAtQuestion.push_back(Rnds().Auth().Connections());
        QEventLoop typing;
        QTimer::singleShot(300, &typing, &QEventLoop::quit);
        typing.exec();
        return answer;
    });
    const auto restore = qScopeGuard([&previous] { net::SetDatabasePasswordFunction(std::move(previous)); });

    struct Case
    {
        const char* name;
        std::optional<QByteArray> answer;
        QString exceptionBox; // what it begins with; empty when the document was sent
    };
    const Case cases[] = {
        {"the right password", password, QString()},
        {"cancel", std::nullopt,
         QStringLiteral("A senha do banco de certificados \"Personal\" (%1/.pki/nssdb) não foi informada.")
             .arg(lockedHome)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        m_boxes.clear();
        m_exceptionBoxes.clear();
        connectionsAtQuestion.clear();
        answer = c.answer;

        Press();

        EXPECT_EQ(connectionsAtQuestion, std::vector<int>{0});
        if (c.exceptionBox.isEmpty()) {
            EXPECT_TRUE(m_exceptionBoxes.empty());
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, Success);
            const auto handshakes = Rnds().Auth().Handshakes();
            ASSERT_EQ(handshakes.size(), 1u);
            EXPECT_EQ(TestCertificates::Instance().NameOf(handshakes[0].clientCertificate), QStringLiteral("clinic"));
            EXPECT_EQ(Rnds().Services().Requests().size(), 1u);
        } else {
            EXPECT_TRUE(m_boxes.empty());
            ASSERT_EQ(m_exceptionBoxes.size(), 1u);
            EXPECT_TRUE(m_exceptionBoxes[0].text.startsWith(c.exceptionBox)) << m_exceptionBoxes[0].text.toStdString();
            EXPECT_EQ(Rnds().Auth().Connections(), 0);
            EXPECT_TRUE(Rnds().Services().Requests().empty());
        }
    }
}

// The submission follows the services server's redirects, five at the most; the document goes
// along with each.
TEST_F(EndToEnd, TheSubmissionFollowsAtMostFiveRedirects)
{
    struct Case
    {
        int redirects;
        QString box;
    };
    const Case cases[] = {
        {5, Success},
        {6, Failure + QStringLiteral("\r\nErro: REST request failed: O servidor redirecionou a requisição vezes "
                                     "demais.\r\nDetalhe técnico: Maximum (5) redirects followed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirects);
        Rnds().Reset();
        m_boxes.clear();
        // /api/fhir/r4/Bundle -> /api/r1 -> ... -> /api/r<redirects>, which answers 201.
        for (int i = 0; i < c.redirects; ++i) {
            MockTlsServer::Reply redirect;
            redirect.status = 307;
            redirect.reason = "Temporary Redirect";
            redirect.headers = {{"Location", "/api/r" + QByteArray::number(i + 1)}, {"Content-Length", "0"}};
            Rnds().Services().SetReply(
                "POST", i == 0 ? QByteArray("/api/fhir/r4/Bundle") : "/api/r" + QByteArray::number(i), redirect);
        }
        Rnds().Services().SetReply("POST", "/api/r" + QByteArray::number(c.redirects),
                                   MockRnds::JsonReply(201, "Created", "{}"));

        Press();

        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_TRUE(m_boxes[0].text.startsWith(c.box)) << m_boxes[0].text.toStdString();
        // The first request and the five redirects followed, each with the document.
        const auto posts = Rnds().Services().Requests();
        ASSERT_EQ(posts.size(), 6u);
        for (const auto& post : posts)
            EXPECT_EQ(QString::fromUtf8(post.body), ExpectedBody());
        EXPECT_EQ(posts.back().target, "/api/r5");
    }
}

} // namespace
