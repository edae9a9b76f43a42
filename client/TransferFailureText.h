#pragma once

// What the clinic reads when a request to a server failed: a sentence that names the failure,
// a hint where the clinic can mend it (the certificate chosen in the form), then the technical
// detail the transfer gave.

#include <QString>

#include "net/TransferFailure.h"

// serverName names the server in the sentences ("servidor", "servidor de autorização").
QString TransferFailureText(const net::TransferFailureReport& failure, const QString& serverName);
