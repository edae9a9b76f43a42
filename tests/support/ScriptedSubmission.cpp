/*
 * Sets up the submission for each test: a POST of an empty JSON body to fhir/r4/Bundle, through a
 * client that trusts the test root. Posts counts the POSTs a server recorded.
 */
#include "ScriptedSubmission.h"

#include "TestCertificates.h"

void ScriptedSubmissionTest::SetUp()
{
    m_client.CAFile = TestCertificates::Instance().RootCaFile();
    m_client.ReadTimeout = 5000;
    m_request.Client = &m_client;
    m_request.Response = &m_response;
    m_request.Method = TRESTRequestMethod::rmPOST;
    m_request.Resource = QStringLiteral("fhir/r4/Bundle");
    m_request.AddBody(QStringLiteral("{}"), QStringLiteral("application/json+fhir"));
}

std::size_t ScriptedSubmissionTest::Posts(const ScriptedTlsServer& server)
{
    return CountOfMethod(server.Requests(), "POST");
}
