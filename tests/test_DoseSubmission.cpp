/*
 * Tests the path a vaccine dose takes from the main window to the RNDS services server, run
 * against mock authorisation and services servers. The pure helpers (AccessTokenFromReply,
 * ResponseDisplayText, AuthenticationFailedMessage) are checked with tables of cases, two of them
 * also measuring the peak resident set with getrusage around the call. The DoseChecks fixture
 * builds the real window filled with valid values and checks its field validation, the fields it
 * extracts and its network components. The Submission fixture drives TDoseSubmission directly and
 * compares the ordered events its recording view collected, together with what the mock or
 * scripted servers received.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "core/Exceptions.h"
#include "core/Json.h"
#include "gui/Application.h"
#include "net/DatabaseLogin.h"
#include "net/RESTClient.h"
#include "net/TclCertificateStore.h"
#include "net/TclHttp.h"
#include "BitBtn.h"
#include "DoseForm.h"
#include "DoseSubmission.h"
#include "DoseSubmissionTest.h"
#include "DoseSubmissionView.h"
#include "Memo.h"
#include "MockRnds.h"
#include "OV.Classes.h"
#include "OV.Procs.VCL.h"
#include "PageControl.h"
#include "Panel.h"
#include "PasswordAnswers.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "RunOnce.h"
#include "SampleDose.h"
#include "ScriptedTlsServer.h"
#include "TestCertificates.h"
#include "WindowControls.h"
#include "mToolEdit.h"
#include "uMain.h"

using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Both installers run while this file's namespace-scope objects are initialised, so the Qt
// application and the mock servers exist before any test body runs.
const bool qtApp = QtTestApplication::Install();
// The mock servers are reached below through Rnds().Auth() and Rnds().Services(), each keeping its
// replies, requests, connections and handshakes until Rnds().Reset().
const bool servers = MockRnds::Install();

// A value is taken only from a top-level member spelt exactly access_token. Strings are unescaped,
// and numbers and booleans come back as their literal text, so 1.50e3 is not normalised. Of
// duplicate members the first decides, even when it is unusable and a later one is not. Empty,
// null, object and array values, a nested or differently cased member, a non-object top level,
// non-JSON, truncated and empty replies, and tokens holding control characters (CR, LF, tab, NUL,
// DEL, U+0085) all give nullopt.
TEST(AccessTokenFromReply, ReadsTheMemberAsTextAndRefusesWhatCannotBeSent)
{
    struct Case
    {
        // The reply is kept as UTF-8 bytes and turned into a QString in the loop, so the non-ASCII
        // case is decoded the way a received reply would be.
        const char* reply;
        // nullopt means the reply must be refused; otherwise it is the exact token text expected.
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {R"({"access_token":"eyJhbGciOi.J9-_x","expires_in":1800})", QStringLiteral("eyJhbGciOi.J9-_x")},
        {R"({"token_type":"Bearer","access_token":"ação"})", QStringLiteral("ação")},
        {R"({"access_token":12345678901234567890})", QStringLiteral("12345678901234567890")},
        {R"({"access_token":1.50e3})", QStringLiteral("1.50e3")},
        {R"({"access_token":true})", QStringLiteral("true")},
        {R"({"access_token":false})", QStringLiteral("false")},
        {R"({"access_token":"a","access_token":"b"})", QStringLiteral("a")},
        {R"({"access_token":""})", std::nullopt},
        {R"({"access_token":null})", std::nullopt},
        {R"({"access_token":{"value":"x"}})", std::nullopt},
        {R"({"access_token":["x"]})", std::nullopt},
        {R"({"token":"x"})", std::nullopt},
        {R"({"ACCESS_TOKEN":"x"})", std::nullopt},
        {R"(["access_token","x"])", std::nullopt},
        {R"("access_token")", std::nullopt},
        {"<html><body>403 Forbidden</body></html>", std::nullopt},
        {R"({"access_token":"x")", std::nullopt},
        {"", std::nullopt},
        {R"({"access_token":"abc\r\nX-Other: 1"})", std::nullopt},
        {R"({"access_token":"abc\n"})", std::nullopt},
        {R"({"access_token":"a\tb"})", std::nullopt},
        {R"({"access_token":"a\u0000b"})", std::nullopt},
        {R"({"access_token":"a\u007fb"})", std::nullopt},
        {R"({"access_token":"a\u0085b"})", std::nullopt},
        {R"({"access_token":{"x":1},"access_token":"b"})", std::nullopt},
        {R"({"dados":{"access_token":"interno"}})", std::nullopt},
    };
    // SCOPED_TRACE prints the reply of a failing case, since the table has no names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(AccessTokenFromReply(QString::fromUtf8(c.reply)), c.expected);
    }
}

// A token is sent in a request header. Real ones are a few kilobytes; one far past that cannot be
// sent, and is no token.
TEST(AccessTokenFromReply, ATokenTooLongForARequestHeaderIsRefused)
{
    // length is the token's own length in characters, not counting the JSON around it.
    struct Case
    {
        qsizetype length;
        bool taken;
    };
    // The limit is 16 KiB: 16384 characters is accepted and one more is refused, and 1 MiB checks
    // a length far past it.
    const Case cases[] = {{16 * 1024, true}, {16 * 1024 + 1, false}, {1024 * 1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The token is length copies of 'x', so nothing but its length can make it fail.
        const QString token(c.length, u'x');
        const QString reply = QStringLiteral("{\"access_token\":\"") + token + QStringLiteral("\"}");
        // When taken, the whole token must come back unchanged, not cut to the limit.
        EXPECT_EQ(AccessTokenFromReply(reply), c.taken ? std::optional<QString>(token) : std::nullopt);
    }
}

// A token reply of millions of values is read without a tree of them.
TEST(AccessTokenFromReply, AHugeReplyCostsLittleMoreThanItsText)
{
    // "0," is two characters, so the loop leaves about 8.4 million zeros in one array placed
    // before the token, and the parser must walk past all of them to reach it.
    QString reply = QStringLiteral("{\"lixo\":[");
    // The reply is built before the first reading, so only what the parse itself adds can raise
    // the peak measured afterwards.
    reply.reserve(16 * 1024 * 1024 + 64);
    while (reply.size() < 16 * 1024 * 1024)
        reply += QStringLiteral("0,");
    reply += QStringLiteral("0],\"access_token\":\"tok\"}");
    // ru_maxrss is a peak, so the difference between the two readings is how far the call pushed
    // the peak past what building the reply had already reached.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    EXPECT_EQ(AccessTokenFromReply(reply), QStringLiteral("tok"));

    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // KiB: the reply's UTF-8 copy (16 MiB) and some room, where a tree of its 8 million values
    // takes hundreds of megabytes.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

// The two message lines are joined by two CRLF pairs, which leaves one empty line between them.
TEST(AuthenticationFailedMessage, IsTheTwoLinesWithABlankLineBetween)
{
    EXPECT_EQ(AuthenticationFailedMessage(), QStringLiteral("Não foi possível se autenticar no site da RNDS\r\n\r\n"
                                                            "Verifique se o certificado selecionado é o correto"));
}

// Each header is followed by CRLF and an empty line follows the headers. A JSON body is written
// again with four blanks per level and CRLF line breaks, while a body that does not parse is shown
// as received.
TEST(ResponseDisplayText, HeadersThenAnEmptyLineThenTheBody)
{
    struct Case
    {
        const char* name;
        QStringList headers;
        QString content;
        QString expected;
    };
    // The headers come as Name=Value strings and are shown in that form, in the order given.
    const QStringList headers{QStringLiteral("Content-Type=application/json"), QStringLiteral("Location=/x/1")};
    const Case cases[] = {
        {"JSON re-indented by four", headers, QStringLiteral(R"({"id":"1","issue":[{"code":"x/y\\z"}],"n":1.50})"),
         QStringLiteral(
             "Content-Type=application/json\r\nLocation=/x/1\r\n\r\n"
             "{\r\n    \"id\": \"1\",\r\n    \"issue\": [\r\n        {\r\n            \"code\": \"x\\/y\\\\z\"\r\n"
             "        }\r\n    ],\r\n    \"n\": 1.50\r\n}")},
        {"not JSON as received", headers, QStringLiteral("Erro interno\r\n{"),
         QStringLiteral("Content-Type=application/json\r\nLocation=/x/1\r\n\r\nErro interno\r\n{")},
        {"empty body", headers, QString(), QStringLiteral("Content-Type=application/json\r\nLocation=/x/1\r\n\r\n")},
        {"no headers", {}, QStringLiteral("ok"), QStringLiteral("\r\nok")},
    };
    // The first case also shows that 1.50 keeps its received text and that a slash in a string is
    // written as \/.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResponseDisplayText(c.headers, c.content), c.expected);
    }
}

// The body is written again as the document's writer writes it, slashes escaped, and nothing of
// that escaping is taken back: a text means what it meant, whichever escapes the reply chose.
TEST(ResponseDisplayText, TextsAreWrittenAsTheDocumentsWriterWritesThem)
{
    // Each case holds the body alone; the loop adds the CRLF that an empty header list leaves in
    // front of it.
    struct Case
    {
        const char* name;
        QString content;
        QString body;
    };
    const Case cases[] = {
        {"slashes", QStringLiteral(R"({"url":"http://x/y"})"),
         QStringLiteral("{\r\n    \"url\": \"http:\\/\\/x\\/y\"\r\n}")},
        {"a slash already escaped", QStringLiteral(R"(["a\/b","\u002F"])"),
         QStringLiteral("[\r\n    \"a\\/b\",\r\n    \"\\/\"\r\n]")},
        {"a slash in a name", QStringLiteral(R"({"a/b":1})"), QStringLiteral("{\r\n    \"a\\/b\": 1\r\n}")},
        {"letters beyond ASCII as they are", QStringLiteral(R"(["\u00e9","é","\ud83d\udc89"])"),
         QStringLiteral("[\r\n    \"é\",\r\n    \"é\",\r\n    \"\U0001F489\"\r\n]")},
        {"a letter escaped for no need", QStringLiteral(R"(["\u0041"])"), QStringLiteral("[\r\n    \"A\"\r\n]")},
        {"the five control characters with a letter", QStringLiteral(R"(["\u0008\u0009\u000a\u000c\u000d"])"),
         QStringLiteral("[\r\n    \"\\b\\t\\n\\f\\r\"\r\n]")},
        {"other control characters in hexadecimal", QStringLiteral(R"(["\u0001\u001f\u007f"])"),
         QStringLiteral("[\r\n    \"\\u0001\\u001F\u007f\"\r\n]")},
        {"quote and backslash", QStringLiteral(R"(["\"\\"])"), QStringLiteral("[\r\n    \"\\\"\\\\\"\r\n]")},
        {"half a surrogate pair", QStringLiteral(R"(["\ud83d!"])"), QStringLiteral("[\r\n    \"\uFFFD!\"\r\n]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no headers the output starts straight with the CRLF that ends the empty header
        // block.
        EXPECT_EQ(ResponseDisplayText({}, c.content), QStringLiteral("\r\n") + c.body);
    }
}

// Four blanks per level turn deep nesting into a text far longer than the reply. Past 8 MiB
// characters (or the reply's own length, when that is more) the body is shown as received.
TEST(ResponseDisplayText, TheReindentedBodyIsBoundedAndTheRawOneShownBeyond)
{
    // 8 MiB is 8,388,608 characters. The limit is this bound, or the reply's length when that is
    // larger.
    const qsizetype bound = 8 * 1024 * 1024;
    // padded(n) is n + 4 characters long.
    const auto padded = [](qsizetype length) {
        return QStringLiteral("[\"") + QString(length, u'x') + QStringLiteral("\"]");
    };
    // reindented(n) is n + 12 characters: eight before the x's and four after, eight more than
    // padded(n).
    const auto reindented = [](qsizetype length) {
        return QStringLiteral("[\r\n    \"") + QString(length, u'x') + QStringLiteral("\"\r\n]");
    };
    // blanks is bound + 13 characters, longer than the bound, yet only the 11-character "[\r\n
    // 1\r\n]" once written again, so it is shown re-indented.
    QString blanks = QString(bound + 10, u' ');
    blanks.prepend(u'[');
    blanks.append(QStringLiteral("1]"));
    struct Case
    {
        const char* name;
        QString content;
        QString shown;
    };
    // At bound - 12 the re-indented text is exactly bound long and is shown. At bound - 11 it is
    // bound + 1, more than both the bound and the reply's bound - 7, so the reply is shown as
    // received.
    const Case cases[] = {
        // ["xx...x"] is written again 8 characters longer than it is.
        {"exactly at the bound", padded(bound - 12), reindented(bound - 12)},
        {"one past the bound", padded(bound - 11), padded(bound - 11)},
        {"longer than the bound, shorter once written again", blanks, QStringLiteral("[\r\n    1\r\n]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = ResponseDisplayText({}, c.content);
        // The size is asserted first, so a failing case stops before the multi-megabyte strings
        // are compared.
        ASSERT_EQ(shown.size(), 2 + c.shown.size());
        // EXPECT_TRUE is used instead of EXPECT_EQ, which would print both megabyte-long strings
        // on failure.
        EXPECT_TRUE(shown == QStringLiteral("\r\n") + c.shown);
    }
}

// 100,000 zeros inside 500 arrays: 200 KB of reply, 238 bytes compressed, and 201 million
// characters once re-indented. It shows as received, without the long text ever being built.
TEST(ResponseDisplayText, DeepNestingIsShownAsReceivedWithoutGrowingMemory)
{
    // 500 brackets, 100,000 zeros joined by 99,999 commas, then 500 brackets: 200,999 characters,
    // which the reservation covers. At depth 500 each zero would take 2,000 blanks of indentation.
    QString content(500, u'[');
    content.reserve(201000);
    for (int i = 0; i < 100000; ++i)
        content += i ? QStringLiteral(",0") : QStringLiteral("0");
    content += QString(500, u']');
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    // The Content-Encoding header is only text to show here; the content passed is already plain.
    const QString shown = ResponseDisplayText({QStringLiteral("Content-Encoding=gzip")}, content);

    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Compared with EXPECT_TRUE so that a failure does not print a 200 KB text twice.
    EXPECT_TRUE(shown == QStringLiteral("Content-Encoding=gzip\r\n\r\n") + content);
    // The peak resident set (KiB) grows by little more than the reply's text, far from the
    // 400 MB the re-indented text alone would take.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

// The real window, filled with values that pass every check.
class DoseChecks : public testing::Test
{
protected:
    // The settings file lives in the fixture's temporary directory, so each test starts from fresh
    // settings. The window must be active before the checks, which look at where keyboard focus
    // ends up.
    void SetUp() override
    {
        TestCertificates::Instance().UseTestHome();
        OVProcsVCLInitialize();
        m_window = std::make_unique<TwMain>(nullptr, m_dir.filePath(QStringLiteral("CalmoraRNDS.ini")));
        m_controls = std::make_unique<WindowControls>(*m_window);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        FillValid();
    }

    // The controls are released before the window because WindowControls is built from the window
    // and its members point at the window's widgets.
    void TearDown() override
    {
        m_controls.reset();
        m_window.reset();
    }

    // The values set here are ones the checks must accept. The applicator is a formatted CNS, the
    // lot has surrounding blanks, the manufacturer is free text that is not in the list, and the
    // site is the combo's second item.
    void FillValid()
    {
        DoseForm form;
        form.edtUsr = QStringLiteral("CNS 700 0000 0000 0000");
        form.edtLot = QStringLiteral(" L-1/22 ");
        form.cmbFab = QStringLiteral("Fabricante que não está na lista");
        form.cmbLoc = 1;
        FillDoseForm(*m_controls, form);
    }

    // A combo can place focus in a child editor, so focus anywhere inside the control counts as
    // focus on it.
    static bool Focused(QWidget* control)
    {
        QWidget* focus = QApplication::focusWidget();
        return focus == control || control->isAncestorOf(focus);
    }

    // The directory holding the settings file is removed when the fixture is destroyed, after
    // TearDown has already released the window.
    QTemporaryDir m_dir;
    std::unique_ptr<TwMain> m_window;
    std::unique_ptr<WindowControls> m_controls;
};

// For each position, the check there and every later one are spoiled together. The raised message
// must therefore be that of the first, which proves both the order of the checks and that checking
// stops at the first failure.
TEST_F(DoseChecks, OnlyTheFirstFailedCheckInOrderIsReported)
{
    const WindowControls& w = *m_controls;
    struct Check
    {
        QWidget* control;
        std::function<void()> spoil;
        QString message;
    };
    // Each helper returns a closure that spoils its control when called. The captured text is a
    // string literal, so the pointer stays valid for the whole test.
    const auto edit = [](QLineEdit* e, const char* text) { return [e, text] { e->setText(QString::fromUtf8(text)); }; };
    // The item index is cleared first so that the free text alone decides whether the combo holds
    // a choice.
    const auto combo = [](TSimpleSmartCombo* c, const char* text) {
        return [c, text] {
            c->SetItemIndex(-1);
            c->SetText(QString::fromUtf8(text));
        };
    };
    // The spoiled values are blank, lack any digit, or name an impossible day. Both date fields
    // share one message, so the focused control is what tells those two checks apart.
    const Check checks[] = {
        {w.cmbCer, combo(w.cmbCer, "   "), QStringLiteral("Selecione o certificado")},
        {w.edtPac, edit(w.edtPac, "CPF não informado"), QStringLiteral("Informe o CNS ou CPF do paciente")},
        {w.edtUsr, edit(w.edtUsr, "--.--"), QStringLiteral("Informe o CNS ou CPF do aplicador")},
        {w.edtLot, edit(w.edtLot, ""), QStringLiteral("Informe o lote")},
        {w.edtCodRNDS, edit(w.edtCodRNDS, "  "), QStringLiteral("Informe o código da clínica no cadastro do RNDS")},
        {w.edtRespInfo, edit(w.edtRespInfo, "   "), QStringLiteral("Informe o CNS do responsável pela informação")},
        {w.edtCNES, edit(w.edtCNES, ""), QStringLiteral("Informe o CNES da clínica")},
        {w.cmbVac, combo(w.cmbVac, ""), QStringLiteral("Selecione a vacina")},
        {w.cmbFab, combo(w.cmbFab, " "), QStringLiteral("Selecione a fabricante")},
        {w.edtApl, edit(w.edtApl, "31/02/2022"), QStringLiteral("Informe um data válida")},
        {w.edtVld, edit(w.edtVld, ""), QStringLiteral("Informe um data válida")},
        {w.cmbLoc, combo(w.cmbLoc, ""), QStringLiteral("Selecione o local de aplicação")},
        {w.cmbVia, combo(w.cmbVia, "  "), QStringLiteral("Selecione a Via de aplicação")},
        {w.edtDos, edit(w.edtDos, "    "), QStringLiteral("Informe a dose")},
    };
    const int count = static_cast<int>(std::size(checks));
    for (int first = 0; first < count; ++first) {
        SCOPED_TRACE("check " + std::to_string(first + 1));
        // Every round starts from valid values, so only the spoils of that round are in effect.
        FillValid();
        // Every check from this one on fails at once.
        for (int i = first; i < count; ++i)
            checks[i].spoil();
        // These three are set to something a failed check must change or leave alone: the memo
        // must stay as it is, and both the page and the focus must move.
        w.memoBody->setPlainText(QStringLiteral("documento anterior"));
        w.PageControl1->setCurrentWidget(w.tabResp);
        w.btnAplicar->setFocus();

        // The call is made through RunOnce, and ThrowsMessage checks both the exception type and
        // the exact message text.
        EXPECT_THAT(RunOnce([&] { m_window->Aplica(); }),
                    ThrowsMessage<EOVValidaException>(StrEq(checks[first].message.toStdString())));
        // A failed check brings the registration page forward.
        EXPECT_EQ(w.PageControl1->currentWidget(), static_cast<QWidget*>(w.tabCadastro));
        EXPECT_TRUE(Focused(checks[first].control)) << checks[first].control->objectName().toStdString();
        // Nothing is sent on a failed check, so the memo keeps its earlier text.
        EXPECT_EQ(w.memoBody->toPlainText(), QStringLiteral("documento anterior"));
    }
}

// The stamp carries a -3 h offset and must come back unchanged. The CNS typed with blanks becomes
// its 15 digits alone, and the lot keeps its surrounding blanks. A manufacturer that is not in the
// list gives code "0". The vaccine, site and route codes are the numbers stored with the chosen
// combo items: 0, 1 and 0.
TEST_F(DoseChecks, TheValuesAreTakenAsTheDocumentNeedsThem)
{
    const WindowControls& w = *m_controls;
    const TLocalTime stamp{EncodeDate(2022, 8, 20) + EncodeTime(14, 3, 5, 123), -3 * 3600};

    const TImmunizationFields f = m_window->CheckDoseFields(stamp);

    EXPECT_EQ(f.Stamp, stamp);
    EXPECT_EQ(f.StrategyCode, QStringLiteral("8"));
    EXPECT_EQ(f.Patient, QStringLiteral("12345678909"));
    EXPECT_EQ(f.Applicator, QStringLiteral("700000000000000"));
    EXPECT_EQ(f.Lot, QStringLiteral(" L-1/22 "));
    EXPECT_EQ(f.ClinicCode, QStringLiteral("4321"));
    EXPECT_EQ(f.RespInfo, QStringLiteral("123 456"));
    EXPECT_EQ(f.CNES, QStringLiteral("7654321"));
    EXPECT_EQ(f.VaccineCode, QString::number(w.cmbVac->Items().GetObject(0)));
    EXPECT_EQ(f.ManufacturerCode, QStringLiteral("0"));
    EXPECT_EQ(f.SiteCode, QString::number(w.cmbLoc->Items().GetObject(1)));
    EXPECT_EQ(f.RouteCode, QString::number(w.cmbVia->Items().GetObject(0)));
    EXPECT_EQ(f.ApplicationDate, EncodeDate(2022, 8, 5));
    EXPECT_EQ(f.ValidityDate, EncodeDate(2023, 12, 31));
    EXPECT_EQ(f.Dose, QStringLiteral("1ª dose"));
}

// The window's network components carry the settings of the form description.
TEST_F(DoseChecks, TheWindowsComponentsAreSetAsTheFormDescribesThem)
{
    // The user agent is compared as a whole string; the HTTP component and the REST client must
    // both carry it.
    const TDoseSubmission& action = m_window->Submission();
    const QString agent = QStringLiteral("Mozilla/4.0 (compatible; Clever Internet Suite)");

    // The HTTP component neither caches, follows redirects nor keeps cookies. It accepts
    // compression, keeps its connection alive and has a 60 s time-out.
    const TclHttp& http = action.Http();
    EXPECT_EQ(http.UserAgent, agent);
    EXPECT_FALSE(http.AllowCaching);
    EXPECT_FALSE(http.AllowRedirects);
    EXPECT_FALSE(http.AllowCookies);
    EXPECT_TRUE(http.AllowCompression);
    EXPECT_TRUE(http.KeepConnection);
    EXPECT_EQ(http.TimeOut, 60000);

    // Unlike the HTTP component, the REST client follows redirects; the 303 test depends on that.
    // Its connect and read time-outs are 30 s each.
    const TRESTClient& client = action.Client();
    EXPECT_EQ(client.Accept, QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,"));
    EXPECT_EQ(client.AcceptCharset, QStringLiteral("utf-8, *;q=0.8"));
    EXPECT_EQ(client.UserAgent, agent);
    EXPECT_EQ(client.ConnectTimeout, 30000);
    EXPECT_EQ(client.ReadTimeout, 30000);
    EXPECT_TRUE(client.HandleRedirects);

    // The request posts to a resource relative to the services base URL and fills the response
    // object the action exposes.
    const TRESTRequest& request = action.Request();
    EXPECT_EQ(request.Client, &client);
    EXPECT_EQ(request.Response, &action.Response());
    EXPECT_EQ(request.Method, TRESTRequestMethod::rmPOST);
    EXPECT_EQ(request.Resource, QStringLiteral("fhir/r4/Bundle"));
    // There are exactly two header parameters. The first is sent without encoding, so "Bearer
    // <token>" keeps its blank. The second is encoded, which is why the submission test sees
    // "123%20456".
    ASSERT_EQ(request.Params.Count(), 2);
    EXPECT_EQ(request.Params.Items(0).Name, QStringLiteral("X-Authorization-Server"));
    EXPECT_EQ(request.Params.Items(0).Kind, TRESTRequestParameterKind::pkHTTPHEADER);
    EXPECT_EQ(request.Params.Items(0).Options, unsigned{poDoNotEncode});
    EXPECT_EQ(request.Params.Items(1).Name, QStringLiteral("Authorization"));
    EXPECT_EQ(request.Params.Items(1).Kind, TRESTRequestParameterKind::pkHTTPHEADER);
    EXPECT_EQ(request.Params.Items(1).Options, 0u);

    // The homologation servers, until a test points the window elsewhere.
    EXPECT_EQ(action.Servers().AuthBaseUrl, QStringLiteral("https://ehr-auth-hmg.saude.gov.br/api/"));
    // The two base URLs differ in host, which is how the mock can answer the token request and the
    // post on separate servers.
    EXPECT_EQ(action.Servers().ServicesBaseUrl, QStringLiteral("https://ehr-services.hmg.saude.gov.br/api/"));
}

using Submission = DoseSubmissionTest;

// A successful run, followed through the view's events: the token is cleared, the certificate is
// handed over, the received token is set, the body is built, the post runs under the wait cursor,
// the response is shown and the success box is raised.
TEST_F(Submission, AnAcceptedDocumentIsShownThroughTheView)
{
    m_action.Submit(Fields());

    const QStringList expected{QStringLiteral("token:"),
                               QStringLiteral("certificate"),
                               QStringLiteral("token:") + QString::fromLatin1(MockRnds::DefaultToken()),
                               QStringLiteral("body"),
                               QStringLiteral("cursor:wait"),
                               QStringLiteral("cursor:default"),
                               QStringLiteral("response"),
                               QStringLiteral("info:A requisição foi processada corretamente")};
    EXPECT_EQ(m_view.events, expected);
    // The received body was compact and is shown re-indented under the headers, as
    // ResponseDisplayText writes it.
    EXPECT_EQ(m_view.response,
              QStringLiteral("Content-Type=application/json; charset=utf-8\r\nContent-Length=54\r\n\r\n"
                             "{\r\n    \"resourceType\": \"Bundle\",\r\n    \"id\": \"abc\",\r\n"
                             "    \"type\": \"document\"\r\n}"));
    // Running must be false again once Submit has returned.
    EXPECT_FALSE(m_action.Running());

    // Exactly one post reached the services server, and its bytes are the body the view was given.
    const auto posts = Rnds().Services().Requests();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(posts[0].body), m_view.body);
    EXPECT_EQ(posts[0].HeaderValue("X-Authorization-Server"), "Bearer " + MockRnds::DefaultToken());
    // The information responsible's "123 456" reaches the Authorization header percent-encoded,
    // because that parameter lacks poDoNotEncode.
    EXPECT_EQ(posts[0].HeaderValue("Authorization"), "123%20456");
    // The document is the Bundle of the fields, its identifier from the tick count.
    const auto bundle = ParseJSONValue(posts[0].body);
    ASSERT_NE(bundle, nullptr);
    QString text;
    ASSERT_TRUE(bundle->TryGetValue(QStringLiteral("resourceType"), text));
    EXPECT_EQ(text, QStringLiteral("Bundle"));
    EXPECT_TRUE(m_view.body.contains(QStringLiteral("CMH0000012345")));
    // The blank after the colon shows the posted body is in the formatted form that the view was
    // given.
    EXPECT_TRUE(m_view.body.contains(QStringLiteral("\"lotNumber\": \"L-1\"")));
}

// The case decides whether a failure is raised from Submit or shown in a box. Token failures are
// raised and nothing is posted. Failures from the services server are boxed after the post, and a
// 5xx box carries the status line while the 4xx box does not.
TEST_F(Submission, WhatGoesWrongIsRaisedOrBoxedAsItsStepHasIt)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        // The message raised, empty when Submit returns.
        QString raised;
        QStringList events;
    };
    const QString token = QStringLiteral("token:") + QString::fromLatin1(MockRnds::DefaultToken());
    const Case cases[] = {
        {"a reply without a token",
         [] { Rnds().Auth().SetReply("GET", "/api/token", MockRnds::TokenReply(R"({"token":"x"})")); },
         AuthenticationFailedMessage(),
         {QStringLiteral("token:"), QStringLiteral("certificate")}},
        {"a token request the server refuses",
         [] { Rnds().Auth().SetReply("GET", "/api/token", MockRnds::JsonReply(403, "Forbidden", "{}")); },
         QStringLiteral("HTTP/1.1 403 Forbidden"),
         {QStringLiteral("token:"), QStringLiteral("certificate")}},
        {"a 503 from the services server",
         [] {
             Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle",
                                        MockRnds::JsonReply(503, "Service Unavailable", "{}"));
         },
         QString(),
         {QStringLiteral("token:"), QStringLiteral("certificate"), token, QStringLiteral("body"),
          QStringLiteral("cursor:wait"), QStringLiteral("cursor:default"),
          QStringLiteral("error:Aconteceu um erro ao enviar a requisição\r\nErro: HTTP/1.1 503 Service Unavailable")}},
        {"a 422 from the services server",
         [] {
             Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle",
                                        MockRnds::JsonReply(422, "Unprocessable Entity", "[]"));
         },
         QString(),
         {QStringLiteral("token:"), QStringLiteral("certificate"), token, QStringLiteral("body"),
          QStringLiteral("cursor:wait"), QStringLiteral("cursor:default"), QStringLiteral("response"),
          QStringLiteral("error:Aconteceu um erro ao enviar a requisição")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the mock's default replies with no requests recorded, and then
        // sets only what it changes.
        Rnds().Reset();
        m_view.events.clear();
        c.arrange();

        const QString raised = SubmitAndKeepTheMessage();

        // Any string starts with an empty one, so the emptiness comparison makes an empty
        // expectation demand that nothing was raised.
        EXPECT_TRUE(raised.startsWith(c.raised) && raised.isEmpty() == c.raised.isEmpty()) << raised.toStdString();
        EXPECT_EQ(m_view.events, c.events);
        EXPECT_FALSE(m_action.Running());
        // Exactly one post when Submit returned, and none when a token failure was raised first.
        EXPECT_EQ(Rnds().Services().Requests().size(), c.raised.isEmpty() ? 1u : 0u);
    }
}

// The services server's status came, then its reply failed. The clinic is told what the server
// answered and, for a 2xx, that the dose is most likely registered; "Dados Recebidos" shows the
// status line, the headers and as much of the body as came.
TEST_F(Submission, AReplyThatFailsAfterItsStatusIsReportedWithThatStatus)
{
    using Ending = ScriptedTlsServer::Ending;
    // The beginning of every box in this test; the transfer's own wording follows it and is not
    // fixed by the test.
    const QString failed =
        QStringLiteral("error:Aconteceu um erro ao enviar a requisição\r\nErro: REST request failed: ");
    // The warning added for a 2xx status whose reply could not be read in full.
    const QString registered =
        QStringLiteral("\r\nÉ provável que a dose tenha sido registrada: verifique no RNDS antes "
                       "de enviá-la novamente.");
    struct Case
    {
        const char* name;
        QByteArray sent;
        Ending ending;
        QString response;
        // What the box says after "Erro: REST request failed: " and the transfer's own words.
        QString explanation;
    };
    // The failures are: a body without length ended by a plain close, a reset halfway through a
    // body of length 54, a gzip body that does not inflate, and a gzip body followed by 5 stray
    // bytes (32 + 5 = 37, the Content-Length given). The last is a length of 23 digits, too large
    // to read. The shown response holds the status line, the headers and whatever body was read,
    // which is empty when inflating failed.
    const Case cases[] = {
        {"201 without length, ended without close_notify",
         "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n\r\n{\"resourceType\":\"Bun", Ending::Close,
         QStringLiteral("HTTP/1.1 201 Created\r\nContent-Type=application/json\r\n\r\n{\"resourceType\":\"Bun"),
         QStringLiteral("\r\nO servidor respondeu \"HTTP/1.1 201 Created\", mas a resposta não pôde ser lida por "
                        "inteiro.") +
             registered},
        {"201 reset in the middle of the body",
         "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 54\r\n\r\n{\"resourceType\":\"Bun",
         Ending::Reset,
         QStringLiteral("HTTP/1.1 201 Created\r\nContent-Type=application/json\r\nContent-Length=54\r\n\r\n"
                        "{\"resourceType\":\"Bun"),
         QStringLiteral("\r\nO servidor respondeu \"HTTP/1.1 201 Created\", mas a resposta não pôde ser lida por "
                        "inteiro.") +
             registered},
        {"201 with a corrupt compressed body",
         "HTTP/1.1 201 Created\r\nContent-Encoding: gzip\r\nContent-Length: 7\r\n\r\nnot gz!", Ending::CloseNotify,
         QStringLiteral("HTTP/1.1 201 Created\r\nContent-Encoding=gzip\r\nContent-Length=7\r\n\r\n"),
         QStringLiteral("A resposta do servidor veio compactada e não pôde ser descompactada.\r\nDetalhe técnico: The "
                        "compressed response is corrupt\r\nO servidor respondeu \"HTTP/1.1 201 Created\", mas a "
                        "resposta não pôde ser lida por inteiro.") +
             registered},
        // A second gzip member would be inflated too; these bytes start none.
        {"201 with bytes after its compressed body",
         QByteArray("HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n"
                    "Content-Length: 37\r\n\r\n") +
             QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\x4a\x4d\xcf\x2c\x2e\x29\xca\x57\x48\x4c\x4a"
                        "\x06\x00\x7b\xd2\xfb\x5c\x0c\x00\x00\x00",
                        32) +
             "junk!",
         Ending::CloseNotify,
         QStringLiteral("HTTP/1.1 201 Created\r\nContent-Type=text/plain\r\nContent-Encoding=gzip\r\nContent-Length=37"
                        "\r\n\r\nregistro abc"),
         QStringLiteral("A resposta do servidor veio compactada e não pôde ser descompactada.\r\nDetalhe técnico: The "
                        "compressed response has 5 bytes after its end that are no gzip member\r\nO servidor "
                        "respondeu \"HTTP/1.1 201 Created\", mas a resposta não pôde ser lida por inteiro.") +
             registered},
        {"201 of a length too large to read, ended without close_notify",
         "HTTP/1.1 201 Created\r\nContent-Length: 99999999999999999999999\r\n\r\n{\"resourceType\":\"Bun",
         Ending::Close,
         QStringLiteral(
             "HTTP/1.1 201 Created\r\nContent-Length=99999999999999999999999\r\n\r\n{\"resourceType\":\"Bun"),
         QStringLiteral("\r\nO servidor respondeu \"HTTP/1.1 201 Created\", mas a resposta não pôde ser lida por "
                        "inteiro.") +
             registered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        // A fresh scripted server per case sends the given bytes and then ends the connection in
        // the given way.
        ScriptedTlsServer services;
        services.SetScript(ScriptedTlsServer::Sending({c.sent}, c.ending));
        // An empty result means Submit returned rather than raised; the failure is reported only
        // through the box.
        EXPECT_EQ(SubmitTo(services), QString());

        // The eight events are the successful run's, with the error box in place of the success
        // box.
        ASSERT_EQ(m_view.events.size(), 8);
        // Events 5 to 7: the wait cursor, the default cursor, and the response shown even though
        // its reading failed.
        EXPECT_EQ(m_view.events.mid(4, 3), (QStringList{QStringLiteral("cursor:wait"), QStringLiteral("cursor:default"),
                                                        QStringLiteral("response")}));
        const QString box = m_view.events.back();
        // The box is checked at both ends, because the transfer's own words between the prefix and
        // the explanation are not fixed.
        EXPECT_TRUE(box.startsWith(failed) && box.endsWith(c.explanation)) << box.toStdString();
        EXPECT_EQ(m_view.response, c.response);
        EXPECT_EQ(services.Requests().size(), 1u);
    }
}

// A 303 says the document was taken; when its result only leads to more redirects, the box still
// names the 303 and warns against sending the dose again.
TEST_F(Submission, ASeeOtherThatLeadsOnlyToRedirectsIsNamedWithItsWarning)
{
    // The POST and the GET of the Location answer with the same 303, so every redirect leads to
    // one more.
    MockTlsServer::Reply seeOther;
    seeOther.status = 303;
    seeOther.reason = "See Other";
    seeOther.headers = {{"Location", "/api/fhir/r4/Bundle/abc"}};
    Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", seeOther);
    Rnds().Services().SetReply("GET", "/api/fhir/r4/Bundle/abc", seeOther);

    // The failure is boxed, so Submit returns without raising.
    EXPECT_EQ(SubmitAndKeepTheMessage(), QString());

    ASSERT_FALSE(m_view.events.isEmpty());
    EXPECT_EQ(m_view.events.back(),
              QStringLiteral("error:Aconteceu um erro ao enviar a requisição\r\nErro: REST request failed: O servidor "
                             "redirecionou a requisição vezes demais.\r\nDetalhe técnico: Maximum (5) redirects "
                             "followed\r\nO servidor respondeu \"HTTP/1.1 303 See Other\": a requisição foi "
                             "processada e o resultado está em outro endereço, mas esse resultado não pôde ser lido."
                             "\r\nÉ provável que a dose tenha sido registrada: verifique no RNDS antes de enviá-la "
                             "novamente."));
    // The shown response is that of the 303 itself: its status line and its Location.
    EXPECT_TRUE(
        m_view.response.startsWith(QStringLiteral("HTTP/1.1 303 See Other\r\nLocation=/api/fhir/r4/Bundle/abc\r\n")))
        << m_view.response.toStdString();
    const auto requests = Rnds().Services().Requests();
    // The POST plus five GETs, matching the limit of 5 redirects named in the box.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].method, "POST");
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].method, "GET");
}

// A token of a megabyte would fail inside the transfer; it is refused where it arrives, and
// nothing is posted. The clinic hears it is too long, and not that the certificate may be wrong,
// which would send them changing a certificate that was right.
TEST_F(Submission, ATokenTooLongToSendIsRefusedAsTheServersFault)
{
    // The token is 1,048,576 characters, far past the 16,384 accepted.
    Rnds().Auth().SetReply("GET", "/api/token",
                           MockRnds::TokenReply(R"({"access_token":")" + QByteArray(1024 * 1024, 'x') + R"("})"));

    // The server's fault, with the length it sent; the certificate is not in question.
    const QString message = SubmitAndKeepTheMessage();
    EXPECT_EQ(message,
              QStringLiteral("Não foi possível se autenticar no site da RNDS\r\n\r\nO servidor de autorização "
                             "enviou um token longo demais: 1048576 caracteres (o programa aceita até 16384)."));
    // The certificate is not mentioned, since it was right.
    EXPECT_FALSE(message.contains(QStringLiteral("certificado")));

    EXPECT_EQ(m_view.events, (QStringList{QStringLiteral("token:"), QStringLiteral("certificate")}));
    // No connection to the services server was made at all, not merely no request sent on it.
    EXPECT_EQ(Rnds().Services().Connections(), 0);
    EXPECT_TRUE(Rnds().Services().Requests().empty());
}

// A token reply whose compressed body does not inflate is the authorisation server's failure, told
// in Portuguese with the English detail on its own line; nothing is posted.
TEST_F(Submission, ATokenReplyThatDoesNotInflateIsToldInPortuguese)
{
    // The header claims gzip, but the body is plain text, so inflating must fail.
    auto reply = MockRnds::TokenReply(R"({"access_token":"abc"})");
    reply.headers.emplace_back("Content-Encoding", "gzip");
    reply.body = "definitely not gzip";
    Rnds().Auth().SetReply("GET", "/api/token", reply);

    // The message is compared whole: the Portuguese line, then the English detail after "Detalhe
    // técnico: ".
    EXPECT_EQ(SubmitAndKeepTheMessage(),
              QStringLiteral("A resposta do servidor de autorização veio compactada e não pôde ser descompactada."
                             "\r\nDetalhe técnico: The compressed response is corrupt"));
    // The token could not be read, so nothing was posted.
    EXPECT_TRUE(Rnds().Services().Requests().empty());
}

// A certificate whose private key is not in the store cannot be handed over: the clinic reads
// that in Portuguese, the English cause only as the technical detail, and nothing is sent.
TEST_F(Submission, ACertificateThatCannotBeHandedOverIsToldInPortuguese)
{
    // The view is made to hand over the store's entry whose DER matches the expired test
    // certificate.
    const QByteArray der = TestCertificates::Instance().Expired().der;
    for (int i = 0; i < m_store.Items().Count(); ++i) {
        if (m_store.Items().Items(i)->Der() == der)
            m_view.handedOver = m_store.Items().Items(i);
    }
    ASSERT_NE(m_view.handedOver, nullptr);

    const QString message = SubmitAndKeepTheMessage();

    // Only the beginning of the English detail is fixed; the rest of the cause may vary.
    EXPECT_TRUE(message.startsWith(QStringLiteral("O certificado escolhido em \"Certificado digital\" não pôde ser "
                                                  "usado na conexão segura, e nada foi enviado.\r\nDetalhe técnico: "
                                                  "The private key of the certificate")))
        << message.toStdString();
    // The certificate fails before the token request, so neither server received a request.
    EXPECT_TRUE(Rnds().Auth().Requests().empty());
    EXPECT_TRUE(Rnds().Services().Requests().empty());
}

// Fields after a chunked body are trailers: the box and "Dados Recebidos" show the status and
// headers of the header block, and the body is read as that block says.
TEST_F(Submission, TrailersReachNeitherTheBoxNorTheHeadersShown)
{
    // In each case the trailers try to change what is reported. A 503's box keeps its status line,
    // a trailing Content-Encoding: gzip does not make the 6-byte plain body be inflated, and a
    // trailing Location does not replace the header block's.
    struct Case
    {
        const char* name;
        QByteArray head;
        QByteArray chunked;
        // The view's last event, and the response shown (none for a server error).
        QString outcome;
        // Empty for the 503 case, where no response event comes and the cleared response stays
        // empty.
        QString response;
    };
    const Case cases[] = {
        {"a server error with an empty body",
         "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
         "0\r\nX-Trailer: 1\r\n\r\n",
         QStringLiteral("error:Aconteceu um erro ao enviar a requisição\r\nErro: HTTP/1.1 503 Service Unavailable"),
         QString()},
        {"an encoding named after a plain body",
         "HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
         "6\r\naceito\r\n0\r\nContent-Encoding: gzip\r\n\r\n",
         QStringLiteral("info:A requisição foi processada corretamente"),
         QStringLiteral("Content-Type=text/plain\r\nTransfer-Encoding=chunked\r\n\r\naceito")},
        {"an empty body and a location after it",
         "HTTP/1.1 201 Created\r\nLocation: /api/fhir/r4/Bundle/abc\r\nTransfer-Encoding: chunked\r\n\r\n",
         "0\r\nLocation: /api/elsewhere\r\nX-Trailer: 1\r\n\r\n",
         QStringLiteral("info:A requisição foi processada corretamente"),
         QStringLiteral("Location=/api/fhir/r4/Bundle/abc\r\nTransfer-Encoding=chunked\r\n\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are cleared because the cases run in one fixture without a Rnds().Reset().
        m_view.events.clear();
        m_view.response.clear();
        Rnds().Services().SetReply("POST", "/api/fhir/r4/Bundle", MockTlsServer::Raw(c.head, c.chunked));

        EXPECT_EQ(SubmitAndKeepTheMessage(), QString());

        ASSERT_FALSE(m_view.events.isEmpty());
        EXPECT_EQ(m_view.events.back(), c.outcome);
        EXPECT_EQ(m_view.response, c.response);
    }
}

// The token wait keeps the event loop going: a second submission then starts nothing, and a
// cancel ends the first one.
TEST_F(Submission, OneAtATimeAndACancelEndsTheTokenWait)
{
    // The token reply is held back for 500 ms, and the timer fires at 100 ms while the first
    // Submit is still waiting.
    auto slow = MockRnds::TokenReply(R"({"access_token":"lento"})");
    slow.delayMs = 500;
    Rnds().Auth().SetReply("GET", "/api/token", slow);
    bool runningMeanwhile = false;
    QTimer::singleShot(100, [this, &runningMeanwhile] {
        runningMeanwhile = m_action.Running();
        // This second Submit, made while the first is running, must start nothing.
        m_action.Submit(Fields());
    });
    m_action.Submit(Fields());
    // Running was true during the wait, and only one token request, one post and one built body
    // came of both calls.
    EXPECT_TRUE(runningMeanwhile);
    EXPECT_EQ(Rnds().Auth().Requests().size(), 1u);
    EXPECT_EQ(Rnds().Services().Requests().size(), 1u);
    EXPECT_EQ(m_view.events.count(QStringLiteral("body")), 1);

    Rnds().Reset();
    // A 3 s delay outlasts the cancel at 100 ms, so the cancel arrives while the token is still
    // being waited for.
    slow.delayMs = 3000;
    Rnds().Auth().SetReply("GET", "/api/token", slow);
    m_view.events.clear();
    QTimer::singleShot(100, [this] { m_action.Cancel(); });
    // The cancel surfaces as EAbort from the Submit that was waiting.
    EXPECT_THROW(m_action.Submit(Fields()), EAbort);
    EXPECT_FALSE(m_action.Running());
    // The run stops after the certificate hand-over, and no post is made.
    EXPECT_EQ(m_view.events, (QStringList{QStringLiteral("token:"), QStringLiteral("certificate")}));
    EXPECT_TRUE(Rnds().Services().Requests().empty());
}

// A database with a password is asked for it before the token request connects: time spent
// typing is no part of the handshake, which the connect time-out and the server's own limit
// measure. It is unlocked for that request alone: the hand-over reads the key without a second
// question, and the database is locked again before the document is built, or as soon as the
// request failed. A cancel or three wrong passwords send nothing, not even a connection.
TEST_F(Submission, ALockedDatabaseIsAskedBeforeConnectingAndUnlockedOnlyForTheTokenRequest)
{
    // The password has a non-ASCII letter, so its UTF-8 bytes are what the database is locked
    // with.
    static const QByteArray password = QStringLiteral("cofre-Ã7").toUtf8();
    const QString lockedHome = PasswordProtectedHome(password);
    setenv("HOME", QFile::encodeName(lockedHome).constData(), 1);
    m_store.Open(QStringLiteral("MY"));
    TestCertificates::Instance().UseTestHome();
    // The clinic certificate's key sits in the locked database; its slot tells whether that
    // database is unlocked at a given moment.
    const TclCertificate* clinic = m_view.CertificateToHandOver();
    ASSERT_NE(clinic, nullptr);
    PK11SlotInfo* slot = clinic->Handle()->slot;
    // The view receives this check; a successful case expects unlockedDuring to list only
    // "certificate".
    m_view.unlocked = [slot] { return PK11_IsLoggedIn(slot, nullptr) == PR_TRUE; };

    std::vector<int> connectionsAtQuestion;
    // The person takes their time, as a dialog would keep the event loop turning.
    PasswordAnswers person(300, [&](const net::DatabasePasswordRequest&) {
        connectionsAtQuestion.push_back(Rnds().Auth().Connections());
        m_view.record(QStringLiteral("question"));
    });

    const QString question = QStringLiteral("question");
    const QString token = QStringLiteral("token:") + QString::fromLatin1(MockRnds::DefaultToken());
    const QStringList sent{QStringLiteral("certificate"),
                           token,
                           QStringLiteral("body"),
                           QStringLiteral("cursor:wait"),
                           QStringLiteral("cursor:default"),
                           QStringLiteral("response"),
                           QStringLiteral("info:A requisição foi processada corretamente")};
    struct Case
    {
        const char* name;
        // Each answer is used for one question in turn; nullopt answers with a cancel.
        std::vector<std::optional<QByteArray>> answers;
        QString raised; // what the message raised begins with; empty when the document was sent
        QStringList events;
    };
    // A right answer, whether at once or after a wrong one, leads to the full successful sequence,
    // preceded by one question per answer. A cancel or three wrong answers raise the message that
    // begins the case.
    const Case cases[] = {
        {"right at once", {password}, QString(), QStringList{QStringLiteral("token:"), question} + sent},
        {"wrong, then right",
         {QByteArray("cofre"), password},
         QString(),
         QStringList{QStringLiteral("token:"), question, question} + sent},
        {"cancel",
         {std::nullopt},
         QStringLiteral("A senha do banco de certificados"),
         {QStringLiteral("token:"), question}},
        {"three wrong ones",
         {QByteArray("a"), QByteArray("b"), QByteArray("c")},
         QStringLiteral("Senha incorreta para o banco de certificados"),
         {QStringLiteral("token:"), question, question, question}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rnds().Reset();
        m_view.events.clear();
        m_view.unlockedDuring.clear();
        connectionsAtQuestion.clear();
        // The answers and the questions remembered from the previous case are reset, so each case
        // starts from its own first question.
        person.Expect(c.answers);
        person.ForgetQuestions();

        const QString raised = SubmitAndKeepTheMessage();

        EXPECT_TRUE(raised.startsWith(c.raised) && raised.isEmpty() == c.raised.isEmpty()) << raised.toStdString();
        EXPECT_EQ(m_view.events, c.events);
        // Every question must come before any connection, so the time spent typing never counts
        // against the handshake.
        for (const int connections : connectionsAtQuestion)
            EXPECT_EQ(connections, 0) << "asked while connected";
        // Whether the run succeeded or failed, the database is locked again by the time Submit
        // ends.
        EXPECT_FALSE(PK11_IsLoggedIn(slot, nullptr)) << "the database stayed unlocked";
        if (c.raised.isEmpty()) {
            // A successful case unlocks the database only during the certificate hand-over, makes
            // one handshake presenting the clinic certificate, and posts once.
            EXPECT_EQ(m_view.unlockedDuring, QStringList{QStringLiteral("certificate")});
            const auto handshakes = Rnds().Auth().Handshakes();
            ASSERT_EQ(handshakes.size(), 1u);
            EXPECT_EQ(TestCertificates::Instance().NameOf(handshakes[0].clientCertificate), QStringLiteral("clinic"));
            EXPECT_EQ(Rnds().Services().Requests().size(), 1u);
        } else {
            // A failed case never unlocks the database and never connects.
            EXPECT_TRUE(m_view.unlockedDuring.isEmpty());
            EXPECT_EQ(Rnds().Auth().Connections(), 0) << "a connection was made";
            EXPECT_TRUE(Rnds().Services().Requests().empty());
        }
        EXPECT_FALSE(m_action.Running());
    }
}

} // namespace
