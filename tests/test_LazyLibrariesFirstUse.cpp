#include <dlfcn.h>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "OV.Procs.VCL.h"
#include "QtTestMain.h"
#include "uMain.h"

// Alone in its executable: it needs a process in which nothing has called curl yet, which no
// test run after another that used curl could have.
namespace {

const bool qtApp = QtTestApplication::Install();

bool IsLoaded(const char* soname)
{
    void* const handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST(LazyLibraries, TheWindowOpensWithoutCurlWhichLoadsOnItsFirstCall)
{
    ASSERT_FALSE(IsLoaded("libcurl.so.4")) << "curl was already used in this process";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OVProcsVCLInitialize();
    {
        TwMain window(nullptr, dir.filePath(QStringLiteral("CalmoraRNDS.ini")));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_FALSE(IsLoaded("libcurl.so.4"));
    }
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    EXPECT_TRUE(IsLoaded("libcurl.so.4"));
    curl_global_cleanup();
}

} // namespace
