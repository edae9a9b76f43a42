#pragma once

#include <QByteArray>
#include <QString>

#include "net/NetHandles.h"

// Certificates for the tests, and a throwaway NSS database under a temporary HOME that holds the
// clients' certificates as a clinic would have imported them (pk12util, certutil).
//
// Making them takes keys and several runs of the NSS tools, so a test run makes them once: CTest's
// set-up step (tests/tools/make_test_certificates) writes them into a folder of the build that
// FolderVariable() names to every test. A process then reads the certificates from there and takes
// a copy of the database of its own, under a HOME of its own (tests may change the database).
// Without that variable, as when a test executable is started by hand, the process makes its own.
// Either happens once per process, on first use; the process's folder goes when it ends.
//
// The database holds, in the roles the store must tell apart:
//   - the test root CA, as a trust anchor without a key (never listed);
//   - an intermediate CA, imported with the clinic's chain, without a key (never listed);
//   - Clinic: RSA, as clinics' certificates are, issued by the intermediate, friendly name ClinicLabel;
//   - Unlabelled: EC, issued by the root, no label in the database;
//   - Twin: EC, issued by the root, no label, same common name as Unlabelled;
//   - Expired: issued by the root, expired, imported without its key;
//   - SelfSigned: a self-signed CA certificate with the user's key (listed: the user holds the key).
// The mock servers (EC keys) trust only the root, so a client must send the intermediate along.
class TestCertificates
{
public:
    struct Identity
    {
        QString name; // "clinic", "unlabelled" ...
        QString commonName;
        QString certFile; // PEM: the certificate, then its issuers below the root
        QString keyFile;  // PEM, unencrypted
        QByteArray der;   // the certificate alone
    };

    static const TestCertificates& Instance();

    // Makes every certificate, key and the database into folder (emptied first); a file named
    // "complete" is written last.
    static void MakeInto(const QString& folder);
    // The environment variable that names a folder made by MakeInto.
    static const char* FolderVariable() { return "CALMORA_TEST_CERTIFICATES"; }

    // Where the certificates, their keys and the PKCS#12 files they were imported from (password
    // "test") lie. Shared by every process of a test run: read only.
    QString Folder() const { return m_folder; }
    // This process's own HOME, with its own copy of the database.
    QString Home() const { return m_home; }
    QString DatabasePath() const { return m_home + QStringLiteral("/.pki/nssdb"); }
    QString RootCaFile() const { return m_rootCaFile; }

    const Identity& Server() const { return m_server; }
    // Issued for 127.0.0.1 by a CA that the clients do not trust.
    const Identity& UntrustedServer() const { return m_untrustedServer; }
    // Issued by the test root for another host: its alternative names are elsewhere.test and
    // 127.0.0.2.
    const Identity& OtherHostServer() const { return m_otherHostServer; }
    // Issued by the test root for another host named only by its common name, elsewhere.test,
    // with no alternative names.
    const Identity& CommonNameOnlyServer() const { return m_commonNameOnlyServer; }

    const Identity& Clinic() const { return m_clinic; }
    const Identity& Unlabelled() const { return m_unlabelled; }
    const Identity& Twin() const { return m_twin; }
    const Identity& Expired() const { return m_expired; }
    const Identity& SelfSigned() const { return m_selfSigned; }

    static QString ClinicLabel() { return QStringLiteral("Clínica Exemplo Ltda:12345678000199"); }
    static QString SharedCommonName() { return QStringLiteral("CONSULTORIO VACINAR"); }

    // The name of the identity whose certificate this is: "none" for no certificate, "unknown"
    // for one of no identity here. Failure messages stay readable where DER would not.
    QString NameOf(const QByteArray& der) const;

    // Points HOME at the test database (tests that change HOME put it back with this).
    void UseTestHome() const;

private:
    TestCertificates();

    QString m_folder;
    QString m_home;
    QString m_rootCaFile;
    Identity m_server;
    Identity m_untrustedServer;
    Identity m_otherHostServer;
    Identity m_commonNameOnlyServer;
    Identity m_clinic;
    Identity m_unlabelled;
    Identity m_twin;
    Identity m_expired;
    Identity m_selfSigned;
};

// Makes home/.pki/nssdb a database protected by password (UTF-8), as certutil -N -f makes one, and
// imports into it the way a clinic would (pk12util -k, certutil -A -f): the clinic's certificate
// with its chain and the self-signed one, both with their keys, and the expired one without its
// key. Every call makes a new database.
void MakePasswordProtectedDatabase(const QString& home, const QByteArray& password);

// A home folder whose NSS database (as MakePasswordProtectedDatabase makes it) is locked with the
// password given: made on first use in a process, one for each password, kept until the process
// ends, so that every test of a binary may use it in any order.
QString PasswordProtectedHome(const QByteArray& password);

// The subject's common name of a DER certificate; empty when it cannot be read.
QString CommonNameOf(const QByteArray& der);
