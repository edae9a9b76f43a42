/*
 * Shows a borderless popup calendar for a line edit and writes the picked date back into it.
 * ShowToControl reads the edit's text into the popup's date, places the popup under the edit and
 * shows it. SetDate keeps the grid's start and the caption in step with the date, and Paint draws
 * six weeks from that start. A pick by mouse, Enter or the "Hoje" button calls CloseUp(true),
 * which writes the edit's text and runs the close-up handler. Escape, a press outside and hiding
 * all drop the handler.
 */
#include "mToolEdit.h"

#include <cmath>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "core/FormatSettings.h"
#include "gui/ExceptionGuard.h"
#include "OV.Procs.VCL.h"

namespace {

// Sizes in pixels. The seven 26-pixel columns start at x 2 and span to 184, inside the 186-pixel
// width.
constexpr int PopupWidth = 186;
constexpr int PopupHeight = 143;
constexpr int CellWidth = 26;
constexpr int CellHeight = 14;
constexpr int GridLeft = 2;
// Six rows of 14 from y 37 end at 121, above the "Hoje" panel, which starts at 143 - 19 = 124.
constexpr int GridTop = 37;
constexpr int HeaderTop = 19;
constexpr int SeparatorY = 33;

// The platform's Rectangle: a one-pixel frame in the pen on the outermost pixels, right and bottom
// exclusive, filled with the brush.
void Rectangle(QPainter& Canvas, int Left, int Top, int Right, int Bottom)
{
    // A one-pixel QPainter outline covers width + 1 pixels, hence the - 1. Rectangle(0, 0, 186,
    // 143) draws QRect(0, 0, 185, 142), whose frame lies on pixels 0..185 and 0..142.
    Canvas.drawRect(QRect(Left, Top, Right - Left - 1, Bottom - Top - 1));
}

// A flat panel with a one-pixel border and its caption centred. Presses on it stay with it.
QLabel* MakePanel(QWidget* Parent, int Top, int Height)
{
    auto* panel = new QLabel(Parent);
    panel->setGeometry(0, Top, PopupWidth, Height);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    panel->setPalette(palette);
    // Presses on the panels never reach the popup's mousePressEvent, so they neither cancel the
    // popup nor pick a day.
    panel->setAttribute(Qt::WA_NoMousePropagation);
    return panel;
}

// A button placed in a panel's client area, which lies inside the panel's border.
TBtnEdit* MakeButton(QLabel* Panel, int Left, int Top, int Width, int Height, const QString& Hint)
{
    auto* button = new TBtnEdit(Panel);
    // Offsetting by the frame's line width puts Left and Top inside the border.
    const int border = Panel->lineWidth();
    button->setGeometry(border + Left, border + Top, Width, Height);
    button->setToolTip(Hint);
    return button;
}

// The short date format with its year widened to four digits, so that the text written into the
// edit reads back as the very date that was picked, whatever its century.
QString FourDigitYearFormat(const QString& Format)
{
    QString result;
    for (qsizetype i = 0; i < Format.size();) {
        const QChar c = Format[i];
        // A quoted literal is copied as it stands, up to its closing quote or to the end if it has
        // none, so a 'y' inside quotes is kept.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = Format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? Format.size() : end + 1;
            result += Format.mid(i, stop - i);
            i = stop;
        } else if (c == u'y' || c == u'Y') {
            // Any run of y's becomes exactly four: "dd/MM/yy" gives "dd/MM/yyyy", and "d/M/y"
            // gives "d/M/yyyy".
            qsizetype run = i;
            while (run < Format.size() && (Format[run] == u'y' || Format[run] == u'Y'))
                ++run;
            result += QStringLiteral("yyyy");
            i = run;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

bool InCalendar(TDateTime Value)
{
    static const TDateTime firstDay = EncodeDate(1, 1, 1);
    static const TDateTime lastDay = EncodeDate(9999, 12, 31);
    // The time of day is dropped, so any moment of 31/12/9999 still counts as inside the calendar.
    const double day = std::trunc(Value);
    return day >= firstDay && day <= lastDay;
}

} // namespace

// Right-aligns the popup with the edit and puts it below the edit, or above it when it would pass
// the bottom, then clamps it to the screen. Take an edit at (900, 700) sized 90x21, a 186x143
// popup and a 1024x768 screen: left = 900 + 90 - 186 = 804, and 721 + 143 > 768, so top = 700 -
// 143 = 557.
QPoint PickDatePlacement(QPoint P, QSize EditSize, QSize PopupSize, QSize ScreenSize)
{
    const int w = PopupSize.width();
    const int h = PopupSize.height();
    int left = P.x() + EditSize.width() - w;
    if (left < 0)
        left = 0;
    if (left > ScreenSize.width() - w)
        left = ScreenSize.width() - w;
    int top = P.y() + EditSize.height();
    if (P.y() + EditSize.height() + h > ScreenSize.height())
        top = P.y() - h;
    if (top < 0)
        top = 0;
    if (top > ScreenSize.height() - h)
        top = ScreenSize.height() - h;
    return {left, top};
}

TPickDateFrm::TPickDateFrm(QWidget* aOwner)
    : QWidget(aOwner, Qt::Popup | Qt::FramelessWindowHint)
{
    setFixedSize(PopupWidth, PopupHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorToQColor(clCream, palette));
    setPalette(palette);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    // A 17-pixel caption strip at the top holds the month name and, on either side, the year and
    // month step buttons.
    pnlMonth = MakePanel(this, 0, 17);
    pnlMonth->setObjectName(QStringLiteral("pnlMonth"));
    btnPrevYear = MakeButton(pnlMonth, 1, 1, 18, 13, QStringLiteral("Ano anterior"));
    btnPrevMonth = MakeButton(pnlMonth, 19, 1, 18, 13, QStringLiteral("Mês anterior"));
    btnNextMonth = MakeButton(pnlMonth, 148, 1, 18, 13, QStringLiteral("Mês seguinte"));
    btnNextYear = MakeButton(pnlMonth, 166, 1, 18, 13, QStringLiteral("Ano seguinte"));
    btnPrevYear->setObjectName(QStringLiteral("btnPrevYear"));
    btnPrevMonth->setObjectName(QStringLiteral("btnPrevMonth"));
    btnNextMonth->setObjectName(QStringLiteral("btnNextMonth"));
    btnNextYear->setObjectName(QStringLiteral("btnNextYear"));
    btnPrevYear->LoadGlyph(QStringLiteral("PREVYEAR"));
    btnPrevMonth->LoadGlyph(QStringLiteral("PREVMONTH"));
    btnNextMonth->LoadGlyph(QStringLiteral("NEXTMONTH"));
    btnNextYear->LoadGlyph(QStringLiteral("NEXTYEAR"));

    // The panel spans y 124 to 143, under the grid.
    pnlHoje = MakePanel(this, PopupHeight - 19, 19);
    pnlHoje->setObjectName(QStringLiteral("pnlHoje"));
    btnHoje = MakeButton(pnlHoje, 134, 1, 50, 15, QStringLiteral("Hoje"));
    btnHoje->setObjectName(QStringLiteral("btnHoje"));
    btnHoje->setText(QStringLiteral("Hoje"));
    QFont small = btnHoje->font();
    small.setPointSize(7);
    btnHoje->setFont(small);

    // Each step button moves by one month or one year; GuardedCall keeps a raised exception inside
    // the click.
    connect(btnPrevYear, &QToolButton::clicked, this, [this] { GuardedCall([this] { StepMonths(0, -1); }); });
    connect(btnPrevMonth, &QToolButton::clicked, this, [this] { GuardedCall([this] { StepMonths(-1, 0); }); });
    connect(btnNextMonth, &QToolButton::clicked, this, [this] { GuardedCall([this] { StepMonths(1, 0); }); });
    connect(btnNextYear, &QToolButton::clicked, this, [this] { GuardedCall([this] { StepMonths(0, 1); }); });
    connect(btnHoje, &QToolButton::clicked, this, [this] { GuardedCall([this] { TodayClick(); }); });
}

void TPickDateFrm::SetDate(TDateTime Value)
{
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(Value, year, month, day);
    // Only a new month or year moves the grid's first cell and the caption, so stepping days
    // within a month never shifts the grid. fOldMonth also tells Paint which days belong to
    // another month.
    if (month != fOldMonth || year != fOldYear) {
        fBeginPrevMonth = WeekDayOnOrBefore(fBeginOfWeek + 1, FirstDayOfMonth(Value) - 1);
        fOldMonth = static_cast<std::uint16_t>(month);
        fOldYear = static_cast<std::uint16_t>(year);
        pnlMonth->setText(FormatDateTime(QStringLiteral("MMMM, YYYY"), Value));
    }
    fDate = Value;
    update();
}

QString TPickDateFrm::DateTxt() const
{
    return FormatDateTime(FormatSettings.ShortDateFormat, fDate);
}

void TPickDateFrm::SetDateTxt(const QString& S)
{
    // Text that does not read as a date, an empty one included, opens the calendar on today.
    TDateTime d = TextToDate(S, true);
    if (d == NullDate)
        d = ::Date();
    SetDate(d);
}

void TPickDateFrm::SetControl(QLineEdit* Value)
{
    fControl = Value;
    // A null control opens on today and keeps the popup where it is.
    SetDateTxt(Value ? Value->text() : QString());
    if (Value)
        PlaceNear(Value);
}

void TPickDateFrm::ShowToControl(QLineEdit* aControl)
{
    // The date and the position are set before show(), so the first paint already has them.
    SetControl(aControl);
    show();
    raise();
    activateWindow();
}

void TPickDateFrm::PlaceNear(QLineEdit* Edit)
{
    // The primary display, its origin taken as (0, 0).
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, PickDatePlacement gets an invalid QSize().
    const QSize screenSize = screen ? screen->geometry().size() : QSize();
    move(PickDatePlacement(Edit->mapToGlobal(QPoint(0, 0)), Edit->size(), size(), screenSize));
}

void TPickDateFrm::CloseUp(bool Accept)
{
    if (Accept && fControl)
        fControl->setText(FormatDateTime(FourDigitYearFormat(FormatSettings.ShortDateFormat), fDate));
    if (Accept && fOnCloseUp) {
        // A copy runs, so that the handler may replace the popup's own.
        const TNotifyEvent handler = fOnCloseUp;
        handler(fControl.data());
    }
    // Clearing here and in hideEvent means each opening runs its handler at most once.
    fOnCloseUp = nullptr;
    hide();
}

int TPickDateFrm::DayIndex(int Col) const
{
    // Column 0 is fBeginOfWeek. With fBeginOfWeek 1, column 6 gives (6 + 1) % 7 = 0.
    return (Col + fBeginOfWeek) % 7;
}

bool TPickDateFrm::IsWeekendCol(int Col) const
{
    return fWeekend.Contains(static_cast<TDayOfWeek>(DayIndex(Col)));
}

TDateTime TPickDateFrm::CellDate(int Col, int Row) const
{
    // Cells hold consecutive days, row by row: cell (2, 1) is fBeginPrevMonth + 9.
    return fBeginPrevMonth + Col + 7 * Row;
}

TDateTime TPickDateFrm::DateAtPoint(int X, int Y) const
{
    // This is the inverse of the cell layout. Point (60, 60) gives (58 / 26, 23 / 14) = column 2,
    // row 1, so fBeginPrevMonth + 9. mousePressEvent calls it only for points inside fGridRect.
    return fBeginPrevMonth + (X - GridLeft) / CellWidth + 7 * ((Y - GridTop) / CellHeight);
}

void TPickDateFrm::StepDays(int Days)
{
    if (InCalendar(fDate + Days))
        SetDate(fDate + Days);
}

void TPickDateFrm::StepMonths(int Months, int Years)
{
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(fDate, year, month, day);
    // n counts months from year 0, zero-based. One month back from January 0001 gives 1 + 12 - 1 -
    // 1 = 11, so year 0, which is refused. One month on from December 9999 gives 12 + 119988 + 1 -
    // 1 = 120000, so year 10000, also refused.
    const long long n = month + 12LL * year + Months + 12LL * Years - 1;
    const long long targetYear = n / 12;
    if (n < 0 || targetYear < 1 || targetYear > 9999)
        return;
    SetDate(IncDate(Months, Years, fDate));
}

void TPickDateFrm::TodayClick()
{
    SetDate(::Date());
    // Today is picked and closes the popup at once, as a click on a day does.
    CloseUp(true);
}

void TPickDateFrm::paintEvent(QPaintEvent* /*Event*/)
{
    GuardedCall([this] { Paint(); });
}

void TPickDateFrm::Paint()
{
    QPainter canvas(this);
    const QPalette& pal = palette();
    const QPen pen(Qt::black, 1);
    canvas.setPen(pen);
    canvas.setBrush(ColorToQColor(PickColorBack, pal));
    // The frame and background cover the whole popup before anything is drawn on them.
    Rectangle(canvas, 0, 0, width(), height());

    for (int col = 0; col < 7; ++col) {
        // Weekend columns get their own colour in the weekday header.
        canvas.setPen(ColorToQColor(
            IfThenInt(IsWeekendCol(col), static_cast<int>(PickColorWeekend), static_cast<int>(PickColorDay)), pal));
        canvas.drawText(QRect(GridLeft + CellWidth * col, HeaderTop, CellWidth, CellHeight),
                        Qt::AlignHCenter | Qt::AlignTop, FormatSettings.ShortDayNames[DayIndex(col)]);
    }

    canvas.setPen(pen);
    // The line under the header runs to the grid's right edge.
    canvas.drawLine(GridLeft, SeparatorY, fGridRect.Right - 1, SeparatorY);

    const TDateTime today = ::Date();
    TRect cell{GridLeft, GridTop, GridLeft + CellWidth, GridTop + CellHeight};
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 7; ++col) {
            const TDateTime date = CellDate(col, row);
            // The selected day is framed, the frame starting one pixel above the cell.
            if (date == fDate) {
                canvas.setPen(pen);
                Rectangle(canvas, cell.Left, cell.Top - 1, cell.Right, cell.Bottom);
            }
            TColor colour = PickColorDay;
            // The first matching colour wins: a day of another month, then today, then a weekend
            // day.
            if (MonthOfDate(date) != fOldMonth)
                colour = PickColorOtherMonth;
            else if (date == today)
                colour = PickColorToday;
            else if (IsWeekendCol(col))
                colour = PickColorWeekend;
            canvas.setPen(ColorToQColor(colour, pal));
            canvas.drawText(cell.toQRect(), Qt::AlignHCenter | Qt::AlignTop, QString::number(DayOfDate(date)));
            OffsetRectBy(cell, CellWidth, 0);
        }
        // Each new row starts at the left edge, at the bottom of the row before it.
        MoveRectTo(cell, GridLeft, cell.Bottom);
    }
}

void TPickDateFrm::mousePressEvent(QMouseEvent* Event)
{
    GuardedCall([&] {
        const QPoint global = Event->globalPosition().toPoint();
        const TRect bounds = TRect::fromQRect(frameGeometry());
        // Outside presses reach the popup because it holds the mouse. Any press beyond the frame
        // cancels without writing the edit.
        if (!PtInRectStrict(bounds, TPoint::fromQPoint(global))) {
            CloseUp(false);
            return;
        }
        const QPoint local = Event->position().toPoint();
        if (PtInRectStrict(fGridRect, TPoint::fromQPoint(local))) {
            // At the calendar's ends the grid shows days before 01/01/0001 or after 31/12/9999,
            // which no date can hold: a press on one picks nothing.
            const TDateTime picked = DateAtPoint(local.x(), local.y());
            if (!InCalendar(picked))
                return;
            SetDate(picked);
            CloseUp(true);
        }
    });
    // The press is accepted in every case, so it never reaches the widgets under the popup.
    Event->accept();
}

void TPickDateFrm::keyPressEvent(QKeyEvent* Event)
{
    bool handled = true;
    GuardedCall([&] {
        switch (Event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CloseUp(true);
            break;
        case Qt::Key_Escape:
            CloseUp(false);
            break;
        // Page keys step a month, Left and Right step a day, and Up and Down step a week. Any step
        // that would leave the calendar's range is ignored.
        case Qt::Key_PageUp:
            StepMonths(-1, 0);
            break;
        case Qt::Key_PageDown:
            StepMonths(1, 0);
            break;
        case Qt::Key_Left:
            StepDays(-1);
            break;
        case Qt::Key_Up:
            StepDays(-7);
            break;
        case Qt::Key_Right:
            StepDays(1);
            break;
        case Qt::Key_Down:
            StepDays(7);
            break;
        default:
            // Other keys go on to QWidget's handling.
            handled = false;
            break;
        }
    });
    if (handled)
        Event->accept();
    else
        QWidget::keyPressEvent(Event);
}

void TPickDateFrm::hideEvent(QHideEvent* Event)
{
    GuardedCall([&] {
        QWidget::hideEvent(Event);
        // Releasing the grab here keeps a hidden popup from holding the mouse.
        if (QWidget::mouseGrabber() == this)
            releaseMouse();
        // However the popup went (Qt closes popups itself when another window takes over), an
        // opening ends here and its handler with it.
        fOnCloseUp = nullptr;
    });
}
