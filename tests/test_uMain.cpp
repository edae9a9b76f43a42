/*
 * Checks the main window TwMain as a user meets it: its first start, how its layout answers
 * resizing, its tab widths, minimum size, keyboard focus order, Enter handling in its memos, and
 * how exceptions from its handlers are shown. The MainWindow fixture builds a new window for each
 * test on an INI file in a fresh temporary folder, wraps it in WindowControls for named access to
 * its widgets, and shows and activates it before the test body runs. Message box answers are
 * queued on Application, and the fixture clears that queue around each test.
 */
#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "gui/Application.h"
#include "gui/ExceptionGuard.h"
#include "BitBtn.h"
#include "Memo.h"
#include "OV.Classes.h"
#include "OV.Procs.VCL.h"
#include "PageControl.h"
#include "Panel.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "WindowControls.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

// Initialised during static initialisation, so the call has run before any test in this file
// starts.
const bool qtApp = QtTestApplication::Install();

// A window of its own for every test, on an INI file in a fresh folder, shown and active.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops this test before a window is made in a folder that does not
        // exist.
        ASSERT_TRUE(m_dir.isValid());
        OVProcsVCLInitialize();
        // Cleared here and again in TearDown, so answers one test queued but did not use cannot
        // answer another test's box.
        Application.ClearAnswers();
        // Nothing may go wrong while the window is made.
        const TExceptionBoxFunction previous =
            SetExceptionBoxFunction([this](const QString&, const QString& text) { m_creationErrors << text; });
        m_window = std::make_unique<TwMain>(nullptr, IniPath());
        // Restored as soon as construction ends, so only errors raised while the window is built
        // land in m_creationErrors; the first-start test requires that list to be empty.
        SetExceptionBoxFunction(previous);
        // Built from the window, so TearDown resets it before the window.
        m_controls = std::make_unique<WindowControls>(*m_window);
        m_window->show();
        // The keyboard tests need an active window, or key clicks and Tab have no focus to act on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    void TearDown() override
    {
        m_controls.reset();
        m_window.reset();
        Application.ClearAnswers();
    }

    // A new file in a new folder holds no saved values, which is why the first-start test can
    // expect every persisted field to be empty.
    QString IniPath() const { return m_dir.filePath(QStringLiteral("CalmoraRNDS.ini")); }
    TwMain& w() { return *m_window; }
    const WindowControls& ui() const { return *m_controls; }

    // The persisted controls, by the key each is saved under.
    QList<QWidget*> PersistedControls()
    {
        QList<QWidget*> controls;
        for (const char* name : {"cmbCer", "edtCodRNDS", "edtRespInfo", "edtCNES", "edtPac", "edtUsr", "edtLot",
                                 "cmbVac", "cmbFab", "edtApl", "edtVld", "cmbLoc", "cmbVia", "edtDos"})
            controls << w().findChild<QWidget*>(QString::fromLatin1(name));
        // findChild gives nullptr for a name it cannot find; the first-start test asserts on each
        // entry before using it.
        return controls;
    }

    static QString TextOf(QWidget* control)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            return edit->text();
        // Any control that is not a QLineEdit is taken to be a QComboBox.
        return qobject_cast<QComboBox*>(control)->currentText();
    }

    // Tab pressed where the focus is.
    static void PressTab(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
    }

    static bool HasFocus(QWidget* control)
    {
        QWidget* focus = QApplication::focusWidget();
        // The ancestor check means focus on a widget inside a composite control still counts as
        // focus on that control.
        return focus && (focus == control || control->isAncestorOf(focus));
    }

    QTemporaryDir m_dir;
    QStringList m_creationErrors;
    std::unique_ptr<TwMain> m_window;
    std::unique_ptr<WindowControls> m_controls;
};

TEST_F(MainWindow, FirstStartOpensOnTheFirstTabWithEmptyFieldsAndFilledLists)
{
    EXPECT_EQ(w().windowTitle(), QStringLiteral("Calmora Uni"));
    EXPECT_EQ(w().size(), QSize(1184, 811));
    EXPECT_EQ(wMain, &w());

    ASSERT_EQ(ui().PageControl1->count(), 3);
    EXPECT_EQ(ui().PageControl1->tabText(0), QStringLiteral("Dados da Aplicação"));
    EXPECT_EQ(ui().PageControl1->tabText(1), QStringLiteral("Dados Enviados"));
    EXPECT_EQ(ui().PageControl1->tabText(2), QStringLiteral("Dados Recebidos"));
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().tabCadastro);

    for (QWidget* control : PersistedControls()) {
        ASSERT_NE(control, nullptr);
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(TextOf(control).isEmpty());
    }
    EXPECT_EQ(ui().cmbVac->count(), 95);
    EXPECT_EQ(ui().cmbFab->count(), 33);
    EXPECT_EQ(ui().cmbLoc->count(), 8);
    EXPECT_EQ(ui().cmbVia->count(), 3);
    EXPECT_EQ(ui().cmbVac->Items().Strings(94),
              QStringLiteral("COVID-19 SINOVAC - CORONAVAC - VacinaCOVID-19 SINOVAC - CORONAVAC inativada"));
    // The object stored with a row need not be its index: row 94 carries 98.
    EXPECT_EQ(ObjectAsInt(ui().cmbVac->Items(), 94), 98);

    // This test's executable carries the file version 2022.8.20.0.
    EXPECT_EQ(ui().lblVersion->text(), QStringLiteral("versão 2022.8.20.0"));
    EXPECT_TRUE(ui().memoBody->toPlainText().isEmpty());
    EXPECT_TRUE(ui().memoResp->toPlainText().isEmpty());
    EXPECT_TRUE(ui().btnAplicar->isVisible());
    EXPECT_EQ(ui().btnAplicar->text(), QStringLiteral("Gerar Evidência"));
    EXPECT_FALSE(ui().BitBtn1->isVisible());
    EXPECT_TRUE(m_creationErrors.isEmpty()) << m_creationErrors.join(u'|').toStdString();
}

TEST_F(MainWindow, PanelsAndButtonsKeepTheirTopAndCentreWhenTheWindowIsResized)
{
    struct Placement
    {
        QWidget* control;
        int top;
    };
    const Placement placements[] = {{ui().Panel2, 32}, {ui().Panel3, 200}, {ui().Panel4, 288}, {ui().btnAplicar, 488}};
    QList<double> fractions;
    // Each centre is recorded at the design size as a fraction of the tab's width, and later sizes
    // are compared against that fraction.
    for (const Placement& p : placements)
        fractions << (p.control->x() + p.control->width() / 2.0) / ui().tabCadastro->width();
    // At the design size the button's right edge lines up with the panels'.
    EXPECT_NEAR(ui().btnAplicar->geometry().right(), ui().Panel2->geometry().right(), 1);

    for (const QSize size : {QSize(890, 775), QSize(1500, 900), QSize(1184, 811)}) {
        SCOPED_TRACE(size.width());
        w().resize(size);
        QApplication::processEvents();
        for (int i = 0; i < std::ssize(placements); ++i) {
            SCOPED_TRACE(placements[i].control->objectName().toStdString());
            EXPECT_EQ(placements[i].control->y(), placements[i].top);
            const double centre = placements[i].control->x() + placements[i].control->width() / 2.0;
            // The tolerance is one pixel expressed as a fraction, which allows for rounding when
            // the centre is placed.
            EXPECT_NEAR(centre / ui().tabCadastro->width(), fractions[i], 1.0 / ui().tabCadastro->width());
        }
        // The header and the version line keep their heights; the tabs fill what is between.
        EXPECT_EQ(ui().Panel1->geometry(), QRect(0, 0, size.width(), 73));
        // With a 73-pixel header and a 14-pixel version line, the page control gets height minus
        // 87, for example 811 − 87 = 724.
        EXPECT_EQ(ui().lblVersion->geometry(), QRect(0, size.height() - 14, size.width(), 14));
        EXPECT_EQ(ui().PageControl1->geometry(), QRect(0, 73, size.width(), size.height() - 87));
    }
}

TEST_F(MainWindow, EveryTabIsAThirdOfTheWidthLessThreePixels)
{
    // Integer division: 1184/3 = 394, less 3 gives 391; 1001/3 = 333, less 3 gives 330, the same
    // as for 1000; 1002/3 = 334, less 3 gives 331.
    const struct
    {
        int width;
        int tab;
    } cases[] = {{1184, 391}, {890, 293}, {1000, 330}, {1001, 330}, {1002, 331}, {1600, 530}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        w().resize(c.width, 811);
        QApplication::processEvents();
        EXPECT_EQ(ui().PageControl1->TabWidth(), c.tab);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ui().PageControl1->tabBar()->tabRect(i).width(), c.tab);
            EXPECT_EQ(ui().PageControl1->tabBar()->tabRect(i).height(), 36);
        }
    }
}

// The minimum is the outer size, frame included, whatever frame the platform draws.
TEST_F(MainWindow, CannotBeMadeSmallerThanTheMinimumSize)
{
    // A request far below the minimum is clamped to the minimum in both dimensions.
    w().resize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(w().frameGeometry().size(), QSize(890, 775));
    // Width one below the minimum together with a legal height: only the width is clamped, and the
    // height 900 is kept.
    w().resize(w().width() - 1, 900);
    QApplication::processEvents();
    EXPECT_EQ(w().frameGeometry().width(), 890);
    EXPECT_EQ(w().height(), 900);
}

// Tab walks from the page control through the panels' fields in their order to the action, and
// passes the certificate button by; Shift+Tab walks back the same way.
TEST_F(MainWindow, TabOrderRunsFromThePageControlThroughTheFieldsToTheAction)
{
    QWidget* const order[] = {ui().edtCNES, ui().edtRespInfo, ui().edtCodRNDS, ui().cmbCer, ui().edtPac,
                              ui().edtUsr,  ui().cmbVac,      ui().cmbFab,     ui().edtDos, ui().cmbLoc,
                              ui().cmbVia,  ui().edtApl,      ui().edtLot,     ui().edtVld, ui().btnAplicar};
    // The page control is its tab bar as far as the keyboard goes.
    ASSERT_EQ(QApplication::focusWidget(), ui().PageControl1->tabBar());
    for (QWidget* next : order) {
        PressTab();
        EXPECT_TRUE(HasFocus(next)) << "expected " << next->objectName().toStdString() << ", focus on "
                                    << QApplication::focusWidget()->objectName().toStdString();
    }
    // Focus is on btnAplicar after the forward walk, so Shift+Tab starts from the second-to-last
    // entry and walks back to edtCNES.
    for (int i = std::ssize(order) - 2; i >= 0; --i) {
        PressTab(Qt::ShiftModifier);
        EXPECT_TRUE(HasFocus(order[i])) << "expected " << order[i]->objectName().toStdString();
    }
    // Checks that the backward walk ends on edtCNES and not on the certificate button.
    EXPECT_FALSE(HasFocus(ui().btnCert));
}

TEST_F(MainWindow, EnterBreaksTheLineInTheResponseMemoOnly)
{
    const struct
    {
        TMemo* memo;
        Qt::KeyboardModifiers modifiers;
        QString expected;
    } cases[] = {
        {ui().memoBody, Qt::NoModifier, QStringLiteral("ab")},
        {ui().memoBody, Qt::ControlModifier, QStringLiteral("a\nb")},
        {ui().memoResp, Qt::NoModifier, QStringLiteral("a\nb")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memo->objectName().toStdString());
        // The memo's own tab is made current first, because a widget on a hidden page cannot take
        // focus.
        ui().PageControl1->setCurrentWidget(c.memo->parentWidget());
        c.memo->clear();
        c.memo->setFocus();
        QTest::keyClick(c.memo, Qt::Key_A);
        QTest::keyClick(c.memo, Qt::Key_Return, c.modifiers);
        QTest::keyClick(c.memo, Qt::Key_B);
        EXPECT_EQ(c.memo->toPlainText(), c.expected);
    }
}

// A handler's exception reaches the standard box: the application's title as caption, an error
// icon, an OK button, and a "." after a message whose last character comes after ".".
TEST_F(MainWindow, AnEscapingExceptionShowsInTheStandardBox)
{
    // GIVEN a date edit holding no date
    ui().edtApl->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(ui().edtApl, QStringLiteral("abc"));
    // The queued IDOK answers the box; the zero pending count below shows that a box asked for it.
    Application.SetNextAnswer(IDOK);
    // WHEN the user leaves it
    PressTab();
    // THEN its check's failure is in the box, and the window goes on
    ASSERT_EQ(Application.PendingAnswers(), 0);
    ASSERT_TRUE(Application.LastMessageBox().has_value());
    EXPECT_EQ(Application.LastMessageBox()->caption, QStringLiteral("test_umain"));
    // The caption is Application's title; "test_umain" is what that title is when this executable
    // runs it.
    EXPECT_EQ(Application.LastMessageBox()->caption, Application.Title());
    EXPECT_EQ(Application.LastMessageBox()->flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(Application.LastMessageBox()->text, QStringLiteral("Preencha a data."));
    EXPECT_TRUE(w().isVisible());

    // The last character is compared by code with '.' (0x2E): 'o' and '/' (0x2F) are above it, so
    // "." is added; '.', '-' (0x2D) and '!' (0x21) are not above it, so the message is shown
    // unchanged.
    const struct
    {
        QString message;
        QString shown;
    } cases[] = {
        {QStringLiteral("Selecione o certificado"), QStringLiteral("Selecione o certificado.")},
        {QStringLiteral("Informe a dose."), QStringLiteral("Informe a dose.")},
        {QStringLiteral("Verifique o certificado!"), QStringLiteral("Verifique o certificado!")},
        {QStringLiteral("Código: 1/"), QStringLiteral("Código: 1/.")},
        {QStringLiteral("Erro -"), QStringLiteral("Erro -")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Application.SetNextAnswer(IDOK);
        // GuardedCall catches the thrown exception and shows it in the box, so the loop goes on to
        // the next case.
        GuardedCall([&] { throw EOVValidaException(c.message); });
        ASSERT_TRUE(Application.LastMessageBox().has_value());
        EXPECT_EQ(Application.LastMessageBox()->text, c.shown);
    }
}

} // namespace
