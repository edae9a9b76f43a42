/*
 * Tests for TOVCustomComboEdit inside a dialog where it sits between two line edits above a
 * default button, with the edit focused before each test. ProbeEdit gives the tests access to the
 * protected button and Enter handlers. The tests check that the button keeps a fixed width at the
 * right edge through resizes, and that typed text scrolls clear of it. F4, Shift+F4 and a click
 * each run the button handler once, with the edit focused. Enter reaches the handler, or the
 * default button when there is no handler. Escape and Tab pass to the window, and exceptions
 * thrown by a handler or a style reach the hook set with SetExceptionBoxFunction.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/ExceptionGuard.h"
#include "OV.Classes.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "mToolEdit.h"

namespace {

// This runs during static initialisation, so the Qt application exists before any fixture builds a
// widget.
const bool qtApp = QtTestApplication::Install();

// The handlers are for descendants only; the tests reach them as one would.
class ProbeEdit : public TOVCustomComboEdit
{
    Q_OBJECT

public:
    using TOVCustomComboEdit::cursorRect;
    using TOVCustomComboEdit::TOVCustomComboEdit;

    // Stores the handler in the protected field that F4 and the button click run, as the tests
    // below show.
    void SetOnBtnClick(TNotifyEvent fn) { fOnBtnClick = std::move(fn); }
    void SetOnPressEnter(TNotifyEvent fn) { fOnPressEnter = std::move(fn); }
};

// A dialog with an edit between two others and a default button, as on a form.
class ComboEditTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        form.setGeometry(100, 100, 400, 200);
        before = new QLineEdit(&form);
        before->setGeometry(10, 10, 100, 24);
        edit = new ProbeEdit(&form);
        edit->setGeometry(10, 50, 120, 24);
        after = new QLineEdit(&form);
        after->setGeometry(10, 90, 100, 24);
        defaultButton = new QPushButton(QStringLiteral("OK"), &form);
        defaultButton->setGeometry(10, 130, 80, 30);
        // The default button gives an unhandled Return somewhere to go, which the Enter test
        // counts.
        defaultButton->setDefault(true);
        form.show();
        // Focus only lands once the window is active. The ASSERTs stop the test early, because
        // every key test sends its keys to the focused edit.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
    }

    // The hook is global, and tests install lambdas that capture their locals by reference, so it
    // must not outlive the test.
    void TearDown() override { SetExceptionBoxFunction(nullptr); }

    QDialog form;
    QLineEdit* before = nullptr;
    ProbeEdit* edit = nullptr;
    QLineEdit* after = nullptr;
    QPushButton* defaultButton = nullptr;
};

// The button fills the right of the client area: the frame around it is as wide on the right and
// at the bottom as at the top.
void expectButtonAtRightEdge(const ProbeEdit& edit)
{
    const QRect button = edit.Button()->geometry();
    EXPECT_EQ(button.width(), 17);
    EXPECT_GE(button.top(), 0);
    // The right margin must equal the top margin. For example, with a top of 2 on a 120-wide edit,
    // right() is 117 and the button spans 101 to 117.
    EXPECT_EQ(edit.width() - 1 - button.right(), button.top());
    EXPECT_EQ(edit.height() - 1 - button.bottom(), button.top());
}

TEST_F(ComboEditTest, ButtonFillsTheRightEdgeAndFollowsEveryResize)
{
    expectButtonAtRightEdge(*edit);
    const QRect first = edit->Button()->geometry();

    edit->resize(200, 32);

    expectButtonAtRightEdge(*edit);
    // The width stays 17, so the button moves by the full 80 of the 120-to-200 widening, and it
    // grows by the full 8 of the 24-to-32 height.
    EXPECT_EQ(edit->Button()->x() - first.x(), 80);
    EXPECT_EQ(edit->Button()->height() - first.height(), 8);
}

TEST_F(ComboEditTest, TypedTextNeverRunsUnderTheButton)
{
    // 46 characters are far more than fit in 120 pixels, so the edit has to scroll.
    QTest::keyClicks(edit, QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz0123456789"));

    ASSERT_EQ(edit->text().size(), 46);
    // The edit scrolls as it paints. The caret stands after the last character, scrolled into view.
    edit->repaint();
    // Left of the button but right of the middle: the end of the text was scrolled into view
    // without sliding under the button.
    EXPECT_LT(edit->cursorRect().center().x(), edit->Button()->x());
    EXPECT_GT(edit->cursorRect().center().x(), edit->width() / 2);
}

TEST_F(ComboEditTest, F4AndTheButtonRunTheActionOnceWithTheEditFocused)
{
    struct Case
    {
        const char* how;
        std::function<void(ComboEditTest&)> press;
    };
    const Case cases[] = {
        {"F4", [](ComboEditTest& t) { QTest::keyClick(t.edit, Qt::Key_F4); }},
        {"Shift+F4", [](ComboEditTest& t) { QTest::keyClick(t.edit, Qt::Key_F4, Qt::ShiftModifier); }},
        {"click while another control has the focus",
         [](ComboEditTest& t) {
             // Moving the focus away first shows that the click returns focus to the edit before
             // the handler runs.
             t.after->setFocus();
             QTest::mouseClick(t.edit->Button(), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        edit->setText(QStringLiteral("abc"));
        int calls = 0;
        bool focusedWhenCalled = false;
        QObject* sender = nullptr;
        edit->SetOnBtnClick([&](QObject* s) {
            ++calls;
            sender = s;
            // Records the focus at the moment of the call, not after the press returns.
            focusedWhenCalled = edit->hasFocus();
        });

        c.press(*this);

        EXPECT_EQ(calls, 1);
        EXPECT_EQ(sender, edit);
        EXPECT_TRUE(focusedWhenCalled);
        EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    }
}

TEST_F(ComboEditTest, EnterGoesToTheHandlerOrElseToTheWindow)
{
    QSignalSpy defaultClicks(defaultButton, &QPushButton::clicked);
    edit->setText(QStringLiteral("abc"));

    // Without a handler the window's default button takes it.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(defaultClicks.count(), 1);

    int calls = 0;
    edit->SetOnPressEnter([&](QObject* sender) {
        ++calls;
        EXPECT_EQ(sender, edit);
    });
    QTest::keyClick(edit, Qt::Key_Return);
    // Keypad Enter counts like Return, and the default-click count still being 1 shows the handler
    // consumed both keys.
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);

    EXPECT_EQ(calls, 2);
    EXPECT_EQ(defaultClicks.count(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

TEST_F(ComboEditTest, EscapeGoesToTheWindow)
{
    QSignalSpy rejected(&form, &QDialog::rejected);

    QTest::keyClick(edit, Qt::Key_Escape);

    // Escape has to travel up to the QDialog, which emits rejected.
    EXPECT_EQ(rejected.count(), 1);
}

TEST_F(ComboEditTest, TabTravelsTheFocusChainAndTheButtonIsNeverFocused)
{
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());

    // A button with NoFocus cannot take the focus from the edit when clicked, as the last check
    // confirms.
    EXPECT_EQ(edit->Button()->focusPolicy(), Qt::NoFocus);
    edit->SetOnBtnClick([](QObject*) {});
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(ComboEditTest, AFailingHandlerReachesTheExceptionBox)
{
    QStringList shown;
    SetExceptionBoxFunction([&](const QString&, const QString& message) { shown << message; });
    edit->SetOnBtnClick([](QObject*) { throw EOVValidaException(QStringLiteral("Sem calendário")); });

    QTest::keyClick(edit, Qt::Key_F4);
    QTest::mouseClick(edit->Button(), Qt::LeftButton);

    // F4 and the click each go through the guard once, and each shown message has a full stop
    // added to the thrown text.
    EXPECT_EQ(shown, QStringList({QStringLiteral("Sem calendário."), QStringLiteral("Sem calendário.")}));
}

// A style that fails once armed, as a broken theme would.
class FailingStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The resize in the test below reaches this override, so the throw starts inside Qt's own
    // geometry code.
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (armed)
            throw EOVException(QStringLiteral("Estilo com defeito"));
        return QProxyStyle::subElementRect(element, option, widget);
    }

    bool armed = false;
};

TEST_F(ComboEditTest, AFailureWhileResizingReachesTheExceptionBox)
{
    QStringList shown;
    SetExceptionBoxFunction([&](const QString&, const QString& message) { shown << message; });
    FailingStyle style;
    edit->setStyle(&style);
    // The style is armed only after setStyle, so attaching it does not throw and only the resize
    // does.
    style.armed = true;

    edit->resize(150, 24);

    style.armed = false;
    // The style is a local that dies at the end of the test, while the form-owned edit lives on
    // until the fixture is destroyed, so it must be detached first.
    edit->setStyle(nullptr);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Estilo com defeito.")});
}

} // namespace

#include "test_TOVCustomComboEdit.moc"
