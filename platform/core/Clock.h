#pragma once

#include <cstdint>
#include <functional>

#include "DateTime.h"

// The clock and the millisecond tick count, replaceable so that tests can fix "now".
namespace Clock {

using NowFunction = std::function<TDateTime()>;
using TickFunction = std::function<std::uint32_t()>;

// Installs a replacement; an empty function restores the real clock. Returns the previous one.
NowFunction SetNowFunction(NowFunction fn);
TickFunction SetTickCountFunction(TickFunction fn);

} // namespace Clock

// The local date and time, with milliseconds.
TDateTime Now();
// Today's date (no time part).
TDateTime Date();
// Milliseconds since the system started, in a 32-bit counter that wraps after about 49.7 days.
std::uint32_t GetTickCount();
