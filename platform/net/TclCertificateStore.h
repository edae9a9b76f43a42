#pragma once

#include <QString>

#include "net/NetHandles.h"
#include "net/TclCertificateList.h"

// The current user's certificate store. "MY", the personal store, is the user's NSS database
// sql:$HOME/.pki/nssdb, the one Chromium, pk12util and certutil manage: a clinic imports its
// certificate there once and picks it here by name. The database is opened read-only, and only
// when Open is called. A database with a password is listed without it: the password is asked
// for when a certificate's database is unlocked for a request (TclCertificate::UnlockDatabase) or,
// failing that, when its key is handed over (TclCertificate::ExportPrivateKey).
class TclCertificateStore
{
public:
    TclCertificateStore() = default;
    TclCertificateStore(const TclCertificateStore&) = delete;
    TclCertificateStore& operator=(const TclCertificateStore&) = delete;
    ~TclCertificateStore();

    // Settings kept for the form's sake; the key provider plays no part in listing or hand-over.
    QString StoreName = QStringLiteral("MY");
    QString CSP;

    // Closes what was open, opens the named store and loads its certificates in the database's
    // order: every certificate except certification authorities for which the user holds no
    // private key (trust anchors, intermediates that came with a chain). Expired certificates and
    // certificates without a key are listed too. A store that cannot be opened leaves the list
    // empty and reports nothing.
    void Open(const QString& storeName);
    void Close();

    TclCertificateList& Items() { return m_items; }
    const TclCertificateList& Items() const { return m_items; }

    // The database folder that the personal store stands for, from $HOME.
    static QString PersonalDatabasePath();

private:
    void Load(const QString& databasePath);

    net::NssUserDatabasePtr m_slot;
    TclCertificateList m_items;
};
