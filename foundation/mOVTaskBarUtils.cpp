#include "mOVTaskBarUtils.h"

#include <cstdint>

void SetTaskbarProgress(int State, int Completed, int Total) noexcept
{
    // Widened as the shell's 64-bit progress values take them.
    Taskbar::SetProgress(State, static_cast<std::uint64_t>(static_cast<std::int64_t>(Completed)),
                         static_cast<std::uint64_t>(static_cast<std::int64_t>(Total)));
}
