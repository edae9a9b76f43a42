#include "DoseSubmission.h"

#include <algorithm>
#include <memory>

#include <QScopeGuard>

#include "core/Exceptions.h"
#include "core/Json.h"
#include "net/DatabaseLogin.h"
#include "net/HttpTransfer.h"
#include "net/NetExceptions.h"
#include "net/TclCertificate.h"
#include "DoseSubmissionView.h"
#include "OV.Procs.h"
#include "TransferFailureText.h"

// Three bytes of UTF-8 at most for each character, with room to spare for the other headers.
static_assert(3 * MaxAccessTokenLength <= net::MaxRequestHeaderSize / 4);

namespace {

const QString UserAgent = QStringLiteral("Mozilla/4.0 (compatible; Clever Internet Suite)");
const QString AuthorizationServerHeader = QStringLiteral("X-Authorization-Server");
const QString AuthorizationHeader = QStringLiteral("Authorization");

bool holdsControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

const QString ProbablyRegistered = QStringLiteral("\r\nÉ provável que a dose tenha sido registrada: verifique no "
                                                  "RNDS antes de enviá-la novamente.");
const QString MaybeRegistered = QStringLiteral("\r\nÉ possível que a dose tenha sido registrada: verifique no RNDS "
                                               "antes de enviá-la novamente.");
const QString SendFailed = QStringLiteral("Aconteceu um erro ao enviar a requisição");
const QString NotReadInFull = QStringLiteral("\r\nA resposta do servidor não pôde ser lida por inteiro.");

// What a 303 to the document's POST says, before what became of the result it points at.
QString handledElsewhere(const QString& seeOther)
{
    return QStringLiteral("O servidor respondeu \"%1\": a requisição foi processada e o resultado está em outro "
                          "endereço, ")
        .arg(seeOther);
}

// A 303 to the document's POST says the server has handled it: whatever came of fetching the
// result it pointed at, the clinic must hear that, or the dose would be sent twice. resultStatus
// is the result's status line, empty when none came.
QString seeOtherExplanation(const QString& seeOther, const QString& resultStatus, bool resultIncomplete)
{
    QString text = handledElsewhere(seeOther) + QStringLiteral("mas esse resultado não pôde ser lido.");
    if (!resultStatus.isEmpty())
        text += (resultIncomplete ? QStringLiteral("\r\nO endereço do resultado respondeu \"%1\", mas a resposta não "
                                                   "pôde ser lida por inteiro.")
                                  : QStringLiteral("\r\nO endereço do resultado respondeu \"%1\"."))
                    .arg(resultStatus);
    return text + ProbablyRegistered;
}

// The server answered, so the clinic must hear what it said: a 2xx means the dose is most likely
// in the network already, and sending it again would register it twice.
QString incompleteReplyExplanation(const EIncompleteResponse& e)
{
    if (e.StatusCode() == 303)
        return seeOtherExplanation(e.StatusLine(), QString(), false);
    return QStringLiteral("O servidor respondeu \"%1\", mas a resposta não pôde ser lida por inteiro.")
               .arg(e.StatusLine()) +
           ProbablyRegistered;
}

// A 301 or 302 to the POST is not followed: the document does not go where it points, and the
// server may have taken it before pointing elsewhere. After a 307 or 308 the document did go out
// again, so the sentence speaks of this redirect alone.
QString redirectExplanation(const QString& statusLine, const QString& location)
{
    const QString said =
        location.isEmpty()
            ? QStringLiteral("O servidor respondeu \"%1\" sem indicar outro endereço; o documento não foi enviado de "
                             "novo por causa dessa resposta.")
                  .arg(statusLine)
            : QStringLiteral("O servidor respondeu \"%1\" e indicou outro endereço (\"%2\"); o documento não foi "
                             "enviado a esse endereço.")
                  .arg(statusLine, location);
    return said + MaybeRegistered;
}

// Once the whole document had gone out, the server may have registered the dose whatever
// became of its answer: without a word of it, the clinic would send the dose again.
QString sentWholeWarning(const ERESTException& e)
{
    if (!e.Report() || !e.Report()->requestSentWhole)
        return QString();
    return QStringLiteral("\r\nO documento foi enviado por inteiro antes da falha.") + ProbablyRegistered;
}

// The REST transport's failure in the clinic's words, after the prefix the component gives its
// failures.
QString transportFailureText(const ERESTException& e)
{
    if (!e.Report())
        return e.Message();
    return RESTRequestFailed() + TransferFailureText(*e.Report(), QStringLiteral("servidor"));
}

} // namespace

QString TokenTooLongMessage(qsizetype length)
{
    return QStringLiteral("Não foi possível se autenticar no site da RNDS\r\n\r\nO servidor de autorização enviou um "
                          "token longo demais: %1 caracteres (o programa aceita até %2).")
        .arg(length)
        .arg(MaxAccessTokenLength);
}

QString AuthenticationFailedMessage()
{
    return QStringLiteral("Não foi possível se autenticar no site da RNDS\r\n\r\n"
                          "Verifique se o certificado selecionado é o correto");
}

std::optional<QString> AccessTokenFromReply(const QString& reply)
{
    // Read straight from the text: a reply of many values costs no tree of them.
    QString token;
    if (!TryGetJSONMemberText(reply, QStringLiteral("access_token"), token))
        return std::nullopt;
    if (token.isEmpty() || token.size() > MaxAccessTokenLength || holdsControlCharacter(token))
        return std::nullopt;
    return token;
}

QString ResponseDisplayText(const QStringList& headerLines, const QString& content)
{
    QString text;
    for (const QString& line : headerLines)
        text += line + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
    // Four blanks per level can make a tiny reply of deep nesting into billions of characters;
    // past the bound it is shown as received, and the long text is never built.
    const qsizetype bound = std::max(MaxReformattedBodyLength, content.size());
    if (const std::optional<QString> formatted = FormatJSONText(content, 4, bound))
        text += *formatted;
    else
        text += content;
    return text;
}

TDoseSubmission::TDoseSubmission(TDoseSubmissionView& view, TRndsServers servers)
    : m_view(view)
    , m_servers(std::move(servers))
{
    clHttp1.UserAgent = UserAgent;
    clHttp1.AllowCaching = false;
    clHttp1.AllowRedirects = false;
    clHttp1.AllowCookies = false;
    clHttp1.OnGetCertificate = [this](TclHttp* sender, TclCertificate*& certificate, TclCertificateList& extraCerts,
                                      bool& handled) {
        m_view.GetCertificate(sender, certificate, extraCerts, handled);
    };

    RESTClient1.Accept = QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
    RESTClient1.AcceptCharset = QStringLiteral("utf-8, *;q=0.8");
    RESTClient1.UserAgent = UserAgent;

    rrAplic.Client = &RESTClient1;
    rrAplic.Response = &reAplic;
    rrAplic.Method = TRESTRequestMethod::rmPOST;
    rrAplic.Resource = QStringLiteral("fhir/r4/Bundle");
    rrAplic.Params.Add(AuthorizationServerHeader, QString(), TRESTRequestParameterKind::pkHTTPHEADER, poDoNotEncode);
    rrAplic.Params.Add(AuthorizationHeader, QString(), TRESTRequestParameterKind::pkHTTPHEADER);
}

void TDoseSubmission::Submit(const TImmunizationFields& fields)
{
    if (m_running)
        return;
    m_running = true;
    const auto done = qScopeGuard([this] { m_running = false; });

    const QString token = Authenticate();
    const QString body = BuildImmunizationBody(fields);
    m_view.ShowBody(body);
    Send(token, fields.RespInfo, body);
}

void TDoseSubmission::Cancel()
{
    clHttp1.Cancel();
}

QString TDoseSubmission::Authenticate()
{
    // A new token for every action, over a new connection, so the server asks for the
    // certificate now chosen.
    m_view.KeepToken(QString());
    clHttp1.Close();
    clHttp1.CAFile = m_servers.CAFile;
    QString reply;
    {
        // A database with a password is asked for it before connecting: typing inside the
        // handshake would count against the connect time-out and the server's own patience. It
        // stays unlocked for this request alone, so the hand-over reads the key without asking.
        try {
            std::unique_ptr<net::DatabaseLogin> unlocked;
            if (const TclCertificate* certificate = m_view.CertificateToHandOver())
                unlocked = certificate->UnlockDatabase();
            reply = clHttp1.Get(JoinPath(m_servers.AuthBaseUrl, QStringLiteral("token"), u'/'));
        } catch (const EclSocketError& e) {
            if (!e.Report())
                throw;
            throw EclSocketError(TransferFailureText(*e.Report(), QStringLiteral("servidor de autorização")),
                                 *e.Report());
        } catch (const net::EDatabaseLoginFailed& e) {
            throw EclCertificateError(DatabaseLoginFailureText(e));
        } catch (const EclCertificateError& e) {
            throw EclCertificateError(CertificateHandOverFailureText(e.Message()));
        }
    }
    const std::optional<QString> token = AccessTokenFromReply(reply);
    if (!token) {
        // Too long a token is the server's fault, not the certificate's.
        QString refused;
        if (TryGetJSONMemberText(reply, QStringLiteral("access_token"), refused) &&
            refused.size() > MaxAccessTokenLength)
            throw Exception(TokenTooLongMessage(refused.size()));
        throw Exception(AuthenticationFailedMessage());
    }
    m_view.KeepToken(*token);
    return *token;
}

void TDoseSubmission::Send(const QString& token, const QString& respInfo, const QString& body)
{
    RESTClient1.SetBaseURL(m_servers.ServicesBaseUrl);
    RESTClient1.CAFile = m_servers.CAFile;
    RESTClient1.ReadTimeout = m_servers.ServicesReadTimeout;
    rrAplic.Params.ParameterByName(AuthorizationServerHeader)->Value = QStringLiteral("Bearer ") + token;
    rrAplic.Params.ParameterByName(AuthorizationHeader)->Value = respInfo;
    rrAplic.ClearBody();
    rrAplic.AddBody(body, QStringLiteral("application/json+fhir"));

    const auto failed = [this](const QString& message) {
        m_view.ShowErrorBox(SendFailed + QStringLiteral("\r\nErro: ") + message);
    };
    // What came of a reply that could not be read in full, its status line first, as the box
    // names it.
    const auto showWhatCame = [this] {
        m_view.ShowResponse(reAplic.StatusLine() + QStringLiteral("\r\n") +
                            ResponseDisplayText(reAplic.Headers(), reAplic.Content()));
    };
    try {
        {
            m_view.SetWaitCursor(true);
            const auto restoreCursor = qScopeGuard([this] { m_view.SetWaitCursor(false); });
            rrAplic.Execute();
        }
        m_view.ShowResponse(ResponseDisplayText(reAplic.Headers(), reAplic.Content()));
        const int status = reAplic.StatusCode();
        const QString seeOther = reAplic.SeeOtherStatusLine();
        if (status / 100 == 2)
            m_view.ShowInfoBox(QStringLiteral("A requisição foi processada corretamente"));
        else if (!seeOther.isEmpty())
            m_view.ShowErrorBox(SendFailed + QStringLiteral("\r\n") +
                                seeOtherExplanation(seeOther, reAplic.StatusLine(), false));
        else if (status == 303)
            // A 303 left unfollowed (to another server, or without a usable address) still says
            // the document was taken: an unexplained error would have it sent twice.
            m_view.ShowErrorBox(SendFailed + QStringLiteral("\r\n") + handledElsewhere(reAplic.StatusLine()) +
                                QStringLiteral("que não foi consultado.") + ProbablyRegistered);
        else if (status == 301 || status == 302)
            m_view.ShowErrorBox(
                SendFailed + QStringLiteral("\r\n") +
                redirectExplanation(reAplic.StatusLine(), reAplic.HeaderValue(QStringLiteral("Location"))));
        else
            m_view.ShowErrorBox(SendFailed);
    } catch (const ERequestError& e) {
        // A 5xx: the result of a 303 may fail so, after the server took the document.
        const QString seeOther = reAplic.SeeOtherStatusLine();
        failed(seeOther.isEmpty()
                   ? e.Message()
                   : e.Message() + QStringLiteral("\r\n") + seeOtherExplanation(seeOther, reAplic.StatusLine(), false));
    } catch (const EIncompleteResponse& e) {
        const QString seeOther = reAplic.SeeOtherStatusLine();
        if (e.StatusCode() / 100 == 2 || e.StatusCode() == 303 || !seeOther.isEmpty()) {
            showWhatCame();
            failed(transportFailureText(e) + QStringLiteral("\r\n") +
                   (seeOther.isEmpty() ? incompleteReplyExplanation(e)
                                       : seeOtherExplanation(seeOther, e.StatusLine(), true)));
        } else if (e.StatusCode() == 301 || e.StatusCode() == 302) {
            // Cut short or not, the redirect was not followed and the server may have taken the
            // document: the box says what the whole redirect would.
            showWhatCame();
            m_view.ShowErrorBox(SendFailed + QStringLiteral("\r\n") +
                                redirectExplanation(e.StatusLine(), reAplic.HeaderValue(QStringLiteral("Location"))) +
                                NotReadInFull);
        } else if (e.StatusCode() >= 500) {
            // As the complete reply of that status would have it, and no more.
            failed(e.StatusLine() + NotReadInFull);
        } else {
            m_view.ShowErrorBox(SendFailed + NotReadInFull);
        }
    } catch (const ERESTException& e) {
        failed(transportFailureText(e) + sentWholeWarning(e));
    } catch (const Exception& e) {
        failed(e.Message());
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    }
}
