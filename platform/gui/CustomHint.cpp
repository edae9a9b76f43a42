/*
 * Splits a control's tool tip at its first bar into a title and a description, which ShowHint
 * shows HTML-escaped at the mouse pointer. A control's balloon is kept as a guarded pointer in a
 * dynamic property on the control.
 */
#include "gui/CustomHint.h"

#include <QCursor>
#include <QPointer>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char customHintProperty[] = "calmoraCustomHint";

} // namespace

TCustomHint::TCustomHint(QObject* Parent)
    : QObject(Parent)
{}

QString GetShortHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    // "Save|Writes the file" gives "Writes the file"; any later bar stays in the description.
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void TCustomHint::ShowHint(QWidget* control)
{
    if (!control)
        return;
    m_title = GetShortHint(control->toolTip());
    m_description = GetLongHint(control->toolTip());
    QToolTip::showText(QCursor::pos(),
                       QStringLiteral("<b>%1</b><br/>%2").arg(m_title.toHtmlEscaped(), m_description.toHtmlEscaped()),
                       control);
}

TCustomHint* CustomHintOf(const QWidget* control)
{
    if (!control)
        return nullptr;
    // A property never set, or a balloon since destroyed, gives a null QPointer and so nullptr.
    return control->property(customHintProperty).value<QPointer<TCustomHint>>();
}

void SetCustomHint(QWidget* control, TCustomHint* hint)
{
    if (control)
        control->setProperty(customHintProperty, QVariant::fromValue(QPointer<TCustomHint>(hint)));
}
