#include "gui/ComboBoxStrings.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVariant>

#include "core/Exceptions.h"

namespace {

// Keeps the combo's edit text and, where asked, its current row across a change of its rows.
// Qt selects row 0 when the first row arrives and moves the selection to a neighbour when the
// current row goes; the library's lists expect neither.
class SelectionKeeper
{
public:
    explicit SelectionKeeper(QComboBox* combo)
        : m_combo(combo)
        , m_blocker(combo)
        , m_text(combo->currentText())
        , m_index(combo->currentIndex())
    {}

    // Restores the text and sets the row that is current after the change (-1 for none).
    void restore(int index)
    {
        if (m_combo->currentIndex() != index)
            m_combo->setCurrentIndex(index);
        if (m_combo->isEditable() && m_combo->currentText() != m_text)
            m_combo->setEditText(m_text);
    }

    int index() const { return m_index; }

private:
    QComboBox* m_combo;
    QSignalBlocker m_blocker;
    QString m_text;
    int m_index;
};

} // namespace

TComboBoxStrings::TComboBoxStrings(QComboBox* combo)
    : m_combo(combo)
{}

void TComboBoxStrings::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
}

int TComboBoxStrings::Count() const
{
    return m_combo ? m_combo->count() : 0;
}

QString TComboBoxStrings::Get(int index) const
{
    checkIndex(index);
    return m_combo->itemText(index);
}

void TComboBoxStrings::Put(int index, const QString& text)
{
    checkIndex(index);
    SelectionKeeper keeper(m_combo);
    m_combo->setItemText(index, text);
    keeper.restore(keeper.index());
}

TObjectSlot TComboBoxStrings::GetObject(int index) const
{
    checkIndex(index);
    return static_cast<TObjectSlot>(m_combo->itemData(index, ObjectRole).toLongLong());
}

void TComboBoxStrings::PutObject(int index, TObjectSlot object)
{
    checkIndex(index);
    m_combo->setItemData(index, QVariant::fromValue(static_cast<qlonglong>(object)), ObjectRole);
}

void TComboBoxStrings::InsertObject(int index, const QString& text, TObjectSlot object)
{
    // Index 0 is in range for the empty list a destroyed combo leaves, so it is refused here.
    if (!m_combo)
        throw EStringListError(QStringLiteral("The list's combo box no longer exists"));
    if (index < 0 || index > Count())
        IndexError(index);
    SelectionKeeper keeper(m_combo);
    m_combo->insertItem(index, text, QVariant::fromValue(static_cast<qlonglong>(object)));
    // insertItem puts the data under Qt::UserRole, which is ObjectRole.
    const int before = keeper.index();
    keeper.restore(before < 0 ? -1 : (before >= index ? before + 1 : before));
}

void TComboBoxStrings::Delete(int index)
{
    checkIndex(index);
    SelectionKeeper keeper(m_combo);
    const int before = keeper.index();
    m_combo->removeItem(index);
    keeper.restore(before == index ? -1 : (before > index ? before - 1 : before));
}

void TComboBoxStrings::Clear()
{
    if (!m_combo)
        return;
    SelectionKeeper keeper(m_combo);
    m_combo->clear();
    keeper.restore(-1);
}
