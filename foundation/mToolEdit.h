#pragma once

#include <cstdint>
#include <functional>

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "core/DateTime.h"
#include "gui/ComboBoxStrings.h"
#include "gui/CustomComboBox.h"
#include "gui/Types.h"
#include "OV.Classes.h"
#include "OV.Procs.h"

class QLabel;

// The library's form controls: the edit with an embedded button, the date edit with its calendar
// drop-down, and the type-ahead combo whose rows carry integer codes.

// A plain notification; the sender is the control it is about.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// A platform colour: 0xFF0000nn names the system colour nn, anything else is 0x00BBGGRR.
using TColor = std::uint32_t;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clHighlight = 0xFF00000D;
inline constexpr TColor clBtnText = 0xFF000012;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clCream = 0x00F0FBFF;
// The system colours come from the widget's palette.
QColor ColorToQColor(TColor Color, const QPalette& Palette);

// The calendar's colours.
inline constexpr TColor PickColorBack = clWindow;
inline constexpr TColor PickColorWeekend = clRed;
inline constexpr TColor PickColorDay = clBtnText;
inline constexpr TColor PickColorOtherMonth = clSilver;
inline constexpr TColor PickColorToday = clHighlight;

// The unit's start-up (no calendar yet: it is made on first use) and exit (frees the calendar).
// main calls them after the library's other start-ups and before the QApplication goes away.
void mToolEditInitialize();
void mToolEditFinalize();

// The push button of the edits and of the calendar: it never takes the focus, and shows the arrow
// cursor over an edit's text cursor.
class TBtnEdit : public QToolButton
{
    Q_OBJECT

public:
    explicit TBtnEdit(QWidget* Parent);

    // Loads the bitmap resource Name as the button's picture. A picture of NumGlyphs images side by
    // side gives the normal one first and the disabled one second. As on a speed button, the colour
    // of the bitmap's bottom-left pixel is transparent.
    void LoadGlyph(const QString& Name, int NumGlyphs = 1);
};

// A one-line edit with a push button at its right edge. The button, or F4, runs DoBtnClick; Tab
// moves the focus and Enter and Escape go up to the window, whatever the edit itself would do.
// Ctrl+Tab is left to the edit's parents, as from any edit (a page control turns its page).
class TOVCustomComboEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TOVCustomComboEdit(QWidget* Parent = nullptr);

    // Focuses the edit, then notifies fOnBtnClick with the edit as sender.
    virtual void DoBtnClick(QObject* Sender);

    TBtnEdit* Button() const { return fBtn; }
    // On entry with the caret at the start the whole text is selected.
    bool AutoSelect() const { return fAutoSelect; }
    void SetAutoSelect(bool Value) { fAutoSelect = Value; }

protected:
    virtual void DoPressEnter();
    // The key-down handling; true when the key is consumed, so that the edit never sees it.
    virtual bool HandleKey(QKeyEvent* Message);
    // Tab moves the focus (backwards with Shift); Enter and Escape go to the window.
    void PerformDialogKey(QKeyEvent* Message);
    // The start of the selection, or the caret when nothing is selected.
    int SelStart() const;

    bool event(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

    TNotifyEvent fOnBtnClick;
    TNotifyEvent fOnPressEnter;

private:
    // Keeps the text left of the button and the button on the right edge of the client area.
    void SetEditRect();

    int fBtnWidth = 17;
    TBtnEdit* fBtn = nullptr;
    bool fInSetEditRect = false;
    bool fAutoSelect = true;
};

class TPickDateFrm;

// The date field: typed freely, completed and checked on leaving, written in Format.
class TOVDateEdit : public TOVCustomComboEdit
{
    Q_OBJECT

public:
    explicit TOVDateEdit(QWidget* Parent = nullptr);

    bool AllowEmpty() const { return fAllowEmpty; }
    void SetAllowEmpty(bool Value) { fAllowEmpty = Value; }
    bool AllowTime() const { return fAllowTime; }
    // Switching it on adds the short time format to a Format without hours.
    void SetAllowTime(bool Value);
    // The pattern the date is written in; setting it does not rewrite the text.
    QString Format() const { return fFormat; }
    void SetFormat(const QString& Value) { fFormat = Value; }
    const TNotifyEvent& OnDateSelected() const { return fOnDateSelected; }
    void SetOnDateSelected(TNotifyEvent Value) { fOnDateSelected = std::move(Value); }

    // The date of the text; raises as TextToDate does when it holds none (NullDate for an empty text
    // under AllowEmpty).
    TDateTime Date() const;
    // Writes the text in Format (empties it below 1.0), commits it and fires OnDateSelected.
    void SetDate(TDateTime Value);

    // The text holds a valid date, or is empty and aAllowEmpty. Never raises.
    bool DataValida(bool aAllowEmpty) const;
    // One day later or earlier when the text holds a valid date; never past 31/12/9999.
    void IncrementDate();
    void DecrementDate();
    // This edit holds the first day and DateEditAte the last; a limit of 0 means none. Raises at the
    // first failure, with the failing edit focused.
    void ValidaPeriodo(TOVDateEdit* DateEditAte, int MinimoDias, int MaximoDias);

    // Opens the shared calendar on the edit's date.
    void DoBtnClick(QObject* Sender) override;

protected:
    void DoPressEnter() override;
    bool HandleKey(QKeyEvent* Message) override;
    // Entering selects the whole text only when the caret is at the start.
    void focusInEvent(QFocusEvent* Event) override;
    // Leaving checks the text first; when the check fails, editingFinished is not emitted.
    void focusOutEvent(QFocusEvent* Event) override;

private:
    // Cleans, completes and commits a text that changed since the last write of Date.
    void CheckText(QObject* Sender);
    // Date + Days, refused past the last day the calendar knows.
    void StepDate(int Days);

    bool fAllowEmpty = false;
    bool fAllowTime = false;
    TNotifyEvent fOnDateSelected;
    QString fFormat;
    QString fPrevText;
};

// Where the calendar goes beside an edit whose client origin lies at P on a screen of ScreenSize:
// right edges lined up, below the edit or above it when it does not fit, always on the screen.
QPoint PickDatePlacement(QPoint P, QSize EditSize, QSize PopupSize, QSize ScreenSize);

// The calendar that drops down under a date edit: one month in a grid of 6 weeks, stepped by the
// buttons and the keys; a click on a day, Enter or "Hoje" accept, Escape or a press outside cancel.
class TPickDateFrm : public QWidget
{
    Q_OBJECT

public:
    explicit TPickDateFrm(QWidget* aOwner = nullptr);

    TDateTime Date() const { return fDate; }
    void SetDate(TDateTime Value);
    // fDate in the short date format.
    QString DateTxt() const;
    // The date of the text; today when it holds none.
    void SetDateTxt(const QString& S);
    TDaysOfWeek Weekend() const { return fWeekend; }
    void SetWeekend(TDaysOfWeek Value) { fWeekend = Value; }
    QLineEdit* Control() const { return fControl; }
    // Attaches the edit, starts on its date and moves beside it.
    void SetControl(QLineEdit* Value);
    const TNotifyEvent& OnCloseUp() const { return fOnCloseUp; }
    void SetOnCloseUp(TNotifyEvent Value) { fOnCloseUp = std::move(Value); }

    // Attaches the edit and shows without waiting.
    void ShowToControl(QLineEdit* aControl);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    // The client area: background, weekday names and the grid of days.
    void Paint();
    void PlaceNear(QLineEdit* Edit);
    void CloseUp(bool Accept);

    int DayIndex(int Col) const;
    bool IsWeekendCol(int Col) const;
    TDateTime CellDate(int Col, int Row) const;
    TDateTime DateAtPoint(int X, int Y) const;

    // The date moved by whole days, or by months and years; refused outside 01/01/0001..31/12/9999.
    void StepDays(int Days);
    void StepMonths(int Months, int Years);
    void TodayClick();

    TDateTime fDate = 0;
    TDayOfWeek fBeginOfWeek = dwSunday;
    TDaysOfWeek fWeekend{dwSunday};
    // The edit can go while the calendar is up; it is then simply not written to.
    QPointer<QLineEdit> fControl;
    TRect fGridRect{2, 37, 184, 121};
    TNotifyEvent fOnCloseUp;
    std::uint16_t fOldMonth = 0;
    std::uint16_t fOldYear = 0;
    TDateTime fBeginPrevMonth = 0;
    QLabel* pnlMonth = nullptr;
    TBtnEdit* btnPrevYear = nullptr;
    TBtnEdit* btnPrevMonth = nullptr;
    TBtnEdit* btnNextMonth = nullptr;
    TBtnEdit* btnNextYear = nullptr;
    QLabel* pnlHoje = nullptr;
    TBtnEdit* btnHoje = nullptr;
};

// The one calendar of the process, made on first use.
TPickDateFrm* GetPickDateForm();

// An editable combo whose rows carry integer codes, with type-ahead: what is typed is completed
// with the first row it begins, the completion selected so that it can be typed over.
class TSimpleSmartCombo : public TCustomComboBox
{
    Q_OBJECT

public:
    explicit TSimpleSmartCombo(QWidget* Parent = nullptr);

    // An empty search text empties the combo's text (default on).
    bool AllowEmpty() const { return fAllowEmpty; }
    void SetAllowEmpty(bool Value) { fAllowEmpty = Value; }
    // Texts that begin no row are accepted, with no row selected (default off).
    bool AllowNew() const { return fAllowNew; }
    void SetAllowNew(bool Value) { fAllowNew = Value; }
    const TNotifyEvent& OnPressEnter() const { return fOnPressEnter; }
    void SetOnPressEnter(TNotifyEvent Value) { fOnPressEnter = std::move(Value); }
    // The combo's own notifications: the text or the row changed; a row was clicked or Enter
    // typed; a row was picked (OnChange fires instead when OnSelect is not set).
    void SetOnChange(TNotifyEvent Value) { fOnChange = std::move(Value); }
    void SetOnClick(TNotifyEvent Value) { fOnClick = std::move(Value); }
    void SetOnSelect(TNotifyEvent Value) { fOnSelect = std::move(Value); }

    // The rows as a string list, and as a code list; both serve the combo's own items.
    TStrings& Items() { return fItems; }
    const TStrings& Items() const { return fItems; }
    TStrIntListRef StrIntList() { return TStrIntListRef(fItems); }

    QString Text() const { return currentText(); }
    void SetText(const QString& Value) { setEditText(Value); }
    int ItemIndex() const { return currentIndex(); }
    // Selects the row; -1 also empties the text.
    void SetItemIndex(int Value) override;
    // The edit field's selection: SelStart is its lower end, SelLength its length. Writing SelStart
    // puts anchor and caret there; writing SelLength puts the caret that far from the lower end,
    // left of it when negative.
    int SelStart() const;
    void SetSelStart(int Value);
    int SelLength() const;
    void SetSelLength(int Value);

    // The code of the selected row, after selecting the row the text names (0 when none does).
    int Value();
    // Selects the row carrying the code; no row and an empty text when none does.
    void SetValue(int Value);

    // Focuses the combo and raises Exception with aMsg when the text is empty.
    void CheckNotEmpty(const QString& aMsg);
    // Replaces the rows with aArr, each carrying its position as code; the text stays.
    void FillFromArray(const QStringList& aArr);
    // The code of row aIdx; EStringListError outside the rows.
    int ValueOfIndex(int aIdx) const;
    int AddInteger(const QString& aText, int aInt);
    int IndexOfInt(int aInt);
    // The selection notification: OnSelect, or OnChange without one.
    void DoSelect();
    // Selects the row whose whole text equals aText ignoring case; false and nothing changed when
    // none does.
    bool FindStr(const QString& aText);

protected:
    // Enter selects the whole text and notifies OnPressEnter; Delete (without AllowNew) removes
    // the selection and searches again. Key is 0 when consumed.
    virtual void KeyDown(int& Key, Qt::KeyboardModifiers Shift);
    // Backspace, Enter and the characters up to U+00FF; Key is null when consumed.
    virtual void KeyPress(QChar& Key);
    // Searches the rows for S and completes the text with the first row it begins. Returns the row
    // search's answer (negative when no row was found), or 0 when no search was needed.
    int SearchText(const QString& S, int StartIndex, bool SelectAll);

    void Change();
    void Click();
    void Select();

    void keyPressEvent(QKeyEvent* Event) override;
    // Text committed by an input method (dead keys, compose, on-screen keyboards) is typed one
    // character at a time, as keys would type it; text still being composed changes nothing.
    void inputMethodEvent(QInputMethodEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The first row from StartIndex + 1 on, wrapping round, whose text begins with S ignoring case:
    // selected and returned; -1 and nothing changed when none does.
    int SelectString(int StartIndex, const QString& S);

    bool fAllowEmpty = true;
    bool fAllowNew = false;
    TNotifyEvent fOnPressEnter;
    TNotifyEvent fOnChange;
    TNotifyEvent fOnClick;
    TNotifyEvent fOnSelect;
    TComboBoxStrings fItems;
};
