/*
 * Tests the message-box routine slot and the boxes built on it. SetMessageBoxFunc swaps the
 * routine and returns the one it replaced, and ShowMessageBox, ShowError and ShowInfo call
 * whichever routine is current. With no routine set, the Application box answers from its queued
 * answers. The fixture records every call made to a recorder routine, together with the taskbar
 * progress at that moment, and every progress update the taskbar observer receives. TearDown
 * restores the observer, clears the routine and drops any queued answers, so no test leaks its
 * routine into the next.
 */
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "gui/Application.h"
#include "gui/Taskbar.h"
#include "MessageBoxCheck.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"

namespace {

const bool qtApp = QtTestApplication::Install();

struct Call
{
    QString text;
    QString caption;
    int flags;
    int extra;
    TTaskbarProgress taskbar; // while the box was open
};

// Installs a recording routine and a taskbar observer for one test, and puts back what was there.
class MessageBoxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The observer appends every progress update, so a test can see both the state set before
        // the box and the one put back after it.
        m_previousObserver = Taskbar::SetObserver([this](const TTaskbarProgress& p) { m_taskbar.push_back(p); });
    }
    void TearDown() override
    {
        Taskbar::SetObserver(m_previousObserver);
        SetMessageBoxFunc({});
        Application.ClearAnswers();
    }

    // Each routine it returns captures the fixture, so calls through it land in m_calls even after
    // SetMessageBoxFunc has replaced it, as the first test relies on.
    TMessageBoxFunc recorder(int answer = IDOK)
    {
        return [this, answer](const QString& text, const QString& caption, int flags, int extra) {
            m_calls.push_back({text, caption, flags, extra, Taskbar::Progress()});
            return answer;
        };
    }

    std::vector<Call> m_calls;
    std::vector<TTaskbarProgress> m_taskbar;
    Taskbar::ObserverFunction m_previousObserver;
};

TEST_F(MessageBoxTest, SetMessageBoxFuncReturnsTheRoutineThatWasCurrent)
{
    EXPECT_FALSE(SetMessageBoxFunc(recorder(IDYES))); // none the first time
    const TMessageBoxFunc first = SetMessageBoxFunc(recorder(IDNO));
    ASSERT_TRUE(first);
    // The routine handed back is the first recorder: it answers IDYES and records like it.
    EXPECT_EQ(first(u"t"_qs, u"c"_qs, 0, 0), IDYES);
    EXPECT_EQ(ShowMessageBox(u"texto"_qs, u"título"_qs, MB_YESNO | MB_ICONQUESTION, 77), IDNO);
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[1].text, u"texto"_qs);
    EXPECT_EQ(m_calls[1].caption, u"título"_qs);
    EXPECT_EQ(m_calls[1].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(m_calls[1].extra, 77);
}

TEST_F(MessageBoxTest, ErrorAndInfoBoxesWithTheirTaskbarState)
{
    const struct
    {
        const char* name;
        void (*show)(const QString&, int);
        const char16_t* caption;
        int flags;
        int state;
        int extra;
    } cases[] = {
        {"error", ShowError, u"Erro.", 16, TBPF_ERROR, 0},
        {"info", ShowInfo, u"Atenção", 64, TBPF_PAUSED, -123456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        m_taskbar.clear();
        SetMessageBoxFunc(recorder());
        c.show(u"A requisição foi processada corretamente"_qs, c.extra);
        ASSERT_EQ(m_calls.size(), 1u);
        EXPECT_EQ(m_calls[0].text, u"A requisição foi processada corretamente"_qs);
        EXPECT_EQ(m_calls[0].caption, QString::fromUtf16(c.caption));
        EXPECT_EQ(m_calls[0].flags, c.flags);
        EXPECT_EQ(m_calls[0].extra, c.extra);
        EXPECT_EQ(m_calls[0].taskbar.state, c.state);
        EXPECT_EQ(m_calls[0].taskbar.completed, 100u);
        EXPECT_EQ(m_calls[0].taskbar.total, 100u);
        // Two updates per box: the first sets the state in force while the box is open, and the
        // second puts the taskbar back to no progress, at 0 of 100.
        ASSERT_EQ(m_taskbar.size(), 2u);
        EXPECT_EQ(m_taskbar[1].state, TBPF_NOPROGRESS);
        EXPECT_EQ(m_taskbar[1].completed, 0u);
        EXPECT_EQ(m_taskbar[1].total, 100u);
    }
}

TEST_F(MessageBoxTest, RoutineThatRaisesStillClearsTheTaskbar)
{
    SetMessageBoxFunc([](const QString&, const QString&, int, int) -> int { throw std::runtime_error("caixa"); });
    EXPECT_THROW(ShowError(u"x"_qs, 0), std::runtime_error);
    // Even when the routine throws, the taskbar is reset: two updates are recorded and the current
    // state reads no progress.
    EXPECT_EQ(Taskbar::Progress().state, TBPF_NOPROGRESS);
    ASSERT_EQ(m_taskbar.size(), 2u);
    EXPECT_EQ(m_taskbar[0].state, TBPF_ERROR);
}

TEST_F(MessageBoxTest, TaskbarObserverThatRaisesDoesNotStopTheBox)
{
    // This observer replaces the fixture's recorder for this test only; TearDown still restores
    // the observer saved in SetUp.
    Taskbar::SetObserver([](const TTaskbarProgress&) { throw std::runtime_error("shell"); });
    SetMessageBoxFunc(recorder());
    EXPECT_NO_THROW(ShowInfo(u"ok"_qs, 0));
    EXPECT_EQ(m_calls.size(), 1u);
}

TEST_F(MessageBoxTest, WithoutRoutineTheApplicationBoxAnswers)
{
    SetMessageBoxFunc({});
    // With no routine set, ShowMessageBox falls back to the Application box, which returns the
    // answer queued here and keeps the last box's text, caption and flags.
    Application.SetNextAnswer(IDRETRY);
    EXPECT_EQ(ShowMessageBox(u"sem rotina"_qs, u"Calmora"_qs, MB_RETRYCANCEL, 5), IDRETRY);
    ASSERT_TRUE(Application.LastMessageBox().has_value());
    EXPECT_EQ(Application.LastMessageBox()->text, u"sem rotina"_qs);
    EXPECT_EQ(Application.LastMessageBox()->caption, u"Calmora"_qs);
    EXPECT_EQ(Application.LastMessageBox()->flags, MB_RETRYCANCEL);
}

TEST_F(MessageBoxTest, AppMessageBoxShowsTheCaptionGivenNotTheTitle)
{
    SetMessageBoxFunc(AppMessageBox);
    Application.SetNextAnswer(IDOK);
    ShowError(u"Aconteceu um erro ao enviar a requisição"_qs, 99);
    ASSERT_TRUE(Application.LastMessageBox().has_value());
    EXPECT_EQ(Application.LastMessageBox()->caption, u"Erro."_qs);
    EXPECT_EQ(Application.LastMessageBox()->flags, MB_OK | MB_ICONERROR);
    // Exactly one box must have used the queued answer, leaving none pending.
    EXPECT_EQ(Application.PendingAnswers(), 0);
}

// The real box, not a recorder: what looks like markup is shown literally, tags included.
TEST_F(MessageBoxTest, BoxesShowTheirTextLiterally)
{
    SetMessageBoxFunc(AppMessageBox);
    const char16_t* texts[] = {
        u"<b>Lote</b>",
        u"<html><body><h1>502 Bad Gateway</h1></body></html>",
        u"Aconteceu um erro ao enviar a requisição\nErro: <i>timeout</i> &amp; <br>nada",
        u"1 < 2 & 3 > 2",
    };
    for (const char16_t* raw : texts) {
        const QString text = QString::fromUtf16(raw);
        for (const bool error : {false, true}) {
            SCOPED_TRACE(text.toStdString() + (error ? " (error)" : " (info)"));
            bool seen = false;
            // The check is set up before the box opens and gets seen by reference; seen must be
            // true afterwards, so the check has to reach the box that ShowError or ShowInfo opens.
            CheckNextBoxShowsLiterally(text, seen);
            if (error)
                ShowError(text, 0);
            else
                ShowInfo(text, 0);
            EXPECT_TRUE(seen);
        }
    }
}

} // namespace
