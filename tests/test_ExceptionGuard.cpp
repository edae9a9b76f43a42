/*
 * Tests how GuardedCall turns an exception into an error box. The box shows the application title
 * as caption and a message that has passed through ExceptionBoxText. The fixture puts in a
 * recording box through SetExceptionBoxFunction, which returns the box it replaces, and puts that
 * one back afterwards. The StandardExceptionBox tests depend on that restore: they expect the
 * default box and read what it showed through Application. The last test covers how the title is
 * derived from the executable's path.
 */
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/Exceptions.h"
#include "gui/Application.h"
#include "gui/ExceptionGuard.h"
#include "MessageBoxCheck.h"
#include "OV.Classes.h"
#include "QtPrinters.h"
#include "QtTestMain.h"

namespace {

// A namespace-scope initializer, so it runs during static initialization, before any test body.
const bool qtApp = QtTestApplication::Install();

struct Shown
{
    QString caption;
    QString message;
};

// Records the boxes instead of showing them, for one test.
class ExceptionGuardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The replaced function is kept so TearDown can restore it; otherwise the
        // StandardExceptionBox tests would find a recorder installed instead of the default box.
        m_previous = SetExceptionBoxFunction([this](const QString& caption, const QString& message) {
            m_shown.push_back({caption, message});
        });
    }
    void TearDown() override { SetExceptionBoxFunction(m_previous); }

    std::vector<Shown> m_shown;
    TExceptionBoxFunction m_previous;
};

// A full stop is added only when the last character's code is above '.' (U+002E): "404" ends in
// '4' (U+0034) and gains one, "/" (U+002F) gains one, while "-" (U+002D), "!" and "\n" are left
// alone, and an empty text stays empty.
TEST(ExceptionBoxText, FullStopOnlyAfterCharactersAboveIt)
{
    const struct
    {
        const char16_t* message;
        const char16_t* shown;
    } cases[] = {
        {u"Selecione o certificado", u"Selecione o certificado."},
        {u"Já termina.", u"Já termina."},
        {u"", u""},
        {u"Número/", u"Número/."},  // "/" lies just above "."
        {u"Atenção!", u"Atenção!"}, // "!" lies below
        {u"Erro -", u"Erro -"},     // "-" lies just below
        {u"Erro: 404", u"Erro: 404."},
        {u"Aplicação", u"Aplicação."},
        {u"linha\r\n", u"linha\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.message).toStdString());
        EXPECT_EQ(ExceptionBoxText(QString::fromUtf16(c.message)), QString::fromUtf16(c.shown));
    }
}

// EAbort is the only exception that shows no box; a thrown non-exception value such as 42 still
// gets a box with a fixed text.
TEST_F(ExceptionGuardTest, EveryExceptionReachesTheBoxButTheSilentOne)
{
    const QString title = Application.Title();
    const struct
    {
        const char* name;
        std::function<void()> body;
        std::vector<QString> messages; // what the box shows, in order
    } cases[] = {
        {"no exception", [] {}, {}},
        {"validation",
         [] { throw EOVValidaException(u"Selecione o certificado"_qs); },
         {u"Selecione o certificado."_qs}},
        {"the platform's base class",
         [] { throw Exception(u"Não foi possível se autenticar."_qs); },
         {u"Não foi possível se autenticar."_qs}},
        {"a standard exception", [] { throw std::runtime_error("falhou"); }, {u"falhou."_qs}},
        {"silent abort", [] { throw EAbort(u"Operation aborted"_qs); }, {}},
        {"anything else", [] { throw 42; }, {u"Exceção desconhecida."_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the size check counts only the boxes from this case's call.
        m_shown.clear();
        GuardedCall(c.body);
        ASSERT_EQ(m_shown.size(), c.messages.size());
        for (size_t i = 0; i < m_shown.size(); ++i) {
            EXPECT_EQ(m_shown[i].caption, title);
            EXPECT_EQ(m_shown[i].message, c.messages[i]);
        }
    }
}

// A box that fails after it was handed the text ends only that handler: the event loop goes on
// to its next event, and the next failure reaches the box again.
TEST_F(ExceptionGuardTest, BoxThatRaisesDoesNotEscape)
{
    // This box records the text first and then throws, so the test can tell that the text arrived
    // and that the throw did not end the loop.
    SetExceptionBoxFunction([this](const QString& caption, const QString& message) {
        m_shown.push_back({caption, message});
        throw std::runtime_error("box");
    });
    // Zero-delay timers fire in the order they were started, so both handlers run before the
    // exit(0) timer.
    QEventLoop loop;
    std::vector<QString> ran;
    QTimer::singleShot(0, &loop, [&ran] {
        ran.push_back(u"first"_qs);
        GuardedCall([] { throw Exception(u"Falha ao ler o arquivo"_qs); });
    });
    QTimer::singleShot(0, &loop, [&ran] {
        ran.push_back(u"second"_qs);
        GuardedCall([] { throw EOVValidaException(u"Informe o lote"_qs); });
    });
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(0); });
    // A fallback exit with code 1, so a loop that stalls fails the check below instead of hanging
    // the run.
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });

    EXPECT_EQ(loop.exec(), 0);
    EXPECT_EQ(ran, (std::vector<QString>{u"first"_qs, u"second"_qs}));
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].caption, Application.Title());
    EXPECT_EQ(m_shown[0].message, u"Falha ao ler o arquivo."_qs);
    EXPECT_EQ(m_shown[1].message, u"Informe o lote."_qs);
}

TEST(StandardExceptionBox, ShowsTitleErrorIconAndOk)
{
    // Passing an empty function returns the previous one; false shows that no fixture left its
    // recorder installed.
    ASSERT_FALSE(SetExceptionBoxFunction({})); // the default box is current
    // One queued answer; PendingAnswers dropping to 0 shows the box consumed it.
    Application.SetNextAnswer(IDOK);
    GuardedCall([] { throw EOVValidaException(u"Informe o lote"_qs); });
    EXPECT_EQ(Application.PendingAnswers(), 0);
    ASSERT_TRUE(Application.LastMessageBox().has_value());
    // The test executable "test_ExceptionGuard" put through the title rule tested below keeps its
    // first character and lower-cases the rest.
    EXPECT_EQ(Application.LastMessageBox()->caption, u"test_exceptionguard"_qs);
    EXPECT_EQ(Application.LastMessageBox()->text, u"Informe o lote."_qs);
    EXPECT_EQ(Application.LastMessageBox()->flags, MB_OK | MB_ICONERROR);
}

// An exception's message can carry a server's words: the standard box shows them literally.
TEST(StandardExceptionBox, ShowsMarkupLiterally)
{
    ASSERT_FALSE(SetExceptionBoxFunction({}));
    const struct
    {
        const char16_t* message;
        const char16_t* shown;
    } cases[] = {
        {u"<b>Lote</b>", u"<b>Lote</b>."},
        {u"Resposta: <html><body><h1>502 Bad Gateway</h1></body></html>",
         u"Resposta: <html><body><h1>502 Bad Gateway</h1></body></html>."},
        {u"<i>x</i> &amp; y", u"<i>x</i> &amp; y."},
    };
    for (const auto& c : cases) {
        const QString message = QString::fromUtf16(c.message);
        SCOPED_TRACE(message.toStdString());
        // Starts false; it must be true once GuardedCall returns, so the literal check ran on this
        // case's box.
        bool seen = false;
        CheckNextBoxShowsLiterally(QString::fromUtf16(c.shown), seen);
        GuardedCall([&] { throw Exception(message); });
        EXPECT_TRUE(seen);
    }
}

// The title is the file name up to its first dot, with the first character kept as it is and the
// rest lower-cased: "/srv/app.v2.bin" gives "app", "ÉDITION.x" gives "Édition", and the one-letter
// "Q" stays "Q".
TEST(ApplicationTitle, ExecutableNameCutAtFirstDotRestInLowerCase)
{
    const struct
    {
        const char16_t* path;
        const char16_t* title;
    } cases[] = {
        {u"/opt/calmora/CalmoraRNDS", u"Calmorarnds"},
        {u"CalmoraRNDS.exe", u"Calmorarnds"},
        {u"/srv/app.v2.bin", u"app"},
        {u"/srv/ÉDITION.x", u"Édition"},
        {u"/x/calmora", u"calmora"},
        {u"/x/Q", u"Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.path).toStdString());
        EXPECT_EQ(TApplication::TitleFromExeName(QString::fromUtf16(c.path)), QString::fromUtf16(c.title));
    }
}

} // namespace
