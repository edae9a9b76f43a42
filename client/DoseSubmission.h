#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "net/RESTClient.h"
#include "net/TclHttp.h"
#include "ImmunizationDocument.h"
#include "RndsServers.h"

class TDoseSubmissionView;

// "Não foi possível se autenticar no site da RNDS", a blank line and the hint to check the
// certificate.
QString AuthenticationFailedMessage();
// The authentication failure for a token longer than MaxAccessTokenLength: the server's fault,
// with the length it sent.
QString TokenTooLongMessage(qsizetype length);

// The longest token taken, in characters. Real tokens (signed JWTs) take one or two kilobytes;
// the token travels in a request header, and 16 KiB stays far below what the transfer sends in
// one (MaxRequestHeaderSize), so a token that passes here always reaches the server.
inline constexpr qsizetype MaxAccessTokenLength = 16 * 1024;

// The token in the authorisation server's reply: the member "access_token" read as text. Nothing
// when the reply is no JSON, the member is missing or is an object or array, the text is empty or
// longer than MaxAccessTokenLength, or it holds a control character (it would end the header it
// is sent in).
std::optional<QString> AccessTokenFromReply(const QString& reply);

// The longest body, in characters, that is shown re-indented; a body as long as that or longer
// is shown re-indented only when that makes it no longer.
inline constexpr qsizetype MaxReformattedBodyLength = 8 * 1024 * 1024;

// What "Dados Recebidos" shows of a response: each header line followed by CR LF, one more
// CR LF, then the body, written again with four blanks per level when it is JSON and that text
// stays within the bound above, else as received. Written again, its texts are as the writer
// writes them, slashes escaped too: the document's body alone takes those escapes out.
QString ResponseDisplayText(const QStringList& headerLines, const QString& content);

// The action behind "Gerar Evidência" once the fields have passed their checks: the token, the
// document, the submission and the outcome, shown through the view. It owns the network
// components, set as the form describes them.
class TDoseSubmission
{
public:
    explicit TDoseSubmission(TDoseSubmissionView& view, TRndsServers servers = RndsHomologation());
    TDoseSubmission(const TDoseSubmission&) = delete;
    TDoseSubmission& operator=(const TDoseSubmission&) = delete;

    // Authenticates anew, builds and shows the document, posts it and shows the outcome. Token
    // failures are raised; everything that goes wrong while sending ends in the error box. One
    // runs at a time: a call while one waits for its token does nothing. A certificate database
    // with a password is asked for it before the token request connects, and locked again as
    // soon as that request ends; a cancel or too many wrong passwords raise and send nothing.
    void Submit(const TImmunizationFields& fields);
    bool Running() const { return m_running; }
    // Ends a token request that is being waited for; its Submit raises EAbort.
    void Cancel();

    const TRndsServers& Servers() const { return m_servers; }
    void SetServers(const TRndsServers& servers) { m_servers = servers; }

    // The components, as the form sets them.
    const TclHttp& Http() const { return clHttp1; }
    const TRESTClient& Client() const { return RESTClient1; }
    const TRESTRequest& Request() const { return rrAplic; }
    const TRESTResponse& Response() const { return reAplic; }

private:
    // The token request; returns the token, raises when there is none.
    QString Authenticate();
    void Send(const QString& token, const QString& respInfo, const QString& body);

    TDoseSubmissionView& m_view;
    TRndsServers m_servers;
    bool m_running = false;

    TclHttp clHttp1;
    TRESTClient RESTClient1;
    TRESTResponse reAplic;
    TRESTRequest rrAplic;
};
