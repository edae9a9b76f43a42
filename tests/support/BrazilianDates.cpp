/*
 * Gives each test Brazilian date formats and a fixed clock, saving both in SetUp and restoring
 * them in TearDown.
 */
#include "BrazilianDates.h"

BrazilianDates::BrazilianDates(TDateTime now)
    : m_now(now)
{}

void BrazilianDates::SetUp()
{
    m_savedSettings = FormatSettings;
    FormatSettings.DateSeparator = u'/';
    FormatSettings.TimeSeparator = u':';
    FormatSettings.ShortDateFormat = QStringLiteral("dd/mm/yy");
    FormatSettings.TwoDigitYearCenturyWindow = 80;
    m_savedClock = Clock::SetNowFunction([now = m_now] { return now; });
}

void BrazilianDates::TearDown()
{
    FormatSettings = m_savedSettings;
    Clock::SetNowFunction(m_savedClock);
}

void BrazilianDates::setNow(TDateTime now)
{
    // Nothing is saved here: TearDown still restores the clock from before SetUp.
    Clock::SetNowFunction([now] { return now; });
}
