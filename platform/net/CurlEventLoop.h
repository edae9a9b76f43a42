#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <curl/curl.h>

#include <QTimer>

#include "net/NetHandles.h"

class QEventLoop;
class QSocketNotifier;

namespace net {

// Runs curl transfers to their end, in one of two ways: from the Qt event loop, with curl's
// sockets watched by socket notifiers and its time-outs by a timer, so the window keeps
// repainting and taking input; or by waiting on the sockets directly, so the calling thread does
// nothing else meanwhile. Either way a transfer that goes too long without a byte moving on its
// sockets is ended. The multi handle keeps the connections that stay open between transfers.
class CurlEventLoop
{
public:
    struct Outcome
    {
        enum Kind
        {
            Finished,
            // Cancelled, or the application's event loops were told to quit.
            Cancelled,
            // No byte went either way for the inactivity time-out.
            TimedOut,
            // Bytes kept coming, too few to end the transfer within its whole limit.
            TooSlow
        };
        Kind kind = Finished;
        CURLcode code = CURLE_OK;
    };

    explicit CurlEventLoop(bool keepEventsFlowing);
    ~CurlEventLoop();
    CurlEventLoop(const CurlEventLoop&) = delete;
    CurlEventLoop& operator=(const CurlEventLoop&) = delete;

    // The transfer ends after inactivityTimeoutMs without a byte moving, and in any case after
    // totalTimeoutMs: a server that trickles a byte now and then must not hold the caller for ever.
    Outcome Run(CURL* easy, int inactivityTimeoutMs, int totalTimeoutMs);
    // Ends a running transfer; Run then reports it cancelled. Does nothing when none is running.
    void Cancel();

private:
    struct Watch
    {
        int what = 0;
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    using Clock = std::chrono::steady_clock;

    static int socketCallback(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* self);

    void watch(curl_socket_t fd, int what);
    void retire(std::unique_ptr<QSocketNotifier> notifier);
    void act(curl_socket_t fd, int events);
    void collectFinished();
    void noteActivity();
    void waitBlocking();

    bool m_keepEventsFlowing;
    CurlMultiPtr m_multi;
    std::map<curl_socket_t, Watch> m_watches;
    // Notifiers curl is done with; deleted later, never inside their own signal.
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
    QTimer m_timer;
    QTimer m_idleTimer;
    QTimer m_totalTimer;
    Clock::time_point m_deadline;
    bool m_tooSlow = false;
    bool m_timeoutMissed = false;
    std::optional<Clock::time_point> m_curlDeadline;
    Clock::time_point m_lastActivity;
    int m_inactivityMs = 0;
    QEventLoop* m_loop = nullptr;
    CURL* m_current = nullptr;
    std::optional<CURLcode> m_result;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_acting = false;
};

} // namespace net
