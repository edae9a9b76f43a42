#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include "FileVersion.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"

namespace {

// The build gives this test executable the file version 1.0.3.12.
QString ownExecutable() { return QFileInfo(u"/proc/self/exe"_qs).symLinkTarget(); }

TEST(FileVersion, ReadsTheNoteTheBuildWrote)
{
    const auto version = ReadFileVersion(ownExecutable());
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 0u);
    EXPECT_EQ(version->release, 3u);
    EXPECT_EQ(version->build, 12u);
}

struct VersionCase
{
    int parts;
    int minDigits;
    const char16_t* expected;
};

TEST(FileVersion, TextFollowsPartCountAndDigits)
{
    const VersionCase cases[] = {
        {0, 1, u"1.0.3.12"}, {4, 1, u"1.0.3.12"}, {2, 2, u"01.00"},    {0, 3, u"001.000.003.012"}, {3, 1, u"1.0.3"},
        {1, 1, u"1"},        {-1, 1, u"1"},       {7, 1, u"1.0.3.12"}, {0, 0, u"1.0.3.12"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "parts " << c.parts << ", digits " << c.minDigits);
        EXPECT_EQ(GetFileVersionStr(c.parts, ownExecutable(), c.minDigits), QString::fromUtf16(c.expected));
    }
}

TEST(FileVersion, EmptyNameMeansTheRunningExecutable) { EXPECT_EQ(GetFileVersionStr(0, QString(), 1), u"1.0.3.12"_qs); }

TEST(FileVersion, FilesWithoutTheNoteHaveNoVersion)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(u"leiame.txt"_qs);
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("versão 1.0.3.12\n");
    }
    // The executable cut short inside its headers: an ELF file whose tables point past its end.
    const QString truncated = dir.filePath(u"truncated"_qs);
    {
        QFile in(ownExecutable());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(200));
    }
    QStringList files{text, truncated, dir.filePath(u"missing"_qs), dir.path()};
    // A whole executable that was built without the note.
    const QString foreign = QStandardPaths::findExecutable(u"true"_qs);
    if (!foreign.isEmpty())
        files << foreign;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(ReadFileVersion(file).has_value());
        EXPECT_EQ(GetFileVersionStr(0, file, 1), QString());
    }
}

} // namespace
