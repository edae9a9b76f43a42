#include "net/TlsObserver.h"

namespace net {

namespace {

// Frees a connection's facts with its SSL object.
void freeFacts(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*)
{
    delete static_cast<std::shared_ptr<TlsConnectionFacts>*>(pointer);
}

int factsIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeFacts);
    return index;
}

} // namespace

QString TlsAlertName(int alert)
{
    // Some alerts are newer than the names OpenSSL 3.0 knows.
    switch (alert) {
    case TlsAlert::HandshakeFailure:
        return QStringLiteral("handshake failure");
    case TlsAlert::BadCertificate:
        return QStringLiteral("bad certificate");
    case TlsAlert::UnsupportedCertificate:
        return QStringLiteral("unsupported certificate");
    case TlsAlert::CertificateRevoked:
        return QStringLiteral("certificate revoked");
    case TlsAlert::CertificateExpired:
        return QStringLiteral("certificate expired");
    case TlsAlert::CertificateUnknown:
        return QStringLiteral("certificate unknown");
    case TlsAlert::UnknownCa:
        return QStringLiteral("unknown CA");
    case TlsAlert::AccessDenied:
        return QStringLiteral("access denied");
    case TlsAlert::ProtocolVersion:
        return QStringLiteral("protocol version");
    case TlsAlert::CertificateRequired:
        return QStringLiteral("certificate required");
    default:
        return QString::fromLatin1(SSL_alert_desc_string_long(alert));
    }
}

bool IsClientCertificateAlert(int alert)
{
    switch (alert) {
    case TlsAlert::BadCertificate:
    case TlsAlert::UnsupportedCertificate:
    case TlsAlert::CertificateRevoked:
    case TlsAlert::CertificateExpired:
    case TlsAlert::CertificateUnknown:
    case TlsAlert::UnknownCa:
    case TlsAlert::AccessDenied:
        return true;
    default:
        return false;
    }
}

bool RefusedTheHandshake(const TlsConnectionFacts& facts)
{
    const int alert = facts.alertReceived;
    return facts.tls13 && facts.handshakeDone && facts.certificateRequested && !facts.serverSpokeAfterHandshake &&
           (alert == TlsAlert::CertificateRequired || alert == TlsAlert::HandshakeFailure ||
            IsClientCertificateAlert(alert));
}

TlsObserver::TlsObserver(const CertificateProvider& provider)
    : m_provider(provider)
{}

bool TlsObserver::Attach(SSL_CTX* context)
{
    if (factsIndex() < 0 || SSL_CTX_set_app_data(context, this) != 1)
        return false;
    SSL_CTX_set_client_cert_cb(context, &TlsObserver::clientCertificate);
    SSL_CTX_set_info_callback(context, &TlsObserver::info);
    SSL_CTX_set_msg_callback(context, &TlsObserver::message);
    return true;
}

void TlsObserver::BeginRequest()
{
    m_carrier.reset();
    m_handshake.reset();
}

void TlsObserver::NoteCarrier(const SSL* ssl)
{
    if (!ssl)
        return;
    m_carrier = factsOf(ssl);
    // What a kept connection did for an earlier request says nothing of this one: data that
    // arrived belonged to an earlier reply, and its handshake (with the certificate) was over
    // before this request began.
    m_carrier->replyDataReceived = false;
    if (m_carrier != m_handshake) {
        m_carrier->certificateRequested = false;
        m_carrier->certificateGiven = false;
    }
}

TlsConnectionFacts TlsObserver::Facts() const
{
    if (m_carrier)
        return *m_carrier;
    if (m_handshake)
        return *m_handshake;
    return {};
}

std::shared_ptr<TlsConnectionFacts> TlsObserver::factsOf(const SSL* ssl)
{
    // OpenSSL's callbacks hand most connections over as const; the facts are ours to attach.
    SSL* const connection = const_cast<SSL*>(ssl);
    if (auto* kept = static_cast<std::shared_ptr<TlsConnectionFacts>*>(SSL_get_ex_data(connection, factsIndex())))
        return *kept;
    auto facts = std::make_shared<TlsConnectionFacts>();
    auto* held = new std::shared_ptr<TlsConnectionFacts>(facts);
    if (SSL_set_ex_data(connection, factsIndex(), held) != 1) {
        delete held;
        return facts;
    }
    // Only a connection made for the running request is in its handshake when first seen; a
    // kept one that curl checks was seen long before.
    if (!SSL_is_init_finished(connection))
        m_handshake = facts;
    return facts;
}

TlsObserver* TlsObserver::observerOf(const SSL* ssl)
{
    return static_cast<TlsObserver*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}

int TlsObserver::clientCertificate(SSL* ssl, X509** x509, EVP_PKEY** pkey)
{
    TlsObserver* self = observerOf(ssl);
    if (!self)
        return 0;
    const std::shared_ptr<TlsConnectionFacts> facts = self->factsOf(ssl);
    facts->certificateRequested = true;
    const int given = self->m_provider ? self->m_provider(ssl, x509, pkey) : 0;
    facts->certificateGiven = given == 1;
    return given;
}

void TlsObserver::info(const SSL* ssl, int where, int ret)
{
    TlsObserver* self = observerOf(ssl);
    if (!self)
        return;
    // Seen from the handshake's start, so that a connection is known for new while it is.
    const std::shared_ptr<TlsConnectionFacts> facts = self->factsOf(ssl);
    if (where & SSL_CB_HANDSHAKE_DONE) {
        facts->handshakeDone = true;
        facts->tls13 = SSL_version(ssl) == TLS1_3_VERSION;
    }
    if (!(where & SSL_CB_ALERT))
        return;
    const bool received = (where & SSL_CB_READ) != 0;
    if (received && (ret & 0xFF) == SSL_AD_CLOSE_NOTIFY)
        facts->closeNotifyReceived = true;
    // Only fatal alerts end a handshake or a connection; the first says why.
    constexpr int fatal = 2;
    if ((ret >> 8) != fatal)
        return;
    int& slot = received ? facts->alertReceived : facts->alertSent;
    if (slot < 0)
        slot = ret & 0xFF;
}

void TlsObserver::message(int writing, int, int contentType, const void* data, std::size_t length, SSL* ssl, void*)
{
    if (writing || length < 1)
        return;
    // Under TLS 1.3 every encrypted record is sent as application data; the type inside counts.
    const bool tls13 = SSL_version(ssl) == TLS1_3_VERSION;
    if (contentType != (tls13 ? SSL3_RT_INNER_CONTENT_TYPE : SSL3_RT_HEADER))
        return;
    TlsObserver* self = observerOf(ssl);
    if (!self)
        return;
    const std::shared_ptr<TlsConnectionFacts> facts = self->factsOf(ssl);
    const int recordType = *static_cast<const unsigned char*>(data);
    if (facts->handshakeDone && recordType != SSL3_RT_ALERT)
        facts->serverSpokeAfterHandshake = true;
    if (recordType == SSL3_RT_APPLICATION_DATA)
        facts->replyDataReceived = true;
}

} // namespace net
