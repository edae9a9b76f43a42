#include <gtest/gtest.h>
#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include "OV.Procs.VCL.h"
#include "QtTestMain.h"

// The exit steps run at most once per process, so they have an executable of their own: the
// start-up's tests need a process in which they have not run.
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

// Once the list is gone, nothing is deleted, not even a file the list named, and no list is made.
TEST(Exit, WithoutListNothingHappens)
{
    QTemporaryDir dir;
    const QString font = dir.filePath(u"font.ttf"_qs);
    const auto makeFont = [&font] { return QFile(font).open(QIODevice::WriteOnly); };
    ASSERT_TRUE(makeFont());
    TempFonts = std::make_unique<TStringList>();
    TempFonts->Add(font);
    RemoveTempFonts();
    ASSERT_FALSE(QFile::exists(font));

    ASSERT_TRUE(makeFont());
    RemoveTempFonts();
    EXPECT_TRUE(QFile::exists(font));
    EXPECT_EQ(TempFonts, nullptr);
}

} // namespace
