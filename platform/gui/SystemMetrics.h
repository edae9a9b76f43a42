#pragma once

#include <functional>

// The Windows system-metric indices that the library reads.
enum : int
{
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CYVTHUMB = 9,
    SM_CXHTHUMB = 10,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_CYMENU = 15,
    SM_CXFULLSCREEN = 16,
    SM_CYFULLSCREEN = 17,
    SM_CYVSCROLL = 20,
    SM_CXHSCROLL = 21,
    SM_CXMIN = 28,
    SM_CYMIN = 29,
    SM_CXSIZE = 30,
    SM_CYSIZE = 31,
    SM_CXFRAME = 32,
    SM_CYFRAME = 33,
    SM_CXMINTRACK = 34,
    SM_CYMINTRACK = 35,
    SM_CXDOUBLECLK = 36,
    SM_CYDOUBLECLK = 37,
    SM_CXICONSPACING = 38,
    SM_CYICONSPACING = 39,
};

// The screen capabilities of GetDeviceCaps.
enum : int
{
    BITSPIXEL = 12,
    PLANES = 14,
};

// The nearest Qt equivalents of the Windows metrics (style pixel metrics, the primary screen);
// 0 for an index Linux has nothing for, or before the application object exists.
int GetSystemMetrics(int index);
int GetDeviceCaps(int index);

// Test seam: replaces GetDeviceCaps; an empty function restores the real one. Returns the
// previous replacement.
using TDeviceCapsFunction = std::function<int(int index)>;
TDeviceCapsFunction SetDeviceCapsFunction(TDeviceCapsFunction fn);
