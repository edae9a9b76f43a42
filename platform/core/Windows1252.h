#pragma once

#include <QByteArrayView>
#include <QString>

// Text in the Windows western code page, the 8-bit encoding of files and replies made on Windows.
// It is Latin-1 except for 0x80 .. 0x9F; the five codes the page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same number, as Windows itself maps them.
QString DecodeWindows1252(QByteArrayView bytes);
