#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "Application.h"
#include "BitBtn.h"
#include "DateUtils.h"
#include "DoseSubmission.h"
#include "Memo.h"
#include "OV.Classes.h"
#include "OV.Procs.VCL.h"
#include "PageControl.h"
#include "Panel.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "TestCertificates.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

const bool qtApp = QtTestApplication::Install();

TEST(AccessTokenFromReply, ReadsTheMemberAsTextAndRefusesWhatCannotBeSent)
{
    struct Case
    {
        const char* reply;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(AccessTokenFromReply(QString::fromUtf8(c.reply)), c.expected);
    }
}

TEST(AuthenticationFailedMessage, IsTheTwoLinesWithABlankLineBetween)
{
    EXPECT_EQ(AuthenticationFailedMessage(), QStringLiteral("Não foi possível se autenticar no site da RNDS\r\n\r\n"
                                                            "Verifique se o certificado selecionado é o correto"));
}

TEST(ResponseDisplayText, HeadersThenAnEmptyLineThenTheBody)
{
    struct Case
    {
        const char* name;
        QStringList headers;
        QString content;
        QString expected;
    };
    const QStringList headers{QStringLiteral("Content-Type=application/json"), QStringLiteral("Location=/x/1")};
    const Case cases[] = {
        {"JSON re-indented by four", headers, QStringLiteral(R"({"id":"1","issue":[{"code":"x/y\\z"}],"n":1.50})"),
         QStringLiteral(
             "Content-Type=application/json\r\nLocation=/x/1\r\n\r\n"
             "{\r\n    \"id\": \"1\",\r\n    \"issue\": [\r\n        {\r\n            \"code\": \"x/y\\\\z\"\r\n"
             "        }\r\n    ],\r\n    \"n\": 1.50\r\n}")},
        {"not JSON as received", headers, QStringLiteral("Erro interno\r\n{"),
         QStringLiteral("Content-Type=application/json\r\nLocation=/x/1\r\n\r\nErro interno\r\n{")},
        {"empty body", headers, QString(), QStringLiteral("Content-Type=application/json\r\nLocation=/x/1\r\n\r\n")},
        {"no headers", {}, QStringLiteral("ok"), QStringLiteral("\r\nok")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResponseDisplayText(c.headers, c.content), c.expected);
    }
}

// The real window, filled with values that pass every check.
class DoseChecks : public testing::Test
{
protected:
    void SetUp() override
    {
        TestCertificates::Instance().UseTestHome();
        OVProcsVCLInitialize();
        m_window = std::make_unique<TwMain>(nullptr, m_dir.filePath(QStringLiteral("CalmoraRNDS.ini")));
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        FillValid();
    }

    void TearDown() override { m_window.reset(); }

    void FillValid()
    {
        TwMain& w = *m_window;
        w.cmbCer->SetText(TestCertificates::ClinicLabel());
        w.edtPac->setText(QStringLiteral("123.456.789-09"));
        w.edtUsr->setText(QStringLiteral("CNS 700 0000 0000 0000"));
        w.edtLot->setText(QStringLiteral(" L-1/22 "));
        w.edtCodRNDS->setText(QStringLiteral("4321"));
        w.edtRespInfo->setText(QStringLiteral("123 456"));
        w.edtCNES->setText(QStringLiteral("7654321"));
        w.cmbVac->SetText(w.cmbVac->itemText(0));
        w.cmbFab->SetText(QStringLiteral("Fabricante que não está na lista"));
        w.edtApl->setText(QStringLiteral("05/08/2022"));
        w.edtVld->setText(QStringLiteral("31/12/2023"));
        w.cmbLoc->SetText(w.cmbLoc->itemText(1));
        w.cmbVia->SetText(w.cmbVia->itemText(0));
        w.edtDos->setText(QStringLiteral("1ª dose"));
    }

    static bool Focused(QWidget* control)
    {
        QWidget* focus = QApplication::focusWidget();
        return focus == control || control->isAncestorOf(focus);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TwMain> m_window;
};

TEST_F(DoseChecks, OnlyTheFirstFailedCheckInOrderIsReported)
{
    TwMain& w = *m_window;
    struct Check
    {
        QWidget* control;
        std::function<void()> spoil;
        QString message;
    };
    const auto edit = [](QLineEdit* e, const char* text) { return [e, text] { e->setText(QString::fromUtf8(text)); }; };
    const auto combo = [](TSimpleSmartCombo* c, const char* text) {
        return [c, text] {
            c->SetItemIndex(-1);
            c->SetText(QString::fromUtf8(text));
        };
    };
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
        FillValid();
        // Every check from this one on fails at once.
        for (int i = first; i < count; ++i)
            checks[i].spoil();
        w.memoBody->setPlainText(QStringLiteral("documento anterior"));
        w.PageControl1->setCurrentWidget(w.tabResp);
        w.btnAplicar->setFocus();

        try {
            w.Aplica();
            ADD_FAILURE() << "no check failed";
        } catch (const EOVValidaException& e) {
            EXPECT_EQ(e.Message(), checks[first].message);
        }
        EXPECT_EQ(w.PageControl1->currentWidget(), static_cast<QWidget*>(w.tabCadastro));
        EXPECT_TRUE(Focused(checks[first].control)) << checks[first].control->objectName().toStdString();
        EXPECT_EQ(w.memoBody->toPlainText(), QStringLiteral("documento anterior"));
    }
}

TEST_F(DoseChecks, TheValuesAreTakenAsTheDocumentNeedsThem)
{
    TwMain& w = *m_window;
    const TLocalTime stamp{EncodeDate(2022, 8, 20) + EncodeTime(14, 3, 5, 123), -3 * 3600};

    const TImmunizationFields f = CheckDoseFields(w, stamp);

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

} // namespace
