#pragma once

#include <QPointer>
#include <QtCore/qnamespace.h>

#include "core/Strings.h"

class QComboBox;

// The rows of a QComboBox served as a TStrings, without copying: the text is the item text, the
// object slot an integer kept under ObjectRole. Adding, inserting, deleting and clearing rows
// never change the combo's edit text, and a combo without a current row keeps none (Qt would
// select row 0 when the first row arrives).
class TComboBoxStrings : public TStrings
{
public:
    static constexpr int ObjectRole = Qt::UserRole;

    explicit TComboBoxStrings(QComboBox* combo);

    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObjectSlot GetObject(int index) const override;
    void PutObject(int index, TObjectSlot object) override;
    void InsertObject(int index, const QString& text, TObjectSlot object) override;
    void Delete(int index) override;
    void Clear() override;

    QComboBox* Combo() const { return m_combo; }

private:
    void checkIndex(int index) const;

    QPointer<QComboBox> m_combo;
};
