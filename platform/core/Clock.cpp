/*
 * Supplies the local date and time and a millisecond tick count, each of which can be replaced
 * through an override held in a function-local static. Now uses its own override when set, and
 * otherwise LocalNow. LocalNow reads the system-time override or the real system clock and
 * converts that moment with LocalTimeAt. Date truncates Now, so it follows both overrides.
 */
#include "core/Clock.h"

#include <cmath>
#include <ctime>

#include "core/DateUtils.h"
#include "core/Exceptions.h"

namespace {

// Function-local statics exist before their first use, whatever order the statics of other files
// are initialised in.
Clock::NowFunction& nowOverride()
{
    static Clock::NowFunction fn;
    return fn;
}

Clock::SystemTimeFunction& systemTimeOverride()
{
    static Clock::SystemTimeFunction fn;
    return fn;
}

Clock::TickFunction& tickOverride()
{
    static Clock::TickFunction fn;
    return fn;
}

std::uint32_t realTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms); // wraps like the 32-bit counter it stands for
}

} // namespace

Clock::NowFunction Clock::SetNowFunction(NowFunction fn)
{
    // std::exchange installs the new function and returns the old one, so a test can put the old
    // one back afterwards.
    return std::exchange(nowOverride(), std::move(fn));
}

Clock::SystemTimeFunction Clock::SetSystemTimeFunction(SystemTimeFunction fn)
{
    return std::exchange(systemTimeOverride(), std::move(fn));
}

Clock::TickFunction Clock::SetTickCountFunction(TickFunction fn)
{
    return std::exchange(tickOverride(), std::move(fn));
}

TLocalTime LocalTimeAt(std::chrono::system_clock::time_point moment)
{
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(moment.time_since_epoch()).count();
    // Whole seconds rounded down, so that a moment before 1970 keeps a millisecond count of 0 to 999.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    auto millis = static_cast<int>(ms % 1000);
    // Example: ms = -1 gives seconds 0 and millis -1, which become seconds -1 and millis 999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    tm local{};
    if (!localtime_r(&seconds, &local))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // A leap second, in the zones that count them, is shown as the last second of its minute.
    const TDateTime time = EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, millis);
    // tm_gmtoff is the offset in force at that moment, summer time included.
    return {ComposeDateTime(date, time), static_cast<int>(local.tm_gmtoff)};
}

TLocalTime LocalNow()
{
    const auto& fn = systemTimeOverride();
    return LocalTimeAt(fn ? fn() : std::chrono::system_clock::now());
}

TDateTime Now()
{
    return nowOverride() ? nowOverride()() : LocalNow().DateTime;
}

TDateTime Date()
{
    return std::trunc(Now());
}

std::uint32_t GetTickCount()
{
    return tickOverride() ? tickOverride()() : realTickCount();
}
