/*
 * Get turns the public settings into a transfer request, runs it on the HttpTransfer that Transfer
 * makes on first use, and maps the outcome to this component's exceptions. During a handshake the
 * transfer calls handOver, which asks OnGetCertificate for a certificate, installs it with its
 * issuers, extra certificates and private key, and keeps any failure in m_handOverError for Get to
 * raise. m_active marks a running request. While it is set, Close only cancels and leaves
 * m_closeRequested, so Get drops the connections once Perform has returned.
 */
#include "net/TclHttp.h"

#include <QFile>

#include "net/BodyDecoding.h"
#include "net/HttpTransfer.h"
#include "net/NetExceptions.h"

TclHttp::TclHttp() = default;

TclHttp::~TclHttp()
{
    // A running transfer is ended before the transfer object it runs on is destroyed.
    Cancel();
    m_transfer.reset();
}

QString TclHttp::StatusText() const
{
    return QString::fromUtf8(m_reply.reasonPhrase);
}

void TclHttp::Close()
{
    if (m_active) {
        // The connections are dropped by Get after Perform returns, not under the running
        // transfer.
        m_closeRequested = true;
        Cancel();
        return;
    }
    if (m_transfer)
        m_transfer->DropConnections();
}

void TclHttp::Cancel()
{
    if (m_transfer)
        m_transfer->Cancel();
}

net::HttpTransfer& TclHttp::Transfer()
{
    if (!m_transfer) {
        m_transfer = std::make_unique<net::HttpTransfer>(net::HttpTransfer::Waiting::KeepEventsFlowing);
        // The callback captures this, so the transfer is owned here and reset in the destructor.
        m_transfer->ClientCertificate = [this](SSL* ssl, X509** x509, EVP_PKEY** pkey) {
            return handOver(ssl, x509, pkey);
        };
    }
    return *m_transfer;
}

QString TclHttp::Get(const QString& url)
{
    // Events keep flowing while a request waits, so a handler may call Get again; that call is
    // refused rather than nested.
    if (m_active) {
        const QString detail = QStringLiteral("The HTTP client is busy with another request");
        throw EclSocketError(detail, net::TransferFailureReport{net::TransferFailure::Other, detail, -1});
    }

    net::TransferRequest request;
    request.url = url.toUtf8();
    request.caFile = QFile::encodeName(CAFile);
    // A TimeOut of zero or less becomes 1 ms, e.g. 0 gives 1 for both waits.
    request.connectTimeoutMs = std::max(1, TimeOut);
    request.inactivityTimeoutMs = std::max(1, TimeOut);
    request.maxRedirects = AllowRedirects ? 15 : 0;
    // The client certificate goes to whichever server asks for it: a redirect never takes it elsewhere.
    request.redirectsStayWithOrigin = true;
    request.keepConnection = KeepConnection;
    request.cookies = AllowCookies;

    std::optional<net::HttpReply> reply;
    m_reply.Reset();
    // Cleared so that a hand-over error from an earlier request is not raised for this one.
    m_handOverError = nullptr;
    try {
        request.headers.push_back({"Accept", "*/*"});
        request.headers.push_back(net::MakeHeaderField(QStringLiteral("User-Agent"), UserAgent.toUtf8()));
        if (!AllowCaching)
            request.headers.push_back({"Cache-Control", "no-cache"});
        if (AllowCompression)
            request.headers.push_back({"Accept-Encoding", "gzip"});
        request.headers.push_back({"Connection", KeepConnection ? "Keep-Alive" : "close"});

        net::HttpTransfer& http = Transfer();
        m_active = true;
        try {
            reply = http.Perform(request);
        } catch (...) {
            // m_active is cleared on both paths, so a failed request never leaves the client busy.
            m_active = false;
            throw;
        }
        m_active = false;
    } catch (const net::EHttpTransferFailed& e) {
        // A close asked for during a failed request still drops the connections.
        if (std::exchange(m_closeRequested, false) && m_transfer)
            m_transfer->DropConnections();
        // A handshake that broke because the hand-over threw surfaces as a transfer failure; the
        // handler's own error is raised in its place.
        if (m_handOverError)
            std::rethrow_exception(std::exchange(m_handOverError, nullptr));
        throw EclSocketError(e.Message(), e.Report());
    }
    if (std::exchange(m_closeRequested, false))
        m_transfer->DropConnections();
    // Perform returning without a reply and without raising means the request was cancelled.
    if (!reply)
        throw EAbort(QStringLiteral("The request was cancelled"));
    // The hand-over's failure is raised even when the server answered without the certificate.
    if (m_handOverError)
        std::rethrow_exception(std::exchange(m_handOverError, nullptr));
    m_reply = std::move(*reply);
    // m_reply is stored first, so StatusCode and ResponseHeader still read a 404 after
    // EclHttpError is raised.
    if (m_reply.statusCode >= 400)
        throw EclHttpError(m_reply.StatusLineText(), m_reply.statusCode);

    // A body that does not inflate is the transfer's failure, reported as such for the caller to word.
    QString failure;
    const QByteArray body = net::InflateBodyPrefix(m_reply.body, m_reply.HeaderValue("Content-Encoding"), &failure);
    if (!failure.isEmpty())
        throw EclSocketError(failure, net::TransferFailureReport{net::TransferFailure::UndecodableBody, failure, -1});
    return net::DecodeBody(body, m_reply.HeaderValue("Content-Type"));
}

int TclHttp::handOver(SSL* ssl, X509** x509, EVP_PKEY** pkey) noexcept
{
    // No exception may cross OpenSSL and curl: a failure is kept and raised by Get.
    try {
        TclCertificate* certificate = nullptr;
        TclCertificateList extraCerts;
        bool handled = false;
        if (OnGetCertificate)
            OnGetCertificate(this, certificate, extraCerts, handled);
        // Returning 0 tells OpenSSL that no certificate is sent.
        if (!handled || !certificate)
            return 0;

        net::X509Ptr cert = certificate->ToX509();
        net::EvpPkeyPtr key = certificate->ExportPrivateKey();
        net::X509StackPtr chain(sk_X509_new_null());
        if (!chain)
            throw EclCertificateError(QStringLiteral("Out of memory"));
        const auto push = [&chain](net::X509Ptr issuer) {
            // Once pushed, the stack owns the issuer and the pointer lets go; a failed push frees
            // it, leaving that issuer out of the chain.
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
        return 1;
    } catch (...) {
        // Returning 0 lets the handshake go on without a certificate; Get raises the kept error
        // afterwards.
        m_handOverError = std::current_exception();
        return 0;
    }
}
