#pragma once

#include <exception>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "net/HttpReply.h"
#include "net/NetHandles.h"
#include "net/TclCertificateList.h"

namespace net {
class HttpTransfer;
}

// The HTTP component of the token request: HTTPS with a TLS client certificate that the owner
// hands over when the server asks for one. A request waits on the Qt event loop, so the window
// keeps repainting and taking input meanwhile; the caller still gets the reply synchronously.
class TclHttp
{
public:
    // Raised during a TLS handshake in which the server asks for a client certificate, with
    // certificate empty and handled false. The handler sets the certificate (still owned by its
    // store) and handled; extraCerts may receive further chain certificates.
    using TGetCertificateEvent = std::function<void(TclHttp* sender, TclCertificate*& certificate,
                                                    TclCertificateList& extraCerts, bool& handled)>;

    TclHttp();
    ~TclHttp();
    TclHttp(const TclHttp&) = delete;
    TclHttp& operator=(const TclHttp&) = delete;

    QString UserAgent = QStringLiteral("Mozilla/4.0 (compatible; Clever Internet Suite)");
    bool AllowCaching = true;
    bool AllowRedirects = true;
    bool AllowCookies = true;
    bool AllowCompression = true;
    bool KeepConnection = true;
    // Milliseconds allowed for each wait on the network: connecting (with the TLS handshake) and
    // each stretch without data.
    int TimeOut = 60000;
    // The CA certificates that vouch for servers; empty for the system's store.
    QString CAFile;
    TGetCertificateEvent OnGetCertificate;

    // GET of the address; the reply body as text, decoded by the charset it declares (UTF-8
    // without one). Raises EclSocketError for connection, TLS and time-out failures, a body that
    // does not inflate and a request made while another runs, EclHttpError for a status of 400 or
    // more, the handler's own error when the certificate event failed, and EAbort when the request
    // was cancelled.
    QString Get(const QString& url);
    // Closes the connection kept open after a request, so the next one starts a new connection
    // with a full handshake. During a request it cancels it.
    void Close();
    // Ends a running request; Get then raises EAbort.
    void Cancel();
    bool Active() const { return m_active; }

    // The last reply.
    int StatusCode() const { return m_reply.statusCode; }
    QString StatusText() const;
    QStringList ResponseHeader() const { return m_reply.HeaderLines(); }

    // The transfer, made on first use with the certificate hand-over set.
    net::HttpTransfer& Transfer();

private:
    int handOver(SSL* ssl, X509** x509, EVP_PKEY** pkey) noexcept;

    std::unique_ptr<net::HttpTransfer> m_transfer;
    net::HttpReply m_reply;
    bool m_active = false;
    bool m_closeRequested = false;
    std::exception_ptr m_handOverError;
};
