/*
 * Tests for filling a combo box from the personal certificate store and for turning the combo's
 * text back into a certificate. Each test starts from the test home, with a combo whose text was
 * set before ListCertificates ran. StorePosition maps a test identity to its row through the DER
 * bytes, because the rows follow the store's order. Tests move HOME to an empty or
 * password-protected folder to change what the store opens, and TearDown points it back. The last
 * two tests drive the main window and the password dialog with real clicks, and use a timer that
 * answers for the person.
 */
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "gui/DatabasePasswordDialog.h"
#include "net/DatabaseLogin.h"
#include "net/NetExceptions.h"
#include "net/TclCertificateStore.h"
#include "CertificateChoice.h"
#include "ClinicWords.h"
#include "OV.Procs.VCL.h"
#include "QtPrinters.h"
#include "QtTestMain.h"
#include "RunOnce.h"
#include "TestCertificates.h"
#include "WindowControls.h"
#include "mToolEdit.h"
#include "uMain.h"

using testing::StartsWith;
using testing::ThrowsMessage;

namespace {

// Created at static initialisation, so a Qt application exists before any test builds a widget or
// dialog.
const bool qtApp = QtTestApplication::Install();

class CertificateChoiceTest : public testing::Test
{
protected:
    // The text is set before listing so that each test can check that ListCertificates leaves it
    // alone.
    void SetUp() override
    {
        TestCertificates::Instance().UseTestHome();
        m_combo.SetText(QStringLiteral("texto anterior"));
        ListCertificates(m_store, m_combo);
    }
    // Puts HOME back, since several tests point it at an empty or locked folder.
    void TearDown() override { TestCertificates::Instance().UseTestHome(); }

    // Texts of every row, in combo order.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < m_combo.count(); ++i)
            rows << m_combo.itemText(i);
        return rows;
    }

    // Gives the identity's place in the store, compared by DER bytes, or -1 when the store does
    // not hold it. Because rows follow store order, this is also the identity's combo row.
    int StorePosition(const TestCertificates::Identity& identity) const
    {
        for (int i = 0; i < m_store.Items().Count(); ++i) {
            if (m_store.Items().Items(i)->Der() == identity.der)
                return i;
        }
        return -1;
    }

    TclCertificateStore m_store;
    TSimpleSmartCombo m_combo;
};

TEST_F(CertificateChoiceTest, RowsAreTheDisplayTextsInStoreOrder)
{
    const auto& pki = TestCertificates::Instance();
    ASSERT_EQ(m_combo.count(), m_store.Items().Count());
    for (int i = 0; i < m_combo.count(); ++i)
        EXPECT_EQ(m_combo.itemText(i), CertificateDisplayText(*m_store.Items().Items(i)));

    // The label where there is one, the subject's name where there is none.
    EXPECT_EQ(m_combo.itemText(StorePosition(pki.Clinic())), TestCertificates::ClinicLabel());
    EXPECT_EQ(m_combo.itemText(StorePosition(pki.Unlabelled())), TestCertificates::SharedCommonName());
    // Unlabelled and Twin share one common name, so two rows carry the same text; the hand-over
    // test relies on this.
    EXPECT_EQ(m_combo.itemText(StorePosition(pki.Twin())), TestCertificates::SharedCommonName());
}

TEST_F(CertificateChoiceTest, ListingKeepsTheTextAndSelectsNothing)
{
    EXPECT_EQ(m_combo.Text(), QStringLiteral("texto anterior"));
    EXPECT_EQ(m_combo.ItemIndex(), -1);

    // Even a text that was a row, once the store no longer holds its certificate.
    m_combo.SetItemIndex(0);
    const QString chosen = m_combo.Text();
    QTemporaryDir emptyHome;
    // An empty HOME makes the store open an empty database, so this listing empties both the store
    // and the combo.
    setenv("HOME", QFile::encodeName(emptyHome.path()).constData(), 1);
    ListCertificates(m_store, m_combo);
    EXPECT_EQ(m_combo.count(), 0);
    EXPECT_EQ(m_store.Items().Count(), 0);
    EXPECT_EQ(m_combo.Text(), chosen);
    EXPECT_EQ(m_combo.ItemIndex(), -1);

    // Listing again does not add to the rows.
    TestCertificates::Instance().UseTestHome();
    ListCertificates(m_store, m_combo);
    // Two listings in a row still give one row per store item, so each listing replaces the rows
    // and does not append to them.
    ListCertificates(m_store, m_combo);
    EXPECT_EQ(m_combo.count(), m_store.Items().Count());
}

TEST_F(CertificateChoiceTest, TheHandOverTakesTheFirstRowEqualIgnoringCase)
{
    const auto& pki = TestCertificates::Instance();
    const int clinic = StorePosition(pki.Clinic());
    // When two rows share a text, the match is the earlier one in the store; min picks it
    // whichever order the store gave the two.
    const int firstShared = std::min(StorePosition(pki.Unlabelled()), StorePosition(pki.Twin()));
    struct Case
    {
        const char* name;
        QString text;
        int expectedRow;
    };
    // The last case shows the whole text must match: a trailing blank is not trimmed away.
    const Case cases[] = {
        {"exact", TestCertificates::ClinicLabel(), clinic},
        {"other letter case", TestCertificates::ClinicLabel().toUpper(), clinic},
        {"shared text", TestCertificates::SharedCommonName().toLower(), firstShared},
        {"no such row", QStringLiteral("Certificado removido"), -1},
        {"a row's text with a blank more", TestCertificates::ClinicLabel() + u' ', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the index first makes the lookup rest on the text alone, as when the person
        // types it.
        m_combo.SetItemIndex(-1);
        m_combo.SetText(c.text);

        // Looked at ahead of the request, the choice gives the same certificate and stays as typed.
        TclCertificate* ahead = CertificateOfChoice(m_store, m_combo);
        EXPECT_EQ(ahead, c.expectedRow < 0 ? nullptr : m_store.Items().Items(c.expectedRow));
        EXPECT_EQ(m_combo.ItemIndex(), -1);
        EXPECT_EQ(m_combo.Text(), c.text);

        // Unlike CertificateOfChoice, the hand-over also selects the matching row and replaces the
        // text with that row's own.
        TclCertificate* chosen = ChosenCertificate(m_store, m_combo);

        if (c.expectedRow < 0) {
            EXPECT_EQ(chosen, nullptr);
            EXPECT_EQ(m_combo.ItemIndex(), -1);
            // The lookup that found nothing leaves the user's choice as it was.
            EXPECT_EQ(m_combo.Text(), c.text);
            continue;
        }
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen, m_store.Items().Items(c.expectedRow));
        EXPECT_EQ(m_combo.ItemIndex(), c.expectedRow);
        // The combo now shows the row's own letter case.
        EXPECT_EQ(m_combo.Text(), m_combo.itemText(c.expectedRow));
    }
}

// The window lists the store while it is made, then puts the saved text back, and lists again at
// every click of btnCert; no listing picks a row or touches the text.
TEST_F(CertificateChoiceTest, TheWindowListsTheStoreAtStartAndOnTheButton)
{
    // Run before the main window is built, which needs it in place.
    OVProcsVCLInitialize();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("CalmoraRNDS.ini"));
    const QString saved = TestCertificates::ClinicLabel().toUpper();
    // The saved choice is stored in upper case, unlike any row, so the test can tell that the
    // window kept the saved text rather than a row's text.
    IniWriteString(ini, QStringLiteral("RNDS"), QStringLiteral("cmbCer"), saved, false);
    const QStringList storeRows = Rows();
    ASSERT_FALSE(storeRows.isEmpty());

    // The window reads the settings file it is given here while it is being built.
    TwMain window(nullptr, ini);
    const WindowControls w(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto windowRows = [&w] {
        QStringList rows;
        for (int i = 0; i < w.cmbCer->count(); ++i)
            rows << w.cmbCer->itemText(i);
        return rows;
    };
    EXPECT_EQ(windowRows(), storeRows);
    EXPECT_EQ(w.cmbCer->Text(), saved);
    // The saved text matches the clinic row when case is ignored, yet no row is selected:
    // restoring the text does not pick a row.
    EXPECT_EQ(w.cmbCer->ItemIndex(), -1);

    QTemporaryDir emptyHome;
    setenv("HOME", QFile::encodeName(emptyHome.path()).constData(), 1);
    // This click lists an empty store: the rows go, but the text stays.
    QTest::mouseClick(w.btnCert, Qt::LeftButton);
    EXPECT_TRUE(windowRows().isEmpty());
    EXPECT_EQ(w.cmbCer->Text(), saved);

    TestCertificates::Instance().UseTestHome();
    QTest::mouseClick(w.btnCert, Qt::LeftButton);
    EXPECT_EQ(windowRows(), storeRows);
    EXPECT_EQ(w.cmbCer->Text(), saved);
    EXPECT_EQ(w.cmbCer->ItemIndex(), -1);
}

TEST_F(CertificateChoiceTest, AnEmptyStoreHandsOverNothing)
{
    QTemporaryDir emptyHome;
    setenv("HOME", QFile::encodeName(emptyHome.path()).constData(), 1);
    ListCertificates(m_store, m_combo);
    // The text is set after listing an empty store, so it equals the clinic label but there is no
    // row to hand over.
    m_combo.SetText(TestCertificates::ClinicLabel());
    EXPECT_EQ(ChosenCertificate(m_store, m_combo), nullptr);
}

// The program's question for a database with a password is the dialog: the person types the
// password there, or cancels, and the key is read or not.
TEST_F(CertificateChoiceTest, ALockedDatabaseAsksThroughThePasswordDialog)
{
    static const QByteArray password("chave-da-clinica");
    // Gives a home whose certificate database is locked with this password.
    const QString lockedHome = PasswordProtectedHome(password);
    // Takes out whatever password function was installed and keeps it, so the guard puts it back
    // even when an assertion ends the test early.
    auto previous = net::SetDatabasePasswordFunction({});
    const auto restore = qScopeGuard([&previous] { net::SetDatabasePasswordFunction(std::move(previous)); });
    UseDatabasePasswordDialog();

    setenv("HOME", QFile::encodeName(lockedHome).constData(), 1);
    ListCertificates(m_store, m_combo);
    m_combo.SetText(TestCertificates::ClinicLabel());
    // The hand-over itself asks for nothing; only reading the key needs the password.
    TclCertificate* chosen = ChosenCertificate(m_store, m_combo);
    ASSERT_NE(chosen, nullptr);

    struct Case
    {
        const char* name;
        // Each pair is the text typed into the field and the caption of the button then pressed,
        // one pair for each dialog that opens.
        std::vector<std::pair<QString, QString>> typedThenPressed;
        bool keyRead;
    };
    const Case cases[] = {
        {"wrong, then right",
         {{QStringLiteral("errada"), QStringLiteral("OK")}, {QString::fromUtf8(password), QStringLiteral("OK")}},
         true},
        {"cancel", {{QStringLiteral("abc"), QStringLiteral("Cancelar")}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> messages;
        size_t step = 0;
        // Each question opens a dialog of its own; the person answers each as it comes.
        QTimer person;
        // ExportPrivateKey blocks inside the modal dialog's own event loop, and this timer keeps
        // firing there, so it can answer every 10 ms.
        person.setInterval(10);
        QObject::connect(&person, &QTimer::timeout, &person, [&] {
            auto* dialog = qobject_cast<DatabasePasswordDialog*>(QApplication::activeModalWidget());
            // No dialog open yet, or every planned answer given: wait for the next tick.
            if (!dialog || step >= c.typedThenPressed.size())
                return;
            messages.push_back(dialog->findChild<QLabel*>(QStringLiteral("lblMensagem"))->text());
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("edtSenha"));
            QTest::keyClicks(field, c.typedThenPressed[step].first);
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->text() == c.typedThenPressed[step].second)
                    b->click();
            }
            ++step;
        });
        person.start();
        if (c.keyRead) {
            // In this case the wrong password makes a second dialog open, and the timer answers it
            // with the right one.
            EXPECT_TRUE(chosen->ExportPrivateKey());
        } else {
            EXPECT_THAT(ClinicWordsOf<net::EDatabaseLoginFailed>([&] { chosen->ExportPrivateKey(); }),
                        StartsWith("A senha do banco de certificados"));
        }
        person.stop();
        // Every planned answer was given, one for each dialog that opened.
        EXPECT_EQ(step, c.typedThenPressed.size());
        for (const QString& message : messages) {
            // Each dialog's message names the database folder under the locked home and the
            // certificate's label.
            EXPECT_TRUE(message.contains(lockedHome + QStringLiteral("/.pki/nssdb")));
            EXPECT_TRUE(message.contains(TestCertificates::ClinicLabel()));
        }
    }
}

} // namespace
