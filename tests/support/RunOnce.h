#pragma once

#include <exception>
#include <memory>
#include <utility>

// gMock's Throws and ThrowsMessage run the call a second time to explain a failed match. A call
// with effects (a request sent, a password asked for, a dialog shown) must not run again: the rerun
// meets other state, reports something else, or waits for an answer nobody gives. RunOnce wraps
// such a call: the first run does the work, every later run replays what it threw (or that it
// returned).
template <typename Call> auto RunOnce(Call call)
{
    struct Outcome
    {
        bool ran = false;
        std::exception_ptr thrown;
    };
    return [call = std::move(call), outcome = std::make_shared<Outcome>()] {
        if (!outcome->ran) {
            outcome->ran = true;
            try {
                call();
            } catch (...) {
                outcome->thrown = std::current_exception();
            }
        }
        if (outcome->thrown)
            std::rethrow_exception(outcome->thrown);
    };
}
