#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QString>

#include "core/DateTime.h"
#include "core/Strings.h"
#include "gui/Application.h"
#include "gui/CustomHint.h"
#include "gui/Types.h"

class QComboBox;
class QLineEdit;
class QWidget;

// ---- start-up ----

// The unit's start-up and exit. main calls OVProcsVCLInitialize once, after the QApplication exists
// (the metrics come from its style and screen) and OVProcsInitialize, before the calendar's
// start-up and the main window; OVProcsVCLFinalize after the message loop, while the QApplication
// still exists. Each runs at most once however often it is called.
void OVProcsVCLInitialize();
void OVProcsVCLFinalize();

// Overwrites the process-wide format settings with the Brazilian ones (decimal comma, "dd/mm/yy",
// Portuguese names). ListSeparator, EraInfo and NormalizedLocaleName keep the user's locale. They
// stay so for the whole run: nothing reloads them from the system.
void ApplyBrazilianFormatSettings();

// The screen metrics, read once at start-up (the nearest Qt equivalents; 0 where Linux has none).
class TSystemMetric
{
public:
    // Reads the metrics at once.
    TSystemMetric();

    void Update();

    int MenuHeight() const { return FMenuHeight; }
    int CaptionHeight() const { return FCaptionHeight; }
    TPoint Border() const { return FBorder; }
    TPoint Frame() const { return FFrame; }
    TPoint DlgFrame() const { return FDlgFrame; }
    TPoint Bitmap() const { return FBitmap; }
    TPoint HScroll() const { return FHScroll; }
    TPoint VScroll() const { return FVScroll; }
    TPoint Thumb() const { return FThumb; }
    TPoint FullScreen() const { return FFullScreen; }
    TPoint Min() const { return FMin; }
    TPoint MinTrack() const { return FMinTrack; }
    TPoint Cursor() const { return FCursor; }
    TPoint Icon() const { return FIcon; }
    TPoint DoubleClick() const { return FDoubleClick; }
    TPoint IconSpacing() const { return FIconSpacing; }
    int ColorDepth() const { return FColorDepth; }

private:
    int FColorDepth = 0;
    int FMenuHeight = 0;
    int FCaptionHeight = 0;
    TPoint FBorder;
    TPoint FFrame;
    TPoint FDlgFrame;
    TPoint FBitmap;
    TPoint FHScroll;
    TPoint FVScroll;
    TPoint FThumb;
    TPoint FFullScreen;
    TPoint FMin;
    TPoint FMinTrack;
    TPoint FCursor;
    TPoint FIcon;
    TPoint FDoubleClick;
    TPoint FIconSpacing;
};

// Made by the start-up, freed by the exit; none before and after.
extern std::unique_ptr<TSystemMetric> SystemMetric;
// Font files to delete at exit; none unless somebody makes the list.
extern std::unique_ptr<TStrings> TempFonts;

// 2 to the power of the screen's colour bits; 2147483647 from 31 bits up (no wider value fits).
int ScreenColorCount();
TPoint GetMetricPair(int XIndex, int YIndex);
// Deletes the listed files (failures ignored, every path tried) and frees the list.
void RemoveTempFonts();

// ---- message boxes ----

// A routine that shows a box and returns the identifier of the button pressed. Flags are the MB_*
// values; Extra means whatever the installed routine makes of it.
using TMessageBoxFunc = std::function<int(const QString& Text, const QString& Caption, int Flags, int Extra)>;

// The current routine; empty until SetMessageBoxFunc installs one (the start-up installs AppMessageBox).
const TMessageBoxFunc& MessageBoxFunc();
// Makes the routine current and returns the one that was (empty the first time).
TMessageBoxFunc SetMessageBoxFunc(TMessageBoxFunc Func);
// The default routine: the application's modal message box. Extra is not used.
int AppMessageBox(const QString& Text, const QString& Caption, int Flags, int Extra);
// The current routine with all four arguments; AppMessageBox with Extra 0 when there is none.
int ShowMessageBox(const QString& Text, const QString& Caption, int Flags, int Extra);
// "Erro.", error icon, OK; the taskbar shows a full red bar while the box is open.
void ShowError(const QString& Msg, int Extra = 0);
// "Atenção", information icon, OK; the taskbar shows a full yellow bar while the box is open.
void ShowInfo(const QString& Msg, int Extra = 0);

// ---- validation ----

// When set, a failed check shows in this balloon on the control and ends the action with EAbort
// instead of raising EOVValidaException. Not owned: a balloon that is destroyed unsets it.
extern QPointer<TCustomHint> ErrorHint;

// When Condition holds: brings every tab page holding the control to the front, focuses the
// control when it can take the focus, and raises EOVValidaException with Msg.
void ShowValidationError(bool Condition, QWidget* Control, const QString& Msg);
// Fail when the text is empty after removing blanks (U+0020 only; a tab counts as content).
void RequireEditText(QLineEdit* Edit, const QString& Msg);
void RequireComboText(QComboBox* Combo, const QString& Msg);
// The date the edit's text holds (a date edit's, in this program); NullDate for an exactly empty
// text when EmptyAllowed. Fails with "Informe um data válida" when the text holds no date
// (30/12/1899 included).
TDateTime RequireDate(QLineEdit* Edit, bool EmptyAllowed);

// ---- INI, file version, combo values, rectangles ----

// With IgnoreErrors a failure gives the empty text (not the default); without, it passes on.
QString IniReadString(const QString& FileName, const QString& Section, const QString& Key, const QString& Default,
                      bool IgnoreErrors);
// With IgnoreErrors a failed write (EIniFileException) is swallowed.
void IniWriteString(const QString& FileName, const QString& Section, const QString& Key, const QString& Value,
                    bool IgnoreErrors);

// The file's version as dotted text: Parts numbers (0 means 4; 1 or less the major alone; above 4
// all four), each padded with "0" to MinDigits. An empty FileName is the running executable. Empty
// for a file without a version.
QString GetFileVersionStr(int Parts, const QString& FileName, int MinDigits);

// The code carried by the combo's current row, after selecting the row whose text equals the
// combo's text ignoring case when the selection does not match it; Default when no row does.
int ComboIntValue(QComboBox* Combo, int Default);
// Sets the combo's text, selects the first row equal to it ignoring case (-1 for none) and returns
// that row.
int SelectComboText(QComboBox* Combo, const QString& Text);

void InflateRectBy(TRect& R, int DLeft, int DTop, int DRight, int DBottom);
void OffsetRectBy(TRect& R, int DX, int DY);
void MoveRectTo(TRect& R, int X, int Y);
// Inside and on no border.
bool PtInRectStrict(const TRect& R, const TPoint& P);
int IfThenInt(bool Condition, int A, int B);
