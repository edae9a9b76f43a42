#include "core/IniFile.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "core/Exceptions.h"
#include "core/Windows1252.h"

namespace {

// A file with a UTF-16 byte-order mark is UTF-16 throughout. Any other file is 8-bit, and each of
// its lines is decoded on its own: a hand-edited line in the Windows code page must not turn the
// file's UTF-8 lines into mojibake, nor the other way round.
enum class Encoding
{
    EightBit,
    Utf16LE,
    Utf16BE
};

struct Line
{
    QString text;
    QByteArray bytes; // the text as the file holds it
    QByteArray end;   // the line break as the file holds it; empty on a last line without one
};

struct Contents
{
    Encoding encoding = Encoding::EightBit;
    QByteArray byteOrderMark;
    QList<Line> lines;
    // The odd last byte of a UTF-16 file cut short (a full disk, a hand edit): half a character that
    // belongs to no line. It stays the file's last byte, so that what is written before it stays in
    // step with the file's characters.
    QByteArray strayByte;
    // The break of new lines: the file's own, CR LF for a new file.
    QString lineBreak = QStringLiteral("\r\n");
};

QString decodeEightBitLine(QByteArrayView bytes)
{
    // Stateless, so that a sequence cut short at the end of the line counts as invalid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    // Lines written by the Windows profile functions are in the 8-bit code page.
    return utf8.hasError() ? DecodeWindows1252(bytes) : text;
}

QString decodeUtf16(Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// New text goes into an 8-bit file as UTF-8, into a UTF-16 file in its byte order.
QByteArray encode(Encoding encoding, const QString& text)
{
    if (encoding == Encoding::EightBit)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const auto low = static_cast<char>(c.unicode() & 0xFF);
        const auto high = static_cast<char>(c.unicode() >> 8);
        bytes.append(encoding == Encoding::Utf16LE ? low : high);
        bytes.append(encoding == Encoding::Utf16LE ? high : low);
    }
    return bytes;
}

Contents parse(const QByteArray& bytes)
{
    Contents c;
    if (bytes.startsWith("\xFF\xFE"))
        c.encoding = Encoding::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        c.encoding = Encoding::Utf16BE;
    if (c.encoding != Encoding::EightBit)
        c.byteOrderMark = bytes.left(2);
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        c.byteOrderMark = bytes.left(3);

    const qsizetype width = c.encoding == Encoding::EightBit ? 1 : 2;
    const auto unitAt = [&](qsizetype at) -> char16_t {
        const auto b = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
        switch (c.encoding) {
        case Encoding::Utf16LE:
            return char16_t(b(at) | b(at + 1) << 8);
        case Encoding::Utf16BE:
            return char16_t(b(at) << 8 | b(at + 1));
        default:
            return b(at);
        }
    };

    bool breakSeen = false;
    qsizetype size = bytes.size();
    qsizetype begin = c.byteOrderMark.size();
    if ((size - begin) % width != 0) {
        c.strayByte = bytes.right(1);
        --size;
    }
    while (begin < size) {
        qsizetype at = begin;
        while (at < size && unitAt(at) != u'\n' && unitAt(at) != u'\r')
            at += width;
        qsizetype next = at;
        if (at < size) {
            const bool crlf = unitAt(at) == u'\r' && at + 2 * width <= size && unitAt(at + width) == u'\n';
            next = at + (crlf ? 2 : 1) * width;
            if (!breakSeen && (crlf || unitAt(at) == u'\n')) {
                breakSeen = true;
                c.lineBreak = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
            }
        }
        Line line;
        line.bytes = bytes.sliced(begin, at - begin);
        line.end = bytes.sliced(at, next - at);
        line.text =
            c.encoding == Encoding::EightBit ? decodeEightBitLine(line.bytes) : decodeUtf16(c.encoding, line.bytes);
        c.lines.append(std::move(line));
        begin = next;
    }
    return c;
}

QByteArray serialize(const Contents& c)
{
    QByteArray bytes = c.byteOrderMark;
    for (const Line& line : c.lines)
        bytes += line.bytes + line.end;
    return bytes + c.strayByte;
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

SectionSpan findSection(const QList<Line>& lines, const QString& section)
{
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines.at(i).text);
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

qsizetype findKey(const QList<Line>& lines, const SectionSpan& span, const QString& ident)
{
    if (span.header < 0)
        return -1;
    for (qsizetype i = span.first; i < span.end; ++i) {
        const auto key = keyName(lines.at(i).text);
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

// The file's lines; nothing for a missing file; an exception-free failure for an unreadable one.
enum class ReadResult
{
    Ok,
    Missing,
    Failed
};

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

ReadResult readFile(const QString& fileName, Contents& contents)
{
    const QByteArray path = QFile::encodeName(fileName);
    const auto missingOrFailed = [] {
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    };
    // Only a regular file is read: opening a pipe or a device in its place could wait for ever or
    // never end. The check is made again on what was opened, in case the name changed in between,
    // and the open itself does not wait.
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return missingOrFailed();
    if (!S_ISREG(info.st_mode))
        return ReadResult::Failed;
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return missingOrFailed();
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return ReadResult::Failed;

    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Failed;
        }
        bytes.append(chunk, n);
    }
    contents = parse(bytes);
    return ReadResult::Ok;
}

[[noreturn]] void writeError(const QString& fileName)
{
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(fileName));
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : m_fileName(std::move(fileName))
{}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    Contents c;
    if (readFile(m_fileName, c) != ReadResult::Ok)
        return defaultValue;
    const qsizetype line = findKey(c.lines, findSection(c.lines, section), ident);
    return line < 0 ? defaultValue : valueOf(c.lines.at(line).text);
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
    const QByteArray lineBreak = encode(c.encoding, c.lineBreak);
    const auto newLine = [&](const QString& text) { return Line{text, encode(c.encoding, text), lineBreak}; };
    // Every line not replaced keeps its bytes, its encoding and its own line break.
    const SectionSpan span = findSection(c.lines, section);
    const qsizetype existing = findKey(c.lines, span, ident);
    if (existing >= 0) {
        Line& line = c.lines[existing];
        line.text = keyLine;
        line.bytes = encode(c.encoding, keyLine);
    } else if (span.header >= 0) {
        // After the section's last non-blank line, so the blank line before the next section stays.
        qsizetype at = span.end;
        while (at > span.first && trimBlanks(c.lines.at(at - 1).text).isEmpty())
            --at;
        if (at == c.lines.size() && c.lines.constLast().end.isEmpty()) {
            // A file that ends without a line break still does.
            c.lines.last().end = lineBreak;
            c.lines.append(Line{keyLine, encode(c.encoding, keyLine), {}});
        } else {
            c.lines.insert(at, newLine(keyLine));
        }
    } else {
        if (!c.lines.isEmpty()) {
            if (c.lines.constLast().end.isEmpty())
                c.lines.last().end = lineBreak;
            if (!trimBlanks(c.lines.constLast().text).isEmpty())
                c.lines.append(newLine(QString()));
        }
        c.lines.append(newLine(u'[' + oneLine(trimBlanks(section)) + u']'));
        c.lines.append(newLine(keyLine));
    }

    QSaveFile file(m_fileName);
    // A writable file in a folder that is not still takes the value, written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        writeError(m_fileName);
    const QByteArray bytes = serialize(c);
    if (file.write(bytes) != bytes.size() || !file.commit())
        writeError(m_fileName);
}
