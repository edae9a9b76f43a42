#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include "net/NetHandles.h"

namespace net {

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
    // Asks until the database accepts the password. Raises EclCertificateError with a message
    // for the person when they cancel, when no question is installed, after the last wrong
    // password, or when the database refuses the login for another reason.
    DatabaseLogin(PK11SlotInfo* slot, const QString& databasePath, const QString& certificateName);
    ~DatabaseLogin();
    DatabaseLogin(const DatabaseLogin&) = delete;
    DatabaseLogin& operator=(const DatabaseLogin&) = delete;

private:
    NssSlotPtr m_slot;
};

} // namespace net
