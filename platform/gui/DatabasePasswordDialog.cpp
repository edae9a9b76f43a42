/*
 * Builds a modal password prompt for a certificate database and hands back what was typed. Ask
 * parents the dialog to the active modal widget or the active window, runs it, and reads the
 * password only on OK. TakePassword copies the text, empties the field through forget, converts
 * the copy to UTF-8 and zeroes the copy's characters. The destructor empties the field again.
 */
#include "gui/DatabasePasswordDialog.h"

#include <cstring>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QString& text, const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names come from the certificate and the file system, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QLatin1StringView(objectName));
    return label;
}

} // namespace

DatabasePasswordDialog::DatabasePasswordDialog(const QString& tokenName, const QString& databasePath,
                                               const QString& certificateName, int attempt, int attempts,
                                               QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Senha do banco de certificados"));
    setModal(true);

    QString message = QStringLiteral("O banco de certificados \"%1\" está protegido por senha.").arg(tokenName);
    if (!databasePath.isEmpty())
        message += QStringLiteral("\nPasta: %1").arg(databasePath);
    message += QStringLiteral("\nInforme a senha para usar o certificado \"%1\".").arg(certificateName);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(message, "lblMensagem", this));
    // The attempt line appears only from the second attempt: attempt 3 of 5 shows "Tentativa 3 de
    // 5".
    if (attempt > 1)
        layout->addWidget(plainLabel(QStringLiteral("Senha incorreta. Tentativa %1 de %2.").arg(attempt).arg(attempts),
                                     "lblTentativa", this));

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtSenha"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Senha:"), m_password);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("botoes"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Typing goes straight into the field when the dialog shows.
    m_password->setFocus();
}

DatabasePasswordDialog::~DatabasePasswordDialog()
{
    // Emptied here too, which covers a dialog closed without TakePassword.
    forget();
}

QByteArray DatabasePasswordDialog::TakePassword()
{
    QString typed = m_password->text();
    forget();
    // The field has let go of its text, so this copy is the last one; its bytes are wiped in place.
    QByteArray password = typed.toUtf8();
    // The length counts QChars, so it is scaled by sizeof(QChar) to reach every byte.
    explicit_bzero(typed.data(), static_cast<size_t>(typed.size()) * sizeof(QChar));
    return password;
}

void DatabasePasswordDialog::forget()
{
    // A new text rather than an edit of the old one, which the field would remember for undo.
    m_password->setText(QString());
}

std::optional<QByteArray> DatabasePasswordDialog::Ask(const QString& tokenName, const QString& databasePath,
                                                      const QString& certificateName, int attempt, int attempts)
{
    // A dialog asked for from inside another modal dialog sits over that one; with neither, the
    // dialog has no parent.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    // The window behind may go while the dialog waits, and takes its children with it.
    QPointer<DatabasePasswordDialog> dialog =
        new DatabasePasswordDialog(tokenName, databasePath, certificateName, attempt, attempts, parent);
    const int result = dialog->exec();
    // A null pointer here means the parent was destroyed during exec and took the dialog with it;
    // this gives no password, just as Cancel does.
    if (!dialog)
        return std::nullopt;
    std::optional<QByteArray> password;
    if (result == QDialog::Accepted)
        password = dialog->TakePassword();
    // Deleted at once rather than left to the parent; the destructor empties the field again.
    delete dialog;
    return password;
}
