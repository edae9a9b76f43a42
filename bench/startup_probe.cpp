// Loaded with LD_PRELOAD into a Qt program (scripts/measure-startup.sh): when the first top-level
// window has been exposed and painted, it takes the time since CALMORA_PROBE_T0 (seconds since
// the epoch, as bash's EPOCHREALTIME gives them, taken just before exec) and the peak memory so
// far. It lets the program run on for CALMORA_PROBE_SETTLE_MS (default 300 ms), so that work the
// program puts off until its window is shown counts too, takes the peak memory again, prints all
// three and ends the program normally. The program itself does no extra work for it.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace {

double EpochMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// "1702380000.123456" without strtod, whose decimal point follows the program's locale.
double ParseEpochSeconds(const char* text)
{
    const std::string s(text ? text : "");
    const auto dot = s.find_first_of(".,");
    double ms = std::atof(s.substr(0, dot).c_str()) * 1e3;
    if (dot != std::string::npos) {
        const std::string fraction = s.substr(dot + 1);
        double scale = 100.0;
        for (char c : fraction) {
            if (c < '0' || c > '9')
                break;
            ms += (c - '0') * scale;
            scale /= 10.0;
        }
    }
    return ms;
}

long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

class FirstFrameProbe : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isTopLevel() && window->isExposed()) {
                m_seen = true;
                // The exposure is painted before this runs. Application filters see the event
                // before the window's own, so this also runs before anything the program queued
                // for after its first frame.
                QTimer::singleShot(0, this, [this] {
                    m_shownMs = EpochMs() - ParseEpochSeconds(std::getenv("CALMORA_PROBE_T0"));
                    m_shownPeakKiB = PeakKiB();
                    QTimer::singleShot(SettleMs(), this, [this] {
                        std::fprintf(stderr, "startup-probe shown_ms=%.2f peak_kib=%ld settled_peak_kib=%ld\n",
                                     m_shownMs, m_shownPeakKiB, PeakKiB());
                        QCoreApplication::exit(0);
                    });
                });
            }
        }
        return false;
    }

private:
    static int SettleMs()
    {
        const char* text = std::getenv("CALMORA_PROBE_SETTLE_MS");
        return text ? std::atoi(text) : 300;
    }

    bool m_seen = false;
    double m_shownMs = 0;
    long m_shownPeakKiB = 0;
};

void InstallProbe()
{
    QCoreApplication::instance()->installEventFilter(new FirstFrameProbe(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)

#include "startup_probe.moc"
