/*
 * Builds the two test servers once per test executable and gives tests access to them. Install
 * registers a GoogleTest environment. Its SetUp starts curl, creates the MockRnds and publishes it
 * through current(); creating it points HOME at the test certificates and sets the default
 * replies. TearDown withdraws the pointer before destroying the servers, then stops curl. Instance
 * works only between those two points.
 */
#include "MockRnds.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include <curl/curl.h>

#include "TestCertificates.h"

namespace {

// The one slot that Instance reads. It is a function-local static, so it exists before any
// environment runs.
MockRnds*& current()
{
    static MockRnds* instance = nullptr;
    return instance;
}

class MockRndsEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_servers = std::make_unique<MockRnds>();
        current() = m_servers.get();
    }

    void TearDown() override
    {
        // Cleared first, so that nothing can reach the servers while they are being destroyed.
        current() = nullptr;
        m_servers.reset();
        curl_global_cleanup();
    }

private:
    std::unique_ptr<MockRnds> m_servers;
};

// Only the authorisation server passes true. So only it sets clientCaFile and asks for a client
// certificate checked against the test root.
MockTlsServer::Options serverOptions(bool requireClientCertificate)
{
    const auto& pki = TestCertificates::Instance();
    MockTlsServer::Options options;
    options.certFile = pki.Server().certFile;
    options.keyFile = pki.Server().keyFile;
    options.untrustedCertFile = pki.UntrustedServer().certFile;
    options.untrustedKeyFile = pki.UntrustedServer().keyFile;
    if (requireClientCertificate)
        options.clientCaFile = pki.RootCaFile();
    return options;
}

} // namespace

bool MockRnds::Install()
{
    // The lambda runs once, however many test files call Install, so the environment is added a
    // single time.
    static const bool installed = [] {
        testing::AddGlobalTestEnvironment(new MockRndsEnvironment);
        return true;
    }();
    return installed;
}

MockRnds& MockRnds::Instance()
{
    if (!current())
        throw std::logic_error("MockRnds::Install() was not called before the tests ran");
    return *current();
}

MockRnds::MockRnds()
    : m_auth(std::make_unique<MockTlsServer>(serverOptions(true)))
    , m_services(std::make_unique<MockTlsServer>(serverOptions(false)))
{
    TestCertificates::Instance().UseTestHome();
    Reset();
}

MockRnds::~MockRnds() = default;

QString MockRnds::CaFile() const
{
    return TestCertificates::Instance().RootCaFile();
}

MockTlsServer::Reply MockRnds::TokenReply(const QByteArray& json)
{
    return JsonReply(200, "OK", json);
}

MockTlsServer::Reply MockRnds::JsonReply(int status, const QByteArray& reason, const QByteArray& json)
{
    MockTlsServer::Reply reply;
    reply.status = status;
    reply.reason = reason;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = json;
    return reply;
}

void MockRnds::Reset()
{
    m_auth->Reset();
    m_services->Reset();
    m_auth->SetReply(
        "GET", "/api/token",
        TokenReply(R"({"access_token":")" + DefaultToken() + R"(","token_type":"Bearer","expires_in":1800})"));
    m_services->SetReply("POST", "/api/fhir/r4/Bundle",
                         JsonReply(201, "Created", R"({"resourceType":"Bundle","id":"abc","type":"document"})"));
}
