#include "RESTClient.h"

#include <QFile>

#include "NetExceptions.h"

namespace {

const QString RequestFailed = QStringLiteral("REST request failed: ");

// A header name is one token of letters, digits and the marks the protocol allows.
bool isHeaderName(const QString& name)
{
    static const QString marks = QStringLiteral("!#$%&'*+-.^_`|~");
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
        if (!alnum && !marks.contains(c))
            return false;
    }
    return true;
}

// A header goes out only when it stays one line: no name that could carry a second header, no
// value that could end the line and start another.
QByteArray headerLine(const QString& name, const QByteArray& value)
{
    if (!isHeaderName(name))
        throw ERESTException(RequestFailed + QStringLiteral("the header name \"%1\" is not valid").arg(name));
    for (const char ch : value) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F)
            throw ERESTException(RequestFailed +
                                 QStringLiteral("the header \"%1\" holds a control character").arg(name));
    }
    return name.toUtf8() + ": " + value;
}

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

class HeaderList
{
public:
    void Add(const QByteArray& line)
    {
        curl_slist* grown = curl_slist_append(m_list.get(), line.constData());
        if (!grown)
            throw ERESTException(RequestFailed + QStringLiteral("out of memory"));
        m_list.release();
        m_list.reset(grown);
    }
    curl_slist* Get() const { return m_list.get(); }

private:
    net::CurlSlistPtr m_list;
};

} // namespace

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

TRESTRequestParameter* TRESTRequestParameterList::ParameterByName(const QString& name)
{
    for (TRESTRequestParameter& p : m_items) {
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

const TRESTRequestParameter& TRESTRequestParameterList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return m_items[static_cast<std::size_t>(index)];
}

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
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return out;
}

TRESTClient::~TRESTClient() = default;

void TRESTClient::SetBaseURL(const QString& url)
{
    m_baseURL = url;
    while (m_baseURL.endsWith(u'/'))
        m_baseURL.chop(1);
}

CURL* TRESTClient::Handle()
{
    if (!m_curl)
        m_curl.reset(curl_easy_init());
    return m_curl.get();
}

void TRESTClient::Disconnect() { m_curl.reset(); }

QString TRESTResponse::StatusText() const { return QString::fromUtf8(m_reply.reasonPhrase); }

QString TRESTResponse::HeaderValue(const QString& name) const
{
    return QString::fromUtf8(m_reply.HeaderValue(name.toUtf8()));
}

QString TRESTResponse::ContentType() const { return QString::fromUtf8(m_reply.HeaderValue("Content-Type")); }

QString TRESTResponse::ContentEncoding() const { return QString::fromUtf8(m_reply.HeaderValue("Content-Encoding")); }

void TRESTResponse::Clear()
{
    m_reply.Reset();
    m_rawBytes.clear();
    m_content.clear();
    m_requestURI.clear();
}

void TRESTResponse::Fill(net::HttpReply reply, const QString& requestURI)
{
    m_reply = std::move(reply);
    m_requestURI = requestURI;
    // A body that cannot be inflated leaves the response without content, not with the last one's.
    m_rawBytes.clear();
    m_content.clear();
    m_rawBytes = net::InflateBody(m_reply.body, m_reply.HeaderValue("Content-Encoding"));
    const QByteArray contentType = m_reply.HeaderValue("Content-Type");
    m_content = net::IsTextualContentType(contentType) ? net::DecodeBody(m_rawBytes, contentType) : QString();
}

void TRESTRequest::ClearBody()
{
    m_body.clear();
    m_contentType.clear();
    m_hasBody = false;
}

void TRESTRequest::AddBody(const QString& body, const QString& contentType)
{
    m_body = body.toUtf8();
    m_contentType = contentType;
    m_hasBody = true;
}

void TRESTRequest::Execute()
{
    if (!Client)
        throw ERESTException(RequestFailed + QStringLiteral("the request has no client"));
    CURL* curl = Client->Handle();
    if (!curl)
        throw ERESTException(RequestFailed + QStringLiteral("the HTTP client cannot be started"));

    QString uri = Client->BaseURL();
    if (!Resource.isEmpty())
        uri += u'/' + Resource;

    HeaderList headers;
    QByteArrayList query;
    for (int i = 0; i < Params.Count(); ++i) {
        const TRESTRequestParameter& p = Params.Items(i);
        const bool encode = !(p.Options & poDoNotEncode);
        if (p.Kind == TRESTRequestParameterKind::pkQUERY) {
            query.append(PercentEncode(p.Name) + '=' + (encode ? PercentEncode(p.Value) : p.Value.toUtf8()));
            continue;
        }
        headers.Add(headerLine(p.Name, encode ? PercentEncode(p.Value) : p.Value.toUtf8()));
    }
    if (!query.isEmpty())
        uri += u'?' + QString::fromUtf8(query.join('&'));
    if (m_hasBody)
        headers.Add(headerLine(QStringLiteral("Content-Type"), m_contentType.toUtf8()));
    headers.Add(headerLine(QStringLiteral("Accept"), Client->Accept.toUtf8()));
    if (!Client->AcceptCharset.isEmpty())
        headers.Add(headerLine(QStringLiteral("Accept-Charset"), Client->AcceptCharset.toUtf8()));
    headers.Add(headerLine(QStringLiteral("User-Agent"), Client->UserAgent.toUtf8()));
    // curl would otherwise wait for a "100 Continue" before larger bodies.
    headers.Add("Expect:");

    net::HttpReply reply;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = uri.toUtf8();
    curl_easy_reset(curl);
    net::ApplySecureTransport(curl, QFile::encodeName(Client->CAFile));
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.Get());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, Client->HandleRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, Client->ConnectTimeout)));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (Client->ReadTimeout + 999L) / 1000L));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &net::CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &net::CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    switch (Method) {
    case TRESTRequestMethod::rmGET:
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        break;
    case TRESTRequestMethod::rmDELETE:
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, methodName(Method));
        break;
    default:
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.constData());
        if (Method != TRESTRequestMethod::rmPOST)
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, methodName(Method));
        break;
    }

    const CURLcode result = curl_easy_perform(curl);
    // Nothing set above may outlive this call: the handle keeps only its connection.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    if (result != CURLE_OK) {
        const QString message = net::TransferErrorText(reply, result, errorBuffer);
        Client->Disconnect();
        throw ERESTException(RequestFailed + message);
    }

    if (Response) {
        try {
            Response->Fill(std::move(reply), uri);
        } catch (const ERESTException&) {
            throw;
        } catch (const Exception& e) {
            throw ERESTException(RequestFailed + e.Message());
        }
        if (Response->StatusCode() >= 500)
            throw ERequestError(Response->StatusLine(), Response->StatusCode());
    } else if (reply.statusCode >= 500) {
        throw ERequestError(reply.StatusLineText(), reply.statusCode);
    }
}
