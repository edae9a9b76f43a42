#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <curl/curl.h>

#include <QTimer>

#include "NetHandles.h"

class QEventLoop;
class QSocketNotifier;

namespace net {

// Runs curl transfers from the Qt event loop: curl's sockets are watched with socket notifiers
// and its time-outs with a timer, so while a transfer waits the window keeps repainting and
// taking input. The multi handle also keeps the connections that stay open between transfers.
class CurlEventLoop
{
public:
    CurlEventLoop();
    ~CurlEventLoop();
    CurlEventLoop(const CurlEventLoop&) = delete;
    CurlEventLoop& operator=(const CurlEventLoop&) = delete;

    // Runs the transfer to its end; the transfer's result, or nothing when it was cancelled or
    // the application's event loops were told to quit.
    std::optional<CURLcode> Run(CURL* easy);
    // Ends a running transfer; Run then returns nothing. Does nothing when none is running.
    void Cancel();
    bool Running() const { return m_loop != nullptr; }

private:
    struct Watch
    {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static int socketCallback(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* self);

    void watch(curl_socket_t fd, int what);
    void retire(std::unique_ptr<QSocketNotifier> notifier);
    void act(curl_socket_t fd, int events);
    void collectFinished();

    CurlMultiPtr m_multi;
    std::map<curl_socket_t, Watch> m_watches;
    // Notifiers curl is done with; deleted later, never inside their own signal.
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
    QTimer m_timer;
    QEventLoop* m_loop = nullptr;
    CURL* m_current = nullptr;
    std::optional<CURLcode> m_result;
    bool m_acting = false;
};

} // namespace net
