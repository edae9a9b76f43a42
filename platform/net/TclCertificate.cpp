/*
 * Wraps an NSS certificate so that OpenSSL can use it, exposing its display names, DER bytes, an
 * X509 copy, its issuing chain and its private key as an EVP_PKEY. The subject and issuer names
 * are computed once in the constructor and name the certificate in error messages when no friendly
 * name is set. The key leaves the NSS store only in encrypted form, so it is encrypted under a
 * throwaway random password and decrypted again with OpenSSL. A database that needs a login is
 * unlocked on demand for the length of the export.
 */
#include "net/TclCertificate.h"

#include <array>

#include <openssl/crypto.h>

#include <QScopeGuard>

#include "net/DatabaseLogin.h"
#include "net/NetExceptions.h"

namespace {

// Takes ownership of the NSS-allocated string so that it is freed on every path; a null pointer
// yields an empty string.
QString takeNssText(char* text)
{
    net::NssTextPtr owned(text);
    return owned ? QString::fromUtf8(owned.get()) : QString();
}

// d2i_X509 advances the pointer it is given, so a copy is passed and the caller's pointer stays
// put; a null result means the DER did not parse.
net::X509Ptr x509FromDer(const unsigned char* data, unsigned int length)
{
    const unsigned char* p = data;
    return net::X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(length)));
}

} // namespace

// Tries the common name, then the organisational unit, the organisation and the e-mail address,
// returning the first that is not empty; a subject with no CN but O="Example" gives "Example", and
// one with none of these gives an empty string.
QString SimpleDisplayName(const CERTName& name)
{
    // The NSS getters take a non-const name but only read it.
    auto* n = const_cast<CERTName*>(&name);
    for (auto getter : {CERT_GetCommonName, CERT_GetOrgUnitName, CERT_GetOrgName, CERT_GetCertEmailAddress}) {
        const QString text = takeNssText(getter(n));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

TclCertificate::TclCertificate(net::NssCertPtr certificate, QString friendlyName, bool hasPrivateKey,
                               QString databasePath)
    : m_certificate(std::move(certificate))
    , m_friendlyName(std::move(friendlyName))
    , m_databasePath(std::move(databasePath))
    , m_hasPrivateKey(hasPrivateKey)
{
    m_issuedTo = SimpleDisplayName(m_certificate->subject);
    m_issuedBy = SimpleDisplayName(m_certificate->issuer);
}

bool TclCertificate::IsCertificationAuthority() const
{
    return CERT_IsCACert(m_certificate.get(), nullptr) == PR_TRUE;
}

QByteArray TclCertificate::Der() const
{
    const SECItem& der = m_certificate->derCert;
    return QByteArray(reinterpret_cast<const char*>(der.data), static_cast<qsizetype>(der.len));
}

net::X509Ptr TclCertificate::ToX509() const
{
    const SECItem& der = m_certificate->derCert;
    auto x509 = x509FromDer(der.data, der.len);
    if (!x509)
        throw EclCertificateError(QStringLiteral("The certificate \"%1\" cannot be read").arg(m_issuedTo));
    return x509;
}

std::vector<net::X509Ptr> TclCertificate::IssuerChain() const
{
    std::vector<net::X509Ptr> chain;
    // Asks for the chain as for a TLS client certificate. A failed lookup gives an empty chain
    // rather than an error, and entries that do not parse are skipped.
    net::NssCertChainPtr list(CERT_CertChainFromCert(m_certificate.get(), certUsageSSLClient, PR_FALSE));
    if (!list)
        return chain;
    // The first entry is the certificate itself.
    for (int i = 1; i < list->len; ++i) {
        if (auto x509 = x509FromDer(list->certs[i].data, list->certs[i].len))
            chain.push_back(std::move(x509));
    }
    return chain;
}

net::EvpPkeyPtr TclCertificate::ExportPrivateKey() const
{
    // Messages name the certificate by its friendly name, else by its subject's display name.
    const QString name = m_friendlyName.isEmpty() ? m_issuedTo : m_friendlyName;
    const auto failure = [&name](const char* what) {
        return EclCertificateError(
            QStringLiteral("The private key of the certificate \"%1\" %2").arg(name, QString::fromLatin1(what)));
    };

    // Declared before the key, so that the key goes before the database is locked again.
    std::unique_ptr<net::DatabaseLogin> login;
    net::NssPrivateKeyPtr key(PK11_FindKeyByAnyCert(m_certificate.get(), nullptr));
    // A database with a password hides its keys until it is unlocked.
    if (!key) {
        // A login is attempted only after the first lookup fails; when UnlockDatabase returns null
        // the lookup is not repeated and the missing-key error follows.
        login = UnlockDatabase();
        if (login)
            key.reset(PK11_FindKeyByAnyCert(m_certificate.get(), nullptr));
    }
    if (!key)
        throw failure("is not in the certificate store");

    // Keys that a PKCS #12 import put into the store are sensitive: the store gives them out
    // only encrypted. A random password that never leaves this function does for the trip.
    std::array<unsigned char, 32> password{};
    // A failed random draw stops the export instead of going on with the zero-filled buffer.
    if (PK11_GenerateRandom(password.data(), static_cast<int>(password.size())) != SECSuccess)
        throw failure("cannot be exported");
    SECItem passwordItem{siBuffer, password.data(), static_cast<unsigned int>(password.size())};
    // Wipes the password on every exit, exceptions included.
    const auto forget = qScopeGuard([&password] { OPENSSL_cleanse(password.data(), password.size()); });

    // One PBKDF2 iteration: the password is random and the ciphertext never leaves memory.
    net::NssEncryptedKeyPtr encrypted(PK11_ExportEncryptedPrivKeyInfoV2(key->pkcs11Slot, SEC_OID_PKCS5_PBES2,
                                                                        SEC_OID_AES_256_CBC, SEC_OID_HMAC_SHA256,
                                                                        &passwordItem, key.get(), 1, nullptr));
    if (!encrypted)
        throw failure("cannot be exported");
    // NSS yields a structure, but OpenSSL needs its DER encoding, which is parsed back as the
    // X509_SIG that PKCS8_decrypt takes.
    net::NssItemPtr der(SEC_ASN1EncodeItem(nullptr, nullptr, encrypted.get(), SECKEY_EncryptedPrivateKeyInfoTemplate));
    if (!der)
        throw failure("cannot be exported");

    const unsigned char* p = der->data;
    net::X509SigPtr sig(d2i_X509_SIG(nullptr, &p, static_cast<long>(der->len)));
    if (!sig)
        throw failure("cannot be read");
    // The same 32 random bytes, passed with an explicit length so that any zero byte among them is
    // kept.
    net::Pkcs8InfoPtr info(
        PKCS8_decrypt(sig.get(), reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size())));
    if (!info)
        throw failure("cannot be read");
    net::EvpPkeyPtr pkey(EVP_PKCS82PKEY(info.get()));
    if (!pkey)
        throw failure("cannot be read");
    return pkey;
}

std::unique_ptr<net::DatabaseLogin> TclCertificate::UnlockDatabase() const
{
    PK11SlotInfo* slot = m_certificate->slot;
    // No login is made for a certificate without a slot, for a slot that needs none, or for one
    // already logged in; null tells the caller there was nothing to unlock.
    if (!slot || PK11_NeedLogin(slot) != PR_TRUE || PK11_IsLoggedIn(slot, nullptr) == PR_TRUE)
        return nullptr;
    const QString name = m_friendlyName.isEmpty() ? m_issuedTo : m_friendlyName;
    return std::make_unique<net::DatabaseLogin>(slot, m_databasePath, name);
}
