#pragma once

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/FormatSettings.h"

// The Brazilian date and time settings the library runs with, and "now" fixed at a chosen moment;
// both are put back when the test ends.
class BrazilianDates : public testing::Test
{
protected:
    explicit BrazilianDates(TDateTime now);

    void SetUp() override;
    void TearDown() override;

    // Moves "now" for the rest of the test.
    static void setNow(TDateTime now);

private:
    TDateTime m_now;
    TFormatSettings m_savedSettings;
    Clock::NowFunction m_savedClock;
};
