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

} // namespace
