#include "IniFile.h"

#include <array>
#include <optional>

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "Exceptions.h"

namespace {

// Bytes 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> cp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += (b >= 0x80 && b <= 0x9F) ? QChar(cp1252High[b - 0x80]) : QChar(static_cast<char16_t>(b));
    }
    return text;
}

QString decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16.decode(QByteArrayView(bytes).sliced(2));
    }
    QByteArrayView body(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    // Files written by the Windows profile functions are in the 8-bit code page.
    return utf8.hasError() ? fromWindows1252(body.toByteArray()) : text;
}

// The blanks the profile functions drop around names and values.
QString trimBlanks(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && (s.at(begin) == u' ' || s.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (s.at(end - 1) == u' ' || s.at(end - 1) == u'\t'))
        --end;
    return s.mid(begin, end - begin);
}

bool sameName(const QString& a, const QString& b)
{
    return trimBlanks(a).compare(trimBlanks(b), Qt::CaseInsensitive) == 0;
}

// A line break in a written name or value would start a line of its own, that is another key or
// section; it becomes a blank.
QString oneLine(QString s)
{
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

struct Contents
{
    QStringList lines;
    QString lineBreak = QStringLiteral("\r\n");
    bool endsWithBreak = true;
};

std::optional<QString> sectionName(const QString& line)
{
    const QString t = trimBlanks(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    return close < 0 ? t.mid(1) : t.mid(1, close - 1);
}

// The key of a key line, or nothing for a comment or a line without "=".
std::optional<QString> keyName(const QString& line)
{
    const QString t = trimBlanks(line);
    if (t.startsWith(u';'))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return t.left(eq);
}

// The lines of the section: [first, end) after its header; header is -1 when it is missing.
struct SectionSpan
{
    qsizetype header = -1;
    qsizetype first = 0;
    qsizetype end = 0;
};

SectionSpan findSection(const QStringList& lines, const QString& section)
{
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines.at(i));
        if (!name)
            continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(*name, section)) {
            span.header = i;
            span.first = i + 1;
        }
    }
    if (span.header >= 0)
        span.end = lines.size();
    return span;
}

qsizetype findKey(const QStringList& lines, const SectionSpan& span, const QString& ident)
{
    if (span.header < 0)
        return -1;
    for (qsizetype i = span.first; i < span.end; ++i) {
        const auto key = keyName(lines.at(i));
        if (key && sameName(*key, ident))
            return i;
    }
    return -1;
}

QString valueOf(const QString& line)
{
    QString value = trimBlanks(line.mid(line.indexOf(u'=') + 1));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(TIniFile::MaxValueLength);
}

Contents split(const QString& text)
{
    Contents c;
    if (text.isEmpty()) {
        return c;
    }
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak >= 0 && (firstBreak == 0 || text.at(firstBreak - 1) != u'\r'))
        c.lineBreak = QStringLiteral("\n");
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    c.endsWithBreak = normalized.endsWith(u'\n');
    if (c.endsWithBreak)
        normalized.chop(1);
    c.lines = normalized.split(u'\n');
    return c;
}

// The file's lines; nothing for a missing file; an exception-free failure for an unreadable one.
enum class ReadResult
{
    Ok,
    Missing,
    Failed
};

ReadResult readFile(const QString& fileName, Contents& contents)
{
    QFile file(fileName);
    if (!file.exists())
        return ReadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Failed;
    contents = split(decode(bytes));
    return ReadResult::Ok;
}

[[noreturn]] void writeError(const QString& fileName)
{
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(fileName));
}

} // namespace

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    Contents c;
    if (readFile(m_fileName, c) != ReadResult::Ok)
        return defaultValue;
    const qsizetype line = findKey(c.lines, findSection(c.lines, section), ident);
    return line < 0 ? defaultValue : valueOf(c.lines.at(line));
}

bool TIniFile::SectionExists(const QString& section) const
{
    Contents c;
    return readFile(m_fileName, c) == ReadResult::Ok && findSection(c.lines, section).header >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    Contents c;
    return readFile(m_fileName, c) == ReadResult::Ok && findKey(c.lines, findSection(c.lines, section), ident) >= 0;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    Contents c;
    // A file that is there but cannot be read is not overwritten: its other sections would be lost.
    if (readFile(m_fileName, c) == ReadResult::Failed)
        writeError(m_fileName);

    const QString keyLine = oneLine(trimBlanks(ident)) + u'=' + oneLine(value);
    const SectionSpan span = findSection(c.lines, section);
    const qsizetype existing = findKey(c.lines, span, ident);
    if (existing >= 0) {
        c.lines[existing] = keyLine;
    } else if (span.header >= 0) {
        // After the section's last non-blank line, so the blank line before the next section stays.
        qsizetype at = span.end;
        while (at > span.first && trimBlanks(c.lines.at(at - 1)).isEmpty())
            --at;
        c.lines.insert(at, keyLine);
    } else {
        if (!c.lines.isEmpty() && !trimBlanks(c.lines.constLast()).isEmpty())
            c.lines.append(QString());
        c.lines.append(u'[' + oneLine(trimBlanks(section)) + u']');
        c.lines.append(keyLine);
        c.endsWithBreak = true;
    }

    QString text = c.lines.join(c.lineBreak);
    if (c.endsWithBreak)
        text += c.lineBreak;

    QSaveFile file(m_fileName);
    // A writable file in a folder that is not still takes the value, written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        writeError(m_fileName);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        writeError(m_fileName);
}
