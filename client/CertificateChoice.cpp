#include "CertificateChoice.h"

#include <QScopeGuard>

#include "gui/DatabasePasswordDialog.h"
#include "net/DatabaseLogin.h"
#include "net/TclCertificateStore.h"
#include "OV.Procs.VCL.h"
#include "mToolEdit.h"

QString CertificateDisplayText(const TclCertificate& certificate)
{
    return certificate.FriendlyName().isEmpty() ? certificate.IssuedTo() : certificate.FriendlyName();
}

void ListCertificates(TclCertificateStore& store, TSimpleSmartCombo& combo)
{
    store.Open(QStringLiteral("MY"));
    TStrings& rows = combo.Items();
    rows.BeginUpdate();
    const auto endUpdate = qScopeGuard([&rows] { rows.EndUpdate(); });
    rows.Clear();
    const TclCertificateList& items = store.Items();
    const int count = items.Count();
    for (int i = 0; i < count; ++i)
        rows.Add(CertificateDisplayText(*items.Items(i)));
}

TclCertificate* CertificateOfChoice(TclCertificateStore& store, TSimpleSmartCombo& combo)
{
    const int index = combo.Items().IndexOf(combo.Text());
    if (index < 0 || index >= store.Items().Count())
        return nullptr;
    return store.Items().Items(index);
}

TclCertificate* ChosenCertificate(TclCertificateStore& store, TSimpleSmartCombo& combo)
{
    // No matching row: nothing is handed over, and the server's refusal ends the request. The
    // combo keeps its text, so that the choice is still there (and saved) once the certificate
    // is back in the store; selecting nothing would clear it.
    TclCertificate* certificate = CertificateOfChoice(store, combo);
    if (certificate)
        SelectComboText(&combo, combo.Text());
    return certificate;
}

void UseDatabasePasswordDialog()
{
    net::SetDatabasePasswordFunction([](const net::DatabasePasswordRequest& request) {
        return DatabasePasswordDialog::Ask(request.tokenName, request.databasePath, request.certificateName,
                                           request.attempt, request.attempts);
    });
}
