/*
 * Checks the validation helpers that raise EOVValidaException. ShowValidationError brings forward
 * the tab pages that hide the failing control and focuses it when enabled, the Require helpers
 * reject blank texts and bad dates, and the balloon mode shows the error in ErrorHint and raises
 * EAbort instead. The ValidationTest fixture builds a window with a field outside the tabs and two
 * nested tab widgets. It installs a box function that records messages so that no modal dialog
 * opens. TearDown resets ErrorHint, the tooltip and the box function so each test starts alike,
 * and validationMessage turns a raised validation into its message for comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/DateUtils.h"
#include "gui/ExceptionGuard.h"
#include "OV.Classes.h"
#include "OV.Procs.VCL.h"
#include "OV.Procs.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "mToolEdit.h"

using testing::StrEq;
using testing::Throws;
using testing::ThrowsMessage;

namespace {

const bool qtApp = QtTestApplication::Install();

// A window with a field outside the tabs and two tab widgets, one inside a page of the other:
//   first | outer: [outerPage: disabledEdit, outerEdit] [nestPage: inner: [innerPage0] [innerPage1: target, date]]
class ValidationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Dates in the cases are written day first, so 05/03/2025 is 5 March 2025.
        ApplyBrazilianFormatSettings();
        // A failure that slips through a guard must not open a modal box in the test.
        m_previousBox = SetExceptionBoxFunction([this](const QString&, const QString& m) { m_boxes.push_back(m); });

        auto* layout = new QVBoxLayout(&window);
        first = new QLineEdit(&window);
        layout->addWidget(first);
        outer = new QTabWidget(&window);
        layout->addWidget(outer);

        outerPage = new QWidget;
        auto* outerLayout = new QVBoxLayout(outerPage);
        disabledEdit = new QLineEdit(outerPage);
        disabledEdit->setEnabled(false);
        outerEdit = new QLineEdit(outerPage);
        outerLayout->addWidget(disabledEdit);
        outerLayout->addWidget(outerEdit);
        outer->addTab(outerPage, u"Dados da Aplicação"_qs);

        nestPage = new QWidget;
        inner = new QTabWidget(nestPage);
        (new QVBoxLayout(nestPage))->addWidget(inner);
        outer->addTab(nestPage, u"Outros"_qs);

        inner->addTab(new QWidget, u"A"_qs);
        innerPage1 = new QWidget;
        auto* innerLayout = new QVBoxLayout(innerPage1);
        target = new QLineEdit(innerPage1);
        date = new TOVDateEdit(innerPage1);
        innerLayout->addWidget(target);
        innerLayout->addWidget(date);
        inner->addTab(innerPage1, u"B"_qs);

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Both tab widgets start on page 0, hiding target and the date edit, so the tests can see
        // their pages come forward.
        outer->setCurrentIndex(0);
        inner->setCurrentIndex(0);
        first->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), first);
    }

    void TearDown() override
    {
        // ErrorHint is shared global state; clearing it keeps one test's balloon from reaching the
        // next.
        ErrorHint = nullptr;
        QToolTip::hideText();
        SetExceptionBoxFunction(m_previousBox);
        // Any recorded box means a failure escaped a guard during the test.
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().toStdString();
    }

    // The message of the EOVValidaException the call raises; empty when it raises none.
    template <typename Fn> static QString validationMessage(Fn&& fn)
    {
        try {
            fn();
        } catch (const EOVValidaException& e) {
            return e.Message();
        }
        return QString();
    }

    QWidget window;
    QLineEdit* first = nullptr;
    QTabWidget* outer = nullptr;
    QWidget* outerPage = nullptr;
    QLineEdit* disabledEdit = nullptr;
    QLineEdit* outerEdit = nullptr;
    QWidget* nestPage = nullptr;
    QTabWidget* inner = nullptr;
    QWidget* innerPage1 = nullptr;
    QLineEdit* target = nullptr;
    TOVDateEdit* date = nullptr;
    std::vector<QString> m_boxes;
    TExceptionBoxFunction m_previousBox;
};

TEST_F(ValidationTest, NestedPagesBothComeForwardAndTheEditGetsTheFocus)
{
    // The control sits two tab widgets deep, and both outer and inner switch to the pages that
    // contain it before it takes the focus.
    EXPECT_EQ(validationMessage([&] { ShowValidationError(true, target, u"Informe o lote"_qs); }),
              u"Informe o lote"_qs);
    EXPECT_EQ(outer->currentWidget(), nestPage);
    EXPECT_EQ(inner->currentWidget(), innerPage1);
    EXPECT_EQ(QApplication::focusWidget(), target);
}

TEST_F(ValidationTest, DisabledEditOnHiddenPageSwitchesThePageKeepsTheFocus)
{
    outer->setCurrentIndex(1);
    first->setFocus();
    // The page is switched so the disabled control shows, but it cannot take the focus, so the
    // focus stays on the first field.
    EXPECT_EQ(validationMessage([&] { ShowValidationError(true, disabledEdit, u"Campo bloqueado"_qs); }),
              u"Campo bloqueado"_qs);
    EXPECT_EQ(outer->currentWidget(), outerPage);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(ValidationTest, WithoutControlOnlyTheConditionCounts)
{
    // A false condition raises nothing, with or without a control, and switches no page.
    EXPECT_NO_THROW(ShowValidationError(false, nullptr, u"nada"_qs));
    EXPECT_NO_THROW(ShowValidationError(false, target, u"nada"_qs));
    EXPECT_EQ(outer->currentIndex(), 0);
    // With no control, a true condition still raises the message but moves neither the tabs nor
    // the focus.
    EXPECT_EQ(validationMessage([] { ShowValidationError(true, nullptr, u"Sem controle"_qs); }), u"Sem controle"_qs);
    EXPECT_EQ(outer->currentIndex(), 0);
    EXPECT_EQ(inner->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(ValidationTest, BlanksFailOtherWhiteSpaceCounts)
{
    auto* combo = new QComboBox(outerPage);
    combo->setEditable(true);
    const struct
    {
        const char16_t* text;
        bool fails;
    } cases[] = {
        {u"", true}, {u"   ", true}, {u"\t", false}, {u" x ", false}, {u"\u00A0", false},
    };
    // Only an empty text or one made of spaces fails. A tab, a non-breaking space or spaces around
    // a letter pass, and the edit and combo helpers must agree.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(testing::Message() << "\"" << text.toStdString() << "\"");
        outerEdit->setText(text);
        combo->setEditText(text);
        const QString expected = c.fails ? u"Informe o CNES"_qs : QString();
        EXPECT_EQ(validationMessage([&] { RequireEditText(outerEdit, u"Informe o CNES"_qs); }), expected);
        EXPECT_EQ(validationMessage([&] { RequireComboText(combo, u"Informe o CNES"_qs); }), expected);
    }
}

TEST_F(ValidationTest, RequireDateCases)
{
    const QString invalid = u"Informe um data válida"_qs;
    const struct
    {
        const char16_t* text;
        bool emptyAllowed;
        TDateTime result; // NullDate with fails
        bool fails;
    } cases[] = {
        {u"", true, NullDate, false},
        {u"", false, NullDate, true},
        {u"  ", true, NullDate, true},
        {u"30/12/1899", true, NullDate, true},
        {u"31/02/2025", false, NullDate, true},
        {u"abc", false, NullDate, true},
        {u"05/03/2025", false, EncodeDate(2025, 3, 5), false},
        {u"1/2/44", false, EncodeDate(2044, 2, 1), false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(testing::Message() << "\"" << text.toStdString() << "\", empty allowed " << c.emptyAllowed);
        // The focus is moved away so the date edit does not check its text when it loses the
        // focus.
        first->setFocus(); // the date edit checks its text when it loses the focus; keep it out of that
        date->setText(text);
        // Preset to -1 so a passing case must overwrite it. 30/12/1899 fails even when an empty
        // date is allowed, and 1/2/44 reads as 2044.
        TDateTime result = -1;
        EXPECT_EQ(validationMessage([&] { result = RequireDate(date, c.emptyAllowed); }),
                  c.fails ? invalid : QString());
        if (!c.fails) {
            EXPECT_EQ(result, c.result);
        }
        // A failed or passing check leaves the typed text as it was.
        EXPECT_EQ(date->text(), text);
        if (c.fails) {
            EXPECT_EQ(QApplication::focusWidget(), date);
        }
        // The text is cleared so the next case starts with an empty date edit.
        date->setText(QString());
    }
}

TEST_F(ValidationTest, BalloonModeAbortsSilentlyAndRestoresTheHint)
{
    TCustomHint balloon;
    TCustomHint ownHint;
    target->setToolTip(u"Dica própria"_qs);
    SetCustomHint(target, &ownHint);
    ErrorHint = &balloon;

    // With ErrorHint set, the check raises EAbort rather than EOVValidaException, shows the title
    // Erro with the message in the balloon and tooltip, and still brings the page forward and
    // focuses the control.
    EXPECT_THAT([&] { ShowValidationError(true, target, u"Informe o CNES"_qs); }, Throws<EAbort>());
    EXPECT_EQ(balloon.Title(), u"Erro"_qs);
    EXPECT_EQ(balloon.Description(), u"Informe o CNES"_qs);
    EXPECT_TRUE(QToolTip::text().contains(u"Informe o CNES"_qs));
    // After the balloon, the control's own tooltip and custom hint are back in place.
    EXPECT_EQ(target->toolTip(), u"Dica própria"_qs);
    EXPECT_EQ(CustomHintOf(target), &ownHint);
    EXPECT_EQ(inner->currentWidget(), innerPage1);
    EXPECT_EQ(QApplication::focusWidget(), target);
}

// A balloon destroyed while controls or the validation still name it is no balloon any more:
// nothing is shown in it, and the check raises as it does without one.
TEST_F(ValidationTest, ADestroyedBalloonIsNoneAnyMore)
{
    auto* ownHint = new TCustomHint;
    auto* balloon = new TCustomHint;
    SetCustomHint(target, ownHint);
    ErrorHint = balloon;
    delete ownHint;
    delete balloon;

    // Deleting a hint clears every reference to it, so the control reports no custom hint.
    EXPECT_EQ(CustomHintOf(target), nullptr);
    QString raised;
    try {
        ShowValidationError(true, target, u"Informe o CNES"_qs);
    } catch (const EOVValidaException& e) {
        raised = e.Message();
    } catch (const Exception&) {
        ADD_FAILURE() << "the balloon mode was taken";
    }
    EXPECT_EQ(raised, u"Informe o CNES"_qs);
    EXPECT_EQ(CustomHintOf(target), nullptr);
}

// A balloon that cannot be shown (its own failure, say no memory for it).
class FailingHint : public TCustomHint
{
    Q_OBJECT

public:
    // Throws from ShowHint, so the balloon step itself fails.
    void ShowHint(QWidget*) override { throw Exception(u"Sem balão"_qs); }
};

// A balloon that fails must not leave the control wearing the error's hint for good.
TEST_F(ValidationTest, ABalloonThatFailsStillRestoresTheHint)
{
    FailingHint balloon;
    TCustomHint ownHint;
    target->setToolTip(u"Dica própria"_qs);
    SetCustomHint(target, &ownHint);
    ErrorHint = &balloon;

    // The balloon's own Exception reaches the caller with its message, and the control's tooltip
    // and hint are restored anyway.
    EXPECT_THAT([&] { ShowValidationError(true, target, u"Informe o CNES"_qs); },
                ThrowsMessage<Exception>(StrEq("Sem balão")));
    EXPECT_EQ(target->toolTip(), u"Dica própria"_qs);
    EXPECT_EQ(CustomHintOf(target), &ownHint);
}

} // namespace

#include "test_Validation.moc"
