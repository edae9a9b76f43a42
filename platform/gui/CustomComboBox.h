#pragma once

#include <QComboBox>

// The platform's combo box as the library's helpers see it: a row is selected through
// SetItemIndex, which a descendant may widen (the type-ahead combo also empties its text for -1).
class TCustomComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TCustomComboBox(QWidget* Parent = nullptr);

    virtual void SetItemIndex(int Value);
};

// Selects row Index of any combo, through its own SetItemIndex when it has one. A plain combo
// changes nothing when asked for -1 with no row selected, where Qt would clear the text.
void SetComboItemIndex(QComboBox* Combo, int Index);
