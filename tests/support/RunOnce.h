#pragma once

#include <exception>
#include <memory>
#include <ostream>
#include <utility>

// gMock's Throws and ThrowsMessage run the call a second time to explain a failed match. A call
// with effects (a request sent, a password asked for, a dialog shown) must not run again: the rerun
// meets other state, reports something else, or waits for an answer nobody gives. RunOnce wraps
// such a call: the first run does the work, every later run replays what it threw (or that it
// returned).
template <typename Call> class CallRunOnce
{
public:
    explicit CallRunOnce(Call call)
        : m_call(std::move(call))
    {}

    void operator()() const
    {
        if (!m_outcome->ran) {
            m_outcome->ran = true;
            try {
                m_call();
            } catch (...) {
                m_outcome->thrown = std::current_exception();
            }
        }
        if (m_outcome->thrown)
            std::rethrow_exception(m_outcome->thrown);
    }

    // A failed match names the call by its source text; its bytes would tell nothing.
    friend void PrintTo(const CallRunOnce&, std::ostream* os) { *os << "the call"; }

private:
    struct Outcome
    {
        bool ran = false;
        std::exception_ptr thrown;
    };

    Call m_call;
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};

template <typename Call> CallRunOnce<Call> RunOnce(Call call)
{
    return CallRunOnce<Call>(std::move(call));
}
