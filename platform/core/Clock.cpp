#include "Clock.h"

#include <cmath>
#include <ctime>

#include "DateUtils.h"

namespace {

Clock::NowFunction& nowOverride()
{
    static Clock::NowFunction fn;
    return fn;
}

Clock::TickFunction& tickOverride()
{
    static Clock::TickFunction fn;
    return fn;
}

TDateTime realNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    const auto ms = static_cast<unsigned>(ts.tv_nsec / 1000000);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)
        + EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms);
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
    return std::exchange(nowOverride(), std::move(fn));
}

Clock::TickFunction Clock::SetTickCountFunction(TickFunction fn)
{
    return std::exchange(tickOverride(), std::move(fn));
}

TDateTime Now()
{
    return nowOverride() ? nowOverride()() : realNow();
}

TDateTime Date()
{
    return std::trunc(Now());
}

std::uint32_t GetTickCount()
{
    return tickOverride() ? tickOverride()() : realTickCount();
}
