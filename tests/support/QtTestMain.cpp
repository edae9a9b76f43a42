#include "QtTestMain.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

std::vector<std::function<void()>>& exitFunctions()
{
    static std::vector<std::function<void()>> fns;
    return fns;
}

// QCoreApplication::exit stays in force until the application's own loop has run: every event
// loop started after it, a later test's included, ends at once. Between tests it is put back.
class QuitStateReset : public testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const testing::TestInfo&) override
    {
        if (!QCoreApplication::instance() || !quitPending())
            return;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec(); // clears the pending exit when it returns
    }

private:
    // A loop refuses to start while an exit is pending.
    static bool quitPending()
    {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
        return probe.exec() != 0;
    }
};

class QtApplicationEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "calmora_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override
    {
        auto& fns = exitFunctions();
        while (!fns.empty()) {
            auto fn = std::move(fns.back());
            fns.pop_back();
            if (fn)
                fn();
        }
        m_app.reset();
    }

private:
    std::unique_ptr<QApplication> m_app;
};

} // namespace

namespace QtTestApplication {

bool Install()
{
    static const bool installed = [] {
        // GoogleTest owns the environment and the listener from here on.
        testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
        testing::UnitTest::GetInstance()->listeners().Append(new QuitStateReset);
        return true;
    }();
    return installed;
}

void AtExit(std::function<void()> fn) { exitFunctions().push_back(std::move(fn)); }

} // namespace QtTestApplication
