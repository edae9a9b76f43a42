#pragma once

// What the clinic reads when a request to a server failed: a sentence that names the failure,
// a hint where the clinic can mend it (the certificate chosen in the form), then the technical
// detail the transfer gave; and when the certificate's database stayed locked.

#include <QString>

#include "net/TransferFailure.h"

namespace net {
class EDatabaseLoginFailed;
}

// serverName names the server in the sentences ("servidor", "servidor de autorização").
QString TransferFailureText(const net::TransferFailureReport& failure, const QString& serverName);

// The certificate chosen could not be handed to the secure connection (its private key could not
// be read, or TLS refused it): nothing was sent. detail is the technical message, in English.
QString CertificateHandOverFailureText(const QString& detail);

// Why the certificate's database stayed locked, and that the certificate was not used and nothing
// was sent.
QString DatabaseLoginFailureText(const net::EDatabaseLoginFailed& failure);
