/*
 * Holds the program's process-wide GUI services. A start-up routine installs the default
 * message-box routine, seeds rand from the clock, reads the screen metrics and applies the
 * Brazilian format settings; an exit routine frees the metrics and deletes the temporary font
 * files, and each of the two runs at most once. Every message box goes through one replaceable
 * routine kept in a function-local static, and ShowError and ShowInfo add a taskbar state around
 * it. The validation helpers turn a failed check into an exception, after bringing the control's
 * tab pages forward, focusing the control and, when ErrorHint is set, showing the message in that
 * balloon. INI access, file version text, combo codes and wrapping rectangle arithmetic complete
 * it.
 */
#include "OV.Procs.VCL.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

#include "core/Exceptions.h"
#include "core/FileVersion.h"
#include "core/FormatSettings.h"
#include "core/IniFile.h"
#include "gui/ComboBoxStrings.h"
#include "gui/CustomComboBox.h"
#include "gui/SystemMetrics.h"
#include "OV.Classes.h"
#include "OV.Procs.h"
#include "mOVTaskBarUtils.h"

std::unique_ptr<TSystemMetric> SystemMetric;
std::unique_ptr<TStrings> TempFonts;
QPointer<TCustomHint> ErrorHint;

namespace {

// There are two flags, so the exit does not depend on the start-up having run; each flag guards
// only its own routine against repeated calls.
bool initialized = false;
bool finalized = false;

// A function-local static is built on first use, so the routine is usable whatever order other
// units' globals are constructed in.
TMessageBoxFunc& currentMessageBoxFunc()
{
    static TMessageBoxFunc fn;
    return fn;
}

// The taskbar bar lasts while the box is open and goes away however the box ends, a routine that
// raises included: a bar left red would tell of an error that is long gone.
void showTaskbarBox(int state, const QString& caption, int flags, const QString& msg, int extra)
{
    struct ClearTaskbar
    {
        ~ClearTaskbar() { SetTaskbarProgress(TBPF_NOPROGRESS, 0, 100); }
    };
    // The bar is set full, 100 of 100, in the given state before the box opens.
    SetTaskbarProgress(state, 100, 100);
    // This is declared after the bar is set, so if SetTaskbarProgress itself raises, there is
    // nothing to clear.
    const ClearTaskbar clear;
    Application.BringToFront();
    ShowMessageBox(msg, caption, flags, extra);
}

} // namespace

// ---- start-up ----

void OVProcsVCLInitialize()
{
    // std::exchange sets the flag and returns its old value, so a second call returns at once. The
    // flag is set before the work, so a start-up that raised part way is not retried.
    if (std::exchange(initialized, true))
        return;
    // This is installed before anything else here can show a box.
    SetMessageBoxFunc(AppMessageBox);
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // The tick count is cut to unsigned, so only its low bits seed the generator.
    std::srand(static_cast<unsigned>(ticks));
    SystemMetric = std::make_unique<TSystemMetric>();
    ApplyBrazilianFormatSettings();
}

void OVProcsVCLFinalize()
{
    if (std::exchange(finalized, true))
        return;
    SystemMetric.reset();
    RemoveTempFonts();
}

void ApplyBrazilianFormatSettings()
{
    TFormatSettings& s = FormatSettings;
    s.CurrencyString = QStringLiteral("R$");
    s.CurrencyFormat = 2;
    s.NegCurrFormat = 12;
    s.CurrencyDecimals = 2;
    s.ThousandSeparator = u'.';
    s.DecimalSeparator = u',';
    s.DateSeparator = u'/';
    s.ShortDateFormat = QStringLiteral("dd/mm/yy");
    s.LongDateFormat = QStringLiteral("dddd, dd\" de \"mmmm\" de \"yyyy");
    s.TimeSeparator = u':';
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn");
    s.TwoDigitYearCenturyWindow = 80;
    s.ShortMonthNames = {u"jan"_qs, u"fev"_qs, u"mar"_qs, u"abr"_qs, u"mai"_qs, u"jun"_qs,
                         u"jul"_qs, u"ago"_qs, u"set"_qs, u"out"_qs, u"nov"_qs, u"dez"_qs};
    s.LongMonthNames = {u"janeiro"_qs, u"fevereiro"_qs, u"março"_qs,    u"abril"_qs,   u"maio"_qs,     u"junho"_qs,
                        u"julho"_qs,   u"agosto"_qs,    u"setembro"_qs, u"outubro"_qs, u"novembro"_qs, u"dezembro"_qs};
    s.ShortDayNames = {u"dom"_qs, u"seg"_qs, u"ter"_qs, u"qua"_qs, u"qui"_qs, u"sex"_qs, u"sáb"_qs};
    s.LongDayNames = {u"domingo"_qs, u"segunda"_qs, u"terça"_qs, u"quarta"_qs, u"quinta"_qs, u"sexta"_qs, u"sábado"_qs};
}

TSystemMetric::TSystemMetric()
{
    Update();
}

// Every field is overwritten, so calling this again refreshes the whole set.
void TSystemMetric::Update()
{
    FMenuHeight = GetSystemMetrics(SM_CYMENU);
    FCaptionHeight = GetSystemMetrics(SM_CYCAPTION);
    FBorder = GetMetricPair(SM_CXBORDER, SM_CYBORDER);
    FFrame = GetMetricPair(SM_CXFRAME, SM_CYFRAME);
    FDlgFrame = GetMetricPair(SM_CXDLGFRAME, SM_CYDLGFRAME);
    FBitmap = GetMetricPair(SM_CXSIZE, SM_CYSIZE);
    FHScroll = GetMetricPair(SM_CXHSCROLL, SM_CYHSCROLL);
    FVScroll = GetMetricPair(SM_CXVSCROLL, SM_CYVSCROLL);
    FThumb = GetMetricPair(SM_CXHTHUMB, SM_CYVTHUMB);
    FFullScreen = GetMetricPair(SM_CXFULLSCREEN, SM_CYFULLSCREEN);
    FMin = GetMetricPair(SM_CXMIN, SM_CYMIN);
    FMinTrack = GetMetricPair(SM_CXMINTRACK, SM_CYMINTRACK);
    FCursor = GetMetricPair(SM_CXCURSOR, SM_CYCURSOR);
    FIcon = GetMetricPair(SM_CXICON, SM_CYICON);
    FDoubleClick = GetMetricPair(SM_CXDOUBLECLK, SM_CYDOUBLECLK);
    FIconSpacing = GetMetricPair(SM_CXICONSPACING, SM_CYICONSPACING);
    // This holds a count of colours, not a bit depth: 24 bits gives 16777216.
    FColorDepth = ScreenColorCount();
}

int ScreenColorCount()
{
    // The product is taken as long long, so planes times bits cannot overflow int. For example, 1
    // plane × 32 bits = 32, which gives INT_MAX.
    const long long bits = static_cast<long long>(GetDeviceCaps(PLANES)) * GetDeviceCaps(BITSPIXEL);
    // A zero or negative product gives 1.
    if (bits <= 0)
        return 1;
    // 2 to the 31st and beyond do not fit a signed 32-bit count; the count saturates instead.
    if (bits >= 31)
        return INT_MAX;
    // Here bits is 1..30, so the shift fits in int.
    return 1 << bits;
}

TPoint GetMetricPair(int XIndex, int YIndex)
{
    return TPoint{GetSystemMetrics(XIndex), GetSystemMetrics(YIndex)};
}

void RemoveTempFonts()
{
    // With no list there is nothing to delete. The reset below also makes a second call return
    // here.
    if (!TempFonts)
        return;
    // Qt registers application fonts by id, not by file, so the files are only deleted.
    for (int i = 0; i < TempFonts->Count(); ++i)
        QFile::remove(TempFonts->Get(i));
    TempFonts.reset();
}

// ---- message boxes ----

const TMessageBoxFunc& MessageBoxFunc()
{
    // This returns a reference to the stored routine, so a later SetMessageBoxFunc changes what
    // the reference sees.
    return currentMessageBoxFunc();
}

TMessageBoxFunc SetMessageBoxFunc(TMessageBoxFunc Func)
{
    // The previous routine is returned, so a caller can put it back afterwards.
    return std::exchange(currentMessageBoxFunc(), std::move(Func));
}

int AppMessageBox(const QString& Text, const QString& Caption, int Flags, int /*Extra*/)
{
    return Application.MessageBox(Text, Caption, Flags);
}

int ShowMessageBox(const QString& Text, const QString& Caption, int Flags, int Extra)
{
    // A copy: the routine may install another one while it runs.
    const TMessageBoxFunc fn = currentMessageBoxFunc();
    // An empty routine falls back to the default box, with Extra dropped.
    if (!fn)
        return AppMessageBox(Text, Caption, Flags, 0);
    return fn(Text, Caption, Flags, Extra);
}

void ShowError(const QString& Msg, int Extra)
{
    showTaskbarBox(TBPF_ERROR, QStringLiteral("Erro."), MB_OK | MB_ICONERROR, Msg, Extra);
}

void ShowInfo(const QString& Msg, int Extra)
{
    showTaskbarBox(TBPF_PAUSED, QStringLiteral("Atenção"), MB_OK | MB_ICONINFORMATION, Msg, Extra);
}

// ---- validation ----

void ShowValidationError(bool Condition, QWidget* Control, const QString& Msg)
{
    // A false condition returns normally, and nothing is shown or focused.
    if (!Condition)
        return;
    // With no control there are no pages to turn and nothing to focus, so the exception is raised
    // at once.
    if (!Control)
        throw EOVValidaException(Msg);

    // Innermost page first, so nested tab widgets all turn to the pages holding the control.
    QWidget* below = Control;
    // below trails w by one step up the chain, so when w is a tab widget, below is w's child on
    // the path to Control.
    for (QWidget* w = Control->parentWidget(); w; below = w, w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            // The page is the ancestor under the tab widget's own stack: below is that stack.
            for (QWidget* page = Control->parentWidget(); page && page != below; page = page->parentWidget())
                if (page->parentWidget() == below && tabs->indexOf(page) >= 0) {
                    tabs->setCurrentWidget(page);
                    break;
                }
        }
    }

    // Only now is a control on a page that was hidden visible, and so able to take the focus.
    QWidget* window = Control->window();
    // A disabled control, or one still hidden within its window, gets no focus, but the check
    // still fails.
    if (Control->isEnabled() && Control->isVisibleTo(window))
        Control->setFocus(Qt::OtherFocusReason);

    // Without a balloon the failure is the plain exception, raised after the focus step.
    if (!ErrorHint)
        throw EOVValidaException(Msg);

    // The control gets its own hint back however the balloon ends, a balloon that raises
    // included: the error's text would otherwise stay as its hint, and the error balloon as its
    // CustomHint after the balloon is gone.
    struct RestoreHint
    {
        QWidget* control;
        QPointer<TCustomHint> customHint;
        QString hint;
        ~RestoreHint()
        {
            SetCustomHint(control, customHint);
            control->setToolTip(hint);
        }
    } const restore{Control, CustomHintOf(Control), Control->toolTip()};
    SetCustomHint(Control, ErrorHint);
    Control->setToolTip(QStringLiteral("Erro|") + Msg);
    ErrorHint->ShowHint(Control);
    // The message is already in the balloon, so the action ends with EAbort, and the destructor of
    // restore then puts back the hint and tooltip.
    throw EAbort(QStringLiteral("Operation aborted"));
}

void RequireEditText(QLineEdit* Edit, const QString& Msg)
{
    // A null edit counts as empty and reaches ShowValidationError with a null control, which
    // raises EOVValidaException.
    ShowValidationError(TrimChar(Edit ? Edit->text() : QString(), u' ').isEmpty(), Edit, Msg);
}

void RequireComboText(QComboBox* Combo, const QString& Msg)
{
    ShowValidationError(TrimChar(Combo ? Combo->currentText() : QString(), u' ').isEmpty(), Combo, Msg);
}

TDateTime RequireDate(QLineEdit* Edit, bool EmptyAllowed)
{
    const QString text = Edit ? Edit->text() : QString();
    // Only an exactly empty text is allowed; "  " goes on to TextToDate.
    if (EmptyAllowed && text.isEmpty())
        return NullDate;
    // Silent gives NullDate instead of raising, and the next line turns that into the validation
    // failure.
    const TDateTime date = TextToDate(text, true);
    ShowValidationError(date == NullDate, Edit, QStringLiteral("Informe um data válida"));
    // This is reached only with a date other than NullDate, because a true condition always
    // raises.
    return date;
}

// ---- INI, file version, combo values, rectangles ----

QString IniReadString(const QString& FileName, const QString& Section, const QString& Key, const QString& Default,
                      bool IgnoreErrors)
{
    try {
        // The INI file is opened anew on every call.
        return TIniFile(FileName).ReadString(Section, Key, Default);
    } catch (const Exception&) {
        // Only Exception-derived errors are caught; others always pass on.
        if (!IgnoreErrors)
            throw;
        return QString();
    }
}

void IniWriteString(const QString& FileName, const QString& Section, const QString& Key, const QString& Value,
                    bool IgnoreErrors)
{
    try {
        TIniFile(FileName).WriteString(Section, Key, Value);
    } catch (const Exception&) {
        if (!IgnoreErrors)
            throw;
    }
}

QString GetFileVersionStr(int Parts, const QString& FileName, int MinDigits)
{
    const std::optional<TFileVersion> version = ReadFileVersion(FileName.isEmpty() ? Application.ExeName() : FileName);
    if (!version)
        return QString();
    // A negative Parts is not changed here; it passes none of the checks below and so gives the
    // major number alone.
    if (Parts == 0)
        Parts = 4;
    const auto part = [MinDigits](std::uint32_t n) { return PadLeft(QString::number(n), u'0', MinDigits); };
    QString text = part(version->major);
    if (Parts >= 2)
        text += u'.' + part(version->minor);
    if (Parts >= 3)
        text += u'.' + part(version->release);
    if (Parts >= 4)
        text += u'.' + part(version->build);
    return text;
}

int ComboIntValue(QComboBox* Combo, int Default)
{
    if (!Combo)
        return Default;
    TComboBoxStrings items(Combo);
    int index = Combo->currentIndex();
    const QString rowText = index >= 0 ? Combo->itemText(index) : QString();
    // When the typed text differs from the selected row, the row is looked up by text. Example:
    // "Azul" is selected and the text is "verde", so the row "Verde" is found and selected.
    if (Combo->currentText() != rowText) {
        index = items.IndexOf(Combo->currentText());
        if (index >= 0)
            SetComboItemIndex(Combo, index);
    }
    if (index >= 0 && index < items.Count())
        return ObjectAsInt(items, index);
    return Default;
}

int SelectComboText(QComboBox* Combo, const QString& Text)
{
    if (!Combo)
        return -1;
    // A non-editable combo's text changes only through the selection below.
    if (Combo->isEditable())
        Combo->setEditText(Text);
    const int index = TComboBoxStrings(Combo).IndexOf(Text);
    SetComboItemIndex(Combo, index);
    return index;
}

namespace {

// Coordinates wrap around at the ends of the 32-bit range, as the platform's integer arithmetic does,
// instead of overflowing.
int wrappingAdd(int a, int b)
{
    // Unsigned arithmetic wraps modulo 2^32: INT_MAX + 1 gives INT_MIN.
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

int wrappingSub(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace

void InflateRectBy(TRect& R, int DLeft, int DTop, int DRight, int DBottom)
{
    // Each edge moves by its own delta, so growing a rectangle takes negative left and top deltas.
    // Example: (10,10,20,20) with -2,-2,2,2 becomes (8,8,22,22).
    R.Left = wrappingAdd(R.Left, DLeft);
    R.Top = wrappingAdd(R.Top, DTop);
    R.Right = wrappingAdd(R.Right, DRight);
    R.Bottom = wrappingAdd(R.Bottom, DBottom);
}

void OffsetRectBy(TRect& R, int DX, int DY)
{
    // Both edges on an axis move by the same delta, so width and height are kept.
    InflateRectBy(R, DX, DY, DX, DY);
}

void MoveRectTo(TRect& R, int X, int Y)
{
    // Example: with Left 10 and X 3, DX is -7, and the rectangle's size is unchanged.
    OffsetRectBy(R, wrappingSub(X, R.Left), wrappingSub(Y, R.Top));
}

bool PtInRectStrict(const TRect& R, const TPoint& P)
{
    // A point on an edge is outside: with Left 0, P.X 0 fails.
    return R.Left < P.X && P.X < R.Right && R.Top < P.Y && P.Y < R.Bottom;
}

int IfThenInt(bool Condition, int A, int B)
{
    // Both A and B are evaluated as arguments before the choice is made.
    return Condition ? A : B;
}
