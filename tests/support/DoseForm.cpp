/*
 * Types a DoseForm's values into the window's fields.
 */
#include "DoseForm.h"

#include "WindowControls.h"

namespace {

void choose(TSimpleSmartCombo* combo, const ComboChoice& choice)
{
    // A negative Row means the text is typed as it stands; otherwise the row's item text is set,
    // so Row 0 sets the first item.
    combo->SetText(choice.Row >= 0 ? combo->itemText(choice.Row) : choice.Text);
}

} // namespace

void FillDoseForm(const WindowControls& w, const DoseForm& form)
{
    // The certificate combo takes plain text, not a ComboChoice.
    w.cmbCer->SetText(form.cmbCer);
    w.edtCNES->setText(form.edtCNES);
    w.edtRespInfo->setText(form.edtRespInfo);
    w.edtCodRNDS->setText(form.edtCodRNDS);
    w.edtPac->setText(form.edtPac);
    w.edtUsr->setText(form.edtUsr);
    choose(w.cmbVac, form.cmbVac);
    choose(w.cmbFab, form.cmbFab);
    w.edtDos->setText(form.edtDos);
    choose(w.cmbLoc, form.cmbLoc);
    choose(w.cmbVia, form.cmbVia);
    w.edtApl->setText(form.edtApl);
    w.edtLot->setText(form.edtLot);
    w.edtVld->setText(form.edtVld);
}
