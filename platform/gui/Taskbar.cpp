/*
 * Keeps the last taskbar progress in a function-local static and passes each new value to an
 * optional observer. Progress reads back whatever SetProgress stored last.
 */
#include "gui/Taskbar.h"

#include <utility>

namespace {

TTaskbarProgress& current()
{
    static TTaskbarProgress progress;
    return progress;
}

Taskbar::ObserverFunction& observer()
{
    static Taskbar::ObserverFunction fn;
    return fn;
}

} // namespace

namespace Taskbar {

void SetProgress(int state, std::uint64_t completed, std::uint64_t total) noexcept
{
    // Stored before the observer runs, so the observer reads the new value through Progress(), and
    // it stays stored even if the observer throws.
    current() = TTaskbarProgress{state, completed, total};
    try {
        if (const auto& fn = observer())
            fn(current());
    } catch (...) {
        // The taskbar never fails its caller.
    }
}

TTaskbarProgress Progress() noexcept
{
    return current();
}

ObserverFunction SetObserver(ObserverFunction fn)
{
    return std::exchange(observer(), std::move(fn));
}

} // namespace Taskbar
