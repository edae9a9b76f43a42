/*
 * Lets a test act on the next message box: one helper checks that its text is shown literally and
 * clicks Ok, the other polls every 10 ms for an open box and hands it over.
 */
#include "MessageBoxCheck.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

void CheckNextBoxShowsLiterally(const QString& shown, bool& seen)
{
    // seen is captured by reference, so it must outlive the timer; ASSERT_NE leaves only the
    // lambda, so seen stays false when no box is modal.
    QTimer::singleShot(0, qApp, [shown, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // Plain text format means markup in the message shows as characters rather than being
        // rendered.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), shown);
        box->button(QMessageBox::Ok)->click();
    });
}

namespace {

// The box on screen, modal or not, so that a box which fails to be modal is still found.
QMessageBox* openBox()
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible())
        return box;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

void onBox(std::function<void(QMessageBox*)> fn, int triesLeft)
{
    QTimer::singleShot(10, qApp, [fn = std::move(fn), triesLeft]() mutable {
        if (QMessageBox* box = openBox())
            fn(box);
        else if (triesLeft > 0)
            onBox(std::move(fn), triesLeft - 1);
        else
            ADD_FAILURE() << "no box opened";
    });
}

} // namespace

void OnNextBox(std::function<void(QMessageBox* box)> fn)
{
    // 500 tries of 10 ms give the box about five seconds to open before the test fails.
    onBox(std::move(fn), 500);
}
