/*
 * Tests the modal dialog that asks for a certificate database's password. It checks the labels,
 * the masked and focused field and the two buttons for each attempt number, the value Ask returns
 * for each way of closing, and that TakePassword empties the field. The widgets are found by
 * object name (lblMensagem, lblTentativa, edtSenha) and the buttons by visible text, so renaming
 * any of them in the dialog breaks these tests. Ask blocks in the dialog's modal loop, so a
 * zero-delay timer that fires inside that loop does the typing and closing.
 */
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "gui/DatabasePasswordDialog.h"
#include "QtPrinters.h"
#include "QtTestMain.h"

namespace {

// Installs the Qt application during static initialization, before any dialog is built.
const bool qtApp = QtTestApplication::Install();

const QString Path = QStringLiteral("/home/clinica/.pki/nssdb");
// Holds HTML tags, so the test can show that the name is displayed literally.
const QString Certificate = QStringLiteral("Clínica <b>Exemplo</b> Ltda");

// Types as a person does: plain letters as keys, accented ones as the input method commits
// them after a dead key.
void type(QWidget* widget, const QString& text)
{
    // Characters below 0x80 go as key clicks; every other character is sent as one input-method
    // commit, the way a composed accent arrives.
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, ch.toLatin1());
            continue;
        }
        QInputMethodEvent composed;
        composed.setCommitString(QString(ch));
        QApplication::sendEvent(widget, &composed);
    }
}

// Returns the first push button whose text matches, or nullptr if none does.
QPushButton* button(QDialog& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

TEST(DatabasePasswordDialog, NamesTheDatabaseAndTheCertificateAndMasksThePassword)
{
    struct Case
    {
        int attempt;
        QString attemptText; // empty: no such line
    };
    // On attempt 1 the attempt line must not exist at all; attempts 2 and 3 show "Tentativa n de
    // 3".
    const Case cases[] = {
        {1, QString()},
        {2, QStringLiteral("Senha incorreta. Tentativa 2 de 3.")},
        {3, QStringLiteral("Senha incorreta. Tentativa 3 de 3.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempt);
        DatabasePasswordDialog dialog(QStringLiteral("Personal"), Path, Certificate, c.attempt, 3);
        dialog.show();
        // Waits until the window is active, because the focus check below holds only for an active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

        EXPECT_TRUE(dialog.isModal());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Senha do banco de certificados"));
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("lblMensagem"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), QStringLiteral("O banco de certificados \"Personal\" está protegido por senha.\n"
                                                  "Pasta: /home/clinica/.pki/nssdb\n"
                                                  "Informe a senha para usar o certificado "
                                                  "\"Clínica <b>Exemplo</b> Ltda\"."));
        // A certificate's name is shown as it is, never as markup.
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        auto* attempt = dialog.findChild<QLabel*>(QStringLiteral("lblTentativa"));
        if (c.attemptText.isEmpty()) {
            EXPECT_EQ(attempt, nullptr);
        } else {
            ASSERT_NE(attempt, nullptr);
            EXPECT_EQ(attempt->text(), c.attemptText);
        }

        auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("edtSenha"));
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(password->hasFocus());
        QTest::keyClicks(password, QStringLiteral("sigilo"));
        EXPECT_EQ(password->text(), QStringLiteral("sigilo"));
        // The displayed text is masked, so none of the typed letters appear in it.
        EXPECT_FALSE(password->displayText().contains(u's'));
        EXPECT_NE(button(dialog, QStringLiteral("OK")), nullptr);
        EXPECT_NE(button(dialog, QStringLiteral("Cancelar")), nullptr);
        // Exactly two buttons, OK and Cancelar.
        EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 2);
    }
}

TEST(DatabasePasswordDialog, AnswersWhatWasTypedOnOkAndNothingOnCancel)
{
    struct Case
    {
        const char* name;
        QString typed;
        std::function<void(QDialog&)> close;
        std::optional<QByteArray> expected;
    };
    // Each case closes the dialog either by clicking a button by its text or by pressing a key in
    // the focused widget.
    const auto click = [](const char* text) {
        return [text](QDialog& d) { QTest::mouseClick(button(d, QString::fromUtf8(text)), Qt::LeftButton); };
    };
    const auto key = [](Qt::Key k) { return [k](QDialog& d) { QTest::keyClick(d.focusWidget(), k); }; };
    const Case cases[] = {
        {"accents, Enter", QStringLiteral("sênha Ç-7"), key(Qt::Key_Return), QStringLiteral("sênha Ç-7").toUtf8()},
        {"OK", QStringLiteral("abc"), click("OK"), QByteArray("abc")},
        {"nothing typed, OK", QString(), click("OK"), QByteArray("")},
        {"Cancelar", QStringLiteral("abc"), click("Cancelar"), std::nullopt},
        {"Escape", QStringLiteral("abc"), key(Qt::Key_Escape), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        // Runs once Ask's modal loop is spinning. If the ASSERT fails, it leaves only this lambda,
        // so seen stays false and the check after Ask reports it.
        QTimer::singleShot(0, qApp, [&] {
            auto* dialog = qobject_cast<DatabasePasswordDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            type(dialog->focusWidget(), c.typed);
            c.close(*dialog);
        });
        const std::optional<QByteArray> answer =
            DatabasePasswordDialog::Ask(QStringLiteral("Personal"), Path, Certificate, 1, 3);
        EXPECT_TRUE(seen);
        // Cancelar and Escape give no value, while OK with nothing typed gives an empty byte
        // array, not an absent one.
        EXPECT_EQ(answer.has_value(), c.expected.has_value());
        if (answer && c.expected) {
            EXPECT_EQ(*answer, *c.expected);
        }
        // The dialog must be closed once Ask returns.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is still open";
    }
}

TEST(DatabasePasswordDialog, TakingThePasswordEmptiesTheField)
{
    DatabasePasswordDialog dialog(QStringLiteral("Personal"), Path, Certificate, 1, 3);
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("edtSenha"));
    ASSERT_NE(password, nullptr);
    QTest::keyClicks(password, QStringLiteral("segredo"));

    // The password is handed over as bytes, and the field holds nothing afterwards.
    EXPECT_EQ(dialog.TakePassword(), QByteArray("segredo"));
    EXPECT_TRUE(password->text().isEmpty());
}

} // namespace
