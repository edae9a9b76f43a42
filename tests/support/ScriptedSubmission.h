#pragma once

#include <cstddef>
#include <gtest/gtest.h>

#include "net/RESTClient.h"
#include "ScriptedTlsServer.h"

// The submission's request as the form sets it up (a POST of a JSON body to "fhir/r4/Bundle"),
// trusting the test servers, for tests that point it at a scripted server.
class ScriptedSubmissionTest : public testing::Test
{
protected:
    void SetUp() override;

    // The POSTs the server read.
    static std::size_t Posts(const ScriptedTlsServer& server);

    TRESTClient m_client;
    TRESTRequest m_request;
    TRESTResponse m_response;
};
