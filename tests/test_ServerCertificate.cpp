// A server certificate that does not chain to a trusted root and one issued for another name fail
// with the same code from curl. Its verdict does not tell them apart either: curl 7.88 checks the
// name once the handshake is over, and when the name fails its verdict stays at the failure it
// starts each connection from, never X509_V_OK. Only its note tells them apart, so these
// transfers fail should curl's wording change.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

#include "net/NetExceptions.h"
#include "net/TclHttp.h"
#include "MockRnds.h"
#include "MockTlsServer.h"
#include "QtTestMain.h"
#include "TestCertificates.h"

using testing::AllOf;
using testing::HasSubstr;
using testing::Matcher;
using testing::Not;
using testing::StartsWith;

namespace {

const bool qtApp = QtTestApplication::Install();
const bool servers = MockRnds::Install();

using net::TransferFailure;

// Readable in a failure message.
std::string causeName(TransferFailure cause)
{
    switch (cause) {
    case TransferFailure::ServerCertificateUntrusted:
        return "ServerCertificateUntrusted";
    case TransferFailure::ServerCertificateWrongName:
        return "ServerCertificateWrongName";
    default:
        return "TransferFailure " + std::to_string(static_cast<int>(cause));
    }
}

TEST(ServerCertificate, AnUntrustedChainAndAnotherNameAreToldApartByCurlsNote)
{
    const TestCertificates& pki = TestCertificates::Instance();
    // curl's own words for each, as it words them when the chain fails and when the name does.
    const Matcher<std::string> chainNote = StartsWith("SSL certificate problem");
    const Matcher<std::string> nameNote =
        AllOf(HasSubstr("target host name"), Not(HasSubstr("SSL certificate problem")));
    struct Case
    {
        const char* name;
        const TestCertificates::Identity& presented;
        // The address the client asks for, which the certificate's names must match.
        QString host;
        TransferFailure cause;
        Matcher<std::string> note;
    };
    const Case cases[] = {
        {"another root", pki.UntrustedServer(), QStringLiteral("127.0.0.1"),
         TransferFailure::ServerCertificateUntrusted, chainNote},
        // The chain is checked in the handshake, before the name: its failure is the one told.
        {"another root and another address", pki.UntrustedServer(), QStringLiteral("[::ffff:127.0.0.1]"),
         TransferFailure::ServerCertificateUntrusted, chainNote},
        {"alternative names of another host", pki.OtherHostServer(), QStringLiteral("127.0.0.1"),
         TransferFailure::ServerCertificateWrongName, nameNote},
        {"common name of another host", pki.CommonNameOnlyServer(), QStringLiteral("127.0.0.1"),
         TransferFailure::ServerCertificateWrongName, nameNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MockTlsServer server({c.presented.certFile, c.presented.keyFile, {}, {}, {}});
        TclHttp http;
        http.CAFile = pki.RootCaFile();
        const QString url = QStringLiteral("https://%1:%2/api/token").arg(c.host).arg(server.Port());
        try {
            http.Get(url);
            ADD_FAILURE() << "the request went through";
        } catch (const EclSocketError& e) {
            ASSERT_TRUE(e.Report().has_value());
            EXPECT_EQ(causeName(e.Report()->cause), causeName(c.cause));
            EXPECT_THAT(e.Report()->detail.toStdString(), c.note);
        }
        // The request never leaves for a server the client cannot vouch for.
        EXPECT_TRUE(server.Requests().empty());
    }
}

} // namespace
