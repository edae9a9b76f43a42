/*
 * Drives one curl easy handle at a time through a multi handle that lives as long as the object,
 * either inside a nested QEventLoop or in a poll() loop on the calling thread. curl reports the
 * sockets it wants through socketCallback, which records them in m_watches and, in event-loop
 * mode, gives them socket notifiers. It reports its own time-outs through timerCallback, which
 * keeps them as m_timer or as m_curlDeadline. Every readiness or time-out goes through act, which
 * enters curl one call at a time and then moves the current handle's result into m_result. Run
 * resets the per-transfer state and waits until a result, a cancel, the idle limit or the total
 * limit ends the wait, then maps that to an Outcome.
 */
#include "net/CurlEventLoop.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <utility>

#include <QEventLoop>
#include <QSocketNotifier>

namespace net {

namespace {

// QTimer and poll both take an int of milliseconds, so negative waits become 0 and very long waits
// are cut to the int maximum; for example, -5 gives 0, which makes poll return at once.
int clampedMs(long long ms)
{
    return static_cast<int>(std::clamp<long long>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

CurlEventLoop::CurlEventLoop(bool keepEventsFlowing)
    : m_keepEventsFlowing(keepEventsFlowing)
    , m_multi(curl_multi_init())
{
    m_timer.setSingleShot(true);
    // curl's own time-out, asked for through timerCallback, is handed back as a socket action on
    // CURL_SOCKET_TIMEOUT with no events; the timer is the connection's context, so the connection
    // ends with it.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    m_idleTimer.setSingleShot(true);
    // A coarse timer may fire a twentieth early, which a time-out must not.
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    // Restarted by noteActivity whenever a socket moves; if it fires, the transfer is marked timed
    // out and the nested loop quits, so Run reports TimedOut.
    QObject::connect(&m_idleTimer, &QTimer::timeout, &m_idleTimer, [this] {
        if (!m_current)
            return;
        // Time spent inside curl (the certificate hand-over, which may ask the user for the
        // store's password) is not the server's silence.
        if (m_acting) {
            m_idleTimer.start(m_inactivityMs);
            return;
        }
        m_timedOut = true;
        if (m_loop)
            m_loop->quit();
    });
    m_totalTimer.setSingleShot(true);
    m_totalTimer.setTimerType(Qt::PreciseTimer);
    // Started once in Run and never restarted by activity, so a transfer that trickles bytes still
    // ends here as TooSlow.
    QObject::connect(&m_totalTimer, &QTimer::timeout, &m_totalTimer, [this] {
        // A time-out that arrives when no transfer is running is ignored.
        if (!m_current)
            return;
        m_tooSlow = true;
        if (m_loop)
            m_loop->quit();
    });
    // Without its callbacks the multi handle could not be driven at all: then it is not kept,
    // and every transfer fails at once.
    if (m_multi &&
        (curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETFUNCTION, &CurlEventLoop::socketCallback) != CURLM_OK ||
         curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETDATA, this) != CURLM_OK ||
         curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERFUNCTION, &CurlEventLoop::timerCallback) != CURLM_OK ||
         curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERDATA, this) != CURLM_OK))
        m_multi.reset();
}

CurlEventLoop::~CurlEventLoop()
{
    // Cancel quits a nested loop that is still running before the multi handle goes away.
    Cancel();
    // Closing the kept connections still reports their sockets to us.
    m_multi.reset();
    m_timer.stop();
    m_idleTimer.stop();
    m_totalTimer.stop();
    // Cleared only after the multi handle is gone, because its cleanup still removes entries here
    // and moves notifiers into m_retired.
    m_watches.clear();
    m_retired.clear();
}

CurlEventLoop::Outcome CurlEventLoop::Run(CURL* easy, int inactivityTimeoutMs, int totalTimeoutMs)
{
    // If the multi handle could not be made or given its callbacks in the constructor, every
    // transfer finishes at once with CURLE_FAILED_INIT.
    if (!m_multi)
        return {Outcome::Finished, CURLE_FAILED_INIT};
    m_current = easy;
    m_result.reset();
    m_cancelled = false;
    m_timedOut = false;
    m_tooSlow = false;
    // Zero or negative limits become 1 ms, so a limit is never switched off; for example, an
    // inactivity limit of 0 ends an idle transfer after 1 ms.
    m_inactivityMs = std::max(1, inactivityTimeoutMs);
    const int totalMs = std::max(1, totalTimeoutMs);
    // Read only by the blocking wait; the event-loop path uses m_totalTimer instead.
    m_deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK) {
        m_current = nullptr;
        return {Outcome::Finished, CURLE_FAILED_INIT};
    }
    // The idle clock starts when the handle is added; in event-loop mode this also starts
    // m_idleTimer, because m_current is already set.
    noteActivity();
    if (m_keepEventsFlowing) {
        m_totalTimer.start(totalMs);
        QEventLoop loop;
        m_loop = &loop;
        // Adding the handle asked for a time-out of 0 ms; the loop picks it up from there.
        if (!m_result)
            loop.exec();
        m_loop = nullptr;
    } else {
        waitBlocking();
    }
    m_idleTimer.stop();
    m_totalTimer.stop();
    // The handle is removed whatever the outcome, so the multi handle is ready for the next Run.
    curl_multi_remove_handle(m_multi.get(), easy);
    m_current = nullptr;
    // A result wins over flags raised in the same turn: a transfer that finished just as the idle
    // timer fired is still reported as Finished.
    if (m_result)
        return {Outcome::Finished, *std::exchange(m_result, std::nullopt)};
    if (m_timedOut)
        return {Outcome::TimedOut, CURLE_OPERATION_TIMEDOUT};
    if (m_tooSlow)
        return {Outcome::TooSlow, CURLE_OPERATION_TIMEDOUT};
    // Reached when Cancel set m_cancelled, or when the nested loop returned with no result and no
    // time-out flag.
    return {Outcome::Cancelled, CURLE_ABORTED_BY_CALLBACK};
}

void CurlEventLoop::Cancel()
{
    // In the blocking wait only the flag is set, and the loop sees it after its poll returns.
    if (!m_current)
        return;
    m_cancelled = true;
    if (m_loop)
        m_loop->quit();
}

void CurlEventLoop::noteActivity()
{
    m_lastActivity = Clock::now();
    if (m_keepEventsFlowing && m_current)
        m_idleTimer.start(m_inactivityMs);
}

// Each pass takes the shortest of the idle time left, the total time left and curl's own deadline,
// polls the watched sockets for that long, then passes ready sockets or curl's expired time-out to
// act.
void CurlEventLoop::waitBlocking()
{
    std::vector<pollfd> fds;
    while (!m_result && !m_cancelled) {
        const auto now = Clock::now();
        const auto idleLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  m_lastActivity + std::chrono::milliseconds(m_inactivityMs) - now)
                                  .count();
        // The idle limit is checked first, so when both limits have run out the outcome is
        // TimedOut.
        if (idleLeft <= 0) {
            m_timedOut = true;
            return;
        }
        const auto totalLeft = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - now).count();
        if (totalLeft <= 0) {
            m_tooSlow = true;
            return;
        }
        // For example, 20000 ms of idle time left, 5000 ms in total and a curl deadline 200 ms
        // away give a wait of 200 ms; a curl deadline already past gives a negative wait, which
        // clampedMs turns into 0.
        long long wait = std::min<long long>(idleLeft, totalLeft);
        if (m_curlDeadline)
            wait = std::min<long long>(
                wait, std::chrono::duration_cast<std::chrono::milliseconds>(*m_curlDeadline - now).count());
        fds.clear();
        for (const auto& [fd, w] : m_watches) {
            short events = 0;
            if (w.what == CURL_POLL_IN || w.what == CURL_POLL_INOUT)
                events |= POLLIN;
            if (w.what == CURL_POLL_OUT || w.what == CURL_POLL_INOUT)
                events |= POLLOUT;
            // A socket registered with no read or write interest is not polled.
            if (events)
                fds.push_back({fd, events, 0});
        }
        // With no socket watched, poll only sleeps for the wait.
        const int ready = poll(fds.data(), fds.size(), clampedMs(wait));
        if (ready < 0) {
            // After an interrupted poll, the remaining times are worked out anew.
            if (errno == EINTR)
                continue;
            // Any other poll failure ends the transfer as a result, so Run reports Finished with
            // CURLE_RECV_ERROR.
            m_result = CURLE_RECV_ERROR;
            return;
        }
        if (ready > 0) {
            for (const pollfd& p : fds) {
                if (!p.revents)
                    continue;
                int events = 0;
                // A hang-up is passed on as readable, so curl reads the end of the connection.
                if (p.revents & (POLLIN | POLLHUP))
                    events |= CURL_CSELECT_IN;
                if (p.revents & POLLOUT)
                    events |= CURL_CSELECT_OUT;
                if (p.revents & (POLLERR | POLLNVAL))
                    events |= CURL_CSELECT_ERR;
                // act may change m_watches; fds is a copy taken before the poll, so this loop
                // stays valid.
                act(p.fd, events);
            }
        } else if (m_curlDeadline && Clock::now() >= *m_curlDeadline) {
            m_curlDeadline.reset();
            act(CURL_SOCKET_TIMEOUT, 0);
        }
    }
}

// self is the object given as CURLMOPT_SOCKETDATA in the constructor.
int CurlEventLoop::socketCallback(CURL*, curl_socket_t fd, int what, void* self, void*)
{
    // Nothing may unwind through curl's C frames; -1 makes curl fail the transfer instead.
    try {
        static_cast<CurlEventLoop*>(self)->watch(fd, what);
    } catch (...) {
        return -1;
    }
    return 0;
}

int CurlEventLoop::timerCallback(CURLM*, long timeoutMs, void* self)
{
    auto* loop = static_cast<CurlEventLoop*>(self);
    // A negative time-out means curl wants no timer at all, so both the timer and the deadline are
    // dropped.
    if (timeoutMs < 0) {
        loop->m_timer.stop();
        loop->m_curlDeadline.reset();
    } else if (loop->m_keepEventsFlowing) {
        loop->m_timer.start(clampedMs(timeoutMs));
    } else {
        // In blocking mode the time-out is kept as an absolute deadline, which waitBlocking reads.
        loop->m_curlDeadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    return 0;
}

void CurlEventLoop::watch(curl_socket_t fd, int what)
{
    // This runs from inside curl, possibly during one of these notifiers' own signals, so the
    // notifiers are retired rather than deleted.
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_watches.find(fd);
        if (found != m_watches.end()) {
            if (found->second.read)
                retire(std::move(found->second.read));
            if (found->second.write)
                retire(std::move(found->second.write));
            m_watches.erase(found);
        }
        return;
    }
    // A new socket gets an entry here; its what value is all that the blocking wait reads.
    Watch& w = m_watches[fd];
    w.what = what;
    if (!m_keepEventsFlowing)
        return;
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;

    // Makes a notifier the first time a direction is wanted and retires it when that direction is
    // dropped; for example, going from CURL_POLL_INOUT to CURL_POLL_IN retires the write notifier
    // and keeps the read one.
    const auto update = [this, fd](std::unique_ptr<QSocketNotifier>& notifier, bool wanted, QSocketNotifier::Type type,
                                   int events) {
        if (!wanted) {
            if (notifier)
                retire(std::move(notifier));
            return;
        }
        if (!notifier) {
            notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), type);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                             [this, fd, events, n = notifier.get()] {
                                 // A retired notifier may still have an activation queued.
                                 if (n->isEnabled())
                                     act(fd, events);
                             });
        }
        notifier->setEnabled(true);
    };
    update(w.read, wantRead, QSocketNotifier::Read, CURL_CSELECT_IN);
    update(w.write, wantWrite, QSocketNotifier::Write, CURL_CSELECT_OUT);
}

void CurlEventLoop::retire(std::unique_ptr<QSocketNotifier> notifier)
{
    // Disabled at once, so an activation still queued for it finds it disabled and does nothing.
    notifier->setEnabled(false);
    m_retired.push_back(std::move(notifier));
}

void CurlEventLoop::act(curl_socket_t fd, int events)
{
    // The certificate event runs inside curl; should it ever spin the event loop, curl must not
    // be entered again. The notifiers are level-triggered and fire again later.
    if (m_acting) {
        // A time-out is not signalled again: it is run once curl is back.
        if (fd == CURL_SOCKET_TIMEOUT)
            m_timeoutMissed = true;
        return;
    }
    // A socket that became ready has moved bytes (or ended): the transfer is not idle.
    if (fd != CURL_SOCKET_TIMEOUT)
        noteActivity();
    // Deleting the notifiers here is safe: none of them is the one whose signal is running.
    m_retired.clear();
    m_acting = true;
    int running = 0;
    curl_multi_socket_action(m_multi.get(), fd, events, &running);
    m_acting = false;
    // A time-out swallowed during the nested call is rescheduled right away: a 0 ms timer, or a
    // deadline of now that the next poll turns into a wait of 0.
    if (std::exchange(m_timeoutMissed, false)) {
        if (m_keepEventsFlowing)
            m_timer.start(0);
        else
            m_curlDeadline = Clock::now();
    }
    // Noted again after curl returns, so time spent inside curl does not count against the idle
    // limit.
    if (fd != CURL_SOCKET_TIMEOUT)
        noteActivity();
    collectFinished();
}

// Drains every queued message; only the DONE message for the current handle sets m_result, and all
// others are dropped.
void CurlEventLoop::collectFinished()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_current) {
            m_result = message->data.result;
            if (m_loop)
                m_loop->quit();
        }
    }
}

} // namespace net
