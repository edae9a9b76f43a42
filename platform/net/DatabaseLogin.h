#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include "net/NetExceptions.h"
#include "net/NetHandles.h"

namespace net {

// A database that was not unlocked: the certificate was not used and nothing was sent. The
// message is technical; the caller tells the person in their words from the reason and names.
class EDatabaseLoginFailed : public EclCertificateError
{
public:
    enum class Reason
    {
        // The person cancelled, or no question is installed.
        PasswordNotGiven,
        // The database refused the login for a reason other than a wrong password (the detail).
        Refused,
        // Every password given was wrong.
        WrongPasswords,
    };
    EDatabaseLoginFailed(Reason reason, const QString& database, const QString& certificateName, const QString& detail,
                         int attempts);

    Reason WhatFailed() const { return m_reason; }
    // The database as "name" or "name" (folder).
    const QString& Database() const { return m_database; }
    const QString& CertificateName() const { return m_certificateName; }
    // NSS's reason for a refusal; empty otherwise.
    const QString& Detail() const { return m_detail; }
    int Attempts() const { return m_attempts; }

private:
    Reason m_reason;
    QString m_database;
    QString m_certificateName;
    QString m_detail;
    int m_attempts;
};

// What the person is told when a certificate database wants its password.
struct DatabasePasswordRequest
{
    QString tokenName;       // the database's name as NSS gives it
    QString databasePath;    // its folder
    QString certificateName; // the certificate whose key is wanted
    int attempt = 1;         // 1 for the first question, more after a wrong password
    int attempts = 1;        // how many questions there are at most
};

// Asks for the password: the bytes typed (UTF-8), or nothing when the person cancelled. The
// caller wipes the bytes once the database has seen them.
using DatabasePasswordFunction = std::function<std::optional<QByteArray>(const DatabasePasswordRequest&)>;

// Installs the question (the window's dialog; tests answer from a queue) and returns the one
// that was installed. Without one, a locked database stays locked, as after a cancel.
DatabasePasswordFunction SetDatabasePasswordFunction(DatabasePasswordFunction fn);

// How many passwords a database is given before the hand-over gives up.
inline constexpr int DatabasePasswordAttempts = 3;

// A login to a password-protected database for as long as its owner needs the keys: the time it
// takes to read one private key, or one token request. The password is asked for, checked and
// wiped; the login ends (the database locked again) when the object goes, so nothing of the
// password outlives it, not even as NSS's session. It holds a reference to the slot of its own,
// so the store may be reopened meanwhile.
class DatabaseLogin
{
public:
    // Asks until the database accepts the password. Raises EDatabaseLoginFailed when the person
    // cancels, when no question is installed, after the last wrong password, or when the
    // database refuses the login for another reason.
    DatabaseLogin(PK11SlotInfo* slot, const QString& databasePath, const QString& certificateName);
    ~DatabaseLogin();
    DatabaseLogin(const DatabaseLogin&) = delete;
    DatabaseLogin& operator=(const DatabaseLogin&) = delete;

private:
    NssSlotPtr m_slot;
};

} // namespace net
