#include "TclHttp.h"

#include <QFile>

#include "CurlEventLoop.h"
#include "NetExceptions.h"

namespace {

// A value that could end its header line and start another is refused.
QByteArray headerLine(const char* name, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F)
            throw EclSocketError(
                QStringLiteral("The header \"%1\" holds a control character").arg(QLatin1StringView(name)));
    }
    return QByteArray(name) + ": " + bytes;
}

} // namespace

TclHttp::TclHttp() = default;

TclHttp::~TclHttp()
{
    Cancel();
    dropConnection();
}

QString TclHttp::StatusText() const { return QString::fromUtf8(m_reply.reasonPhrase); }

void TclHttp::Close()
{
    if (m_active) {
        m_closeRequested = true;
        Cancel();
        return;
    }
    dropConnection();
}

void TclHttp::Cancel()
{
    if (m_loop)
        m_loop->Cancel();
}

void TclHttp::dropConnection()
{
    // The connection lives in the multi handle's cache; both handles go, and with them any TLS
    // session that could be resumed without asking for the certificate again.
    m_curl.reset();
    m_loop.reset();
    m_headers.reset();
}

void TclHttp::prepare()
{
    if (!m_loop)
        m_loop = std::make_unique<net::CurlEventLoop>();
    if (!m_curl) {
        m_curl.reset(curl_easy_init());
        if (!m_curl)
            throw EclSocketError(QStringLiteral("The HTTP client cannot be started"));
    }
    CURL* curl = m_curl.get();
    net::ApplySecureTransport(curl, QFile::encodeName(CAFile));
    // A resumed session skips the certificate request, and with it the hand-over.
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &TclHttp::installCertificateHook);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, AllowRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 15L);
    if (AllowCookies)
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    else
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    const long timeOut = std::max(1, TimeOut);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeOut);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeOut + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, KeepConnection ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &net::CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_reply);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &net::CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &m_reply);

    // Checked before the list is begun, so that a refusal leaves nothing behind.
    const QByteArray userAgent = headerLine("User-Agent", UserAgent);
    curl_slist* list = nullptr;
    const auto add = [&list](const QByteArray& line) {
        curl_slist* grown = curl_slist_append(list, line.constData());
        if (!grown) {
            curl_slist_free_all(list);
            throw EclSocketError(QStringLiteral("Out of memory"));
        }
        list = grown;
    };
    add("Accept: */*");
    add(userAgent);
    if (!AllowCaching)
        add("Cache-Control: no-cache");
    if (AllowCompression)
        add("Accept-Encoding: gzip");
    add(KeepConnection ? "Connection: Keep-Alive" : "Connection: close");
    m_headers.reset(list);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers.get());
}

QString TclHttp::Get(const QString& url)
{
    if (m_active)
        throw EclSocketError(QStringLiteral("The HTTP client is busy with another request"));
    prepare();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(m_curl.get(), CURLOPT_URL, address.constData());

    m_reply.Reset();
    m_errorBuffer[0] = '\0';
    m_certificateRequested = false;
    m_certificateHandedOver = false;
    m_handOverError = nullptr;
    m_active = true;
    const std::optional<CURLcode> result = m_loop->Run(m_curl.get());
    m_active = false;
    if (std::exchange(m_closeRequested, false))
        dropConnection();

    if (!result)
        throw EAbort(QStringLiteral("The request was cancelled"));
    if (m_handOverError)
        std::rethrow_exception(std::exchange(m_handOverError, nullptr));
    if (*result != CURLE_OK) {
        const QString message = net::TransferErrorText(m_reply, *result, m_errorBuffer);
        // Later requests must not ride on whatever state a failed handshake left behind.
        dropConnection();
        if (m_certificateRequested && !m_certificateHandedOver)
            throw EclSocketError(
                QStringLiteral("The server asked for a client certificate and none was given (%1)").arg(message));
        throw EclSocketError(message);
    }
    if (m_reply.statusCode >= 400)
        throw EclHttpError(m_reply.StatusLineText(), m_reply.statusCode);

    const QByteArray body = net::InflateBody(m_reply.body, m_reply.HeaderValue("Content-Encoding"));
    return net::DecodeBody(body, m_reply.HeaderValue("Content-Type"));
}

CURLcode TclHttp::installCertificateHook(CURL*, void* sslContext, void* self)
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_app_data(context, self);
    SSL_CTX_set_client_cert_cb(context, &TclHttp::clientCertificate);
    return CURLE_OK;
}

int TclHttp::clientCertificate(SSL* ssl, X509** x509, EVP_PKEY** pkey)
{
    auto* self = static_cast<TclHttp*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    return self ? self->handOver(ssl, x509, pkey) : 0;
}

int TclHttp::handOver(SSL* ssl, X509** x509, EVP_PKEY** pkey) noexcept
{
    m_certificateRequested = true;
    // No exception may cross OpenSSL and curl: a failure is kept and raised by Get.
    try {
        TclCertificate* certificate = nullptr;
        TclCertificateList extraCerts;
        bool handled = false;
        if (OnGetCertificate)
            OnGetCertificate(this, certificate, extraCerts, handled);
        if (!handled || !certificate)
            return 0;

        net::X509Ptr cert = certificate->ToX509();
        net::EvpPkeyPtr key = certificate->ExportPrivateKey();
        net::X509StackPtr chain(sk_X509_new_null());
        if (!chain)
            throw EclCertificateError(QStringLiteral("Out of memory"));
        const auto push = [&chain](net::X509Ptr issuer) {
            if (sk_X509_push(chain.get(), issuer.get()) > 0)
                issuer.release();
        };
        for (net::X509Ptr& issuer : certificate->IssuerChain())
            push(std::move(issuer));
        for (int i = 0; i < extraCerts.Count(); ++i)
            push(extraCerts.Items(i)->ToX509());
        if (SSL_use_cert_and_key(ssl, cert.get(), key.get(), chain.get(), 1) != 1)
            throw EclCertificateError(
                QStringLiteral("The certificate \"%1\" cannot be used for TLS").arg(certificate->IssuedTo()));
        // OpenSSL sets them once more from what the callback returns and then drops one
        // reference of each, which is the one handed over here.
        *x509 = cert.release();
        *pkey = key.release();
        m_certificateHandedOver = true;
        return 1;
    } catch (...) {
        m_handOverError = std::current_exception();
        return 0;
    }
}
