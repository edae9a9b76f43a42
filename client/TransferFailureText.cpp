/*
 * Turns transfer and certificate failures into the Portuguese messages shown to the clinic. Most
 * messages are one sentence followed by a new line and "Detalhe técnico:" with the technical
 * detail. Sentences about the client certificate also carry the hint to check the chosen
 * certificate. Causes without a sentence of their own fall to a general one that names the server.
 * Database login failures get a sentence for each reason and end by naming the certificate that
 * was not used, with no detail line.
 */
#include "TransferFailureText.h"

#include "net/DatabaseLogin.h"
#include "net/TlsObserver.h"

namespace {

// Starts with a blank so it can follow a sentence's full stop directly.
const QString CertificateHint = QStringLiteral(" Verifique o certificado escolhido em \"Certificado digital\".");

QString withDetail(const QString& sentence, const QString& detail)
{
    // CR LF puts the detail on a line of its own.
    return sentence + QStringLiteral("\r\nDetalhe técnico: ") + detail;
}

QString whyRefused(int alert)
{
    // Only these three alerts name a reason; any other alert gives an empty text, so the sentence
    // simply ends at "apresentado.".
    switch (alert) {
    case net::TlsAlert::CertificateExpired:
        return QStringLiteral(": o certificado está vencido");
    case net::TlsAlert::CertificateRevoked:
        return QStringLiteral(": o certificado foi revogado");
    case net::TlsAlert::UnknownCa:
        return QStringLiteral(": o servidor não confia em quem o emitiu");
    default:
        return QString();
    }
}

} // namespace

QString TransferFailureText(const net::TransferFailureReport& failure, const QString& serverName)
{
    using net::TransferFailure;
    const QString& detail = failure.detail;
    switch (failure.cause) {
    // These two have no sentence of their own and fall to the general one after the switch.
    case TransferFailure::Other:
    case TransferFailure::Count:
        break;
    case TransferFailure::OptionRefused:
        return withDetail(QStringLiteral("A biblioteca HTTP recusou uma opção da requisição, que não foi enviada."),
                          detail);
    case TransferFailure::RequestHeadersTooLong:
        return withDetail(QStringLiteral("Os cabeçalhos da requisição são longos demais para serem enviados."), detail);
    case TransferFailure::ResponseHeadersTooLong:
        return withDetail(QStringLiteral("Os cabeçalhos da resposta do servidor são longos demais."), detail);
    case TransferFailure::ResponseTooLarge:
        // serverName follows "do" or "O", so it has to read with the masculine article.
        return withDetail(QStringLiteral("A resposta do %1 é grande demais.").arg(serverName), detail);
    case TransferFailure::TooManyRedirects:
        return withDetail(QStringLiteral("O %1 redirecionou a requisição vezes demais.").arg(serverName), detail);
    case TransferFailure::UndecodableBody:
        return withDetail(
            QStringLiteral("A resposta do %1 veio compactada e não pôde ser descompactada.").arg(serverName), detail);
    case TransferFailure::Cancelled:
        return withDetail(QStringLiteral("A requisição foi cancelada."), detail);
    case TransferFailure::TooSlow:
        return withDetail(QStringLiteral("O servidor não terminou a resposta dentro do tempo limite."), detail);
    case TransferFailure::ReplyFailed:
        return withDetail(QStringLiteral("A resposta do %1 falhou depois de começar a chegar.").arg(serverName),
                          detail);
    case TransferFailure::NoFinalStatus:
        return withDetail(
            QStringLiteral("A resposta do %1 terminou sem um status final que pudesse ser lido.").arg(serverName),
            detail);
    case TransferFailure::MalformedHeaders:
        return withDetail(QStringLiteral("O servidor enviou uma resposta com cabeçalhos malformados."), detail);
    case TransferFailure::CertificateNotPresented:
        // Not presenting a certificate and having it refused both add the certificate hint; the
        // TLS version and server-certificate failures do not.
        return withDetail(QStringLiteral("O servidor exige um certificado digital e nenhum foi apresentado.") +
                              CertificateHint,
                          detail);
    case TransferFailure::CertificateRefused:
        // With CertificateExpired this reads "...apresentado: o certificado está vencido.",
        // followed by the hint.
        return withDetail(QStringLiteral("O servidor recusou o certificado digital apresentado%1.")
                                  .arg(whyRefused(failure.alertReceived)) +
                              CertificateHint,
                          detail);
    case TransferFailure::CertificateProbablyRefused:
        return withDetail(QStringLiteral("O servidor encerrou a conexão depois de receber o certificado digital; é "
                                         "provável que o tenha recusado.") +
                              CertificateHint,
                          detail);
    case TransferFailure::TlsVersionRefused:
        return withDetail(
            QStringLiteral("O servidor recusou a versão do protocolo TLS (o programa usa TLS 1.2 ou mais recente)."),
            detail);
    case TransferFailure::ServerTlsTooOld:
        return withDetail(QStringLiteral("O servidor só aceita uma versão do protocolo TLS antiga demais (o programa "
                                         "usa TLS 1.2 ou mais recente)."),
                          detail);
    case TransferFailure::SecureConnectionEnded:
        return withDetail(QStringLiteral("O servidor encerrou a conexão segura."), detail);
    case TransferFailure::ServerCertificateWrongName:
        return withDetail(QStringLiteral("O certificado do servidor não foi emitido para este endereço."), detail);
    case TransferFailure::ServerCertificateUntrusted:
        return withDetail(QStringLiteral("O certificado do servidor não é de confiança."), detail);
    case TransferFailure::CannotConnect:
        return withDetail(QStringLiteral("Não foi possível conectar ao servidor."), detail);
    case TransferFailure::HostNotFound:
        return withDetail(QStringLiteral("O endereço do servidor não foi encontrado."), detail);
    case TransferFailure::NoAnswer:
        return withDetail(QStringLiteral("O servidor não respondeu dentro do tempo limite."), detail);
    }
    // Whatever else failed on the way is still told in the clinic's words.
    return withDetail(QStringLiteral("Não foi possível concluir a comunicação com o %1.").arg(serverName), detail);
}

// The chosen certificate failed while the secure connection was set up, and the message states
// that nothing was sent.
QString CertificateHandOverFailureText(const QString& detail)
{
    return withDetail(QStringLiteral("O certificado escolhido em \"Certificado digital\" não pôde ser usado na "
                                     "conexão segura, e nada foi enviado."),
                      detail);
}

QString DatabaseLoginFailureText(const net::EDatabaseLoginFailed& failure)
{
    using Reason = net::EDatabaseLoginFailed::Reason;
    QString why;
    switch (failure.WhatFailed()) {
    case Reason::PasswordNotGiven:
        why = QStringLiteral("A senha do banco de certificados %1 não foi informada.").arg(failure.Database());
        break;
    case Reason::Refused:
        // Both texts go in through one arg call; the refusal's detail appears inside the sentence,
        // because this message has no detail line.
        why = QStringLiteral("O banco de certificados %1 recusou a senha (%2).")
                  .arg(failure.Database(), failure.Detail());
        break;
    case Reason::WrongPasswords:
        // The attempt count is a number, so it goes in with a second arg call after the database
        // name.
        why = QStringLiteral("Senha incorreta para o banco de certificados %1: %2 tentativas sem sucesso.")
                  .arg(failure.Database())
                  .arg(failure.Attempts());
        break;
    }
    // Every reason ends with the same sentence naming the certificate that was not used.
    return why +
           QStringLiteral(" O certificado \"%1\" não foi usado e nada foi enviado.").arg(failure.CertificateName());
}
