/*
 * Checks that a focused TBitBtn clicks once for each deliberate press of Return, Enter or Space,
 * however many repeats a held key sends. Each row builds a fresh window with its own button, sends
 * its strokes to that window and counts the clicked signals.
 */
#include <functional>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include "BitBtn.h"
#include "KeyStrokes.h"
#include "QtTestMain.h"

namespace {

const bool qtApp = QtTestApplication::Install();

// The focused button clicks once for each key pressed on purpose, whatever a held key repeats.
TEST(TBitBtn, AHeldKeyClicksOnceAndAFreshPressClicksAgain)
{
    struct Case
    {
        const char* name;
        std::function<void(KeyStrokes&, QWindow*)> strokes;
        int clicks;
    };
    // A press, four repeats and a release, which must give exactly one click.
    const auto hold = [](int key, bool marked) {
        return [key, marked](KeyStrokes& keys, QWindow* w) {
            keys.Press(w, key);
            for (int i = 0; i < 4; ++i)
                keys.Repeat(w, key, marked);
            keys.Release(w, key);
        };
    };
    const auto twice = [](int key) {
        return [key](KeyStrokes& keys, QWindow* w) {
            for (int i = 0; i < 2; ++i) {
                keys.Press(w, key);
                keys.Release(w, key);
            }
        };
    };
    const Case cases[] = {
        {"Return held", hold(Qt::Key_Return, true), 1},
        {"Return held, the repeats' marks lost", hold(Qt::Key_Return, false), 1},
        {"Enter held", hold(Qt::Key_Enter, true), 1},
        {"Space held", hold(Qt::Key_Space, true), 1},
        {"Return pressed twice", twice(Qt::Key_Return), 2},
        {"Space pressed twice", twice(Qt::Key_Space), 2},
        {"only repeats of a Return pressed elsewhere",
         [](KeyStrokes& keys, QWindow* w) {
             // Repeats and a release with no press before them stand for a Return held down
             // elsewhere, which must click nothing.
             keys.Repeat(w, Qt::Key_Return);
             keys.Release(w, Qt::Key_Return);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* button = new TBitBtn(&window);
        // autoDefault lets a focused QPushButton be clicked by Return and Enter as well as by
        // Space.
        button->setAutoDefault(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, &window, [&clicks] { ++clicks; });
        KeyStrokes keys;

        c.strokes(keys, window.windowHandle());

        EXPECT_EQ(clicks, c.clicks);
    }
}

} // namespace
