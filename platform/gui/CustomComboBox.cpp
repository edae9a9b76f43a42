/*
 * Selects combo rows: the platform combo through its virtual SetItemIndex, and any other combo
 * directly.
 */
#include "gui/CustomComboBox.h"

TCustomComboBox::TCustomComboBox(QWidget* Parent)
    : QComboBox(Parent)
{}

void TCustomComboBox::SetItemIndex(int Value)
{
    setCurrentIndex(Value);
}

void SetComboItemIndex(QComboBox* Combo, int Index)
{
    if (!Combo)
        return;
    if (auto* custom = qobject_cast<TCustomComboBox*>(Combo))
        custom->SetItemIndex(Index);
    else if (Index >= 0 || Combo->currentIndex() != Index)
        Combo->setCurrentIndex(Index);
}
