#include "mToolEdit.h"

#include <cmath>
#include <exception>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "core/DateUtils.h"
#include "core/FormatSettings.h"
#include "gui/ExceptionGuard.h"
#include "OV.Procs.VCL.h"

namespace {

// A focus change made by the calendar opening or closing, or by the window losing or regaining
// the activation, is not the user entering or leaving the field.
bool IsUserFocusChange(Qt::FocusReason Reason)
{
    return Reason != Qt::PopupFocusReason && Reason != Qt::ActiveWindowFocusReason;
}

// The characters the cleaning keeps.
const TCharSet& DateChars()
{
    static const TCharSet chars = TCharSet::Range(u'0', u'9').Include(u'-').Include(u'.').Include(u'/');
    return chars;
}

} // namespace

TOVDateEdit::TOVDateEdit(QWidget* Parent)
    : TOVCustomComboEdit(Parent)
    , fFormat(QStringLiteral("dd/mm/yyyy"))
{
    Button()->LoadGlyph(QStringLiteral("DEDITBMP"), 2);
    resize(90, height());
}

void TOVDateEdit::SetAllowTime(bool Value)
{
    fAllowTime = Value;
    if (Value && !fFormat.contains(u'h'))
        fFormat = JoinNonEmpty(fFormat, FormatSettings.ShortTimeFormat, QStringLiteral(" "));
}

TDateTime TOVDateEdit::Date() const
{
    if (fAllowEmpty && text().isEmpty())
        return NullDate;
    return fAllowTime ? TextToDateTime(text(), false) : TextToDate(text(), false);
}

void TOVDateEdit::SetDate(TDateTime Value)
{
    if (std::trunc(Value) <= NullDate)
        setText(QString());
    else
        setText(FormatDateTime(fFormat, Value));
    fPrevText = text();
    if (fOnDateSelected)
        fOnDateSelected(this);
}

bool TOVDateEdit::DataValida(bool aAllowEmpty) const
{
    if (aAllowEmpty && text().isEmpty())
        return true;
    const TDateTime d = fAllowTime ? TextToDateTime(text(), true) : TextToDate(text(), true);
    return d > NullDate;
}

void TOVDateEdit::StepDate(int Days)
{
    if (!DataValida(false))
        return;
    static const TDateTime lastDay = EncodeDate(9999, 12, 31);
    const TDateTime next = Date() + Days;
    // Past the last day no date can be written; the date stays as it is.
    if (std::trunc(next) > lastDay)
        return;
    SetDate(next);
}

void TOVDateEdit::IncrementDate()
{
    StepDate(1);
}

void TOVDateEdit::DecrementDate()
{
    StepDate(-1);
}

void TOVDateEdit::CheckText(QObject* /*Sender*/)
{
    if (text() == fPrevText)
        return;

    if (fAllowTime) {
        const TDateTime d = TextToDateTime(text(), true);
        if (d == NullDate && !fAllowEmpty)
            throw EOVValidaException(QStringLiteral("Preencha a data"));
        SetDate(d);
        return;
    }

    // The cleaned text stays in the edit whatever follows.
    const QString cleaned = FilterChars(text(), DateChars(), QChar());
    if (cleaned != text())
        setText(cleaned);
    if (cleaned.isEmpty()) {
        if (!fAllowEmpty)
            throw EOVValidaException(QStringLiteral("Preencha a data"));
        return;
    }
    SetDate(StrToDateComplete(cleaned, fFormat));
}

void TOVDateEdit::ValidaPeriodo(TOVDateEdit* DateEditAte, int MinimoDias, int MaximoDias)
{
    ShowValidationError(!DataValida(false), this, QStringLiteral("Informe a data incial"));
    ShowValidationError(!DateEditAte->DataValida(false), DateEditAte, QStringLiteral("Informe a data final"));
    const int days = DaysDiff(DateEditAte->Date(), Date());
    const auto dias = [](int n) {
        return PluralText(n, QStringLiteral("1 dia"), QStringLiteral("%d dias"), QString(), false);
    };
    ShowValidationError(MinimoDias != 0 && days < MinimoDias, DateEditAte,
                        QStringLiteral("O período deve ter no mínimo ") + dias(MinimoDias));
    ShowValidationError(MaximoDias != 0 && days > MaximoDias, DateEditAte,
                        QStringLiteral("O período deve ter no máximo ") + dias(MaximoDias));
    ShowValidationError(days < 0, this, QStringLiteral("A data final deve ser maior que a inicial"));
}

void TOVDateEdit::DoPressEnter()
{
    CheckText(this);
    TOVCustomComboEdit::DoPressEnter();
}

bool TOVDateEdit::HandleKey(QKeyEvent* Message)
{
    switch (Message->key()) {
    // The plus and minus keys of the keypad and of the main keyboard ("=" shares its key with "+",
    // "_" with "-"); they step the date and are never typed.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        IncrementDate();
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        DecrementDate();
        return true;
    default:
        return TOVCustomComboEdit::HandleKey(Message);
    }
}

void TOVDateEdit::DoBtnClick(QObject* /*Sender*/)
{
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    TPickDateFrm* popup = GetPickDateForm();
    popup->ShowToControl(this);
    // The calendar outlives any edit; a handler of an edit that is gone does nothing.
    popup->SetOnCloseUp([edit = QPointer<TOVDateEdit>(this)](QObject* Sender) {
        if (edit)
            edit->CheckText(Sender);
    });
}

void TOVDateEdit::focusInEvent(QFocusEvent* Event)
{
    GuardedCall([&] {
        const int caret = cursorPosition();
        const bool hadSelection = hasSelectedText();
        TOVCustomComboEdit::focusInEvent(Event);
        if (!IsUserFocusChange(Event->reason()))
            return;
        // Qt selects the whole text of an edit entered by Tab; here only a caret at the start does.
        if (!hadSelection && hasSelectedText())
            setCursorPosition(caret);
        if (AutoSelect() && SelStart() == 0)
            selectAll();
    });
}

void TOVDateEdit::focusOutEvent(QFocusEvent* Event)
{
    bool checked = true;
    if (IsUserFocusChange(Event->reason())) {
        try {
            CheckText(this);
        } catch (...) {
            checked = false;
            HandleException(std::current_exception());
        }
    }
    GuardedCall([&] {
        if (checked) {
            TOVCustomComboEdit::focusOutEvent(Event);
            return;
        }
        // A failed check is no exit: the edit lets the focus go, but editingFinished stays silent.
        // The selection goes first, so that blocking the signals hides nothing else.
        deselect();
        const QSignalBlocker silent(this);
        TOVCustomComboEdit::focusOutEvent(Event);
    });
}
