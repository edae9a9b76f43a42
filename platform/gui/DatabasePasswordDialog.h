#pragma once

#include <optional>

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLineEdit;

// The question a certificate database with a password asks before one of its keys is used: a
// small modal dialog that names the database and the certificate and masks what is typed.
class DatabasePasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // attempt counts from 1; from the second on the dialog says that the last password was wrong.
    DatabasePasswordDialog(const QString& tokenName, const QString& databasePath, const QString& certificateName,
                           int attempt, int attempts, QWidget* parent = nullptr);
    ~DatabasePasswordDialog() override;

    // The password typed, as UTF-8. The field is emptied and the copies read from it wiped, so the
    // caller's bytes are the only ones left.
    QByteArray TakePassword();

    // Shows the dialog over the window in front and waits: the password on OK, nothing on Cancel.
    static std::optional<QByteArray> Ask(const QString& tokenName, const QString& databasePath,
                                         const QString& certificateName, int attempt, int attempts);

private:
    void forget();

    QLineEdit* m_password = nullptr;
};
