// A received body made readable: inflated as its content coding says, then decoded by its charset.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/Exceptions.h"
#include "net/BodyDecoding.h"
#include "net/HttpReply.h"
#include "QtPrinters.h"

namespace {

constexpr int Gzip = 15 + 16;
constexpr int Zlib = 15;
constexpr int RawDeflate = -15;

// The data compressed as one stream: a gzip member, a zlib stream or a raw deflate stream.
QByteArray compressed(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "deflateInit2";
        return {};
    }
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The text's UTF-16 code units, unpaired surrogates and all, so that a failure shows each of them.
std::u16string units(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// Several gzip members in a row are one body: each is inflated and the outputs joined. Whatever
// follows the last stream and is no member of its own (garbage, zeros, a member cut short) leaves
// the body incomplete: what inflated is kept, and the reason says why it fell short.
TEST(BodyDecodingInflate, EveryGzipMemberIsInflatedAndWhatFollowsTheLastIsAFault)
{
    const QByteArray first = "{\"resourceType\":\"Bundle\",";
    const QByteArray second = "\"entry\":[" + QByteArray(300, '7') + "]}";
    const QByteArray both = "{\"resourceType\":\"Bundle\",\"entry\":[" + QByteArray(300, '7') + "]}";
    const QByteArray member1 = compressed(first, Gzip);
    const QByteArray member2 = compressed(second, Gzip);
    const QByteArray garbage = "garbage!";
    const QByteArray incomplete = "The compressed response is incomplete";
    const struct
    {
        const char* name;
        QByteArray encoding;
        QByteArray body;
        // What inflates: at least the first, at most a prefix of the second (a stream cut inside
        // its data may give part of what it held).
        QByteArray atLeast;
        QByteArray atMost;
        QByteArray failure; // empty when the body inflated whole
    } cases[] = {
        {"one member", "gzip", member1, first, first, ""},
        {"two members", "gzip", member1 + member2, both, both, ""},
        {"two members, named x-gzip", "x-gzip", member1 + member2, both, both, ""},
        {"three members, one of them empty", "gzip", member1 + compressed("", Gzip) + member2, both, both, ""},
        {"an empty body", "gzip", "", "", "", ""},
        {"a member, then garbage", "gzip", member1 + garbage, first, first,
         "The compressed response has 8 bytes after its end that are no gzip member"},
        {"two members, then garbage", "gzip", member1 + member2 + garbage, both, both,
         "The compressed response has 8 bytes after its end that are no gzip member"},
        {"a member, then zeros", "gzip", member1 + QByteArray(4, '\0'), first, first,
         "The compressed response has 4 bytes after its end that are no gzip member"},
        {"a member, then the first byte of another", "gzip", member1 + member2.left(1), first, first, incomplete},
        {"a member, then another cut inside its header", "gzip", member1 + member2.left(6), first, first, incomplete},
        {"a member, then another cut inside its data", "gzip", member1 + member2.left(member2.size() / 2), first, both,
         incomplete},
        {"a member, then another cut before its checksum", "gzip", member1 + member2.left(member2.size() - 8), first,
         both, incomplete},
        {"a zlib stream", "deflate", compressed(first, Zlib), first, first, ""},
        {"a raw deflate stream", "deflate", compressed(first, RawDeflate), first, first, ""},
        {"an empty body, deflate", "deflate", "", "", "", ""},
        {"a zlib stream, then garbage", "deflate", compressed(first, Zlib) + garbage, first, first,
         "The compressed response has 8 bytes after its end"},
        {"a raw deflate stream, then garbage", "deflate", compressed(first, RawDeflate) + garbage, first, first,
         "The compressed response has 8 bytes after its end"},
        {"a zlib stream of nothing, then garbage", "deflate", compressed("", Zlib) + garbage, "", "",
         "The compressed response has 8 bytes after its end"},
        {"two zlib streams", "deflate", compressed(first, Zlib) + compressed(second, Zlib), first, first,
         "The compressed response has " + QByteArray::number(compressed(second, Zlib).size()) + " bytes after its end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString failure = QStringLiteral("not set");
        const QByteArray out = net::InflateBodyPrefix(c.body, c.encoding, &failure);
        EXPECT_TRUE(out.startsWith(c.atLeast)) << out.toStdString();
        EXPECT_TRUE(c.atMost.startsWith(out)) << out.toStdString();
        EXPECT_EQ(failure, QString::fromLatin1(c.failure));
        if (c.failure.isEmpty())
            EXPECT_EQ(net::InflateBody(c.body, c.encoding), out);
        else
            EXPECT_THROW(net::InflateBody(c.body, c.encoding), Exception);
    }
}

// The limit on an inflated body holds for all its members together.
TEST(BodyDecodingInflate, TheSizeLimitCountsEveryMember)
{
    const QByteArray half = compressed(QByteArray(net::MaxBodySize / 2, 'a'), Gzip);
    QString failure = QStringLiteral("not set");
    EXPECT_EQ(net::InflateBodyPrefix(half + half, "gzip", &failure).size(), net::MaxBodySize);
    EXPECT_EQ(failure, QString());

    const QByteArray one = compressed("b", Gzip);
    const QByteArray out = net::InflateBodyPrefix(half + half + one, "gzip", &failure);
    EXPECT_LE(out.size(), net::MaxBodySize);
    EXPECT_TRUE(out.startsWith(QByteArray(net::MaxBodySize / 2, 'a')));
    EXPECT_EQ(failure, QStringLiteral("The compressed response is too large"));
    EXPECT_THROW(net::InflateBody(half + half + one, "gzip"), Exception);
}

TEST(BodyDecodingCharsets, TheBodyIsDecodedByTheCharsetItDeclares)
{
    struct Case
    {
        const char* contentType;
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {"text/plain; charset=iso-8859-15", "\xA4 \xE7", QStringLiteral("\u20AC \u00E7")},
        {"text/plain; charset=ISO-8859-1", "\xA4 \xE7", QStringLiteral("\u00A4 \u00E7")},
        {"text/plain; charset=windows-1250", "\x8A\xB9", QStringLiteral("\u0160\u0105")},
        {"text/plain; charset=\"KOI8-R\"", "\xC1", QStringLiteral("\u0430")},
        {"application/json; charset=utf-16", QByteArray("\0A\0\xE7", 4), QStringLiteral("A\u00E7")},
        {"application/json; charset=utf-16",
         QByteArray("\xFF\xFE"
                    "A\0\xE7\0",
                    6),
         QStringLiteral("A\u00E7")},
        {"application/json; charset=utf-16", QByteArray("\xFE\xFF\0A", 4), QStringLiteral("A")},
        {"application/json; charset=UTF-16LE", QByteArray("A\0\xE7\0", 4), QStringLiteral("A\u00E7")},
        {"application/json; charset=utf-32", QByteArray("\0\0\0A", 4), QStringLiteral("A")},
        {"text/plain; charset=utf-8", "a\xC3\xA7\xC3\xA3o", QStringLiteral("a\u00E7\u00E3o")},
        {"text/plain", "a\xC3\xA7\xC3\xA3o", QStringLiteral("a\u00E7\u00E3o")},
        {"text/plain; charset=x-no-such-charset", "a\xC3\xA7", QStringLiteral("a\u00E7")},
        {"text/plain; charset=iso-8859-15", "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(net::DecodeBody(c.body, c.contentType), c.text);
    }
}

// Every name of UTF-16 and UTF-32 that gives no byte order reads a body without a byte-order mark as
// big-endian; a mark, when there is one, decides and is no text. The names with an order keep it.
// A last character cut short is one U+FFFD.
TEST(BodyDecodingCharsets, EveryNameOfUtf16AndUtf32ReadsAsItsByteOrder)
{
    const std::vector<const char*> utf16 = {"utf-16",         "UTF-16",  "utf16",   "utf_16",      "UTF16",
                                            "ucs-2",          "UCS2",    "ucs_2",   "unicode",     "csUnicode",
                                            "UCS-2",          "Unicode", "csUTF16", "unicode-1-1", "iso-10646-ucs-2",
                                            "ISO-10646-UCS-2"};
    const std::vector<const char*> utf32 = {"utf-32", "UTF-32",  "utf32",  "utf_32", "UTF32",          "ucs-4",
                                            "UCS4",   "csUTF32", "csUCS4", "ucs_4",  "iso-10646-ucs-4"};
    const std::vector<const char*> utf16be = {"utf-16be", "UTF-16BE",    "utf16be",   "utf_16_be", "ucs-2be",
                                              "UCS2BE",   "unicodeFFFE", "csUTF16BE", "UnicodeBig"};
    const std::vector<const char*> utf16le = {"utf-16le", "UTF-16LE",    "utf16le",   "utf_16le",     "ucs-2le",
                                              "UCS2LE",   "unicodeFEFF", "csUTF16LE", "UnicodeLittle"};
    const std::vector<const char*> utf32be = {"utf-32be", "UTF32BE", "utf_32be", "csUTF32BE", "ucs-4be"};
    const std::vector<const char*> utf32le = {"utf-32le", "UTF32LE", "utf_32le", "csUTF32LE", "ucs-4le"};
    const QString braces = QStringLiteral("{}");
    const QString cut = QStringLiteral("{}\uFFFD");
    const struct
    {
        const char* what;
        const std::vector<const char*>& labels;
        QByteArray body;
        QString text;
    } cases[] = {
        {"no mark", utf16, QByteArray("\0{\0}", 4), braces},
        {"big-endian mark", utf16, QByteArray("\xFE\xFF\0{\0}", 6), braces},
        {"little-endian mark", utf16, QByteArray("\xFF\xFE{\0}\0", 6), braces},
        {"a stray last byte", utf16, QByteArray("\0{\0}\0", 5), cut},
        {"a stray last byte after a mark", utf16, QByteArray("\xFF\xFE{\0}\0\xE7", 7), cut},
        {"a mark alone", utf16, QByteArray("\xFF\xFE", 2), QString()},
        {"a pair of surrogates", utf16, QByteArray("\xD8\x3D\xDE\x00", 4), QStringLiteral("\U0001F600")},
        {"no mark", utf32, QByteArray("\0\0\0{\0\0\0}", 8), braces},
        {"big-endian mark", utf32, QByteArray("\0\0\xFE\xFF\0\0\0{\0\0\0}", 12), braces},
        {"little-endian mark", utf32, QByteArray("\xFF\xFE\0\0{\0\0\0}\0\0\0", 12), braces},
        {"one stray byte", utf32, QByteArray("\0\0\0{\0\0\0}\0", 9), cut},
        {"two stray bytes", utf32, QByteArray("\0\0\0{\0\0\0}\0\0", 10), cut},
        {"three stray bytes", utf32, QByteArray("\0\0\0{\0\0\0}\0\0\0", 11), cut},
        {"beyond Unicode and a surrogate", utf32, QByteArray("\0\x11\0\0\0\0\xD8\0\0\x01\xF6\0", 12),
         QStringLiteral("\uFFFD\uFFFD\U0001F600")},
        {"named big-endian", utf16be, QByteArray("\0{\0}", 4), braces},
        {"named big-endian, its own mark", utf16be, QByteArray("\xFE\xFF\0{\0}", 6), braces},
        {"named big-endian, a stray byte", utf16be, QByteArray("\0{\0}\x7B", 5), cut},
        {"named little-endian", utf16le, QByteArray("{\0}\0", 4), braces},
        {"named little-endian, its own mark", utf16le, QByteArray("\xFF\xFE{\0}\0", 6), braces},
        {"named little-endian, a stray byte", utf16le, QByteArray("{\0}\0{", 5), cut},
        {"named big-endian", utf32be, QByteArray("\0\0\0{\0\0\0}", 8), braces},
        {"named big-endian, stray bytes", utf32be, QByteArray("\0\0\0{\0\0\0}\0\0", 10), cut},
        {"named little-endian", utf32le, QByteArray("{\0\0\0}\0\0\0", 8), braces},
        {"named little-endian, a stray byte", utf32le, QByteArray("{\0\0\0}\0\0\0{", 9), cut},
    };
    for (const auto& c : cases) {
        for (const char* label : c.labels) {
            SCOPED_TRACE(std::string(label) + ": " + c.what);
            EXPECT_EQ(net::DecodeBody(c.body, QByteArray("application/json; charset=") + label), c.text);
        }
    }
}

TEST(BodyDecodingCharsets, BytesTheCharsetDoesNotHaveBecomeReplacementCharacters)
{
    // 0x81 is unassigned in windows-1250; a lone 0xE7 cannot start an EUC-JP character.
    EXPECT_EQ(net::DecodeBody("a\x81z", "text/plain; charset=windows-1250"), QStringLiteral("a\uFFFDz"));
    EXPECT_EQ(net::DecodeBody("a\xE7", "text/plain; charset=euc-jp"), QStringLiteral("a\uFFFD"));
}

// Whatever the charset, a sequence of bytes that is broken (not a character of the charset) or cut
// short (by the end of the body, or by a byte that cannot go on with it) reads as exactly one
// U+FFFD, and decoding goes on with the next byte that may start a character.
TEST(BodyDecodingCharsets, EachBrokenOrCutSequenceIsOneReplacementCharacter)
{
    const struct
    {
        const char* contentType;
        QByteArray body;
        std::u16string text;
    } cases[] = {
        // UTF-8, the default.
        {"text/plain", "ab\xE2\x82", u"ab\uFFFD"},
        {"text/plain; charset=utf-8", "ab\xE2\x82", u"ab\uFFFD"},
        {"text/plain; charset=utf8", "ab\xE2\x82", u"ab\uFFFD"},
        {"text/plain; charset=UTF_8", "ab\xE2\x82", u"ab\uFFFD"},
        {"text/plain", "\xE2\x82\xAC\xF0\x9F\x98", u"\u20AC\uFFFD"},
        {"text/plain", "a\xE2\x82z", u"a\uFFFDz"},
        {"text/plain", "a\xC3\xC3\xA7", u"a\uFFFD\u00E7"},
        {"text/plain", "a\xC0\xAFz", u"a\uFFFDz"},
        {"text/plain", "a\xE0\x80\xAFz", u"a\uFFFDz"},
        {"text/plain", "a\xF0\x80\x80\xAFz", u"a\uFFFDz"},
        {"text/plain", "a\x80z", u"a\uFFFDz"},
        {"text/plain", "a\x80\xBFz", u"a\uFFFD\uFFFDz"},
        {"text/plain", "a\xC3\xA7\xA7z", u"a\u00E7\uFFFDz"},
        {"text/plain", "a\xED\xA0\x80z", u"a\uFFFDz"},
        {"text/plain", "a\xED\xA0\xBD\xED\xB8\x80z", u"a\uFFFD\uFFFDz"},
        {"text/plain", "a\xF4\x90\x80\x80z", u"a\uFFFDz"},
        {"text/plain", "a\xF5\x80\x80\x80z", u"a\uFFFDz"},
        {"text/plain", "a\xFE\xFFz", u"a\uFFFD\uFFFDz"},
        {"text/plain", "a\xC3\xA7\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", u"a\u00E7\U0001F600\U0010FFFF"},
        {"text/plain", "a\xF8\x88\x80\x80\x80z", u"a\uFFFDz"},
        {"text/plain", "\xEF\xBB\xBFzz\xEF\xBB\xBF", u"zz\uFEFF"},
        // UTF-16 under any name.
        {"application/json; charset=utf-16", QByteArray("\xD8\x3D\0A", 4), u"\uFFFDA"},
        {"application/json; charset=utf-16", QByteArray("\xDE\0\0A", 4), u"\uFFFDA"},
        {"application/json; charset=utf-16", QByteArray("\0A\xD8\x3D", 4), u"A\uFFFD"},
        {"application/json; charset=utf-16", QByteArray("\0A\xD8\x3D\xDE", 5), u"A\uFFFD"},
        {"application/json; charset=utf-16", QByteArray("\0A\0", 3), u"A\uFFFD"},
        {"application/json; charset=utf-16", QByteArray("\xD8\x3D\xD8\x3D\xDE\0", 6), u"\uFFFD\U0001F600"},
        {"application/json; charset=utf-16", QByteArray("\xDE\0\xD8\x3D", 4), u"\uFFFD\uFFFD"},
        {"application/json; charset=utf-16", QByteArray("\xFF\xFE\0\xDC\x41\0", 6), u"\uFFFDA"},
        {"application/json; charset=utf-16be", QByteArray("\xDC\0\xD8\x3D\xDE\0", 6), u"\uFFFD\U0001F600"},
        {"application/json; charset=utf-16le", QByteArray("\x3D\xD8\x41\0", 4), u"\uFFFDA"},
        {"application/json; charset=utf-16le", QByteArray("A\0\x3D\xD8", 4), u"A\uFFFD"},
        {"application/json; charset=ucs-2", QByteArray("\xD8\x3D\0A", 4), u"\uFFFDA"},
        {"application/json; charset=unicodeFFFE", QByteArray("\0A\xDB\xFF", 4), u"A\uFFFD"},
        // Other charsets, through the system's converter.
        {"text/plain; charset=shift_jis", "a\x88\x9F", u"a\u4E9C"},
        {"text/plain; charset=shift_jis", "a\x88", u"a\uFFFD"},
        {"text/plain; charset=shift_jis", "a\x88z", u"a\uFFFDz"},
        {"text/plain; charset=shift_jis", "a\x88\xFFz", u"a\uFFFDz"},
        {"text/plain; charset=shift_jis", "a\xA0z", u"a\uFFFDz"},
        {"text/plain; charset=euc-jp", "a\xB0\xA1", u"a\u4E9C"},
        {"text/plain; charset=euc-jp", "a\xB0", u"a\uFFFD"},
        {"text/plain; charset=euc-jp", "a\xB0z", u"a\uFFFDz"},
        {"text/plain; charset=euc-jp", "a\xA9\xA1z", u"a\uFFFDz"},
        {"text/plain; charset=euc-jp", "a\xA9\xA1\xB0\xA1", u"a\uFFFD\u4E9C"},
        {"text/plain; charset=euc-jp", "a\xFFz", u"a\uFFFDz"},
        {"text/plain; charset=euc-jp", "a\x8F\xB0", u"a\uFFFD"},
        {"text/plain; charset=euc-jp", "a\x8F\xA2\xA1z", u"a\uFFFDz"},
        {"text/plain; charset=windows-1250", "a\x81\xE8", u"a\uFFFD\u010D"},
        // A broken byte leaves the shift state as it was: the second kana is read as the first.
        {"text/plain; charset=iso-2022-jp", "\x1B$B$+\x80$+\x1B(BA", u"\u304B\uFFFD\u304BA"},
        // One byte, one character: nothing to cut.
        {"text/plain; charset=windows-1252", "a\x80\x81", u"a\u20AC\u0081"},
        {"text/plain; charset=iso-8859-1", "a\x80\xE7", u"a\u0080\u00E7"},
        {"text/plain; charset=us-ascii", "a\xE7", u"a\u00E7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contentType) + ", " + c.body.toHex(' ').toStdString());
        EXPECT_EQ(units(net::DecodeBody(c.body, c.contentType)), c.text);
    }
}

// Some converters keep a character back until they see whether an accent follows to combine with
// it. Every character still comes out, in its place: at the end of the body, and before a broken
// byte that follows it; an accent after a broken byte has nothing to combine with.
TEST(BodyDecodingCharsets, ACharacterKeptBackForAnAccentComesOutInItsPlace)
{
    const struct
    {
        const char* contentType;
        QByteArray body;
        std::u16string text;
    } cases[] = {
        {"text/plain; charset=windows-1258", "abc", u"abc"},
        {"text/plain; charset=windows-1255", "\xE7", u"\u05D7"},
        {"text/plain; charset=tcvn5712-1", "abc", u"abc"},
        {"text/plain; charset=windows-1258", "a\xCC", u"\u00E0"},
        {"text/plain; charset=windows-1258", "a\x81z", u"a\uFFFDz"},
        {"text/plain; charset=windows-1258", "a\x81\xCC", u"a\uFFFD\u0300"},
        {"text/plain; charset=windows-1255", "\xE7\xCA", u"\u05D7\uFFFD"},
        {"text/plain; charset=windows-1255", "\xE7\x81\xE7", u"\u05D7\uFFFD\u05D7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contentType) + ", " + c.body.toHex(' ').toStdString());
        EXPECT_EQ(units(net::DecodeBody(c.body, c.contentType)), c.text);
    }
}

// A body cut inside a character leaves nothing behind for the next body to complete.
TEST(BodyDecodingCharsets, NoBodyCarriesOverIntoTheNext)
{
    const struct
    {
        const char* contentType;
        QByteArray cut;
        QByteArray rest;
        std::u16string restText;
    } cases[] = {
        {"text/plain", "a\xE2\x82", "\xAC", u"\uFFFD"},
        {"application/json; charset=utf-16", QByteArray("\0A\xD8\x3D", 4), QByteArray("\xDE\0", 2), u"\uFFFD"},
        {"application/json; charset=utf-16", QByteArray("\0A\0", 3), QByteArray("B", 1), u"\uFFFD"},
        {"text/plain; charset=shift_jis", "a\x88", "\x9F", u"\uFFFD"},
        {"text/plain; charset=euc-jp", "a\xB0", "\xA1z", u"\uFFFDz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contentType) + ", " + c.cut.toHex(' ').toStdString());
        net::DecodeBody(c.cut, c.contentType);
        EXPECT_EQ(units(net::DecodeBody(c.rest, c.contentType)), c.restText);
    }
}

// A charset's name may come with blanks around it, inside or outside one pair of quotes, double or
// single; the name is the same.
TEST(BodyDecodingCharsets, TheCharsetNameIsReadWithoutBlanksAndQuotes)
{
    const struct
    {
        const char* contentType;
        QByteArray body;
        std::u16string text;
    } cases[] = {
        {"application/json; charset=\"utf-16 \"", QByteArray("\0{\0}", 4), u"{}"},
        {"application/json; charset=\" utf-16\"", QByteArray("\0{\0}", 4), u"{}"},
        {"application/json; charset= \"UTF-16\"", QByteArray("\0{\0}", 4), u"{}"},
        {"application/json; charset='utf-16'", QByteArray("\0{\0}", 4), u"{}"},
        {"application/json; charset=utf-16 ", QByteArray("\0{\0}", 4), u"{}"},
        {"application/json; charset=\t\"\tutf-16\t\"\t", QByteArray("\0{\0}", 4), u"{}"},
        {"application/json;charset=' UTF-16LE ' ", QByteArray("{\0}\0", 4), u"{}"},
        {"text/plain; charset='iso-8859-15'", "\xA4", u"\u20AC"},
        {"text/plain; charset=\" windows-1252 \"", "\x80", u"\u20AC"},
        {"text/plain; charset=' shift_jis'", "\x88\x9F", u"\u4E9C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(units(net::DecodeBody(c.body, c.contentType)), c.text);
    }
}

} // namespace
