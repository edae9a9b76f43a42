#include "MessageBoxCheck.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

void CheckNextBoxShowsLiterally(const QString& shown, bool& seen)
{
    QTimer::singleShot(0, qApp, [shown, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), shown);
        box->button(QMessageBox::Ok)->click();
    });
}

namespace {

void onBox(std::function<void(QMessageBox*)> fn, int triesLeft)
{
    QTimer::singleShot(10, qApp, [fn = std::move(fn), triesLeft]() mutable {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible())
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
    onBox(std::move(fn), 500);
}
