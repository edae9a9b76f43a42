/*
 * Tests how Application.MessageBox turns MB_ flags into a modal QMessageBox and the clicked button
 * back into an ID answer, which keys close it, and how queued answers stand in for a user; it also
 * tests Screen's wait cursor. A blocking box is answered by work scheduled before the call: a
 * zero-delay timer or OnNextBox acts on the box from within its own event loop. Application and
 * Screen keep state across tests, so each test uses up its queued answers and restores the default
 * cursor.
 */
#include <functional>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "gui/Application.h"
#include "KeyStrokes.h"
#include "MessageBoxCheck.h"
#include "QtPrinters.h"
#include "QtTestMain.h"

namespace {

// Made during static initialization, so the application object exists before any test runs.
const bool qtApp = QtTestApplication::Install();

// One row holds the flags passed, what the box must show, the button to click and the answer
// expected.
struct BoxCase
{
    const char* name;
    int flags;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton press;
    int expected;
};

TEST(ApplicationMessageBox, FlagsGiveButtonsIconAndAnswer)
{
    using B = QMessageBox;
    // In the last row MB_DEFBUTTON2 makes No the default of a Yes/No box. Abort is not on that
    // box, so the callback clicks the default and the answer is IDNO.
    const BoxCase cases[] = {
        {"ok, error", MB_OK | MB_ICONERROR, B::Critical, B::Ok, B::Ok, B::Ok, IDOK},
        {"ok cancel, question", MB_OKCANCEL | MB_ICONQUESTION, B::Question, B::Ok | B::Cancel, B::Ok, B::Cancel,
         IDCANCEL},
        {"yes no, warning", MB_YESNO | MB_ICONWARNING, B::Warning, B::Yes | B::No, B::Yes, B::No, IDNO},
        {"yes no cancel, information", MB_YESNOCANCEL | MB_ICONINFORMATION, B::Information, B::Yes | B::No | B::Cancel,
         B::Yes, B::Yes, IDYES},
        {"abort retry ignore", MB_ABORTRETRYIGNORE, B::NoIcon, B::Abort | B::Retry | B::Ignore, B::Abort, B::Ignore,
         IDIGNORE},
        {"retry cancel", MB_RETRYCANCEL | MB_ICONWARNING, B::Warning, B::Retry | B::Cancel, B::Retry, B::Retry,
         IDRETRY},
        {"second button as default", MB_YESNO | MB_DEFBUTTON2, B::NoIcon, B::Yes | B::No, B::No, B::Abort /*Esc*/,
         IDNO},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        // A zero-delay timer runs only once an event loop turns, here the modal box's own, so the
        // callback finds the box already open; seen proves it ran.
        QTimer::singleShot(0, qApp, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->windowTitle(), u"Título"_qs);
            EXPECT_EQ(box->text(), u"Texto da caixa"_qs);
            EXPECT_TRUE(box->isModal());
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
            if (box->button(c.press))
                box->button(c.press)->click();
            else
                box->defaultButton()->click(); // the row's way of saying "accept the default"
        });
        EXPECT_EQ(Application.MessageBox(u"Texto da caixa"_qs, u"Título"_qs, c.flags), c.expected);
        EXPECT_TRUE(seen);
    }
}

// An OK-only box has no Cancel button, yet Escape still closes it with IDOK.
TEST(ApplicationMessageBox, EscapeWithoutCancelAnswersOk)
{
    QTimer::singleShot(0, qApp, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(Application.MessageBox(u"t"_qs, u"c"_qs, MB_OK), IDOK);
}

// A box answers only keys typed at it: neither the repeats nor the release of a key held down when
// it opened close it, while a fresh press does.
TEST(ApplicationMessageBox, OnlyAKeyPressedWhileTheBoxIsOpenAnswersIt)
{
    struct Case
    {
        const char* name;
        std::function<void(KeyStrokes&, QWindow*)> strokes;
        bool closes;
    };
    // marked is passed to KeyStrokes::Repeat; rows with false stand for repeats whose marks were
    // lost, and these must leave the box open too.
    const auto repeats = [](int key, bool marked) {
        return [key, marked](KeyStrokes& keys, QWindow* w) {
            for (int i = 0; i < 3; ++i)
                keys.Repeat(w, key, marked);
        };
    };
    // A release with no press before it stands for a key held down before the box opened.
    const auto release = [](int key) { return [key](KeyStrokes& keys, QWindow* w) { keys.Release(w, key); }; };
    const auto click = [](int key) {
        return [key](KeyStrokes& keys, QWindow* w) {
            keys.Press(w, key);
            keys.Release(w, key);
        };
    };
    const Case cases[] = {
        {"repeats of a held Return", repeats(Qt::Key_Return, true), false},
        {"repeats of a held Return whose marks were lost", repeats(Qt::Key_Return, false), false},
        {"repeats of a held Space", repeats(Qt::Key_Space, true), false},
        {"repeats of a held Escape", repeats(Qt::Key_Escape, true), false},
        {"the release of a Return pressed before", release(Qt::Key_Return), false},
        {"the release of a Space pressed before", release(Qt::Key_Space), false},
        {"a fresh Return", click(Qt::Key_Return), true},
        {"a fresh Space", click(Qt::Key_Space), true},
        {"a fresh Escape", click(Qt::Key_Escape), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyStrokes keys;
        bool open = true;
        OnNextBox([&](QMessageBox* box) {
            c.strokes(keys, box->windowHandle());
            open = box->isVisible();
            // When the strokes left the box open, Ok is clicked so that MessageBox returns and the
            // next row can run.
            if (open)
                box->button(QMessageBox::Ok)->click();
        });

        // Either way the answer is IDOK, from the box's only button.
        EXPECT_EQ(Application.MessageBox(u"Aconteceu um erro"_qs, u"Erro."_qs, MB_OK | MB_ICONERROR), IDOK);

        EXPECT_EQ(open, !c.closes);
    }
}

// Each MessageBox call takes the oldest queued answer instead of waiting for a user.
// LastMessageBox keeps the last call's text, caption and flags, and no answer is left over for
// later tests.
TEST(ApplicationMessageBox, QueuedAnswersCloseBoxesInOrder)
{
    Application.SetNextAnswer(IDNO);
    Application.SetNextAnswer(IDCANCEL);
    EXPECT_EQ(Application.MessageBox(u"primeira"_qs, u"A"_qs, MB_YESNO), IDNO);
    EXPECT_EQ(Application.MessageBox(u"segunda"_qs, u"B"_qs, MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    ASSERT_TRUE(Application.LastMessageBox().has_value());
    EXPECT_EQ(Application.LastMessageBox()->text, u"segunda"_qs);
    EXPECT_EQ(Application.LastMessageBox()->caption, u"B"_qs);
    EXPECT_EQ(Application.LastMessageBox()->flags, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(Application.PendingAnswers(), 0);
}

TEST(ScreenCursor, HourGlassIsTheApplicationsOverrideCursor)
{
    Screen.SetCursor(crHourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen.SetCursor(crHourGlass); // one level only
    // QApplication override cursors stack, so a second push would need a second restore; one
    // crDefault clearing the override shows the hourglass was set only once.
    Screen.SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Screen.Cursor(), crDefault);
}

} // namespace

namespace {

// An edit whose exit check opens a box, like a date edit left holding text that is no date.
class CheckedEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    // The base handler runs first so the focus leaves normally; then the box opens from inside the
    // focus-out.
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        Application.MessageBox(QStringLiteral("Preencha a data"), QStringLiteral("Erro."), MB_OK | MB_ICONERROR);
    }
};

} // namespace

TEST(ApplicationMessageBox, ABoxOpenedByAPressKeepsThatPressFromItsTarget)
{
    // GIVEN a window whose focused edit opens a box when it is left
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new CheckedEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Gerar"), &window);
    layout->addWidget(edit);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QCoreApplication::processEvents();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, &window, [&clicks] { ++clicks; });

    // WHEN the button is pressed, moving the focus and so opening the box
    Application.SetNextAnswer(IDOK);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();

    // THEN the box was shown, and the press never reached the button
    ASSERT_TRUE(Application.LastMessageBox().has_value());
    EXPECT_EQ(Application.LastMessageBox()->text, QStringLiteral("Preencha a data"));
    EXPECT_EQ(Application.PendingAnswers(), 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isDown());

    // AND the next click, with no box in the way, goes through as usual
    QTest::mouseClick(button, Qt::LeftButton);
    // The same button works on a second click, so the first click was lost only to the box.
    EXPECT_EQ(clicks, 1);
}

#include "test_Application.moc"
