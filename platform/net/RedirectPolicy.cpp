#include "net/RedirectPolicy.h"

#include <QUrl>

namespace net {

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int portOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1StringView("https") ? 443 : scheme == QLatin1StringView("http") ? 80 : -1);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// The headers that describe a request's body; a GET in its place carries none of them.
bool describesTheBody(const HeaderField& field)
{
    return field.name.left(8).compare("Content-", Qt::CaseInsensitive) == 0;
}

} // namespace

RedirectStep NextRequest(const TransferRequest& original, const TransferRequest& current, int status,
                         const QByteArray& target, int redirectsSoFar)
{
    RedirectStep step;
    if (original.maxRedirects <= 0 || !isRedirect(status) || target.isEmpty())
        return step;
    const QUrl next(QString::fromUtf8(target));
    // Followed only over TLS, and, where the request carries credentials, only to the server they
    // were meant for: otherwise the redirect itself is the reply.
    if (next.scheme().compare(QLatin1StringView("https"), Qt::CaseInsensitive) != 0 ||
        (original.redirectsStayWithOrigin && !sameOrigin(QUrl(QString::fromUtf8(original.url)), next)))
        return step;
    // A 301 or 302 to a request with a body says nothing of whether the body was taken: sending it
    // again could store it twice, and fetching the new address with a GET could read a success
    // for a body that never arrived. The redirect is the reply.
    if (current.sendsBody && (status == 301 || status == 302))
        return step;
    if (redirectsSoFar >= original.maxRedirects) {
        step.action = RedirectStep::Action::TooMany;
        return step;
    }
    step.action = RedirectStep::Action::Follow;
    step.next = current;
    step.next.url = target;
    if (status == 303 && current.method != "GET") {
        step.requestHandled = true;
        step.next.method = "GET";
        step.next.sendsBody = false;
        step.next.body.clear();
        std::erase_if(step.next.headers, describesTheBody);
    }
    return step;
}

} // namespace net
