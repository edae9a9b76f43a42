#include "DoseSubmission.h"

#include <QLineEdit>
#include <QSet>

#include "Application.h"
#include "Clock.h"
#include "Exceptions.h"
#include "Json.h"
#include "Memo.h"
#include "OV.Procs.VCL.h"
#include "OV.Procs.h"
#include "PageControl.h"
#include "RESTClient.h"
#include "TclCertificateStore.h"
#include "TclHttp.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

const QString UserAgent = QStringLiteral("Mozilla/4.0 (compatible; Clever Internet Suite)");
const QString AuthorizationServerHeader = QStringLiteral("X-Authorization-Server");
const QString AuthorizationHeader = QStringLiteral("Authorization");

// The forms whose action is running; a second press during the token wait finds its form here.
QSet<const TwMain*>& runningActions()
{
    static QSet<const TwMain*> running;
    return running;
}

class OneActionAtATime
{
public:
    explicit OneActionAtATime(const TwMain& form) : m_form(&form), m_entered(!runningActions().contains(&form))
    {
        if (m_entered)
            runningActions().insert(m_form);
    }
    ~OneActionAtATime()
    {
        if (m_entered)
            runningActions().remove(m_form);
    }
    OneActionAtATime(const OneActionAtATime&) = delete;
    OneActionAtATime& operator=(const OneActionAtATime&) = delete;

    bool Entered() const { return m_entered; }

private:
    const TwMain* m_form;
    bool m_entered;
};

bool holdsControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

QString codeOf(TSimpleSmartCombo* combo) { return QString::number(ComboIntValue(combo, 0)); }

} // namespace

QString AuthenticationFailedMessage()
{
    return QStringLiteral("Não foi possível se autenticar no site da RNDS\r\n\r\n"
                          "Verifique se o certificado selecionado é o correto");
}

std::optional<QString> AccessTokenFromReply(const QString& reply)
{
    const std::unique_ptr<TJSONValue> parsed = ParseJSONValue(reply);
    QString token;
    if (!parsed || !parsed->TryGetValue(QStringLiteral("access_token"), token))
        return std::nullopt;
    if (token.isEmpty() || holdsControlCharacter(token))
        return std::nullopt;
    return token;
}

QString ResponseDisplayText(const QStringList& headerLines, const QString& content)
{
    QString text;
    for (const QString& line : headerLines)
        text += line + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
    if (const std::unique_ptr<TJSONValue> json = ParseJSONValue(content))
        text += json->Format(4);
    else
        text += content;
    return text;
}

void CreateNetworkComponents(TwMain& form)
{
    form.clStore = std::make_unique<TclCertificateStore>();
    form.clStore->StoreName = QStringLiteral("MY");
    form.clStore->CSP = QStringLiteral("Microsoft Base Cryptographic Provider v1.0");

    form.clHttp1 = std::make_unique<TclHttp>();
    form.clHttp1->UserAgent = UserAgent;
    form.clHttp1->AllowCaching = false;
    form.clHttp1->AllowRedirects = false;
    form.clHttp1->AllowCookies = false;
    form.clHttp1->OnGetCertificate = [&form](TclHttp* sender, TclCertificate*& certificate,
                                             TclCertificateList& extraCerts, bool& handled) {
        form.clHttp1GetCertificate(sender, certificate, extraCerts, handled);
    };

    form.RESTClient1 = std::make_unique<TRESTClient>();
    form.RESTClient1->Accept = QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
    form.RESTClient1->AcceptCharset = QStringLiteral("utf-8, *;q=0.8");
    form.RESTClient1->UserAgent = UserAgent;

    form.reAplic = std::make_unique<TRESTResponse>();
    form.rrAplic = std::make_unique<TRESTRequest>();
    form.rrAplic->Client = form.RESTClient1.get();
    form.rrAplic->Response = form.reAplic.get();
    form.rrAplic->Method = TRESTRequestMethod::rmPOST;
    form.rrAplic->Resource = QStringLiteral("fhir/r4/Bundle");
    form.rrAplic->Params.Add(AuthorizationServerHeader, QString(), TRESTRequestParameterKind::pkHTTPHEADER,
                             poDoNotEncode);
    form.rrAplic->Params.Add(AuthorizationHeader, QString(), TRESTRequestParameterKind::pkHTTPHEADER);
}

TImmunizationFields CheckDoseFields(TwMain& form, const TLocalTime& stamp)
{
    TImmunizationFields f;
    f.Stamp = stamp;
    f.StrategyCode = QStringLiteral("8");

    RequireComboText(form.cmbCer, QStringLiteral("Selecione o certificado"));
    f.Patient = OnlyDigits(form.edtPac->text());
    ShowValidationError(f.Patient.isEmpty(), form.edtPac, QStringLiteral("Informe o CNS ou CPF do paciente"));
    f.Applicator = OnlyDigits(form.edtUsr->text());
    ShowValidationError(f.Applicator.isEmpty(), form.edtUsr, QStringLiteral("Informe o CNS ou CPF do aplicador"));
    RequireEditText(form.edtLot, QStringLiteral("Informe o lote"));
    f.Lot = form.edtLot->text();
    RequireEditText(form.edtCodRNDS, QStringLiteral("Informe o código da clínica no cadastro do RNDS"));
    f.ClinicCode = form.edtCodRNDS->text();
    RequireEditText(form.edtRespInfo, QStringLiteral("Informe o CNS do responsável pela informação"));
    f.RespInfo = form.edtRespInfo->text();
    RequireEditText(form.edtCNES, QStringLiteral("Informe o CNES da clínica"));
    f.CNES = form.edtCNES->text();
    RequireComboText(form.cmbVac, QStringLiteral("Selecione a vacina"));
    f.VaccineCode = codeOf(form.cmbVac);
    RequireComboText(form.cmbFab, QStringLiteral("Selecione a fabricante"));
    f.ManufacturerCode = codeOf(form.cmbFab);
    f.ApplicationDate = RequireDate(form.edtApl, false);
    f.ValidityDate = RequireDate(form.edtVld, false);
    RequireComboText(form.cmbLoc, QStringLiteral("Selecione o local de aplicação"));
    f.SiteCode = codeOf(form.cmbLoc);
    RequireComboText(form.cmbVia, QStringLiteral("Selecione a Via de aplicação"));
    f.RouteCode = codeOf(form.cmbVia);
    RequireEditText(form.edtDos, QStringLiteral("Informe a dose"));
    f.Dose = form.edtDos->text();
    return f;
}

void SubmitDose(TwMain& form, QString& fToken, QString& fBodyForm)
{
    const OneActionAtATime guard(form);
    if (!guard.Entered())
        return;

    const TImmunizationFields fields = CheckDoseFields(form, LocalNow());

    // A new token for every action, over a new connection, so the server asks for the
    // certificate now chosen.
    fToken.clear();
    form.clHttp1->Close();
    form.clHttp1->CAFile = form.Servers.CAFile;
    const QString reply = form.clHttp1->Get(JoinPath(form.Servers.AuthBaseUrl, QStringLiteral("token"), u'/'));
    const std::optional<QString> token = AccessTokenFromReply(reply);
    if (!token)
        throw Exception(AuthenticationFailedMessage());
    fToken = *token;

    fBodyForm = BuildImmunizationBody(fields);
    form.memoBody->setPlainText(fBodyForm);

    form.RESTClient1->SetBaseURL(form.Servers.ServicesBaseUrl);
    form.RESTClient1->CAFile = form.Servers.CAFile;
    form.rrAplic->Params.ParameterByName(AuthorizationServerHeader)->Value = QStringLiteral("Bearer ") + fToken;
    form.rrAplic->Params.ParameterByName(AuthorizationHeader)->Value = fields.RespInfo;
    form.rrAplic->ClearBody();
    form.rrAplic->AddBody(fBodyForm, QStringLiteral("application/json+fhir"));

    const auto failed = [](const QString& message) {
        ShowError(QStringLiteral("Aconteceu um erro ao enviar a requisição\r\nErro: ") + message, 0);
    };
    try {
        Screen.SetCursor(crHourGlass);
        try {
            form.rrAplic->Execute();
        } catch (...) {
            Screen.SetCursor(crDefault);
            throw;
        }
        Screen.SetCursor(crDefault);
        form.memoResp->setPlainText(ResponseDisplayText(form.reAplic->Headers(), form.reAplic->Content()));
        form.PageControl1->setCurrentWidget(form.tabResp);
        if (form.reAplic->StatusCode() / 100 == 2)
            ShowInfo(QStringLiteral("A requisição foi processada corretamente"), 0);
        else
            ShowError(QStringLiteral("Aconteceu um erro ao enviar a requisição"), 0);
    } catch (const Exception& e) {
        failed(e.Message());
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    }
}
