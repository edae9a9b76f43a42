/*
 * Builds and sends a REST request over a blocking HTTP transfer, then turns the outcome into a
 * filled response or one of several exceptions. A TRESTRequest takes its base address, headers,
 * timeouts and redirect limit from its TRESTClient. It joins the resource and query parameters
 * into one URI and hands everything to the client's transfer, which the client creates on first
 * use and keeps until Disconnect. The reply reaches TRESTResponse through take, which inflates the
 * body and decodes text bodies. A failure before any status line, a failure after one, and a
 * status of 500 or more each raise a different exception.
 */
#include "net/RESTClient.h"

#include <QFile>

#include "net/BodyDecoding.h"
#include "net/HttpTransfer.h"
#include "net/NetExceptions.h"

namespace {

// Maps each method to its HTTP verb; the return after the switch is reached only for a value
// outside the enumeration, which then goes out as GET.
const char* methodName(TRESTRequestMethod method)
{
    switch (method) {
    case TRESTRequestMethod::rmPOST:
        return "POST";
    case TRESTRequestMethod::rmPUT:
        return "PUT";
    case TRESTRequestMethod::rmGET:
        return "GET";
    case TRESTRequestMethod::rmDELETE:
        return "DELETE";
    case TRESTRequestMethod::rmPATCH:
        return "PATCH";
    }
    return "GET";
}

// A failure the transfer gave no report of (no client, a cancelled request), reported all the same:
// the caller words every failure by its cause, and one without would reach the clinic in English.
ERESTException failedWith(net::TransferFailure cause, const QString& detail)
{
    return ERESTException(RESTRequestFailed() + detail, net::TransferFailureReport{cause, detail, -1});
}

} // namespace

// A parameter whose name matches, letter case aside, is overwritten in place, new name spelling
// included, so each name is sent once: adding "authorization" after "Authorization" replaces that
// entry rather than appending a second.
TRESTRequestParameter& TRESTRequestParameterList::Add(const QString& name, const QString& value,
                                                      TRESTRequestParameterKind kind, unsigned options)
{
    if (TRESTRequestParameter* existing = ParameterByName(name)) {
        *existing = TRESTRequestParameter{name, value, kind, options};
        return *existing;
    }
    m_items.push_back(TRESTRequestParameter{name, value, kind, options});
    return m_items.back();
}

// Linear search that returns the first match; Add never appends a name that this search already
// finds.
TRESTRequestParameter* TRESTRequestParameterList::ParameterByName(const QString& name)
{
    for (TRESTRequestParameter& p : m_items) {
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

// Bounds-checked: an index outside 0 to Count()-1 raises ListIndexError instead of reading past
// the vector.
const TRESTRequestParameter& TRESTRequestParameterList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return m_items[static_cast<std::size_t>(index)];
}

// Works on UTF-8 bytes, so one character may become several escapes: "é" is the bytes C3 A9 and
// comes out as "%C3%A9", a space as "%20". The reserve covers the worst case of three output bytes
// per input byte.
QByteArray PercentEncode(const QString& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                           b == '.' || b == '_';
        if (plain) {
            out.append(ch);
        } else {
            out.append('%');
            // High nibble first: the byte 0x2F gives hex[2] then hex[15], so "%2F".
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return out;
}

TRESTClient::TRESTClient() = default;

TRESTClient::TRESTClient(const QString& baseURL)
{
    SetBaseURL(baseURL);
}

TRESTClient::~TRESTClient() = default;

void TRESTClient::SetBaseURL(const QString& url)
{
    m_baseURL = url;
    while (m_baseURL.endsWith(u'/'))
        m_baseURL.chop(1);
}

// The transfer is created on the first request and reused by each later one until Disconnect drops
// it; the next call then builds a new one.
net::HttpTransfer& TRESTClient::Transfer()
{
    // The submission blocks the thread until it ends: nothing else of the window may run.
    if (!m_transfer)
        m_transfer = std::make_unique<net::HttpTransfer>(net::HttpTransfer::Waiting::BlockThread);
    return *m_transfer;
}

// Destroys the kept transfer; the next Transfer() call creates a fresh one.
void TRESTClient::Disconnect()
{
    m_transfer.reset();
}

QString TRESTResponse::StatusText() const
{
    return QString::fromUtf8(m_reply.reasonPhrase);
}

QString TRESTResponse::SeeOtherStatusLine() const
{
    return m_reply.seeOther ? m_reply.seeOther->StatusLineText() : QString();
}

QString TRESTResponse::HeaderValue(const QString& name) const
{
    return QString::fromUtf8(m_reply.HeaderValue(name.toUtf8()));
}

QString TRESTResponse::ContentType() const
{
    return QString::fromUtf8(m_reply.HeaderValue("Content-Type"));
}

QString TRESTResponse::ContentEncoding() const
{
    return QString::fromUtf8(m_reply.HeaderValue("Content-Encoding"));
}

void TRESTResponse::Clear()
{
    m_reply.Reset();
    m_rawBytes.clear();
    m_content.clear();
    m_requestURI.clear();
}

void TRESTResponse::Fill(net::HttpReply reply, const QString& requestURI)
{
    // A body that does not inflate still leaves this response's content, as far as it inflates,
    // never the last one's.
    const QString failure = take(std::move(reply), requestURI);
    // take has already replaced every field, so after this exception the new reply's status and
    // headers are still readable.
    if (!failure.isEmpty())
        throw Exception(failure);
}

// The same intake as Fill, but the inflation failure is dropped, because the caller is already
// raising its own exception for the transfer failure.
void TRESTResponse::FillIncomplete(net::HttpReply reply, const QString& requestURI)
{
    take(std::move(reply), requestURI);
}

// The reply is moved in before its headers are read. m_rawBytes holds the inflated bytes, not
// those on the wire. A content type that is not text leaves Content empty while RawBytes keeps the
// body.
QString TRESTResponse::take(net::HttpReply reply, const QString& requestURI)
{
    m_reply = std::move(reply);
    m_requestURI = requestURI;
    QString failure;
    m_rawBytes = net::InflateBodyPrefix(m_reply.body, m_reply.HeaderValue("Content-Encoding"), &failure);
    const QByteArray contentType = m_reply.HeaderValue("Content-Type");
    m_content = net::IsTextualContentType(contentType) ? net::DecodeBody(m_rawBytes, contentType) : QString();
    return failure;
}

void TRESTRequest::ClearBody()
{
    m_body.clear();
    m_contentType.clear();
    m_hasBody = false;
}

// m_hasBody, not a non-empty m_body, decides whether Content-Type is sent, so an empty body text
// still sends its content type.
void TRESTRequest::AddBody(const QString& body, const QString& contentType)
{
    m_body = body.toUtf8();
    m_contentType = contentType;
    m_hasBody = true;
}

void TRESTRequest::Execute()
{
    if (!Client)
        throw failedWith(net::TransferFailure::Other, QStringLiteral("the request has no client"));

    QString uri = Client->BaseURL();
    if (!Resource.isEmpty())
        uri += u'/' + Resource;

    net::TransferRequest request;
    std::optional<net::HttpReply> reply;
    try {
        QByteArrayList query;
        // Each parameter is either a query pair or a header. poDoNotEncode affects only the value;
        // a query name is always percent-encoded.
        for (int i = 0; i < Params.Count(); ++i) {
            const TRESTRequestParameter& p = Params.Items(i);
            const bool encode = !(p.Options & poDoNotEncode);
            if (p.Kind == TRESTRequestParameterKind::pkQUERY) {
                query.append(PercentEncode(p.Name) + '=' + (encode ? PercentEncode(p.Value) : p.Value.toUtf8()));
                continue;
            }
            request.headers.push_back(net::MakeHeaderField(p.Name, encode ? PercentEncode(p.Value) : p.Value.toUtf8()));
        }
        // Pairs keep their insertion order: a=1 followed by b="x y" gives "?a=1&b=x%20y".
        if (!query.isEmpty())
            uri += u'?' + QString::fromUtf8(query.join('&'));
        if (m_hasBody)
            request.headers.push_back(net::MakeHeaderField(QStringLiteral("Content-Type"), m_contentType.toUtf8()));
        request.headers.push_back(net::MakeHeaderField(QStringLiteral("Accept"), Client->Accept.toUtf8()));
        if (!Client->AcceptCharset.isEmpty())
            request.headers.push_back(
                net::MakeHeaderField(QStringLiteral("Accept-Charset"), Client->AcceptCharset.toUtf8()));
        request.headers.push_back(net::MakeHeaderField(QStringLiteral("User-Agent"), Client->UserAgent.toUtf8()));
        // curl would otherwise wait for a "100 Continue" before larger bodies.
        request.headers.push_back(net::MakeHeaderField(QStringLiteral("Expect"), QByteArray()));

        request.url = uri.toUtf8();
        request.method = methodName(Method);
        // GET and DELETE never send the body even when one was added; sendsBody also tells
        // NextRequest whether a 301 or 302 may be followed.
        request.sendsBody = Method != TRESTRequestMethod::rmGET && Method != TRESTRequestMethod::rmDELETE;
        request.body = m_body;
        request.caFile = QFile::encodeName(Client->CAFile);
        // Clamped to at least 1 ms, so a zero or negative setting is never passed to the transfer.
        request.connectTimeoutMs = std::max(1, Client->ConnectTimeout);
        request.inactivityTimeoutMs = std::max(1, Client->ReadTimeout);
        // With HandleRedirects false, maxRedirects is 0 and NextRequest delivers every redirect as
        // the reply; with true, a sixth redirect makes the transfer fail.
        request.maxRedirects = Client->HandleRedirects ? 5 : 0;
        // The token in the headers is for the services server alone.
        request.redirectsStayWithOrigin = true;
        reply = Client->Transfer().Perform(request);
    } catch (const net::EHttpTransferFailed& e) {
        const net::HttpReply* partial = e.PartialReply();
        // With no partial reply, no status line arrived, so a plain ERESTException carries the
        // transport's report.
        if (!partial)
            throw ERESTException(RESTRequestFailed() + e.Message(), e.Report());
        // The server has answered: its status goes with the failure, and what came of the reply
        // into the response.
        if (Response)
            Response->FillIncomplete(*partial, uri);
        throw EIncompleteResponse(RESTRequestFailed() + e.Message(), e.Report(), partial->StatusLineText(),
                                  partial->statusCode);
    }
    // Perform returning no reply is reported as a cancellation.
    if (!reply)
        throw failedWith(net::TransferFailure::Cancelled, QStringLiteral("the request was cancelled"));

    if (Response) {
        try {
            // An inflation failure becomes EIncompleteResponse with an UndecodableBody report,
            // while the response keeps the status and whatever did inflate.
            Response->Fill(std::move(*reply), uri);
        } catch (const Exception& e) {
            throw EIncompleteResponse(
                RESTRequestFailed() + e.Message(),
                net::TransferFailureReport{net::TransferFailure::UndecodableBody, e.Message(), -1},
                Response->StatusLine(), Response->StatusCode());
        }
        // Checked only after filling, so the caller can still read a server error's body; statuses
        // below 500, 4xx included, return normally.
        if (Response->StatusCode() >= 500)
            throw ERequestError(Response->StatusLine(), Response->StatusCode());
    } else if (reply->statusCode >= 500) {
        throw ERequestError(reply->StatusLineText(), reply->statusCode);
    }
}
