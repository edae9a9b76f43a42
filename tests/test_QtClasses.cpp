/*
 * Checks that each widget class of the library registers its own Qt meta-object name and a known
 * base, so that Qt's type queries treat it as what it is. QtTestApplication::Install runs during
 * static initialization, before any test builds a widget. The first test builds one object of each
 * class under a throwaway form and checks its className() and one base through inherits(). The
 * second test builds a small widget tree and checks that findChildren and qobject_cast pick out
 * the library types by their exact class.
 */
#include <functional>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include "gui/CustomComboBox.h"
#include "gui/CustomHint.h"
#include "BitBtn.h"
#include "Memo.h"
#include "PageControl.h"
#include "Panel.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "mToolEdit.h"

namespace {

// The value is never read; the namespace-scope initializer is there only so Install runs before
// any test constructs a widget.
const bool qtApp = QtTestApplication::Install();

// The library's and the window's classes are known to Qt by their own names, so that Qt's casts,
// child searches and style sheets see them for what they are.
TEST(QtClasses, EachClassIsKnownByItsOwnName)
{
    struct Case
    {
        const char* name;
        // Each object is built with the form as its parent, so the form deletes every one of them
        // when it goes out of scope at the end of the test.
        std::function<QObject*(QWidget* parent)> make;
        const char* base; // a class it is known to derive from
    };
    const Case cases[] = {
        {"TBtnEdit", [](QWidget* p) { return new TBtnEdit(p); }, "QToolButton"},
        {"TOVCustomComboEdit", [](QWidget* p) { return new TOVCustomComboEdit(p); }, "QLineEdit"},
        {"TOVDateEdit", [](QWidget* p) { return new TOVDateEdit(p); }, "TOVCustomComboEdit"},
        {"TPickDateFrm", [](QWidget* p) { return new TPickDateFrm(p); }, "QWidget"},
        {"TSimpleSmartCombo", [](QWidget* p) { return new TSimpleSmartCombo(p); }, "TCustomComboBox"},
        {"TCustomComboBox", [](QWidget* p) { return new TCustomComboBox(p); }, "QComboBox"},
        {"TCustomHint", [](QWidget* p) { return new TCustomHint(p); }, "QObject"},
        {"TPanel", [](QWidget* p) { return new TPanel(p); }, "QWidget"},
        {"TBitBtn", [](QWidget* p) { return new TBitBtn(p); }, "QPushButton"},
        {"TMemo", [](QWidget* p) { return new TMemo(p); }, "QPlainTextEdit"},
        {"TPageControl", [](QWidget* p) { return new TPageControl(p); }, "QTabWidget"},
    };
    QWidget form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QObject* object = c.make(&form);
        // className() is read from the meta-object, so it matches only when the class declares its
        // own Q_OBJECT metadata; a class without it would report its base's name.
        EXPECT_STREQ(object->metaObject()->className(), c.name);
        EXPECT_TRUE(object->inherits(c.base));
    }
}

TEST(QtClasses, QtFindsAndCastsTheLibraryWidgets)
{
    QWidget form;
    auto* page = new QWidget(&form);
    auto* date = new TOVDateEdit(page);
    auto* plain = new QLineEdit(page);
    auto* combo = new TSimpleSmartCombo(&form);

    EXPECT_EQ(form.findChildren<TOVDateEdit*>(), QList<TOVDateEdit*>{date});
    // findChildren searches recursively, so date is found through page, and asking for the base
    // TOVCustomComboEdit returns date too while leaving out plain, which is a bare QLineEdit.
    EXPECT_EQ(form.findChildren<TOVCustomComboEdit*>(), QList<TOVCustomComboEdit*>{date});
    EXPECT_EQ(form.findChildren<TSimpleSmartCombo*>(), QList<TSimpleSmartCombo*>{combo});
    // The date edit's own button, and no other.
    EXPECT_EQ(form.findChildren<TBtnEdit*>(), QList<TBtnEdit*>{date->Button()});

    // These implicit upcasts hide the static type, so qobject_cast has to recover it from the
    // meta-object and must return nullptr for plain.
    QLineEdit* asEdit = date;
    EXPECT_EQ(qobject_cast<TOVDateEdit*>(asEdit), date);
    EXPECT_EQ(qobject_cast<TOVDateEdit*>(plain), nullptr);
    QComboBox* asCombo = combo;
    EXPECT_EQ(qobject_cast<TCustomComboBox*>(asCombo), combo);
}

} // namespace
