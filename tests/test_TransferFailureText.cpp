// The clinic reads every failure of the transport in Portuguese, whatever its cause; the English
// detail the transfer gave comes only after it, on the technical detail line.

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include <QString>

#include "net/TransferFailure.h"
#include "TransferFailureText.h"

namespace {

using net::TransferFailure;

// Every cause the transport can report, the enum walked whole: a cause added without its words, or
// without its row here, fails.
TEST(TransferFailureText, EveryCauseIsToldInPortugueseWithTheDetailOnItsOwnLine)
{
    // Every cause has one expected Portuguese sentence. Rows are looked up with find_if, so their
    // order need not follow the enum's order.
    const struct
    {
        TransferFailure cause;
        const char16_t* sentence;
    } rows[] = {
        {TransferFailure::Other, u"Não foi possível concluir a comunicação com o servidor de autorização."},
        {TransferFailure::OptionRefused, u"A biblioteca HTTP recusou uma opção da requisição, que não foi enviada."},
        {TransferFailure::RequestHeadersTooLong, u"Os cabeçalhos da requisição são longos demais para serem enviados."},
        {TransferFailure::ResponseHeadersTooLong, u"Os cabeçalhos da resposta do servidor são longos demais."},
        {TransferFailure::ResponseTooLarge, u"A resposta do servidor de autorização é grande demais."},
        {TransferFailure::TooManyRedirects, u"O servidor de autorização redirecionou a requisição vezes demais."},
        {TransferFailure::UndecodableBody,
         u"A resposta do servidor de autorização veio compactada e não pôde ser descompactada."},
        {TransferFailure::Cancelled, u"A requisição foi cancelada."},
        {TransferFailure::TooSlow, u"O servidor não terminou a resposta dentro do tempo limite."},
        {TransferFailure::ReplyFailed, u"A resposta do servidor de autorização falhou depois de começar a chegar."},
        {TransferFailure::MalformedHeaders, u"O servidor enviou uma resposta com cabeçalhos malformados."},
        {TransferFailure::NoFinalStatus,
         u"A resposta do servidor de autorização terminou sem um status final que pudesse ser lido."},
        {TransferFailure::CertificateNotPresented,
         u"O servidor exige um certificado digital e nenhum foi apresentado."},
        {TransferFailure::CertificateRefused, u"O servidor recusou o certificado digital apresentado."},
        {TransferFailure::CertificateProbablyRefused,
         u"O servidor encerrou a conexão depois de receber o certificado digital; é provável que o tenha recusado."},
        {TransferFailure::TlsVersionRefused,
         u"O servidor recusou a versão do protocolo TLS (o programa usa TLS 1.2 ou mais recente)."},
        {TransferFailure::ServerTlsTooOld,
         u"O servidor só aceita uma versão do protocolo TLS antiga demais (o programa usa TLS 1.2 ou mais recente)."},
        {TransferFailure::SecureConnectionEnded, u"O servidor encerrou a conexão segura."},
        {TransferFailure::ServerCertificateWrongName, u"O certificado do servidor não foi emitido para este endereço."},
        {TransferFailure::ServerCertificateUntrusted, u"O certificado do servidor não é de confiança."},
        {TransferFailure::CannotConnect, u"Não foi possível conectar ao servidor."},
        {TransferFailure::HostNotFound, u"O endereço do servidor não foi encontrado."},
        {TransferFailure::NoAnswer, u"O servidor não respondeu dentro do tempo limite."},
    };
    // The detail is English and appears in no sentence, so a count of 1 shows it is added only
    // once, on its own line.
    const QString detail = QStringLiteral("Something broke: curl said so (42)");
    // Each integer below Count is cast to a cause, so every cause numbered in that range needs a
    // row.
    for (int value = 0; value < static_cast<int>(TransferFailure::Count); ++value) {
        SCOPED_TRACE("cause " + std::to_string(value));
        const auto cause = static_cast<TransferFailure>(value);
        const auto* row =
            std::find_if(std::begin(rows), std::end(rows), [cause](const auto& r) { return r.cause == cause; });
        // A missing row is reported and the loop goes on, so one run lists every cause that lacks
        // a sentence.
        if (row == std::end(rows)) {
            ADD_FAILURE() << "no sentence typed for this cause";
            continue;
        }
        // The second argument names the server. Several expected sentences contain that same
        // phrase, so they are checked as written rather than as templates.
        const QString text = TransferFailureText(net::TransferFailureReport{cause, detail, -1},
                                                 QStringLiteral("servidor de autorização"));
        // The sentence must open the text, with the technical detail never first.
        EXPECT_TRUE(text.startsWith(QString::fromUtf16(row->sentence))) << text.toStdString();
        EXPECT_FALSE(text.startsWith(detail)) << text.toStdString();
        // The detail closes the text after a CRLF and the label "Detalhe técnico: ".
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nDetalhe técnico: ") + detail)) << text.toStdString();
        EXPECT_EQ(text.count(detail), 1) << text.toStdString();
    }
}

} // namespace
