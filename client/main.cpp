// CalmoraRNDS: records one administered dose and submits it to the national health network.

#include <functional>
#include <utility>

#include <curl/curl.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include "CertificateChoice.h"
#include "OV.Procs.VCL.h"
#include "OV.Procs.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

// Runs a job once, right after the window has been painted for the first time.
class AfterFirstFrame : public QObject
{
    Q_OBJECT

public:
    AfterFirstFrame(QWindow* window, std::function<void()> job)
        : m_job(std::move(job))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // The window paints the exposure when it handles the event, after this filter.
            QTimer::singleShot(0, this, [this] { m_job(); });
        }
        return false;
    }

private:
    std::function<void()> m_job;
};

} // namespace

int main(int argc, char* argv[])
{
    // Screens, fonts and styles need the platform's application object before anything else; the
    // library's start-ups then read the screen as it really is.
    QApplication app(argc, argv);

    OVProcsInitialize();
    OVProcsVCLInitialize();
    mToolEditInitialize();
    UseDatabasePasswordDialog();

    // No application title is set: the exception box takes it from the executable's name. The
    // main window owns the taskbar button, which is how every Qt top-level window behaves.
    {
        TwMain window; // the window registers itself as wMain, and clears it when destroyed
        window.show();
        // Starting curl loads it with its libraries; the window needs neither to open, so that
        // waits until the window is on the screen, long before anyone can send a request.
        AfterFirstFrame startCurl(window.windowHandle(), [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        QApplication::exec();
        // Leaving the scope destroys the window, which saves the fields.
    }

    mToolEditFinalize();
    OVProcsVCLFinalize();
    curl_global_cleanup();
    return 0;
}

#include "main.moc"
