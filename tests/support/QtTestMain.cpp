/*
 * Provides one QApplication for all the tests as a GoogleTest environment. Install registers it
 * once. SetUp creates the application before the first test. TearDown runs the AtExit functions,
 * last registered first, and then destroys the application.
 */
#include "QtTestMain.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <QApplication>

namespace {

std::vector<std::function<void()>>& exitFunctions()
{
    static std::vector<std::function<void()>> fns;
    return fns;
}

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
        // Each function is moved out and popped before it runs, so a function that registers
        // another does not break the loop; the new one runs next. Empty functions are skipped.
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
        // GoogleTest owns the environment from here on.
        testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
        return true;
    }();
    return installed;
}

void AtExit(std::function<void()> fn)
{
    exitFunctions().push_back(std::move(fn));
}

} // namespace QtTestApplication
