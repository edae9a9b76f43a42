/*
 * Fetches a local temporary file with curl once per case, setting options with curl_easy_setopt
 * and reading the downloaded size back with curl_easy_getinfo. Collect is the write callback, and
 * the std::string given as its data pointer gathers each chunk, so the string holds exactly the
 * body curl delivered. Each case gets its own easy handle, freed by CurlPtr, and all cases run
 * between one curl_global_init and its cleanup.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include <curl/curl.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Returns size * count to claim the whole chunk; curl treats any other count as a write error and
// stops the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

using CurlPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Every kind of option value (number, text, function, data pointer, large offset) and of
// information target reaches curl intact: each case changes what a file transfer delivers.
TEST(LazyLibraries, OptionsAndInformationOfEveryKindPassThrough)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("body.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789abcdef");
    file.close();
    const QByteArray url = "file://" + QFile::encodeName(path);

    struct Case
    {
        curl_off_t resumeFrom;
        long noBody;
        CURLcode result;
        std::string body;
    };
    const Case cases[] = {
        {0, 0, CURLE_OK, "0123456789abcdef"},
        {10, 0, CURLE_OK, "abcdef"},
        // Beyond 2^32, so that an offset cut to 32 bits would start the transfer at 5.
        {(curl_off_t{1} << 32) + 5, 0, CURLE_BAD_DOWNLOAD_RESUME, ""},
        {0, 1, CURLE_OK, ""},
    };
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "resume from " << c.resumeFrom << ", no body " << c.noBody);
        CurlPtr curl(curl_easy_init(), &curl_easy_cleanup);
        ASSERT_TRUE(curl);
        std::string body;
        ASSERT_EQ(curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData()), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Collect), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl.get(), CURLOPT_RESUME_FROM_LARGE, c.resumeFrom), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(curl.get(), CURLOPT_NOBODY, c.noBody), CURLE_OK);
        EXPECT_EQ(curl_easy_perform(curl.get()), c.result);
        EXPECT_EQ(body, c.body);
        // Starts at -1 so that a getinfo call that never writes the target fails the comparison
        // with the body size, even for the cases that expect an empty body.
        curl_off_t received = -1;
        ASSERT_EQ(curl_easy_getinfo(curl.get(), CURLINFO_SIZE_DOWNLOAD_T, &received), CURLE_OK);
        EXPECT_EQ(received, static_cast<curl_off_t>(c.body.size()));
    }
    curl_global_cleanup();
}

} // namespace
