/*
 * Prepares each submission test with fresh mock servers, the test certificate store, a fixed tick
 * count and the local servers, then submits doses and keeps what was raised.
 */
#include "DoseSubmissionTest.h"

#include <cstdint>

#include "core/Clock.h"
#include "core/Exceptions.h"
#include "SampleDose.h"
#include "TestCertificates.h"

void DoseSubmissionTest::SetUp()
{
    MockRnds::Instance().Reset();
    TestCertificates::Instance().UseTestHome();
    m_store.Open(QStringLiteral("MY"));
    // A fixed tick count makes runs repeatable; TearDown clears it with an empty function.
    Clock::SetTickCountFunction([] { return std::uint32_t{12345}; });
    m_action.SetServers({Rnds().AuthBaseUrl(), Rnds().ServicesBaseUrl(), Rnds().CaFile()});
}

void DoseSubmissionTest::TearDown()
{
    Clock::SetTickCountFunction({});
}

TImmunizationFields DoseSubmissionTest::Fields()
{
    TImmunizationFields f = SampleDose();
    f.RespInfo = QStringLiteral("123 456");
    f.Lot = QStringLiteral("L-1");
    return f;
}

QString DoseSubmissionTest::SubmitAndKeepTheMessage()
{
    try {
        m_action.Submit(Fields());
    } catch (const Exception& e) {
        // Only Exception is caught; anything else fails the test through gtest.
        return e.Message();
    }
    return QString();
}

QString DoseSubmissionTest::SubmitTo(const ScriptedTlsServer& services)
{
    // The scripted server's /api/ path becomes the base address, with the default services read
    // timeout.
    return SubmitTo(services.Url(QStringLiteral("/api/")), TRndsServers().ServicesReadTimeout);
}

QString DoseSubmissionTest::SubmitTo(const QString& servicesBaseUrl, int servicesReadTimeout)
{
    m_action.SetServers({Rnds().AuthBaseUrl(), servicesBaseUrl, Rnds().CaFile(), servicesReadTimeout});
    m_view.events.clear();
    m_view.response.clear();
    return SubmitAndKeepTheMessage();
}
