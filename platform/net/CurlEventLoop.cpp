#include "CurlEventLoop.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QEventLoop>
#include <QSocketNotifier>

namespace net {

CurlEventLoop::CurlEventLoop() : m_multi(curl_multi_init())
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETFUNCTION, &CurlEventLoop::socketCallback);
    curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERFUNCTION, &CurlEventLoop::timerCallback);
    curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERDATA, this);
}

CurlEventLoop::~CurlEventLoop()
{
    Cancel();
    // Closing the kept connections still reports their sockets to us.
    m_multi.reset();
    m_timer.stop();
    m_watches.clear();
    m_retired.clear();
}

std::optional<CURLcode> CurlEventLoop::Run(CURL* easy)
{
    m_current = easy;
    m_result.reset();
    if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK) {
        m_current = nullptr;
        return CURLE_FAILED_INIT;
    }
    QEventLoop loop;
    m_loop = &loop;
    // Adding the handle asked for a time-out of 0 ms; the loop picks it up from there.
    loop.exec();
    m_loop = nullptr;
    curl_multi_remove_handle(m_multi.get(), easy);
    m_current = nullptr;
    return std::exchange(m_result, std::nullopt);
}

void CurlEventLoop::Cancel()
{
    if (m_loop)
        m_loop->quit();
}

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
    if (timeoutMs < 0)
        loop->m_timer.stop();
    else
        loop->m_timer.start(static_cast<int>(std::min<long>(timeoutMs, std::numeric_limits<int>::max())));
    return 0;
}

void CurlEventLoop::watch(curl_socket_t fd, int what)
{
    Watch& w = m_watches[fd];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;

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
    if (what == CURL_POLL_REMOVE)
        m_watches.erase(fd);
}

void CurlEventLoop::retire(std::unique_ptr<QSocketNotifier> notifier)
{
    notifier->setEnabled(false);
    m_retired.push_back(std::move(notifier));
}

void CurlEventLoop::act(curl_socket_t fd, int events)
{
    // The certificate event runs inside curl; should it ever spin the event loop, curl must not
    // be entered again. The notifiers are level-triggered and fire again later.
    if (m_acting)
        return;
    // Deleting the notifiers here is safe: none of them is the one whose signal is running.
    m_retired.clear();
    m_acting = true;
    int running = 0;
    curl_multi_socket_action(m_multi.get(), fd, events, &running);
    m_acting = false;
    collectFinished();
}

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
