#pragma once

#include <QString>

class TclCertificate;
class TclCertificateStore;
class TSimpleSmartCombo;

// The certificate combo and the personal store behind it: row i of the combo always stands for
// certificate i of the store's list, because only ListCertificates fills either.

// The text a certificate is listed under: its friendly name, else its subject's display name.
QString CertificateDisplayText(const TclCertificate& certificate);

// Opens the personal store "MY" again and makes the combo's rows the display texts of its
// certificates, in the store's order. The combo's text stays as it was and no row is selected.
void ListCertificates(TclCertificateStore& store, TSimpleSmartCombo& combo);

// The certificate to hand to TLS: the first row whose text equals the combo's text ignoring
// case is selected (taking that row's letter case) and its certificate returned. A text that
// matches no row hands over nothing (nullptr) and leaves the combo as it was, text included; a
// position the store does not hold hands over nothing either.
TclCertificate* ChosenCertificate(TclCertificateStore& store, TSimpleSmartCombo& combo);

// The certificate ChosenCertificate would hand over now, found the same way but without touching
// the combo: nothing is selected and the text stays.
TclCertificate* CertificateOfChoice(TclCertificateStore& store, TSimpleSmartCombo& combo);

// Makes the password dialog the question a certificate database with a password asks before the
// chosen certificate's key is handed over.
void UseDatabasePasswordDialog();
