/*
 * Runs TIniFile and the IniReadString and IniWriteString helpers against real files in a temporary
 * folder: how keys and sections are matched, how values are trimmed and unquoted, where a write
 * places a key, and how each line's encoding and line break come through a write. Tests write raw
 * bytes with writeBytes and compare the whole file after a write with readBytes, so each case
 * states its exact input and output. The last tests put a regular file, a folder or a named pipe
 * where the file or its folder should be. With the last argument true IniWriteString does not
 * throw on a failed write; with false it throws EIniFileException.
 */
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/Exceptions.h"
#include "core/IniFile.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"

using testing::StrEq;
using testing::ThrowsMessage;

namespace {

class IniFileTest : public testing::Test
{
protected:
    // Paths lie in m_dir, a fresh temporary folder for each test that is removed with the fixture;
    // the default name is the INI file the tests use.
    QString path(const QString& name = QStringLiteral("CalmoraRNDS.ini")) const { return m_dir.filePath(name); }

    // A failing ASSERT here only returns from this helper, not from the test that called it; that
    // is how gtest treats fatal assertions in subroutines.
    void writeBytes(const QString& file, const QByteArray& bytes) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray readBytes(const QString& file) const
    {
        QFile f(file);
        // Gives an empty array when the file cannot be opened, so a missing file and an empty one
        // compare alike.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// Writes each UTF-16 code unit as two bytes in the chosen order, with no byte-order mark; for
// example 'é', U+00E9, becomes E9 00 little-endian and 00 E9 big-endian.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const auto low = static_cast<char>(c.unicode() & 0xFF);
        const auto high = static_cast<char>(c.unicode() >> 8);
        bytes.append(littleEndian ? low : high);
        bytes.append(littleEndian ? high : low);
    }
    return bytes;
}

QByteArray utf16le(const QString& text)
{
    // Prefixes the little-endian byte-order mark FF FE.
    return QByteArray("\xFF\xFE", 2) + utf16(text, true);
}
QByteArray utf16be(const QString& text)
{
    // Prefixes the big-endian byte-order mark FE FF.
    return QByteArray("\xFE\xFF", 2) + utf16(text, false);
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
    // 3000 characters, more than the 2047 a read returns, so the case shows the value cut after
    // the first 2047.
    const QString longValue(3000, u'x');
    // Only one pair of matching outer quotes is removed, after the blanks and tabs around the
    // value are trimmed. Quotes that do not match, or a lone quote, are kept. A commented line, a
    // missing key and a missing section all yield the default passed in. Bytes that are not valid
    // UTF-8 are read as Windows-1252, where 0x80 is the euro sign.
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
        // Each case overwrites the same path and reads through a new TIniFile, so nothing from an
        // earlier case is seen.
        writeBytes(path(), c.file);
        EXPECT_EQ(TIniFile(path()).ReadString(c.section, c.key, u"default"_qs), c.expected);
    }
}

TEST_F(IniFileTest, MissingFileGivesTheDefault)
{
    EXPECT_EQ(TIniFile(path()).ReadString(u"RNDS"_qs, u"k"_qs, u"d"_qs), u"d"_qs);
    EXPECT_EQ(IniReadString(path(), u"RNDS"_qs, u"k"_qs, u"d"_qs, true), u"d"_qs);
    // Reading a file that does not exist must not create it.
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
    // Cases: a new file gets the section and key; a value is written as given, blanks included. An
    // existing key is rewritten in place as "name=value" while its section header keeps its text.
    // A new key goes after the section's last key, before the blank line. A missing section comes
    // last after a blank line. Line feeds alone stay line feeds. Each CR and each LF inside a
    // value becomes a blank, so "a\r\n[Evil]\nz=1" is written as "a  [Evil] z=1".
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
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, because an empty before-text means the case starts with no file at all.
        QFile::remove(path());
        if (!c.before.isEmpty())
            writeBytes(path(), c.before);
        TIniFile(path()).WriteString(u"RNDS"_qs, c.key, c.value);
        EXPECT_EQ(readBytes(path()), c.after);
    }
}

struct ValueRead
{
    QString section;
    QString key;
    QString expected;
};

struct EncodingCase
{
    const char* name;
    QByteArray before;
    QString key; // written in the section RNDS
    QString value;
    QByteArray after;
    QList<ValueRead> reads; // after the write
};

TEST_F(IniFileTest, EachLineKeepsItsEncodingThroughAWrite)
{
    // Lines that are not written keep their bytes. The written line is UTF-8 unless the file is
    // UTF-16, where it takes the file's byte order. A Windows-1252 file gets its new line as
    // UTF-8: "2ª" becomes 32 C2 AA. A bare CR line end is kept. When the last line has no break, a
    // break is put before the added key and none after it.
    const EncodingCase cases[] = {
        {"UTF-8",
         "[RNDS]\r\ncmbLoc=D\xC3\xA9ltoide Direito\r\nedtLot=L1\r\n",
         u"edtLot"_qs,
         u"Pará"_qs,
         "[RNDS]\r\ncmbLoc=D\xC3\xA9ltoide Direito\r\nedtLot=Par\xC3\xA1\r\n",
         {{u"RNDS"_qs, u"cmbLoc"_qs, u"Déltoide Direito"_qs}, {u"RNDS"_qs, u"edtLot"_qs, u"Pará"_qs}}},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF[RNDS]\r\ncmbLoc=D\xC3\xA9ltoide\r\n",
         u"edtLot"_qs,
         u"Pará"_qs,
         "\xEF\xBB\xBF[RNDS]\r\ncmbLoc=D\xC3\xA9ltoide\r\nedtLot=Par\xC3\xA1\r\n",
         {{u"RNDS"_qs, u"cmbLoc"_qs, u"Déltoide"_qs}, {u"RNDS"_qs, u"edtLot"_qs, u"Pará"_qs}}},
        {"Windows-1252 with a final line break",
         "[RNDS]\r\nedtLot=Par\xE1\r\ncmbLoc=Delt\xF3ide \x80\r\n",
         u"edtDos"_qs,
         u"2ª"_qs,
         "[RNDS]\r\nedtLot=Par\xE1\r\ncmbLoc=Delt\xF3ide \x80\r\nedtDos=2\xC2\xAA\r\n",
         {{u"RNDS"_qs, u"edtLot"_qs, u"Pará"_qs},
          {u"RNDS"_qs, u"cmbLoc"_qs, u"Deltóide €"_qs},
          {u"RNDS"_qs, u"edtDos"_qs, u"2ª"_qs}}},
        // The last byte would start a UTF-8 sequence that never ends.
        {"Windows-1252 without a final line break",
         "[RNDS]\r\ncmbLoc=Delt\xF3ide\r\nedtLot=Par\xE1",
         u"cmbLoc"_qs,
         u"Glúteo"_qs,
         "[RNDS]\r\ncmbLoc=Gl\xC3\xBAteo\r\nedtLot=Par\xE1",
         {{u"RNDS"_qs, u"cmbLoc"_qs, u"Glúteo"_qs}, {u"RNDS"_qs, u"edtLot"_qs, u"Pará"_qs}}},
        {"key added after a last line without a break",
         "[RNDS]\r\nedtLot=Par\xE1",
         u"edtDos"_qs,
         u"1"_qs,
         "[RNDS]\r\nedtLot=Par\xE1\r\nedtDos=1",
         {{u"RNDS"_qs, u"edtLot"_qs, u"Pará"_qs}, {u"RNDS"_qs, u"edtDos"_qs, u"1"_qs}}},
        {"one hand-edited Windows-1252 line among UTF-8 lines",
         "[RNDS]\r\ncmbLoc=D\xC3\xA9ltoide Direito\r\n\r\n[Notas]\r\nobs=revis\xE3o\r\n",
         u"edtLot"_qs,
         u"Pará"_qs,
         "[RNDS]\r\ncmbLoc=D\xC3\xA9ltoide Direito\r\nedtLot=Par\xC3\xA1\r\n\r\n[Notas]\r\nobs=revis\xE3o\r\n",
         {{u"RNDS"_qs, u"cmbLoc"_qs, u"Déltoide Direito"_qs},
          {u"RNDS"_qs, u"edtLot"_qs, u"Pará"_qs},
          {u"Notas"_qs, u"obs"_qs, u"revisão"_qs}}},
        {"each line keeps its own line break",
         "[RNDS]\na=\xE1\r\nb=2\rc=3\n",
         u"b"_qs,
         u"9"_qs,
         "[RNDS]\na=\xE1\r\nb=9\rc=3\n",
         {{u"RNDS"_qs, u"a"_qs, u"á"_qs}, {u"RNDS"_qs, u"c"_qs, u"3"_qs}}},
        {"UTF-16 little-endian",
         utf16le(u"[RNDS]\r\ncmbLoc=Déltoide Direito\r\nedtLot=L1\r\n"_qs),
         u"edtLot"_qs,
         u"Pará €"_qs,
         utf16le(u"[RNDS]\r\ncmbLoc=Déltoide Direito\r\nedtLot=Pará €\r\n"_qs),
         {{u"RNDS"_qs, u"cmbLoc"_qs, u"Déltoide Direito"_qs}, {u"RNDS"_qs, u"edtLot"_qs, u"Pará €"_qs}}},
        {"UTF-16 big-endian",
         utf16be(u"[RNDS]\ncmbLoc=Déltoide\n"_qs),
         u"edtLot"_qs,
         u"Pará"_qs,
         utf16be(u"[RNDS]\ncmbLoc=Déltoide\nedtLot=Pará\n"_qs),
         {{u"RNDS"_qs, u"cmbLoc"_qs, u"Déltoide"_qs}, {u"RNDS"_qs, u"edtLot"_qs, u"Pará"_qs}}},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(), c.before);
        TIniFile ini(path());
        // The same object is read after the write, so its reads must reflect the new file and not
        // what it saw before.
        ini.WriteString(u"RNDS"_qs, c.key, c.value);
        EXPECT_EQ(readBytes(path()), c.after);
        for (const ValueRead& r : c.reads) {
            SCOPED_TRACE(r.key.toStdString());
            EXPECT_EQ(ini.ReadString(r.section, r.key, u"default"_qs), r.expected);
        }
    }
}

// A UTF-16 file cut short by a byte: "[S]", a line break, "k=" and half of a "v". What is written keeps
// in step with the file's characters; the stray byte stays apart, at the end.
TEST_F(IniFileTest, AUtf16FileOfOddLengthTakesAWriteInStep)
{
    struct Case
    {
        const char* name;
        QByteArray before;
        QString section;
        QByteArray after;
    };
    // 15 bytes are the byte-order mark, six characters of two bytes each, and one stray byte.
    // After a new section the file has 25 characters: 2 + 50 + 1 = 53 bytes. After a key added to
    // S it has 15 characters: 2 + 30 + 1 = 33. The stray byte always ends up last, and a "k=" line
    // that ended the file gains a break.
    const Case cases[] = {
        {"little-endian, a new section", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0v", 15), u"Geral"_qs,
         QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\n\0\n\0[\0G\0e\0r\0a\0l\0]\0\n\0C\0e\0r\0t\0=\0a\0b\0c\0\n\0v", 53)},
        {"little-endian, a key added to the last section", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0v", 15), u"S"_qs,
         QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\n\0C\0e\0r\0t\0=\0a\0b\0c\0v", 33)},
        {"big-endian, a new section", QByteArray("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0", 15), u"Geral"_qs,
         QByteArray("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\n\0\n\0[\0G\0e\0r\0a\0l\0]\0\n\0C\0e\0r\0t\0=\0a\0b\0c\0\n\0", 53)},
        {"big-endian, a key added to the last section", QByteArray("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0", 15), u"S"_qs,
         QByteArray("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\n\0C\0e\0r\0t\0=\0a\0b\0c\0", 33)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(), c.before);
        // The half code unit is not part of the text, so k reads as empty rather than the default.
        const QString before = TIniFile(path()).ReadString(u"S"_qs, u"k"_qs, u"default"_qs);
        EXPECT_EQ(before, QString());

        TIniFile(path()).WriteString(c.section, u"Cert"_qs, u"abc"_qs);

        EXPECT_EQ(readBytes(path()), c.after);
        // A new object rereads the file from disk, so the checks do not depend on anything cached
        // by the writer.
        const TIniFile fresh(path());
        EXPECT_EQ(fresh.ReadString(c.section, u"Cert"_qs, u"default"_qs), u"abc"_qs);
        EXPECT_EQ(fresh.ReadString(u"S"_qs, u"k"_qs, u"default"_qs), before);
        EXPECT_TRUE(fresh.SectionExists(u"S"_qs));
    }
}

TEST_F(IniFileTest, ValueWithLineBreaksAddsNoKeyOrSection)
{
    TIniFile ini(path());
    ini.WriteString(u"RNDS"_qs, u"edtLot"_qs, u"L1\r\ncmbVac=injected\r\n[Evil]\r\nx=1"_qs);
    EXPECT_FALSE(ini.ValueExists(u"RNDS"_qs, u"cmbVac"_qs));
    EXPECT_FALSE(ini.SectionExists(u"Evil"_qs));
    // Each CR LF in the value became two blanks, so the injected key and section stay inside the
    // edtLot value.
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
    // The parent of this path is a regular file, so the INI file can be neither created nor
    // written there.
    const QString file = path(u"notAFolder/CalmoraRNDS.ini"_qs);

    EXPECT_NO_THROW(IniWriteString(file, u"RNDS"_qs, u"k"_qs, u"v"_qs, true));
    EXPECT_THAT([&] { IniWriteString(file, u"RNDS"_qs, u"k"_qs, u"v"_qs, false); },
                ThrowsMessage<EIniFileException>(StrEq((u"Unable to write to "_qs + file).toStdString())));
    // Nothing was written, so a read falls back to the default.
    EXPECT_EQ(IniReadString(file, u"RNDS"_qs, u"k"_qs, u"d"_qs, false), u"d"_qs);
}

TEST_F(IniFileTest, FileThatCannotBeReadIsNotOverwritten)
{
    // A name taken by a folder: nothing can be read, and nothing of it may be lost.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"CalmoraRNDS.ini"_qs));
    // The folder is left in place after the failed write, and a later read yields the default.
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
    // Opened before the write, so it holds the old file whatever the write does to the name.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    TIniFile(path()).WriteString(u"RNDS"_qs, u"edtLot"_qs, u"L2"_qs);

    // After the rename this descriptor still refers to the old file, so it reads the old bytes in
    // full.
    EXPECT_EQ(reader.readAll(), old);
    EXPECT_EQ(readBytes(path()), "[RNDS]\r\nedtCNES=1234567\r\nedtLot=L2\r\n");
    // Hidden entries are listed too, so a leftover temporary file named with a leading dot would
    // also fail the check.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"CalmoraRNDS.ini"_qs});
}

TEST_F(IniFileTest, ANamedPipeInPlaceOfTheFileIsNeitherReadNorReplaced)
{
    // Opening a named pipe for reading blocks until something opens it for writing, so a plain
    // open of this path could hang.
    const QByteArray fifo = QFile::encodeName(path());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    struct Outcome
    {
        QString read;
        bool ignoredWriteThrew = false;
        bool writeThrewIniError = false;
    };
    // Run on another thread so that a call blocked on the pipe cannot hang the test itself.
    auto outcome = std::async(std::launch::async, [file = path()] {
        Outcome o;
        o.read = IniReadString(file, u"RNDS"_qs, u"edtLot"_qs, u"d"_qs, false);
        try {
            IniWriteString(file, u"RNDS"_qs, u"edtLot"_qs, u"L1"_qs, true);
        } catch (...) {
            o.ignoredWriteThrew = true;
        }
        try {
            IniWriteString(file, u"RNDS"_qs, u"edtLot"_qs, u"L1"_qs, false);
        } catch (const EIniFileException&) {
            o.writeThrewIniError = true;
        }
        return o;
    });
    if (outcome.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the pipe";
        // Play the other end of the pipe until the calls give up waiting for it.
        while (outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            // Opening the pipe for reading and writing without blocking supplies the missing other
            // end, so a blocked open in the worker returns.
            const int end = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
            if (end >= 0)
                ::close(end);
        }
    }
    const Outcome o = outcome.get();
    // The read gives the default, the write with errors ignored does not throw, and the strict
    // write throws EIniFileException.
    EXPECT_EQ(o.read, u"d"_qs);
    EXPECT_FALSE(o.ignoredWriteThrew);
    EXPECT_TRUE(o.writeThrewIniError);
    struct stat info;
    // lstat looks at the path itself without following it, so this shows the pipe was not replaced
    // by a regular file.
    ASSERT_EQ(::lstat(fifo.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace
