#include <climits>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>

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
    EXPECT_EQ(FormatDateTime(FormatSettings.LongDateFormat, EncodeDate(2025, 3, 5)), u"quarta, 05 de março de 2025"_qs);
    EXPECT_EQ(FormatSettings.LongDateFormat.size(), 28);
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

TEST(Exit, RemovesListedFontFilesAndFreesOnce)
{
    OVProcsVCLInitialize();
    QTemporaryDir dir;
    const QString kept = dir.filePath(u"kept.ttf"_qs);
    const QString listed = dir.filePath(u"listed.ttf"_qs);
    for (const QString& file : {kept, listed}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TempFonts = std::make_unique<TStringList>();
    TempFonts->Add(dir.filePath(u"gone.ttf"_qs)); // no longer there: the next is still removed
    TempFonts->Add(listed);

    OVProcsVCLFinalize();
    EXPECT_FALSE(QFile::exists(listed));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_EQ(TempFonts, nullptr);
    EXPECT_EQ(SystemMetric, nullptr);

    // The exit steps run once: a list made afterwards is left alone.
    TempFonts = std::make_unique<TStringList>();
    TempFonts->Add(kept);
    OVProcsVCLFinalize();
    EXPECT_TRUE(QFile::exists(kept));
    TempFonts.reset();
}

TEST(Exit, WithoutListNothingHappens)
{
    TempFonts.reset();
    EXPECT_NO_THROW(RemoveTempFonts());
    EXPECT_EQ(TempFonts, nullptr);
}

} // namespace
