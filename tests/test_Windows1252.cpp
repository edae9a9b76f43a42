#include <gtest/gtest.h>

#include "core/Windows1252.h"
#include "QtPrinters.h"

namespace {

struct CodePoint
{
    unsigned char byte;
    char16_t unicode;
};

// The code page's own table for the bytes where it departs from Latin-1; the unassigned five
// come through as the control characters of the same number.
constexpr CodePoint departures[] = {
    {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
    {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8D, 0x008D},
    {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D},
    {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
    {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9E, 0x017E}, {0x9F, 0x0178},
};

TEST(Windows1252, EveryByteDecodesAsTheCodePageSays)
{
    for (const CodePoint& c : departures) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
        const char byte = static_cast<char>(c.byte);
        EXPECT_EQ(DecodeWindows1252(QByteArrayView(&byte, 1)), QString(QChar(c.unicode)));
    }
    // Outside 0x80 .. 0x9F the page is ASCII and Latin-1: each byte is the code point of its number.
    for (int b = 0; b <= 0xFF; ++b) {
        if (b >= 0x80 && b <= 0x9F)
            continue;
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const char byte = static_cast<char>(b);
        EXPECT_EQ(DecodeWindows1252(QByteArrayView(&byte, 1)), QString(QChar(char16_t(b))));
    }
}

TEST(Windows1252, TextKeepsItsLengthAndOrder)
{
    EXPECT_EQ(DecodeWindows1252("Aplica\xE7\xE3o \x80 \x93ok\x94 \x8A\x9F\xFF"), u"Aplicação € “ok” ŠŸÿ"_qs);
    EXPECT_EQ(DecodeWindows1252(QByteArrayView("a\0b", 3)), QString::fromUtf16(u"a\0b", 3));
    EXPECT_EQ(DecodeWindows1252(QByteArrayView()), QString());
}

} // namespace
