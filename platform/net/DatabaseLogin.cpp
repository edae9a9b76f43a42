/*
 * Unlocks an NSS certificate database by asking for its password through an installable function,
 * up to DatabasePasswordAttempts times, and locks it again when the login object is destroyed. The
 * question lives in one function-local static, which SetDatabasePasswordFunction replaces. Each
 * attempt fills one DatabasePasswordRequest with the token name, folder, certificate and attempt
 * number. Every failure ends in EDatabaseLoginFailed, whose technical message is built from the
 * reason, the described database and NSS's error text.
 */
#include "net/DatabaseLogin.h"

#include <cstring>
#include <utility>

#include <QScopeGuard>

namespace net {

namespace {

// Empty until a function is installed; an empty one counts as a password not given.
DatabasePasswordFunction& passwordFunction()
{
    static DatabasePasswordFunction fn;
    return fn;
}

// For example, token "db" with folder "certs" gives "db" (certs) with the quotes, and with no
// folder just "db" with the quotes.
QString describe(const QString& tokenName, const QString& databasePath)
{
    return databasePath.isEmpty() ? QStringLiteral("\"%1\"").arg(tokenName)
                                  : QStringLiteral("\"%1\" (%2)").arg(tokenName, databasePath);
}

QString technicalMessage(EDatabaseLoginFailed::Reason reason, const QString& database, const QString& detail,
                         int attempts)
{
    switch (reason) {
    case EDatabaseLoginFailed::Reason::PasswordNotGiven:
        return QStringLiteral("The password of the certificate database %1 was not given").arg(database);
    case EDatabaseLoginFailed::Reason::Refused:
        return QStringLiteral("The certificate database %1 refused the password (%2)").arg(database, detail);
    case EDatabaseLoginFailed::Reason::WrongPasswords:
        return QStringLiteral("Wrong password for the certificate database %1: %2 attempts")
            .arg(database)
            .arg(attempts);
    }
    // Reached only for a value outside the listed reasons, which gets just the database
    // description.
    return database;
}

} // namespace

EDatabaseLoginFailed::EDatabaseLoginFailed(Reason reason, const QString& database, const QString& certificateName,
                                           const QString& detail, int attempts)
    : EclCertificateError(technicalMessage(reason, database, detail, attempts))
    , m_reason(reason)
    , m_database(database)
    , m_certificateName(certificateName)
    , m_detail(detail)
    , m_attempts(attempts)
{}

DatabasePasswordFunction SetDatabasePasswordFunction(DatabasePasswordFunction fn)
{
    // The previous function is returned, so a caller can put it back later.
    return std::exchange(passwordFunction(), std::move(fn));
}

DatabaseLogin::DatabaseLogin(PK11SlotInfo* slot, const QString& databasePath, const QString& certificateName)
    : m_slot(PK11_ReferenceSlot(slot))
{
    DatabasePasswordRequest request;
    request.tokenName = QString::fromUtf8(PK11_GetTokenName(slot));
    request.databasePath = databasePath;
    request.certificateName = certificateName;
    request.attempts = DatabasePasswordAttempts;
    const QString database = describe(request.tokenName, databasePath);
    using Reason = EDatabaseLoginFailed::Reason;

    // Attempts are counted from 1, so with 3 allowed the question sees 1, 2 and then 3.
    for (request.attempt = 1; request.attempt <= request.attempts; ++request.attempt) {
        // A copy: the question may replace itself while it runs.
        const DatabasePasswordFunction ask = passwordFunction();
        std::optional<QByteArray> password = ask ? ask(request) : std::nullopt;
        if (!password)
            throw EDatabaseLoginFailed(Reason::PasswordNotGiven, database, certificateName, QString(),
                                       request.attempts);
        // The bytes are wiped on every exit from this pass: on success, on a throw, and before the
        // next question.
        const auto wipe =
            qScopeGuard([&password] { explicit_bzero(password->data(), static_cast<size_t>(password->size())); });
        // QByteArray keeps a terminating zero after its data, so constData can be passed as a C
        // string.
        const SECStatus status = PK11_CheckUserPassword(slot, password->constData());
        if (status == SECSuccess)
            return;
        // NSS reports a wrong password as "would block": nothing else is wrong, try again.
        if (status != SECWouldBlock && PORT_GetError() != SEC_ERROR_BAD_PASSWORD)
            throw EDatabaseLoginFailed(Reason::Refused, database, certificateName,
                                       QString::fromUtf8(PORT_ErrorToString(PORT_GetError())), request.attempts);
    }
    // Reached only after the last allowed attempt was rejected as a wrong password.
    throw EDatabaseLoginFailed(Reason::WrongPasswords, database, certificateName, QString(), request.attempts);
}

DatabaseLogin::~DatabaseLogin()
{
    // Runs only for a fully constructed login, meaning the password was accepted; when the
    // constructor throws, only m_slot's reference is released, with no logout.
    if (m_slot)
        PK11_Logout(m_slot.get());
}

} // namespace net
