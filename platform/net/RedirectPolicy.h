#pragma once

// Which redirect a request follows, and as what. A redirect is followed with the same method and
// body, within the request's limits and, where its headers carry credentials, only to the server
// they were meant for; a request that sent a body is never sent again on a 301 or 302, and a
// 303 says the body was handled: its result is fetched with a GET.

#include <QByteArray>

#include "net/TransferRequest.h"

namespace net {

struct RedirectStep
{
    enum class Action
    {
        // The reply is the outcome.
        Deliver,
        // The next request is sent.
        Follow,
        // One redirect too many: the transfer fails.
        TooMany,
    };
    Action action = Action::Deliver;
    // The request to send, when followed.
    TransferRequest next;
    // The redirect said the server handled the request (a 303 to anything but a GET): whatever the
    // next request brings, the server has acted on this one.
    bool requestHandled = false;
};

// What follows the reply to current (redirectsSoFar redirects after original): status as curl
// read it, target the redirect's absolute address as curl resolved it (empty for none).
RedirectStep NextRequest(const TransferRequest& original, const TransferRequest& current, int status,
                         const QByteArray& target, int redirectsSoFar);

} // namespace net
