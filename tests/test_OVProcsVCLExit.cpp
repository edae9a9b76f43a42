#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "SystemMetrics.h"

// The unit's exit runs once per process and frees what start-up made, so it has a process of its
// own: the start-up tests beside it would find nothing left.
namespace {

const bool qtApp = QtTestApplication::Install();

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
