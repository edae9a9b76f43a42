#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "ImmunizationDocument.h"

class TwMain;

// The action behind "Gerar Evidência": the checks, the token, the document, the submission and
// the display of the exchange.

// "Não foi possível se autenticar no site da RNDS", a blank line and the hint to check the
// certificate.
QString AuthenticationFailedMessage();

// The token in the authorisation server's reply: the member "access_token" read as text. Nothing
// when the reply is no JSON, the member is missing or is an object or array, the text is empty,
// or it holds a control character (it would end the header it is sent in).
std::optional<QString> AccessTokenFromReply(const QString& reply);

// What "Dados Recebidos" shows of a response: each header line followed by CR LF, one more
// CR LF, then the body, written again with four blanks per level when it is JSON, else as
// received.
QString ResponseDisplayText(const QStringList& headerLines, const QString& content);

// Creates the form's network components (clStore, clHttp1, RESTClient1, rrAplic, reAplic) with
// the settings of the form description, the certificate event wired to the form.
void CreateNetworkComponents(TwMain& form);

// The fourteen checks in their order; the first that fails brings its control forward and
// raises. Returns the values the document is built from, stamped with stamp.
TImmunizationFields CheckDoseFields(TwMain& form, const TLocalTime& stamp);

// The whole action. Only one runs at a time: a press while one waits for its token does
// nothing. Checks, token and authentication failures are raised; everything that goes wrong
// while sending ends in the error box.
void SubmitDose(TwMain& form, QString& fToken, QString& fBodyForm);
