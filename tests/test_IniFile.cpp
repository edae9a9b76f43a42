#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Exceptions.h"
#include "IniFile.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"

namespace {

class IniFileTest : public testing::Test
{
protected:
    QString path(const QString& name = QStringLiteral("CalmoraRNDS.ini")) const { return m_dir.filePath(name); }

    void writeBytes(const QString& file, const QByteArray& bytes) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray readBytes(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

QByteArray utf16le(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

struct ReadCase
{
    const char* name;
    QByteArray file;
    QString section;
    QString key;
    QString expected;
};

TEST_F(IniFileTest, ReadsValuesByTheProfileRules)
{
    const QString longValue(3000, u'x');
    const ReadCase cases[] = {
        {"plain", "[RNDS]\r\nedtLot=ABC123\r\n", u"RNDS"_qs, u"edtLot"_qs, u"ABC123"_qs},
        {"names ignore case and blanks", "[ rnds ]\r\n CMBVAC = Vacina X \r\n", u"RNDS"_qs, u"cmbVac"_qs,
         u"Vacina X"_qs},
        {"blanks and tabs around the value", "[RNDS]\r\nk=\t  lote 7 \t\r\n", u"RNDS"_qs, u"k"_qs, u"lote 7"_qs},
        {"double quotes removed, inner blanks kept", "[RNDS]\r\nk=\"  dentro  \"\r\n", u"RNDS"_qs, u"k"_qs,
         u"  dentro  "_qs},
        {"single quotes removed", "[RNDS]\r\nk='x'\r\n", u"RNDS"_qs, u"k"_qs, u"x"_qs},
        {"one pair only", "[RNDS]\r\nk=\"\"x\"\"\r\n", u"RNDS"_qs, u"k"_qs, u"\"x\""_qs},
        {"quotes that do not match stay", "[RNDS]\r\nk=\"x'\r\n", u"RNDS"_qs, u"k"_qs, u"\"x'"_qs},
        {"a lone quote stays", "[RNDS]\r\nk=\"\r\n", u"RNDS"_qs, u"k"_qs, u"\""_qs},
        {"at most 2047 characters", "[RNDS]\r\nk=" + longValue.toUtf8() + "\r\n", u"RNDS"_qs, u"k"_qs,
         longValue.left(2047)},
        {"the key of another section is not read", "[A]\r\nk=1\r\n[RNDS]\r\nk=2\r\n", u"RNDS"_qs, u"k"_qs, u"2"_qs},
        {"the first of two equal keys", "[RNDS]\r\nk=1\r\nK=2\r\n", u"RNDS"_qs, u"k"_qs, u"1"_qs},
        {"a comment is no key", "[RNDS]\r\n;k=1\r\n", u"RNDS"_qs, u"k"_qs, u"default"_qs},
        {"an equals sign inside the value", "[RNDS]\r\nk=a=b\r\n", u"RNDS"_qs, u"k"_qs, u"a=b"_qs},
        {"line feeds alone", "[RNDS]\nk=v\n", u"RNDS"_qs, u"k"_qs, u"v"_qs},
        {"missing key", "[RNDS]\r\nother=1\r\n", u"RNDS"_qs, u"k"_qs, u"default"_qs},
        {"missing section", "[Outra]\r\nk=1\r\n", u"RNDS"_qs, u"k"_qs, u"default"_qs},
        {"Windows-1252", "[RNDS]\r\nk=Aplica\xE7\xE3o \x80\r\n", u"RNDS"_qs, u"k"_qs, u"Aplicação €"_qs},
        {"UTF-8", "[RNDS]\r\nk=Aplica\xC3\xA7\xC3\xA3o\r\n", u"RNDS"_qs, u"k"_qs, u"Aplicação"_qs},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[RNDS]\r\nk=\xC3\xA7\r\n", u"RNDS"_qs, u"k"_qs, u"ç"_qs},
        {"UTF-16 with a byte-order mark", utf16le(u"[RNDS]\r\nk=Aplicação\r\n"_qs), u"RNDS"_qs, u"k"_qs,
         u"Aplicação"_qs},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(), c.file);
        EXPECT_EQ(TIniFile(path()).ReadString(c.section, c.key, u"default"_qs), c.expected);
    }
}

TEST_F(IniFileTest, MissingFileGivesTheDefault)
{
    EXPECT_EQ(TIniFile(path()).ReadString(u"RNDS"_qs, u"k"_qs, u"d"_qs), u"d"_qs);
    EXPECT_EQ(IniReadString(path(), u"RNDS"_qs, u"k"_qs, u"d"_qs, true), u"d"_qs);
    EXPECT_FALSE(QFile::exists(path()));
}

struct WriteCase
{
    const char* name;
    QByteArray before; // empty: no file
    QString key;
    QString value;
    QByteArray after;
};

TEST_F(IniFileTest, WritesKeysInPlaceOrAtTheEndOfTheirSection)
{
    const WriteCase cases[] = {
        {"new file", "", u"edtLot"_qs, u" L1 "_qs, "[RNDS]\r\nedtLot= L1 \r\n"},
        {"replaced in place", "[RNDS]\r\na=1\r\nk=old\r\nb=2\r\n", u"k"_qs, u"new"_qs,
         "[RNDS]\r\na=1\r\nk=new\r\nb=2\r\n"},
        {"matched ignoring case and blanks", "[ rnds ]\r\n K = old\r\n", u"k"_qs, u"new"_qs, "[ rnds ]\r\nk=new\r\n"},
        {"end of a section that is not the last", "; clinic\r\n[RNDS]\r\na=1\r\n\r\n[Outra]\r\nx=9\r\n", u"k"_qs,
         u"v"_qs, "; clinic\r\n[RNDS]\r\na=1\r\nk=v\r\n\r\n[Outra]\r\nx=9\r\n"},
        {"section added after the others", "[Outra]\r\nx=9\r\n", u"k"_qs, u"v"_qs,
         "[Outra]\r\nx=9\r\n\r\n[RNDS]\r\nk=v\r\n"},
        {"line feeds kept", "[RNDS]\na=1\n", u"k"_qs, u"v"_qs, "[RNDS]\na=1\nk=v\n"},
        {"a value's line breaks become blanks", "[RNDS]\r\n", u"k"_qs, u"a\r\n[Evil]\nz=1"_qs,
         "[RNDS]\r\nk=a  [Evil] z=1\r\n"},
        {"written in UTF-8", "[RNDS]\r\nk=Aplica\xE7\xE3o\r\n", u"j"_qs, u"ç"_qs,
         "[RNDS]\r\nk=Aplica\xC3\xA7\xC3\xA3o\r\nj=\xC3\xA7\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        if (!c.before.isEmpty())
            writeBytes(path(), c.before);
        TIniFile(path()).WriteString(u"RNDS"_qs, c.key, c.value);
        EXPECT_EQ(readBytes(path()), c.after);
    }
}

TEST_F(IniFileTest, ValueWithLineBreaksAddsNoKeyOrSection)
{
    TIniFile ini(path());
    ini.WriteString(u"RNDS"_qs, u"edtLot"_qs, u"L1\r\ncmbVac=injected\r\n[Evil]\r\nx=1"_qs);
    EXPECT_FALSE(ini.ValueExists(u"RNDS"_qs, u"cmbVac"_qs));
    EXPECT_FALSE(ini.SectionExists(u"Evil"_qs));
    EXPECT_EQ(ini.ReadString(u"RNDS"_qs, u"edtLot"_qs, QString()), u"L1  cmbVac=injected  [Evil]  x=1"_qs);
}

TEST_F(IniFileTest, WrittenValueReadsBackTrimmed)
{
    // The field keeps the blanks typed around a lot; they are gone after the next start.
    IniWriteString(path(), u"RNDS"_qs, u"edtLot"_qs, u"  L-7  "_qs, false);
    EXPECT_EQ(IniReadString(path(), u"RNDS"_qs, u"edtLot"_qs, QString(), false), u"L-7"_qs);
}

TEST_F(IniFileTest, UnwritableFolder)
{
    // Tests run as root, so a folder is made unwritable by being a regular file.
    writeBytes(path(u"notAFolder"_qs), "x");
    const QString file = path(u"notAFolder/CalmoraRNDS.ini"_qs);

    EXPECT_NO_THROW(IniWriteString(file, u"RNDS"_qs, u"k"_qs, u"v"_qs, true));
    try {
        IniWriteString(file, u"RNDS"_qs, u"k"_qs, u"v"_qs, false);
        ADD_FAILURE() << "no EIniFileException";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), u"Unable to write to "_qs + file);
    }
    EXPECT_EQ(IniReadString(file, u"RNDS"_qs, u"k"_qs, u"d"_qs, false), u"d"_qs);
}

TEST_F(IniFileTest, FileThatCannotBeReadIsNotOverwritten)
{
    // A name taken by a folder: nothing can be read, and nothing of it may be lost.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"CalmoraRNDS.ini"_qs));
    EXPECT_THROW(TIniFile(path()).WriteString(u"RNDS"_qs, u"k"_qs, u"v"_qs), EIniFileException);
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_EQ(TIniFile(path()).ReadString(u"RNDS"_qs, u"k"_qs, u"d"_qs), u"d"_qs);
}

TEST_F(IniFileTest, RewriteReplacesTheFileWhole)
{
    // A reader that opened the file before a write still reads the whole old file: the new one is
    // written beside it and renamed over it, never truncated and rewritten in place.
    const QByteArray old = "[RNDS]\r\nedtCNES=1234567\r\nedtLot=L1\r\n";
    writeBytes(path(), old);
    QFile reader(path());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    TIniFile(path()).WriteString(u"RNDS"_qs, u"edtLot"_qs, u"L2"_qs);

    EXPECT_EQ(reader.readAll(), old);
    EXPECT_EQ(readBytes(path()), "[RNDS]\r\nedtCNES=1234567\r\nedtLot=L2\r\n");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"CalmoraRNDS.ini"_qs});
}

} // namespace
