#include "mToolEdit.h"

#include <memory>

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

// The library is static, so its bitmaps are registered by hand. Q_INIT_RESOURCE must stand
// outside any namespace.
static void registerBitmaps()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(foundation);
        return true;
    }();
    (void)registered;
}

namespace {

// The one calendar of the process, made on first use.
std::unique_ptr<TPickDateFrm> PickDateForm;

} // namespace

QColor ColorToQColor(TColor Color, const QPalette& Palette)
{
    switch (Color) {
    case clWindow:
        return Palette.color(QPalette::Base);
    case clHighlight:
        return Palette.color(QPalette::Highlight);
    case clBtnText:
        return Palette.color(QPalette::ButtonText);
    default:
        return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                      static_cast<int>((Color >> 16) & 0xFF));
    }
}

void mToolEditInitialize()
{
    registerBitmaps();
    PickDateForm.reset();
}

void mToolEditFinalize()
{
    PickDateForm.reset();
}

TPickDateFrm* GetPickDateForm()
{
    if (!PickDateForm)
        PickDateForm = std::make_unique<TPickDateFrm>(nullptr);
    return PickDateForm.get();
}

TBtnEdit::TBtnEdit(QWidget* Parent)
    : QToolButton(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void TBtnEdit::LoadGlyph(const QString& Name, int NumGlyphs)
{
    registerBitmaps();
    // The bitmaps are PNG files named without an extension. Told the format and not to guess,
    // the reader uses its built-in PNG reader instead of loading every image plugin to ask it.
    QImageReader reader(QStringLiteral(":/bitmaps/") + Name, "png");
    reader.setAutoDetectImageFormat(false);
    QImage bitmap = reader.read();
    if (bitmap.isNull() || NumGlyphs < 1)
        return;
    bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = bitmap.pixel(0, bitmap.height() - 1);
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }

    const int width = bitmap.width() / NumGlyphs;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(bitmap.copy(0, 0, width, bitmap.height())), QIcon::Normal);
    if (NumGlyphs >= 2)
        icon.addPixmap(QPixmap::fromImage(bitmap.copy(width, 0, width, bitmap.height())), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(width, bitmap.height()));
}
