#include "net/HttpTransfer.h"

#include <algorithm>
#include <array>
#include <limits>

#include <QScopeGuard>
#include <QUrl>

#include "net/CurlEventLoop.h"

namespace net {

namespace {

std::optional<CURLoption>& refusedOption()
{
    static std::optional<CURLoption> option;
    return option;
}

// Every option is checked: a libcurl that refuses one (a TLS version, the verification, the
// protocols) must fail the request, never send it with less than was asked for.
template <typename T> void setOption(CURL* easy, CURLoption option, const char* name, T value)
{
    const CURLcode result = refusedOption() == option ? CURLE_UNKNOWN_OPTION : curl_easy_setopt(easy, option, value);
    if (result != CURLE_OK)
        throw ETransferFailed(QStringLiteral("A biblioteca HTTP recusou a opção %1: %2")
                                  .arg(QLatin1StringView(name), QString::fromUtf8(curl_easy_strerror(result))),
                              result);
}

#define CALMORA_SET(easy, option, value) setOption(easy, option, #option, value)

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

int totalTimeoutOf(const TransferRequest& request)
{
    if (request.totalTimeoutMs > 0)
        return request.totalTimeoutMs;
    const long long total = static_cast<long long>(std::max(1, request.inactivityTimeoutMs)) * TotalTimeFactor;
    return static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
}

bool isRedirect(long status)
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

// TLS alert numbers, as the protocol defines them.
enum Alert
{
    HandshakeFailure = 40,
    BadCertificate = 42,
    UnsupportedCertificate = 43,
    CertificateRevoked = 44,
    CertificateExpired = 45,
    CertificateUnknown = 46,
    UnknownCa = 48,
    AccessDenied = 49,
    ProtocolVersion = 70,
    CertificateRequired = 116,
};

bool aboutTheClientCertificate(int alert)
{
    switch (alert) {
    case BadCertificate:
    case UnsupportedCertificate:
    case CertificateRevoked:
    case CertificateExpired:
    case CertificateUnknown:
    case UnknownCa:
    case AccessDenied:
        return true;
    default:
        return false;
    }
}

QString alertName(int alert)
{
    // Some alerts are newer than the names OpenSSL 3.0 knows.
    switch (alert) {
    case HandshakeFailure:
        return QStringLiteral("handshake failure");
    case BadCertificate:
        return QStringLiteral("bad certificate");
    case UnsupportedCertificate:
        return QStringLiteral("unsupported certificate");
    case CertificateRevoked:
        return QStringLiteral("certificate revoked");
    case CertificateExpired:
        return QStringLiteral("certificate expired");
    case CertificateUnknown:
        return QStringLiteral("certificate unknown");
    case UnknownCa:
        return QStringLiteral("unknown CA");
    case AccessDenied:
        return QStringLiteral("access denied");
    case ProtocolVersion:
        return QStringLiteral("protocol version");
    case CertificateRequired:
        return QStringLiteral("certificate required");
    default:
        return QString::fromLatin1(SSL_alert_desc_string_long(alert));
    }
}

QString alertText(int alert, bool received)
{
    return QStringLiteral("alerta TLS \"%1\" (%2) %3")
        .arg(alertName(alert))
        .arg(alert)
        .arg(received ? QStringLiteral("recebido do servidor") : QStringLiteral("enviado ao servidor"));
}

const QString CertificateHint = QStringLiteral(" Verifique o certificado escolhido em \"Certificado digital\".");

QString withDetail(const QString& sentence, const QString& detail)
{
    return sentence + QStringLiteral("\r\nDetalhe técnico: ") + detail;
}

QString replyFailed(const TransferRequest& request, const QString& detail)
{
    return withDetail(QStringLiteral("A resposta do %1 falhou depois de começar a chegar.").arg(request.serverName),
                      detail);
}

// Why the end of the body cannot be trusted, if it cannot: HTTP/1 without chunks ends a body at
// its Content-Length, or else where the connection ends. curl reads a length it cannot take as a
// number (too large, signed) as no length, and of several that differ it takes the last; the
// server's own framing is then in doubt. The connection is HTTP/1.1 whatever version the status
// line names, so the end of a body without a length is known only by TLS's closing alert.
std::optional<QString> untrustedEnd(const HttpReply& reply, const QByteArray& method, curl_off_t length,
                                    bool closeNotify)
{
    if (method == "HEAD" || reply.statusCode < 200 || reply.statusCode == 204 || reply.statusCode == 304)
        return std::nullopt;
    if (reply.HeaderValue("Transfer-Encoding").toLower().contains("chunked"))
        return std::nullopt;
    QByteArrayList lengths;
    for (const auto& [name, value] : reply.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            lengths += value.split(',');
    }
    for (const QByteArray& value : lengths) {
        const QByteArray digits = value.trimmed();
        bool number =
            !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!number || length < 0 || digits.toLongLong(&number) != length || !number)
            return QStringLiteral("The Content-Length \"%1\" does not give one length the body can be read by")
                .arg(QString::fromLatin1(lengths.join(',')));
    }
    if (lengths.isEmpty() && !closeNotify)
        return QStringLiteral("The connection ended without TLS close_notify before a reply of no stated length; it "
                              "may be incomplete");
    return std::nullopt;
}

QString responseHeadersTooLong(const QString& detail)
{
    return withDetail(QStringLiteral("Os cabeçalhos da resposta do servidor são longos demais."), detail);
}

// What passed curl's own limits on a response's headers, when that ended the transfer: curl
// refuses one header line over 100 KB as if memory had run out (with no note), all of them over
// 300 KB as a receive error, and a trailer over 64 KB as a chunk that ran out of memory.
std::optional<QString> curlsHeaderLimit(CURL* easy, CURLcode code, const char* curlNote, const HttpReply& reply)
{
    const QString note = QString::fromUtf8(curlNote);
    if (note.startsWith(QLatin1StringView("Too large response headers")))
        return note;
    if (note.startsWith(QLatin1StringView("Out of memory in chunked-encoding")))
        return QStringLiteral("A trailer line over 64 KiB");
    long requestSize = 0;
    const bool sent = curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize) == CURLE_OK && requestSize > 0;
    if (code == CURLE_OUT_OF_MEMORY && sent && !reply.headersComplete)
        return note.isEmpty() ? QStringLiteral("A response header line over %1 bytes").arg(CURL_MAX_HTTP_HEADER) : note;
    return std::nullopt;
}

// The headers that describe a request's body; a GET in its place carries none of them.
bool describesTheBody(const QByteArray& headerLine)
{
    return headerLine.left(8).compare("Content-", Qt::CaseInsensitive) == 0;
}

} // namespace

HttpTransfer::ScopedOptionRefusal::ScopedOptionRefusal(CURLoption option)
{
    refusedOption() = option;
}

HttpTransfer::ScopedOptionRefusal::~ScopedOptionRefusal()
{
    refusedOption().reset();
}

HttpTransfer::HttpTransfer(Waiting waiting)
    : m_waiting(waiting)
{}

HttpTransfer::~HttpTransfer()
{
    // Closing the kept connections may still run the TLS callbacks, which reach this object.
    m_loop.reset();
    m_cookies.reset();
}

void HttpTransfer::Cancel()
{
    if (m_loop)
        m_loop->Cancel();
}

void HttpTransfer::DropConnections()
{
    // The connections live in the multi handle's cache; both go, and with them any TLS session
    // that could be resumed without asking for the certificate again.
    m_loop.reset();
    m_cookies.reset();
}

QByteArray HttpTransfer::HeaderLine(const QString& name, const QByteArray& value)
{
    if (!isHeaderName(name))
        throw ETransferFailed(QStringLiteral("The header name \"%1\" is not valid").arg(name));
    for (const char ch : value) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F)
            throw ETransferFailed(QStringLiteral("The header \"%1\" holds a control character").arg(name));
    }
    return name.toUtf8() + ": " + value;
}

std::optional<HttpReply> HttpTransfer::Perform(const TransferRequest& request)
{
    if (m_running)
        throw ETransferFailed(QStringLiteral("The HTTP client is busy with another request"));
    qsizetype headerBytes = 0;
    for (const QByteArray& line : request.headerLines)
        headerBytes += line.size() + 2;
    if (headerBytes > MaxRequestHeaderSize)
        throw ETransferFailed(
            withDetail(QStringLiteral("Os cabeçalhos da requisição são longos demais para serem enviados."),
                       QStringLiteral("Request header lines of %1 bytes; at most %2 are sent")
                           .arg(headerBytes)
                           .arg(MaxRequestHeaderSize)));
    const QUrl origin(QString::fromUtf8(request.url));
    TransferRequest current = request;
    QByteArray url = request.url;
    // A 303 to a request with a body says the server has handled it; should fetching the result
    // then fail before any reply, or only lead to more redirects, that 303 is what the server did,
    // and the failure carries it.
    std::shared_ptr<const HttpReply> handled;
    for (int redirects = 0;; ++redirects) {
        QByteArray target;
        std::optional<HttpReply> reply;
        try {
            reply = performOnce(current, url, target);
        } catch (const ETransferFailed& e) {
            if (!handled || e.PartialReply())
                throw;
            throw ETransferFailed(e.Message(), e.Code(), handled);
        }
        if (!reply || request.maxRedirects <= 0 || !isRedirect(reply->statusCode) || target.isEmpty())
            return reply;
        const QUrl next(QString::fromUtf8(target));
        // Followed only over TLS, and, where the request carries credentials, only to the server
        // they were meant for: otherwise the redirect itself is the reply.
        if (next.scheme().compare(QLatin1StringView("https"), Qt::CaseInsensitive) != 0 ||
            (request.redirectsStayWithOrigin && !sameOrigin(origin, next)))
            return reply;
        if (redirects >= request.maxRedirects)
            throw ETransferFailed(QStringLiteral("Maximum (%1) redirects followed").arg(request.maxRedirects),
                                  CURLE_TOO_MANY_REDIRECTS, handled);
        if (reply->statusCode == 303 && current.method != "GET" && current.method != "HEAD") {
            handled = std::make_shared<const HttpReply>(*reply);
            current.method = "GET";
            current.sendsBody = false;
            current.body.clear();
            std::erase_if(current.headerLines, describesTheBody);
        }
        url = target;
    }
}

void HttpTransfer::configure(CURL* easy, const TransferRequest& request, const QByteArray& url, curl_slist* headers,
                             HttpReply& reply)
{
    CALMORA_SET(easy, CURLOPT_NOSIGNAL, 1L);
    CALMORA_SET(easy, CURLOPT_URL, url.constData());
    CALMORA_SET(easy, CURLOPT_PROTOCOLS_STR, "https");
    CALMORA_SET(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    CALMORA_SET(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    CALMORA_SET(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.isEmpty()) {
        CALMORA_SET(easy, CURLOPT_CAINFO, request.caFile.constData());
        CALMORA_SET(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    CALMORA_SET(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    CALMORA_SET(easy, CURLOPT_SSL_CTX_FUNCTION, &HttpTransfer::sslContextHook);
    CALMORA_SET(easy, CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
    // A resumed session skips the certificate request, and with it the hand-over.
    if (ClientCertificate)
        CALMORA_SET(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // Redirects are followed here, one request at a time, so each can be checked first.
    CALMORA_SET(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy's answer to CONNECT would reach the reply as a header block of its own, ahead of
    // the server's, which it could not tell from trailers.
    CALMORA_SET(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    CALMORA_SET(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, request.connectTimeoutMs)));
    CALMORA_SET(easy, CURLOPT_FORBID_REUSE, request.keepConnection ? 0L : 1L);
    if (request.cookies) {
        if (!m_cookies) {
            m_cookies.reset(curl_share_init());
            if (!m_cookies || curl_share_setopt(m_cookies.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK)
                throw ETransferFailed(QStringLiteral("The HTTP client cannot keep cookies"));
        }
        CALMORA_SET(easy, CURLOPT_SHARE, m_cookies.get());
        CALMORA_SET(easy, CURLOPT_COOKIEFILE, "");
    }
    CALMORA_SET(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    CALMORA_SET(easy, CURLOPT_HEADERFUNCTION, &CollectHeader);
    CALMORA_SET(easy, CURLOPT_HEADERDATA, static_cast<void*>(&reply));
    CALMORA_SET(easy, CURLOPT_WRITEFUNCTION, &CollectBody);
    CALMORA_SET(easy, CURLOPT_WRITEDATA, static_cast<void*>(&reply));
    CALMORA_SET(easy, CURLOPT_HTTPHEADER, headers);

    if (!request.sendsBody) {
        if (request.method == "GET")
            CALMORA_SET(easy, CURLOPT_HTTPGET, 1L);
        else
            CALMORA_SET(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
        return;
    }
    // curl sends a request again on a new connection when a kept one closes before any reply, as
    // if the server could not have seen it; but the server may have handled it and then closed.
    // A request that is not safe to repeat goes out on a connection of its own, where curl never
    // does that.
    if (request.method == "POST" || request.method == "PATCH")
        CALMORA_SET(easy, CURLOPT_FRESH_CONNECT, 1L);
    CALMORA_SET(easy, CURLOPT_POST, 1L);
    CALMORA_SET(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    CALMORA_SET(easy, CURLOPT_POSTFIELDS, request.body.constData());
    if (request.method != "POST")
        CALMORA_SET(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
}

std::optional<HttpReply> HttpTransfer::performOnce(const TransferRequest& request, const QByteArray& url,
                                                   QByteArray& redirectUrl)
{
    // A fresh handle for every request: a reused one carries pieces of the last reply over.
    CurlEasyPtr easy(curl_easy_init());
    if (!easy)
        throw ETransferFailed(QStringLiteral("The HTTP client cannot be started"), CURLE_FAILED_INIT);
    CurlSlistPtr headers;
    for (const QByteArray& line : request.headerLines) {
        curl_slist* grown = curl_slist_append(headers.get(), line.constData());
        if (!grown)
            throw ETransferFailed(QStringLiteral("Out of memory"), CURLE_OUT_OF_MEMORY);
        headers.release();
        headers.reset(grown);
    }
    HttpReply reply;
    m_errorBuffer[0] = '\0';
    m_certificateRequested = false;
    m_certificateGiven = false;
    m_alertReceived = -1;
    m_alertSent = -1;
    m_replyDataReceived = false;
    m_closeNotifyReceived = false;
    configure(easy.get(), request, url, headers.get(), reply);

    if (!m_loop)
        m_loop = std::make_unique<CurlEventLoop>(m_waiting == Waiting::KeepEventsFlowing);
    m_running = true;
    const auto notRunning = qScopeGuard([this] { m_running = false; });
    const CurlEventLoop::Outcome outcome =
        m_loop->Run(easy.get(), request.inactivityTimeoutMs, totalTimeoutOf(request));

    if (outcome.kind == CurlEventLoop::Outcome::Cancelled)
        return std::nullopt;
    // curl's reading of the status is the one that counts, for a failed transfer too.
    long status = 0;
    if (curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0)
        reply.statusCode = static_cast<int>(status);
    if (outcome.kind != CurlEventLoop::Outcome::Finished || outcome.code != CURLE_OK) {
        QString message;
        if (reply.headersTooLarge) {
            message = responseHeadersTooLong(QStringLiteral("Response headers over %1 bytes").arg(MaxHeaderSize));
        } else if (reply.tooLarge) {
            message = QStringLiteral("The response is too large");
        } else if (const std::optional<QString> detail =
                       curlsHeaderLimit(easy.get(), outcome.code, m_errorBuffer, reply)) {
            message = responseHeadersTooLong(*detail);
        } else {
            long verifyResult = X509_V_OK;
            curl_easy_getinfo(easy.get(), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
            message = failureMessage(outcome.code, outcome.kind == CurlEventLoop::Outcome::TimedOut,
                                     outcome.kind == CurlEventLoop::Outcome::TooSlow, verifyResult, request,
                                     m_replyDataReceived || !reply.statusLine.isEmpty());
        }
        easy.reset();
        // Later requests must not ride on whatever state a failed transfer left behind.
        DropConnections();
        // An interim status (100 Continue) says nothing of what the server did with the request.
        std::shared_ptr<const HttpReply> partial;
        if (!reply.statusLine.isEmpty() && reply.statusCode >= 200)
            partial = std::make_shared<const HttpReply>(std::move(reply));
        throw ETransferFailed(message, outcome.code, std::move(partial));
    }

    // curl takes the end of the connection for the end of a reply that has no length of its own,
    // whether or not the server closed it with TLS's closing alert; without the alert, nothing
    // tells a complete reply from one cut short.
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        length = -1;
    if (const std::optional<QString> doubt = untrustedEnd(reply, request.method, length, m_closeNotifyReceived)) {
        easy.reset();
        DropConnections();
        throw ETransferFailed(replyFailed(request, *doubt), CURLE_PARTIAL_FILE,
                              std::make_shared<const HttpReply>(std::move(reply)));
    }
    char* location = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        redirectUrl = location;
    return reply;
}

QString HttpTransfer::failureMessage(CURLcode code, bool timedOut, bool tooSlow, long verifyResult,
                                     const TransferRequest& request, bool replyBegan) const
{
    if (tooSlow)
        return withDetail(QStringLiteral("O servidor não terminou a resposta dentro do tempo limite."),
                          QStringLiteral("Transfer not finished after %1 milliseconds, though data kept arriving")
                              .arg(totalTimeoutOf(request)));
    // curl's buffer holds its first note of the transfer, which is not always the failure
    // ("getpeername() failed" when the server has just closed the connection).
    QString curlText = QString::fromUtf8(m_errorBuffer).trimmed();
    if (curlText.isEmpty() || curlText.startsWith(QLatin1StringView("getpeername()")))
        curlText = QString::fromUtf8(curl_easy_strerror(code));
    if (timedOut)
        curlText = QStringLiteral("Operation timed out after %1 milliseconds with no data received")
                       .arg(request.inactivityTimeoutMs);

    // Once bytes of the reply came, the handshake was over and the server had taken the
    // certificate: whatever fails now is the reply's, never the certificate's.
    if (replyBegan && !timedOut) {
        // curl refuses some malformed header blocks (a folded line with no header before it)
        // with a message about its own arguments.
        if (code == CURLE_BAD_FUNCTION_ARGUMENT)
            return withDetail(QStringLiteral("O servidor enviou uma resposta com cabeçalhos malformados."), curlText);
        return replyFailed(request, m_alertReceived > 0
                                        ? alertText(m_alertReceived, true) + QStringLiteral("; ") + curlText
                                        : curlText);
    }
    const bool fatalReceived = m_alertReceived > 0;
    if (fatalReceived) {
        const QString detail = alertText(m_alertReceived, true);
        if (m_alertReceived == CertificateRequired ||
            (m_certificateRequested && !m_certificateGiven &&
             (m_alertReceived == HandshakeFailure || aboutTheClientCertificate(m_alertReceived))))
            return withDetail(QStringLiteral("O servidor exige um certificado digital e nenhum foi apresentado.") +
                                  CertificateHint,
                              detail);
        if (aboutTheClientCertificate(m_alertReceived)) {
            QString why;
            if (m_alertReceived == CertificateExpired)
                why = QStringLiteral(": o certificado está vencido");
            else if (m_alertReceived == CertificateRevoked)
                why = QStringLiteral(": o certificado foi revogado");
            else if (m_alertReceived == UnknownCa)
                why = QStringLiteral(": o servidor não confia em quem o emitiu");
            return withDetail(QStringLiteral("O servidor recusou o certificado digital apresentado%1.").arg(why) +
                                  CertificateHint,
                              detail);
        }
        if (m_alertReceived == ProtocolVersion)
            return withDetail(QStringLiteral("O servidor recusou a versão do protocolo TLS (o programa usa TLS 1.2 "
                                             "ou mais recente)."),
                              detail);
        return withDetail(QStringLiteral("O servidor encerrou a conexão segura."), detail);
    }
    if (m_alertSent == ProtocolVersion)
        return withDetail(QStringLiteral("O servidor só aceita uma versão do protocolo TLS antiga demais (o "
                                         "programa usa TLS 1.2 ou mais recente)."),
                          alertText(m_alertSent, false));
    const bool connectionLost = code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
                                code == CURLE_SSL_CONNECT_ERROR || code == CURLE_GOT_NOTHING;
    if (connectionLost && m_certificateRequested && !m_certificateGiven)
        return withDetail(QStringLiteral("O servidor exige um certificado digital e nenhum foi apresentado.") +
                              CertificateHint,
                          curlText);
    if (connectionLost && m_certificateGiven)
        return withDetail(QStringLiteral("O servidor encerrou a conexão depois de receber o certificado digital; "
                                         "é provável que o tenha recusado.") +
                              CertificateHint,
                          curlText);
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        // curl gives one code for both; a chain that did not check out is a "certificate
        // problem" with OpenSSL's verification result, a name that does not match is curl's own.
        if (verifyResult == X509_V_OK || (!curlText.startsWith(QLatin1StringView("SSL certificate problem")) &&
                                          curlText.contains(QLatin1StringView("target host name"))))
            return withDetail(QStringLiteral("O certificado do servidor não foi emitido para este endereço."),
                              curlText);
        return withDetail(QStringLiteral("O certificado do servidor não é de confiança."), curlText);
    case CURLE_COULDNT_CONNECT:
        return withDetail(QStringLiteral("Não foi possível conectar ao servidor."), curlText);
    case CURLE_COULDNT_RESOLVE_HOST:
        return withDetail(QStringLiteral("O endereço do servidor não foi encontrado."), curlText);
    case CURLE_OPERATION_TIMEDOUT:
        return withDetail(QStringLiteral("O servidor não respondeu dentro do tempo limite."), curlText);
    default:
        return curlText;
    }
}

CURLcode HttpTransfer::sslContextHook(CURL*, void* sslContext, void* self)
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (SSL_CTX_set_app_data(context, self) != 1)
        return CURLE_SSL_CERTPROBLEM;
    SSL_CTX_set_client_cert_cb(context, &HttpTransfer::clientCertificate);
    SSL_CTX_set_info_callback(context, &HttpTransfer::tlsInfo);
    SSL_CTX_set_msg_callback(context, &HttpTransfer::tlsMessage);
    return CURLE_OK;
}

int HttpTransfer::clientCertificate(SSL* ssl, X509** x509, EVP_PKEY** pkey)
{
    auto* self = static_cast<HttpTransfer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (!self)
        return 0;
    self->m_certificateRequested = true;
    const int given = self->ClientCertificate ? self->ClientCertificate(ssl, x509, pkey) : 0;
    self->m_certificateGiven = given == 1;
    return given;
}

void HttpTransfer::tlsInfo(const SSL* ssl, int where, int ret)
{
    if (!(where & SSL_CB_ALERT))
        return;
    auto* self = static_cast<HttpTransfer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (self && (where & SSL_CB_READ) && (ret & 0xFF) == SSL_AD_CLOSE_NOTIFY)
        self->m_closeNotifyReceived = true;
    // Only fatal alerts end a handshake or a connection; the first says why.
    constexpr int fatal = 2;
    if (!self || (ret >> 8) != fatal)
        return;
    int& slot = (where & SSL_CB_READ) ? self->m_alertReceived : self->m_alertSent;
    if (slot < 0)
        slot = ret & 0xFF;
}

void HttpTransfer::tlsMessage(int writing, int, int contentType, const void* data, std::size_t length, SSL* ssl, void*)
{
    if (writing || length < 1)
        return;
    // Under TLS 1.3 every encrypted record is sent as application data; the type inside counts.
    const bool tls13 = SSL_version(ssl) == TLS1_3_VERSION;
    if (contentType != (tls13 ? SSL3_RT_INNER_CONTENT_TYPE : SSL3_RT_HEADER) ||
        *static_cast<const unsigned char*>(data) != SSL3_RT_APPLICATION_DATA)
        return;
    if (auto* self = static_cast<HttpTransfer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))))
        self->m_replyDataReceived = true;
}

} // namespace net
