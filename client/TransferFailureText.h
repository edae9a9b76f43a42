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

// Why the certificate's database stayed locked, and that the certificate was not used and nothing
// was sent.
QString DatabaseLoginFailureText(const net::EDatabaseLoginFailed& failure);
