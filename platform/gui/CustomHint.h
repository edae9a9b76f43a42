#pragma once

#include <QObject>
#include <QString>

class QWidget;

// A balloon hint shown for a control on demand: the title is the control's hint up to the first
// "|", the text what follows it (the whole hint when there is no "|"). A control's hint is its
// tool tip.
class TCustomHint : public QObject
{
    Q_OBJECT

public:
    explicit TCustomHint(QObject* Parent = nullptr);

    // Shows the balloon at the mouse pointer for the control.
    virtual void ShowHint(QWidget* control);

    QString Title() const { return m_title; }
    QString Description() const { return m_description; }

private:
    QString m_title;
    QString m_description;
};

// A control's CustomHint: the balloon its hint shows in, or none. It is kept on the control, which
// does not own it: a balloon that is destroyed is simply none any more.
TCustomHint* CustomHintOf(const QWidget* control);
void SetCustomHint(QWidget* control, TCustomHint* hint);

// The parts of a hint as the platform splits it at its first "|".
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);
