/*
 * Paints the push button by hand. The style draws only the bevel, and then the glyph and the
 * word-wrapped caption are drawn as one block, centred on both axes and moved down a pixel while
 * the button is pressed. The setters store the value and call update() so the button repaints. Key
 * presses and releases both go through m_repeat, and every handler body runs inside GuardedCall.
 */
#include "BitBtn.h"

#include <QIcon>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "gui/ExceptionGuard.h"

TBitBtn::TBitBtn(QWidget* parent)
    : QPushButton(parent)
{}

void TBitBtn::SetGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    update();
}

void TBitBtn::SetSpacing(int spacing)
{
    m_spacing = spacing;
    update();
}

namespace {

bool clicksButton(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select;
}

} // namespace

void TBitBtn::keyPressEvent(QKeyEvent* event)
{
    GuardedCall([this, event] {
        // An auto-repeated Return, Enter, Space or Select is accepted and dropped here, so the
        // base class never clicks again. Any other key goes on to the base class.
        if (m_repeat.IsRepeat(*event) && clicksButton(event->key())) {
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    });
}

void TBitBtn::keyReleaseEvent(QKeyEvent* event)
{
    GuardedCall([this, event] {
        // The release also goes to m_repeat, whose answer is unused here, before the base class
        // handles it.
        m_repeat.IsRepeat(*event);
        QPushButton::keyReleaseEvent(event);
    });
}

void TBitBtn::paintEvent(QPaintEvent* /*event*/)
{
    GuardedCall([this] {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The caption and icon are cleared so the bevel draws neither; both are drawn further down
        // in this method.
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButtonBevel, option);

        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
        // Measured within the contents area, with the same flags used to draw, so the height
        // counts every wrapped line.
        const QRect textBounds = fontMetrics().boundingRect(QRect(0, 0, area.width(), area.height()), flags, text());
        const QSize glyphSize = m_glyph.isNull() ? QSize() : m_glyph.deviceIndependentSize().toSize();
        const int gap = m_glyph.isNull() || text().isEmpty() ? 0 : m_spacing;
        const int blockHeight = glyphSize.height() + gap + textBounds.height();
        // For example, an area 60 high holding a 32-pixel glyph, a 4-pixel gap and a 16-pixel
        // caption gives a block of 52, so top = area.top() + 4.
        int top = area.top() + (area.height() - blockHeight) / 2;
        if (option.state & QStyle::State_Sunken)
            top += 1;

        if (!m_glyph.isNull()) {
            const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
            // The glyph is sized in logical pixels and fetched at the widget's pixel ratio, and
            // the Disabled mode greys it while the button is disabled.
            const QPixmap glyph = QIcon(m_glyph).pixmap(glyphSize, devicePixelRatioF(), mode);
            painter.drawPixmap(area.left() + (area.width() - glyphSize.width()) / 2, top, glyph);
        }
        // The caption starts below the glyph and the gap and spans the area's full width;
        // AlignHCenter centres each wrapped line.
        const QRect textRect(area.left(), top + glyphSize.height() + gap, area.width(), textBounds.height());
        painter.drawItemText(textRect, flags, palette(), isEnabled(), text(), QPalette::ButtonText);
    });
}
