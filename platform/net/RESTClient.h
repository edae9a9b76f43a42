#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "net/HttpReply.h"

namespace net {
class HttpTransfer;
}

// The REST client components: a client holding the server's base address and the settings
// shared by its requests, a request (method, resource, parameters, body) and the response it
// fills. Execute is synchronous: it blocks the calling thread until the response is complete.

enum class TRESTRequestMethod
{
    rmPOST,
    rmPUT,
    rmGET,
    rmDELETE,
    rmPATCH
};

enum class TRESTRequestParameterKind
{
    pkHTTPHEADER,
    pkQUERY
};

// Without poDoNotEncode a parameter's value is percent-encoded when sent.
enum TRESTRequestParameterOption : unsigned
{
    poDoNotEncode = 1
};

struct TRESTRequestParameter
{
    QString Name;
    QString Value;
    TRESTRequestParameterKind Kind = TRESTRequestParameterKind::pkHTTPHEADER;
    unsigned Options = 0;
};

class TRESTRequestParameterList
{
public:
    TRESTRequestParameter& Add(const QString& name, const QString& value, TRESTRequestParameterKind kind,
                               unsigned options = 0);
    // The parameter of that name (letter case ignored), or nullptr.
    TRESTRequestParameter* ParameterByName(const QString& name);
    int Count() const { return static_cast<int>(m_items.size()); }
    const TRESTRequestParameter& Items(int index) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<TRESTRequestParameter> m_items;
};

// The text percent-encoded as UTF-8: ASCII letters, digits, "-", "." and "_" stay, every other
// byte becomes "%" and two upper-case hexadecimal digits.
QByteArray PercentEncode(const QString& text);

class TRESTClient
{
public:
    TRESTClient();
    explicit TRESTClient(const QString& baseURL);
    TRESTClient(const TRESTClient&) = delete;
    TRESTClient& operator=(const TRESTClient&) = delete;
    ~TRESTClient();

    // Kept without the final "/"; a resource is joined to it with one "/".
    QString BaseURL() const { return m_baseURL; }
    void SetBaseURL(const QString& url);

    QString Accept = QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
    QString AcceptCharset = QStringLiteral("utf-8, *;q=0.8");
    QString UserAgent = QStringLiteral("RESTClient/1.0");
    int ConnectTimeout = 30000;
    int ReadTimeout = 30000;
    bool HandleRedirects = true;
    // The CA certificates that vouch for servers; empty for the system's store.
    QString CAFile;

    // The transfer, kept so that its connection can serve the next request.
    net::HttpTransfer& Transfer();
    void Disconnect();

private:
    QString m_baseURL;
    std::unique_ptr<net::HttpTransfer> m_transfer;
};

class TRESTResponse
{
public:
    int StatusCode() const { return m_reply.statusCode; }
    QString StatusText() const;
    // The response's status line, as "HTTP/1.1 201 Created".
    QString StatusLine() const { return m_reply.StatusLineText(); }
    // When a 303 answered the request's body and this response is the result it pointed at, the
    // 303's status line; else empty. The server has handled the request whatever the result says.
    QString SeeOtherStatusLine() const;
    // Each header line as name "=" value, in the order received.
    QStringList Headers() const { return m_reply.HeaderLines(); }
    QString HeaderValue(const QString& name) const;
    QString ContentType() const;
    QString ContentEncoding() const;
    // The body decoded by the charset it declares, else as UTF-8; empty for a media type that
    // is not text.
    const QString& Content() const { return m_content; }
    const QByteArray& RawBytes() const { return m_rawBytes; }
    const QString& FullRequestURI() const { return m_requestURI; }

    void Clear();
    // Takes a finished transfer's reply (used by TRESTRequest). Raises Exception when its body
    // cannot be inflated; the response then holds as much of it as could be.
    void Fill(net::HttpReply reply, const QString& requestURI);
    // Takes what arrived of a reply that failed after its status line: the status, the headers and
    // the body as far as it can be read.
    void FillIncomplete(net::HttpReply reply, const QString& requestURI);

private:
    // Takes the reply and decodes as much of its body as inflates; why it fell short, if it did.
    QString take(net::HttpReply reply, const QString& requestURI);

    net::HttpReply m_reply;
    QByteArray m_rawBytes;
    QString m_content;
    QString m_requestURI;
};

class TRESTRequest
{
public:
    TRESTRequest() = default;
    TRESTRequest(const TRESTRequest&) = delete;
    TRESTRequest& operator=(const TRESTRequest&) = delete;

    TRESTClient* Client = nullptr;
    TRESTResponse* Response = nullptr;
    TRESTRequestMethod Method = TRESTRequestMethod::rmGET;
    QString Resource;
    TRESTRequestParameterList Params;

    void ClearBody();
    // The body text, sent as UTF-8 with the content type given.
    void AddBody(const QString& body, const QString& contentType);

    // Sends the request and fills the response. Raises ERESTException "REST request failed: "
    // and the transport's message for connection, TLS and time-out failures, and, after filling
    // the response, ERequestError with the status line for a status of 500 or more. A reply that
    // fails once its status line came (cut short, too large, a body that does not inflate) raises
    // EIncompleteResponse with that status, the response holding what arrived.
    void Execute();

private:
    QByteArray m_body;
    QString m_contentType;
    bool m_hasBody = false;
};
