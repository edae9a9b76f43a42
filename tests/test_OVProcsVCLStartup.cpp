#include <climits>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QScreen>
#include <QStyle>

#include "Clock.h"
#include "DateConvert.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "SystemMetrics.h"

namespace {

const bool qtApp = QtTestApplication::Install();

using AppMessageBoxPointer = int (*)(const QString&, const QString&, int, int);

TEST(Startup, BrazilianSettingsForTheWholeRun)
{
    const TFormatSettings before = FormatSettings;
    OVProcsVCLInitialize();

    EXPECT_EQ(FormatDateTime(FormatSettings.ShortDateFormat, EncodeDate(2025, 3, 5)), u"05/03/25"_qs);
    const struct
    {
        int year, month, day;
        const char16_t* longDate;
    } longDates[] = {
        {2025, 3, 5, u"quarta, 05 de março de 2025"},
        {2023, 1, 1, u"domingo, 01 de janeiro de 2023"},
        {2024, 12, 31, u"terça, 31 de dezembro de 2024"},
        {2022, 8, 20, u"sábado, 20 de agosto de 2022"},
    };
    for (const auto& c : longDates) {
        SCOPED_TRACE(QString::fromUtf16(c.longDate).toStdString());
        EXPECT_EQ(FormatDateTime(FormatSettings.LongDateFormat, EncodeDate(c.year, c.month, c.day)),
                  QString::fromUtf16(c.longDate));
    }
    EXPECT_EQ(FormatDateTime(FormatSettings.LongTimeFormat, EncodeTime(14, 7, 9, 0)), u"14:07"_qs);
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
    EXPECT_EQ(FormatSettings.ThousandSeparator, u'.');
    EXPECT_EQ(FormatSettings.CurrencyString, u"R$"_qs);
    EXPECT_EQ(FormatSettings.ShortDayNames[6], u"sáb"_qs);
    EXPECT_EQ(FormatSettings.ShortMonthNames[1], u"fev"_qs);
    // What the user's locale gave stays.
    EXPECT_EQ(FormatSettings.ListSeparator, before.ListSeparator);
    EXPECT_EQ(FormatSettings.NormalizedLocaleName, before.NormalizedLocaleName);
    EXPECT_EQ(FormatSettings.EraInfo, before.EraInfo);

    // A change of the user's regional settings during the run changes nothing here.
    const QLocale previousLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &localeChange);
    QCoreApplication::processEvents();
    QLocale::setDefault(previousLocale);
    EXPECT_EQ(FormatDateTime(FormatSettings.ShortDateFormat, EncodeDate(2025, 3, 5)), u"05/03/25"_qs);
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');

    // The century window of 80 years around 2025.
    const auto previous = Clock::SetNowFunction([] { return EncodeDate(2025, 6, 1); });
    EXPECT_EQ(StrToDate(u"01/02/44"_qs), EncodeDate(2044, 2, 1));
    EXPECT_EQ(StrToDate(u"01/02/45"_qs), EncodeDate(1945, 2, 1));
    Clock::SetNowFunction(previous);
}

TEST(Startup, InstallsTheBoxRoutineAndMetricsOnceEach)
{
    OVProcsVCLInitialize();
    const AppMessageBoxPointer* routine = MessageBoxFunc().target<AppMessageBoxPointer>();
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(*routine, &AppMessageBox);
    ASSERT_NE(SystemMetric, nullptr);

    const TSystemMetric* metrics = SystemMetric.get();
    SetMessageBoxFunc({});
    OVProcsVCLInitialize(); // runs at most once: nothing is made or installed again
    EXPECT_EQ(SystemMetric.get(), metrics);
    EXPECT_FALSE(MessageBoxFunc());
    SetMessageBoxFunc(AppMessageBox);
}

TEST(SystemMetrics, NearestQtEquivalents)
{
    const TSystemMetric metrics;
    const QStyle* style = QApplication::style();
    EXPECT_EQ(metrics.VScroll().X, style->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_EQ(metrics.HScroll().Y, style->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_EQ(metrics.Icon(),
              (TPoint{style->pixelMetric(QStyle::PM_LargeIconSize), style->pixelMetric(QStyle::PM_LargeIconSize)}));
    EXPECT_EQ(metrics.FullScreen().X, QGuiApplication::primaryScreen()->availableGeometry().width());
    EXPECT_GT(metrics.MenuHeight(), 0);
    EXPECT_EQ(metrics.Cursor(), (TPoint{0, 0})); // the window manager's business on Linux
    EXPECT_EQ(GetMetricPair(SM_CXICON, 9999), (TPoint{style->pixelMetric(QStyle::PM_LargeIconSize), 0}));
}

TEST(SystemMetrics, ColorDepthSaturatesAtTheIntegerMaximum)
{
    const struct
    {
        int planes;
        int bits;
        int colours;
    } cases[] = {
        {1, 24, 16777216}, {1, 16, 65536},   {1, 8, 256},     {1, 1, 2}, {1, 30, 1 << 30},
        {1, 31, INT_MAX},  {1, 32, INT_MAX}, {4, 8, INT_MAX}, {0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planes << " x " << c.bits);
        const auto previous = SetDeviceCapsFunction([&c](int index) {
            return index == PLANES ? c.planes : index == BITSPIXEL ? c.bits : 0;
        });
        EXPECT_EQ(ScreenColorCount(), c.colours);
        EXPECT_EQ(TSystemMetric().ColorDepth(), c.colours);
        SetDeviceCapsFunction(previous);
    }
}

} // namespace
