/*
 * Maps Windows system-metric and device-capability indices onto what Qt offers: the style's pixel
 * metrics, the primary screen's geometry and the application font. Style values need a
 * QApplication and screen values a QGuiApplication; without one, or before it exists, the query
 * gives 0 instead of calling Qt. GetDeviceCaps first asks the function installed through
 * SetDeviceCapsFunction and falls back to the screen only while none is installed.
 */
#include "gui/SystemMetrics.h"

#include <utility>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>

namespace {

// A function-local static, so the override exists on first use whatever the order of static
// initialization; it stays empty until a function is installed.
TDeviceCapsFunction& deviceCapsOverride()
{
    static TDeviceCapsFunction fn;
    return fn;
}

QStyle* appStyle()
{
    // The cast is null under a bare QCoreApplication or QGuiApplication, where
    // QApplication::style() must not be called.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
}

QScreen* primaryScreen()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

int pixelMetric(QStyle::PixelMetric metric)
{
    const QStyle* style = appStyle();
    return style ? style->pixelMetric(metric) : 0;
}

} // namespace

int GetSystemMetrics(int index)
{
    const QScreen* screen = primaryScreen();
    switch (index) {
    case SM_CXSCREEN:
        return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN:
        return screen ? screen->geometry().height() : 0;
    case SM_CXFULLSCREEN:
        return screen ? screen->availableGeometry().width() : 0;
    case SM_CYFULLSCREEN:
        // The client area of a maximized window: the free screen less one caption.
        return screen ? screen->availableGeometry().height() - pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        // Scroll bar arrows are square, as wide as the bar.
        return pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CXHTHUMB:
    case SM_CYVTHUMB:
        return pixelMetric(QStyle::PM_ScrollBarSliderMin);
    case SM_CYCAPTION:
        return pixelMetric(QStyle::PM_TitleBarHeight);
    case SM_CXSIZE:
    case SM_CYSIZE:
        return pixelMetric(QStyle::PM_TitleBarButtonSize);
    case SM_CXBORDER:
    case SM_CYBORDER:
        return pixelMetric(QStyle::PM_DefaultFrameWidth);
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    case SM_CXICON:
    case SM_CYICON:
        return pixelMetric(QStyle::PM_LargeIconSize);
    case SM_CYMENU:
        if (!appStyle())
            return 0;
        // Text height plus margin, panel width and item spacing on both sides: font height 17,
        // margin 2, panel 1 and spacing 0 give 17 + 4 + 2 + 0 = 23.
        return QFontMetrics(QApplication::font()).height() + 2 * pixelMetric(QStyle::PM_MenuBarVMargin) +
               2 * pixelMetric(QStyle::PM_MenuBarPanelWidth) + 2 * pixelMetric(QStyle::PM_MenuBarItemSpacing);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        // Qt keeps the distance from the first click; Windows keeps the rectangle around it.
        return appStyle() ? 2 * QGuiApplication::styleHints()->mouseDoubleClickDistance() : 0;
    default:
        // Cursor size, icon spacing and minimum window sizes belong to the window manager.
        return 0;
    }
}

int GetDeviceCaps(int index)
{
    // While installed, it answers every index, BITSPIXEL and PLANES included.
    if (const auto& fn = deviceCapsOverride())
        return fn(index);
    const QScreen* screen = primaryScreen();
    switch (index) {
    case BITSPIXEL:
        return screen ? screen->depth() : 0;
    case PLANES:
        return 1;
    default:
        return 0;
    }
}

TDeviceCapsFunction SetDeviceCapsFunction(TDeviceCapsFunction fn)
{
    // Installs fn and hands back the old override, so a test can restore it afterwards.
    return std::exchange(deviceCapsOverride(), std::move(fn));
}
