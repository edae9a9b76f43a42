#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include "core/FileVersion.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"

namespace {

// The build gives this test executable the file version 1.0.3.12.
QString ownExecutable()
{
    return QFileInfo(u"/proc/self/exe"_qs).symLinkTarget();
}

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

TEST(FileVersion, EmptyNameMeansTheRunningExecutable)
{
    EXPECT_EQ(GetFileVersionStr(0, QString(), 1), u"1.0.3.12"_qs);
}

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

// A file whose reads are counted, and refused past a budget so that a scan gone wild ends at once.
class CountingDevice : public QBuffer
{
    Q_OBJECT

public:
    CountingDevice(const QByteArray& bytes, int budget)
        : m_budget(budget)
    {
        setData(bytes);
    }
    int Reads() const { return m_reads; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        return ++m_reads > m_budget ? -1 : QBuffer::readData(data, maxSize);
    }

private:
    int m_budget;
    int m_reads = 0;
};

void append(QByteArray& bytes, const void* data, std::size_t size)
{
    bytes.append(static_cast<const char*>(data), size);
}

// A 64-bit ELF file of this machine: the header, a run of zero bytes, optionally the version note
// of 4.3.2.1, then section headers, every one a note section; all but the last name the zero run,
// the last names the version note (or the zero run too when there is none).
QByteArray craftedElf(std::size_t zeroBytes, int sectionCount, bool withVersion)
{
    QByteArray file(sizeof(Elf64_Ehdr), '\0');
    const quint64 zerosAt = file.size();
    file.append(QByteArray(static_cast<qsizetype>(zeroBytes), '\0'));
    const quint64 noteAt = file.size();
    if (withVersion) {
        const Elf64_Nhdr header{8, 16, 1};
        append(file, &header, sizeof header);
        file.append("Calmora\0", 8);
        const std::uint32_t parts[4] = {4, 3, 2, 1};
        append(file, parts, sizeof parts);
    }
    const quint64 noteSize = file.size() - noteAt;

    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? ELFDATA2LSB : ELFDATA2MSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof(Elf64_Ehdr);
    eh.e_shoff = file.size();
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = static_cast<Elf64_Half>(sectionCount);
    std::memcpy(file.data(), &eh, sizeof eh);

    for (int i = 0; i < sectionCount; ++i) {
        Elf64_Shdr sh{};
        sh.sh_type = SHT_NOTE;
        const bool versionSection = withVersion && i == sectionCount - 1;
        sh.sh_offset = versionSection ? noteAt : zerosAt;
        sh.sh_size = versionSection ? noteSize : zeroBytes;
        append(file, &sh, sizeof sh);
    }
    return file;
}

struct CraftedCase
{
    const char* name;
    std::size_t zeroBytes;
    int sectionCount;
    bool withVersion;
};

TEST(FileVersion, ACraftedFileIsReadWithBoundedWork)
{
    // Scanning every header's range note by note would take millions of reads for each of these.
    const CraftedCase cases[] = {
        {"many sections naming one run of zeros, the note after them", 7200, 2000, true},
        {"one section naming a megabyte of zeros", 1 << 20, 1, false},
        {"many sections naming one megabyte of zeros", 1 << 20, 1000, false},
    };
    constexpr int budget = 20000;
    for (const CraftedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = craftedElf(c.zeroBytes, c.sectionCount, c.withVersion);
        CountingDevice device(bytes, budget);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const auto version = ReadFileVersion(device);
        EXPECT_LE(device.Reads(), budget);
        EXPECT_EQ(version.has_value(), c.withVersion);
        if (c.withVersion && version) {
            EXPECT_EQ(version->major, 4u);
            EXPECT_EQ(version->build, 1u);
            // The same file on disk, through the version text.
            QTemporaryDir dir;
            QFile file(dir.filePath(u"crafted"_qs));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
            file.close();
            EXPECT_EQ(GetFileVersionStr(0, file.fileName(), 1), u"4.3.2.1"_qs);
        }
    }
}

} // namespace

#include "test_FileVersion.moc"
