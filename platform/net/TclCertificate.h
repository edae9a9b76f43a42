#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "net/NetHandles.h"

namespace net {
class DatabaseLogin;
}

// One certificate of the user's store, as the program sees it: its names for the list, and what
// TLS needs to present it (the certificate, its intermediates, its private key).
class TclCertificate
{
public:
    // Takes over one reference to the certificate. friendlyName is the certificate's label in
    // the store, empty when it has none; databasePath the folder of the database that holds it,
    // named to the person when that database asks for its password.
    TclCertificate(net::NssCertPtr certificate, QString friendlyName, bool hasPrivateKey,
                   QString databasePath = QString());

    TclCertificate(const TclCertificate&) = delete;
    TclCertificate& operator=(const TclCertificate&) = delete;
    TclCertificate(TclCertificate&&) noexcept = default;
    TclCertificate& operator=(TclCertificate&&) noexcept = default;
    ~TclCertificate() = default;

    const QString& FriendlyName() const { return m_friendlyName; }
    // The subject's simple display name: the common name, else the organisational unit, the
    // organisation or the e-mail address; empty when the subject has none of them.
    const QString& IssuedTo() const { return m_issuedTo; }
    const QString& IssuedBy() const { return m_issuedBy; }
    bool HasPrivateKey() const { return m_hasPrivateKey; }
    bool IsCertificationAuthority() const;

    QByteArray Der() const;
    CERTCertificate* Handle() const { return m_certificate.get(); }

    // The certificate for OpenSSL.
    net::X509Ptr ToX509() const;
    // The issuers between the certificate and its root (the root itself left out), nearest first.
    std::vector<net::X509Ptr> IssuerChain() const;
    // The private key, carried over in memory only: the store encrypts it under a throwaway
    // password and OpenSSL decrypts it. A locked database with a password of its own is asked
    // for it (see DatabaseLogin.h) and locked again once the key is read; one that its owner
    // unlocked beforehand (UnlockDatabase) gives the key without a question. Raises
    // EclCertificateError when there is no usable key, and when the database's password was not
    // given.
    net::EvpPkeyPtr ExportPrivateKey() const;
    // Unlocks the database that holds the certificate for as long as the login returned lives,
    // asking for its password: nothing (and no question) when the database has no password or
    // is unlocked already. Raises as the login does (cancel, wrong passwords).
    std::unique_ptr<net::DatabaseLogin> UnlockDatabase() const;

private:
    net::NssCertPtr m_certificate;
    QString m_friendlyName;
    QString m_issuedTo;
    QString m_issuedBy;
    QString m_databasePath;
    bool m_hasPrivateKey = false;
};

// The subject's simple display name of a distinguished name (see IssuedTo).
QString SimpleDisplayName(const CERTName& name);
