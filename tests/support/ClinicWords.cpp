/*
 * Words a failure for the clinic, chosen by the exception's dynamic type.
 */
#include "ClinicWords.h"

#include "net/DatabaseLogin.h"
#include "net/NetExceptions.h"
#include "TransferFailureText.h"

QString ClinicWords(const Exception& e)
{
    if (const auto* login = dynamic_cast<const net::EDatabaseLoginFailed*>(&e))
        return DatabaseLoginFailureText(*login);
    const auto* transport = dynamic_cast<const ETransportFailure*>(&e);
    // A transport failure without a report keeps its own message.
    if (!transport || !transport->Report())
        return e.Message();
    if (dynamic_cast<const ERESTException*>(&e))
        return QStringLiteral("REST request failed: ") +
               TransferFailureText(*transport->Report(), QStringLiteral("servidor"));
    // Any other transport failure is worded as the token request's, naming the authorisation
    // server.
    return TransferFailureText(*transport->Report(), QStringLiteral("servidor de autorização"));
}
