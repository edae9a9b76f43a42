#include <climits>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QScreen>
#include <QStyle>

#include "core/Clock.h"
#include "core/DateConvert.h"
#include "core/DateUtils.h"
#include "core/FormatSettings.h"
#include "gui/SystemMetrics.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"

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

// The values the tests' platform gives: the offscreen platform's one 800 x 800 screen of 32 bits,
// Qt's Fusion style at 96 dpi.
TEST(SystemMetrics, NearestQtEquivalents)
{
    ASSERT_EQ(QApplication::style()->name(), u"fusion"_qs);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 800));

    const TSystemMetric metrics;
    const struct
    {
        const char* name;
        TPoint value;
        TPoint expected;
    } pairs[] = {
        // Scroll bar arrows are square, as wide as the bar.
        {"HScroll", metrics.HScroll(), {14, 14}},
        {"VScroll", metrics.VScroll(), {14, 14}},
        {"Thumb", metrics.Thumb(), {26, 26}},
        {"Border", metrics.Border(), {1, 1}},
        {"Frame", metrics.Frame(), {4, 4}},
        {"DlgFrame", metrics.DlgFrame(), {4, 4}},
        {"Bitmap", metrics.Bitmap(), {19, 19}},
        {"Icon", metrics.Icon(), {32, 32}},
        // The whole width; the height less one caption.
        {"FullScreen", metrics.FullScreen(), {800, 800 - 24}},
        // Qt's double-click distance of 5 pixels either way.
        {"DoubleClick", metrics.DoubleClick(), {10, 10}},
        // The window manager's business on Linux.
        {"Cursor", metrics.Cursor(), {0, 0}},
        {"Min", metrics.Min(), {0, 0}},
        {"MinTrack", metrics.MinTrack(), {0, 0}},
        {"IconSpacing", metrics.IconSpacing(), {0, 0}},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.value, p.expected);
    }
    EXPECT_EQ(metrics.CaptionHeight(), 24);
    // 32 bits of colour count more than an int holds.
    EXPECT_EQ(metrics.ColorDepth(), INT_MAX);
    // A menu bar holds a line of text and more.
    EXPECT_GT(metrics.MenuHeight(), QFontMetrics(QApplication::font()).height());
    // Each half of a pair is read by its own index.
    EXPECT_EQ(GetMetricPair(SM_CXICON, SM_CXCURSOR), (TPoint{32, 0}));
    EXPECT_EQ(GetMetricPair(SM_CXCURSOR, SM_CYCAPTION), (TPoint{0, 24}));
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
