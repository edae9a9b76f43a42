#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "net/TclCertificateStore.h"
#include "DoseSubmission.h"
#include "ImmunizationDocument.h"
#include "MockRnds.h"
#include "RecordingView.h"
#include "ScriptedTlsServer.h"

// The action alone, without a window, against the local servers (MockRnds), its view recording
// what it is told.
class DoseSubmissionTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A dose that passes every check.
    static TImmunizationFields Fields();
    static MockRnds& Rnds() { return MockRnds::Instance(); }

    // The message of what the submission raised; empty when it raised nothing.
    QString SubmitAndKeepTheMessage();
    // The same, with the document sent to that services server and the view's record cleared
    // first; the token still comes from the local authorisation server.
    QString SubmitTo(const ScriptedTlsServer& services);
    // The same, to the services server at that base address, which may stay silent for
    // servicesReadTimeout milliseconds.
    QString SubmitTo(const QString& servicesBaseUrl, int servicesReadTimeout);

    TclCertificateStore m_store;
    RecordingView m_view{m_store};
    TDoseSubmission m_action{m_view};
};
