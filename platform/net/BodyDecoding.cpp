#include "net/BodyDecoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#include <iconv.h>
#include <zlib.h>

#include <QStringConverter>

#include "core/Exceptions.h"
#include "core/Windows1252.h"
#include "net/HttpReply.h"

namespace net {

namespace {

QByteArray mediaType(const QByteArray& contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

QByteArrayView withoutBlanks(QByteArrayView text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// The charset's name in lower case. Servers put blanks around it, inside its quotes as well as
// outside, and quote it with either mark; none of that is part of the name.
QByteArray charsetOf(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray& part = parts[i];
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArrayView value = withoutBlanks(QByteArrayView(part).sliced(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = withoutBlanks(value.sliced(1, value.size() - 2));
        return value.toByteArray().toLower();
    }
    return {};
}

// The Unicode forms by the names a server may give them.
enum class ByteOrder
{
    FromMark, // the byte-order mark says; big-endian without one
    Big,
    Little
};

struct UnicodeForm
{
    int unitSize;
    ByteOrder order;
};

std::optional<UnicodeForm> unicodeFormOf(QByteArray charset)
{
    struct Label
    {
        const char* name; // lower case, without "-" and "_"
        UnicodeForm form;
    };
    static constexpr Label labels[] = {
        {"utf16", {2, ByteOrder::FromMark}},       {"csutf16", {2, ByteOrder::FromMark}},
        {"ucs2", {2, ByteOrder::FromMark}},        {"iso10646ucs2", {2, ByteOrder::FromMark}},
        {"csunicode", {2, ByteOrder::FromMark}},   {"unicode", {2, ByteOrder::FromMark}},
        {"unicode11", {2, ByteOrder::FromMark}},   {"csunicode11", {2, ByteOrder::FromMark}},
        {"utf16be", {2, ByteOrder::Big}},          {"csutf16be", {2, ByteOrder::Big}},
        {"ucs2be", {2, ByteOrder::Big}},           {"unicodebig", {2, ByteOrder::Big}},
        {"unicodefffe", {2, ByteOrder::Big}},      {"utf16le", {2, ByteOrder::Little}},
        {"csutf16le", {2, ByteOrder::Little}},     {"ucs2le", {2, ByteOrder::Little}},
        {"unicodelittle", {2, ByteOrder::Little}}, {"unicodefeff", {2, ByteOrder::Little}},
        {"utf32", {4, ByteOrder::FromMark}},       {"csutf32", {4, ByteOrder::FromMark}},
        {"ucs4", {4, ByteOrder::FromMark}},        {"iso10646ucs4", {4, ByteOrder::FromMark}},
        {"csucs4", {4, ByteOrder::FromMark}},      {"utf32be", {4, ByteOrder::Big}},
        {"csutf32be", {4, ByteOrder::Big}},        {"ucs4be", {4, ByteOrder::Big}},
        {"utf32le", {4, ByteOrder::Little}},       {"csutf32le", {4, ByteOrder::Little}},
        {"ucs4le", {4, ByteOrder::Little}},
    };
    charset.removeIf([](char c) { return c == '-' || c == '_'; });
    for (const Label& label : labels) {
        if (charset == label.name)
            return label.form;
    }
    return std::nullopt;
}

// Each decoder below is stateless: it reads one whole body, and whatever is broken or cut short in
// it (a sequence that is no character of the charset, or a character the end of the body or a byte
// that cannot go on with it cuts short) is one U+FFFD.

// A sequence is a lead byte and the continuation bytes (0x80 .. 0xBF) its form announces, up to the
// first byte that cannot continue it. One that is broken (overlong, a surrogate, beyond U+10FFFF, the
// old five- and six-byte forms) or cut short is one U+FFFD, however many bytes it holds; a byte that
// starts no sequence (a stray continuation byte, 0xFE, 0xFF) is one too. A byte-order mark at the
// start is not text.
QString decodeUtf8(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // No sequence gives more UTF-16 units than it has bytes.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto byteAt = [&bytes](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    qsizetype i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byteAt(i++);
        if (lead < 0x80) {
            *out++ = lead;
            continue;
        }
        int length = 1;
        char32_t code = 0;
        if (lead >= 0xC0 && lead < 0xFE) {
            length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
            code = lead & (0x7F >> length);
        }
        int taken = 1;
        while (taken < length && i < bytes.size() && (byteAt(i) & 0xC0) == 0x80) {
            code = code << 6 | (byteAt(i++) & 0x3F);
            ++taken;
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool valid = length > 1 && length <= 4 && taken == length && code >= least[length] && code <= 0x10FFFF &&
                           (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            *out++ = QChar::ReplacementCharacter;
        } else if (code > 0xFFFF) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else {
            *out++ = static_cast<char16_t>(code);
        }
    }
    text.truncate(out - reinterpret_cast<const char16_t*>(text.constData()));
    return text;
}

// A surrogate that is not one of a pair is one U+FFFD; so is a last unit cut short, together with
// a high surrogate just before it, whose pair it may have begun.
QString decodeUtf16(QByteArrayView bytes, bool little)
{
    const qsizetype units = bytes.size() / 2;
    const auto unitAt = [&bytes, little](qsizetype k) {
        const auto first = static_cast<unsigned char>(bytes[2 * k]);
        const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
        return static_cast<char16_t>(little ? second << 8 | first : first << 8 | second);
    };
    QString text(units + 1, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    bool cutPair = false;
    for (qsizetype k = 0; k < units; ++k) {
        const char16_t unit = unitAt(k);
        if (QChar::isHighSurrogate(unit) && k + 1 < units && QChar::isLowSurrogate(unitAt(k + 1))) {
            *out++ = unit;
            *out++ = unitAt(++k);
        } else if (QChar::isSurrogate(unit)) {
            *out++ = QChar::ReplacementCharacter;
            cutPair = QChar::isHighSurrogate(unit) && k + 1 == units;
        } else {
            *out++ = unit;
        }
    }
    if (bytes.size() % 2 != 0 && !cutPair)
        *out++ = QChar::ReplacementCharacter;
    text.truncate(out - reinterpret_cast<const char16_t*>(text.constData()));
    return text;
}

// Code points beyond Unicode and surrogates, which UTF-32 cannot carry, become U+FFFD.
QString decodeUtf32(QByteArrayView bytes, bool little)
{
    QString text;
    text.reserve(bytes.size() / 4);
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        const auto at = [&](qsizetype k) { return char32_t(static_cast<unsigned char>(bytes[i + k])); };
        const char32_t u =
            little ? at(0) | at(1) << 8 | at(2) << 16 | at(3) << 24 : at(0) << 24 | at(1) << 16 | at(2) << 8 | at(3);
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
            text += QChar::ReplacementCharacter;
        } else {
            const auto units = QChar::fromUcs4(u);
            text += QStringView(units);
        }
    }
    return text;
}

// UTF-16 and UTF-32 under a name that gives no byte order are big-endian, unless a byte-order mark
// says otherwise; a mark is not part of the text. Bytes short of a whole last unit become U+FFFD.
QString decodeUnicode(QByteArrayView body, UnicodeForm form)
{
    const bool wide = form.unitSize == 4;
    const QByteArrayView bigMark = wide ? QByteArrayView("\0\0\xFE\xFF", 4) : QByteArrayView("\xFE\xFF", 2);
    const QByteArrayView littleMark = wide ? QByteArrayView("\xFF\xFE\0\0", 4) : QByteArrayView("\xFF\xFE", 2);
    bool little = form.order == ByteOrder::Little;
    if (form.order == ByteOrder::FromMark && body.startsWith(littleMark))
        little = true;
    const QByteArrayView mark = little ? littleMark : bigMark;
    if (body.startsWith(mark))
        body = body.sliced(mark.size());

    if (!wide)
        return decodeUtf16(body, little);
    const qsizetype whole = body.size() - body.size() % form.unitSize;
    QString text = decodeUtf32(body.first(whole), little);
    if (whole < body.size())
        text += QChar::ReplacementCharacter;
    return text;
}

using Converter = std::unique_ptr<void, decltype(&iconv_close)>;

Converter openConverter(const QByteArray& charset)
{
    const iconv_t converter = iconv_open("UTF-8", charset.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return Converter(nullptr, &iconv_close);
    return Converter(converter, &iconv_close);
}

// How many bytes at the start of rest make the sequence the converter refused. The converter says
// only where a broken sequence starts, so a fresh one (probe) is fed one byte more at a time: a
// byte that starts no character is a sequence of one; otherwise the sequence runs up to the byte
// that broke it, and takes that byte too unless it is ASCII, which is read again as itself (as the
// multibyte charsets of the web do: a lead byte before a quote or a newline is more likely a stray
// than the start of a character with that byte).
qsizetype brokenLength(iconv_t probe, QByteArrayView rest)
{
    constexpr qsizetype longest = 8;
    for (qsizetype k = 1; k <= std::min(rest.size(), longest); ++k) {
        iconv(probe, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(rest.data());
        std::size_t inLeft = static_cast<std::size_t>(k);
        std::array<char, 64> sink{};
        char* out = sink.data();
        std::size_t outLeft = sink.size();
        if (iconv(probe, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) || in != rest.data())
            break;
        if (errno == EINVAL)
            continue;
        if (errno != EILSEQ || k == 1)
            break;
        return static_cast<unsigned char>(rest[k - 1]) < 0x80 ? k - 1 : k;
    }
    return 1;
}

// Whether the converter keeps a character back until it sees what follows: glibc's windows-1255,
// windows-1258 and TCVN do so, in case an accent comes to combine with it, and give it up only
// with the next character or when flushed. They are all one byte a character, so each byte is
// tried alone.
bool holdsCharactersBack(iconv_t probe)
{
    bool holds = false;
    for (int value = 0; value < 256 && !holds; ++value) {
        iconv(probe, nullptr, nullptr, nullptr, nullptr);
        char byte = static_cast<char>(value);
        char* in = &byte;
        std::size_t inLeft = 1;
        std::array<char, 16> sink{};
        char* out = sink.data();
        std::size_t outLeft = sink.size();
        if (iconv(probe, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || outLeft != sink.size())
            continue;
        iconv(probe, nullptr, nullptr, &out, &outLeft);
        holds = outLeft != sink.size();
    }
    iconv(probe, nullptr, nullptr, nullptr, nullptr);
    return holds;
}

// Whatever the converter still holds, appended to out; the converter starts afresh after it.
void flushInto(iconv_t converter, QByteArray& out)
{
    std::array<char, 64> chunk{};
    char* next = chunk.data();
    std::size_t outLeft = chunk.size();
    iconv(converter, nullptr, nullptr, &next, &outLeft);
    out.append(chunk.data(), static_cast<qsizetype>(chunk.size() - outLeft));
}

// Any other charset the system's converter knows; nothing when it knows none of that name.
// A character the converter holds back is taken at the end of the body, and before the U+FFFD of
// a sequence broken or cut short after it, so that it keeps its place and no accent past the
// broken bytes combines with it. A converter that holds nothing back is not flushed in mid-body:
// one with shift states (ISO-2022-JP) would lose its state.
std::optional<QString> decodeWithIconv(const QByteArray& body, const QByteArray& charset)
{
    const Converter converter = openConverter(charset);
    if (!converter)
        return std::nullopt;
    Converter probe(nullptr, &iconv_close);
    bool holdsBack = false;
    bool cutShort = false;
    QByteArray out;
    std::array<char, 4096> chunk{};
    char* in = const_cast<char*>(body.constData());
    std::size_t inLeft = static_cast<std::size_t>(body.size());
    while (inLeft > 0) {
        char* next = chunk.data();
        std::size_t outLeft = chunk.size();
        const std::size_t done = iconv(converter.get(), &in, &inLeft, &next, &outLeft);
        const int error = errno;
        out.append(chunk.data(), static_cast<qsizetype>(chunk.size() - outLeft));
        if (done != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        if (error != EILSEQ) {
            cutShort = true; // by the end of the body
            break;
        }
        if (!probe) {
            probe = openConverter(charset);
            holdsBack = probe && holdsCharactersBack(probe.get());
        }
        if (holdsBack)
            flushInto(converter.get(), out);
        out.append("\xEF\xBF\xBD");
        const qsizetype skip =
            probe ? brokenLength(probe.get(), QByteArrayView(in, static_cast<qsizetype>(inLeft))) : 1;
        in += skip;
        inLeft -= static_cast<std::size_t>(skip);
    }
    flushInto(converter.get(), out);
    if (cutShort)
        out.append("\xEF\xBF\xBD");
    return QString::fromUtf8(out);
}

struct Inflated
{
    QByteArray out;
    // Why the data stopped short of a good end (corrupt, cut, too large, followed by other bytes);
    // empty when it ended in good order.
    QString failure;
    // Whether a whole stream (a gzip member, for gzip) was read.
    bool ended = false;
};

// Whether what follows a gzip member starts another: its magic bytes, or the first of them when
// the body ends there.
bool startsGzipMember(QByteArrayView rest)
{
    return rest.startsWith("\x1F\x8B") || rest == "\x1F";
}

// Inflates as far as the data allows. gzip may send several members in a row, each a stream of its
// own, and they are one body; deflate is one stream. Bytes after the last stream make the body
// incomplete. gzip(1) skips zeros there, but a server has no reason to send them: they count as
// bytes after the end as well.
Inflated inflateWith(const QByteArray& body, int windowBits)
{
    Inflated result;
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        result.failure = QStringLiteral("Cannot inflate the response");
        return result;
    }
    const auto end = std::unique_ptr<z_stream, decltype(&inflateEnd)>(&stream, &inflateEnd);
    const bool gzip = windowBits > 15;

    std::array<char, 16384> chunk{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = static_cast<uInt>(body.size());
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            result.failure = QStringLiteral("The compressed response is corrupt");
            return result;
        }
        // The limit holds for all members together.
        const qsizetype produced = static_cast<qsizetype>(chunk.size() - stream.avail_out);
        if (produced > MaxBodySize - result.out.size()) {
            result.failure = QStringLiteral("The compressed response is too large");
            return result;
        }
        result.out.append(chunk.data(), produced);
        if (status == Z_STREAM_END) {
            result.ended = true;
            const QByteArrayView rest(reinterpret_cast<const char*>(stream.next_in), stream.avail_in);
            if (rest.isEmpty())
                return result;
            if (!gzip || !startsGzipMember(rest)) {
                const QString after =
                    QStringLiteral("The compressed response has %1 bytes after its end").arg(rest.size());
                result.failure = gzip ? after + QStringLiteral(" that are no gzip member") : after;
                return result;
            }
            if (inflateReset(&stream) != Z_OK) {
                result.failure = QStringLiteral("Cannot inflate the response");
                return result;
            }
            continue;
        }
        // Room left for output, yet all input taken: the stream wants more than came.
        if (stream.avail_in == 0 && stream.avail_out != 0) {
            result.failure = QStringLiteral("The compressed response is incomplete");
            return result;
        }
    }
}

// The body inflated as the encoding says, as far as it goes; an encoding that is not known
// leaves it as it is.
QByteArray inflateEncoded(const QByteArray& body, const QByteArray& contentEncoding, QString& failure)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (body.isEmpty())
        return body;
    Inflated inflated;
    if (encoding == "gzip" || encoding == "x-gzip") {
        inflated = inflateWith(body, 15 + 16);
    } else if (encoding == "deflate") {
        // "deflate" should be zlib-wrapped, but some servers send the raw stream: a zlib stream
        // that fails before giving anything is read again as a raw one.
        inflated = inflateWith(body, 15);
        if (!inflated.failure.isEmpty() && inflated.out.isEmpty() && !inflated.ended)
            inflated = inflateWith(body, -15);
    } else {
        return body;
    }
    failure = inflated.failure;
    return inflated.out;
}

} // namespace

QByteArray InflateBody(const QByteArray& body, const QByteArray& contentEncoding)
{
    QString failure;
    QByteArray out = InflateBodyPrefix(body, contentEncoding, &failure);
    if (!failure.isEmpty())
        throw Exception(failure);
    return out;
}

QByteArray InflateBodyPrefix(const QByteArray& body, const QByteArray& contentEncoding, QString* failure)
{
    QString why;
    QByteArray out = inflateEncoded(body, contentEncoding, why);
    if (failure)
        *failure = why;
    return out;
}

bool IsTextualContentType(const QByteArray& contentType)
{
    const QByteArray type = mediaType(contentType);
    if (type.isEmpty() || type.startsWith("text/"))
        return true;
    const qsizetype slash = type.indexOf('/');
    if (slash < 0 || type.left(slash) != "application")
        return false;
    const QByteArray subtype = type.mid(slash + 1);
    if (subtype == "javascript" || subtype == "ecmascript" || subtype == "x-www-form-urlencoded")
        return true;
    // application/json, application/fhir+json, application/json+fhir, application/xhtml+xml ...
    for (const QByteArray& token : subtype.split('+')) {
        if (token == "json" || token == "xml")
            return true;
    }
    return false;
}

QString DecodeBody(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        return decodeUtf8(body);
    if (charset == "windows-1252" || charset == "cp1252" || charset == "x-cp1252")
        return DecodeWindows1252(body);
    // A server that names ASCII and still sends bytes above 0x7F sends Latin-1 or its Windows page
    // nearly always: read as Latin-1, each such byte stays one character of its own.
    if (charset == "us-ascii" || charset == "ascii")
        return QString::fromLatin1(body);
    if (const std::optional<UnicodeForm> form = unicodeFormOf(charset))
        return decodeUnicode(body, *form);
    // Qt knows UTF-8 and Latin-1 under more names than these; the system's converter the rest.
    if (const auto encoding = QStringConverter::encodingForName(charset.constData())) {
        if (*encoding == QStringConverter::Utf8)
            return decodeUtf8(body);
        if (*encoding == QStringConverter::Latin1)
            return QString::fromLatin1(body);
    }
    if (std::optional<QString> text = decodeWithIconv(body, charset))
        return *text;
    return decodeUtf8(body);
}

} // namespace net
