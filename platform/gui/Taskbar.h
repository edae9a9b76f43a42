#pragma once

#include <cstdint>
#include <functional>

// The taskbar progress flags of the application object's window.
enum : int
{
    TBPF_NOPROGRESS = 0,
    TBPF_INDETERMINATE = 0x1,
    TBPF_NORMAL = 0x2,
    TBPF_ERROR = 0x4,
    TBPF_PAUSED = 0x8,
};

struct TTaskbarProgress
{
    int state = TBPF_NOPROGRESS;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
};

// Linux has no common taskbar progress, and the application object's window has no taskbar
// button anyway, so nothing shows on screen; the state is kept so that tests can watch it.
namespace Taskbar {

using ObserverFunction = std::function<void(const TTaskbarProgress&)>;

// Records the state and value; an installed observer hears of it. Never throws.
void SetProgress(int state, std::uint64_t completed, std::uint64_t total) noexcept;
TTaskbarProgress Progress() noexcept;
// Returns the previous observer; an empty function removes it.
ObserverFunction SetObserver(ObserverFunction fn);

} // namespace Taskbar
