#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/DateTime.h"

// A reading of the local clock with the offset from UTC that held at that moment. The offset is read
// with the time, not worked out again from the local reading: in the hour that repeats when summer
// time ends, one local reading names two moments.
struct TLocalTime
{
    TDateTime DateTime = 0;   // local date and time, with milliseconds
    int UtcOffsetSeconds = 0; // positive east of UTC

    friend bool operator==(const TLocalTime&, const TLocalTime&) = default;
};

// The clock and the millisecond tick count, replaceable so that tests can fix "now".
namespace Clock {

using NowFunction = std::function<TDateTime()>;
using SystemTimeFunction = std::function<std::chrono::system_clock::time_point()>;
using TickFunction = std::function<std::uint32_t()>;

// Installs a replacement; an empty function restores the real clock. Returns the previous one.
// SetNowFunction fixes the local date and time that Now and Date answer (today's date of the calendars)
// and nothing else; SetSystemTimeFunction replaces the system clock itself, which LocalNow reads and
// which Now follows unless SetNowFunction fixed it.
NowFunction SetNowFunction(NowFunction fn);
SystemTimeFunction SetSystemTimeFunction(SystemTimeFunction fn);
TickFunction SetTickCountFunction(TickFunction fn);

} // namespace Clock

// The local date and time, with milliseconds.
TDateTime Now();
// Today's date (no time part).
TDateTime Date();
// The system clock's moment as local date and time with its offset from UTC, in the current time zone.
TLocalTime LocalNow();
TLocalTime LocalTimeAt(std::chrono::system_clock::time_point moment);
// Milliseconds since the system started, in a 32-bit counter that wraps after about 49.7 days.
std::uint32_t GetTickCount();
