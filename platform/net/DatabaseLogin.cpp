#include "net/DatabaseLogin.h"

#include <cstring>
#include <utility>

#include <QScopeGuard>

#include "net/NetExceptions.h"

namespace net {

namespace {

DatabasePasswordFunction& passwordFunction()
{
    static DatabasePasswordFunction fn;
    return fn;
}

QString describe(const QString& tokenName, const QString& databasePath)
{
    return databasePath.isEmpty() ? QStringLiteral("\"%1\"").arg(tokenName)
                                  : QStringLiteral("\"%1\" (%2)").arg(tokenName, databasePath);
}

} // namespace

DatabasePasswordFunction SetDatabasePasswordFunction(DatabasePasswordFunction fn)
{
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
    const QString notUsed =
        QStringLiteral("O certificado \"%1\" não foi usado e nada foi enviado.").arg(certificateName);

    for (request.attempt = 1; request.attempt <= request.attempts; ++request.attempt) {
        // A copy: the question may replace itself while it runs.
        const DatabasePasswordFunction ask = passwordFunction();
        std::optional<QByteArray> password = ask ? ask(request) : std::nullopt;
        if (!password)
            throw EclCertificateError(
                QStringLiteral("A senha do banco de certificados %1 não foi informada. %2").arg(database, notUsed));
        const auto wipe =
            qScopeGuard([&password] { explicit_bzero(password->data(), static_cast<size_t>(password->size())); });
        const SECStatus status = PK11_CheckUserPassword(slot, password->constData());
        if (status == SECSuccess)
            return;
        // NSS reports a wrong password as "would block": nothing else is wrong, try again.
        if (status != SECWouldBlock && PORT_GetError() != SEC_ERROR_BAD_PASSWORD)
            throw EclCertificateError(
                QStringLiteral("O banco de certificados %1 recusou a senha (%2). %3")
                    .arg(database, QString::fromUtf8(PORT_ErrorToString(PORT_GetError())), notUsed));
    }
    throw EclCertificateError(
        QStringLiteral("Senha incorreta para o banco de certificados %1: %2 tentativas sem sucesso. %3")
            .arg(database, QString::number(request.attempts), notUsed));
}

DatabaseLogin::~DatabaseLogin()
{
    if (m_slot)
        PK11_Logout(m_slot.get());
}

} // namespace net
