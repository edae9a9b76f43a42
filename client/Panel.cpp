/*
 * Paints a colour or a stretched picture, with an optional border, and can keep the panel's direct
 * children horizontally centred. KeepChildrenCentred stores each child's centre as a fraction of
 * the design width in a dynamic property. Each resize then moves every child so that its centre
 * sits at that fraction of the new width.
 */
#include "Panel.h"

#include <QPainter>
#include <QVariant>

#include "gui/ExceptionGuard.h"

namespace {

// Where a child's centre lies, as a fraction of the panel's width at the design size.
const char* const CentreFractionProperty = "calmoraCentreFraction";

} // namespace

TPanel::TPanel(QWidget* parent)
    : QWidget(parent)
{
    // We paint every pixel ourselves.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::SetColor(const QColor& color)
{
    m_color = color;
    update();
}

void TPanel::SetBorderColor(const QColor& color)
{
    m_borderColor = color;
    update();
}

void TPanel::SetPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void TPanel::KeepChildrenCentred(int designWidth)
{
    m_designWidth = designWidth;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const double centre = child->x() + child->width() / 2.0;
        child->setProperty(CentreFractionProperty, centre / designWidth);
    }
    placeChildren();
}

void TPanel::placeChildren()
{
    if (m_designWidth <= 0)
        return;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant fraction = child->property(CentreFractionProperty);
        // Children added after KeepChildrenCentred have no fraction and stay where they are.
        if (!fraction.isValid())
            continue;
        // With a design width of 400, a child at x 150 that is 100 wide has fraction 0.5; when the
        // panel is 600 wide, the child moves to 0.5*600 - 50 = 250 and keeps its y.
        const int left = qRound(fraction.toDouble() * width() - child->width() / 2.0);
        child->move(left, child->y());
    }
}

void TPanel::paintEvent(QPaintEvent* /*event*/)
{
    GuardedCall([this] {
        QPainter painter(this);
        if (!m_picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(rect(), m_picture);
        } else {
            // An invalid colour falls back to the palette's background; something must always be
            // filled, because the panel is marked opaque.
            painter.fillRect(rect(), m_color.isValid() ? m_color : palette().color(backgroundRole()));
        }
        if (m_borderColor.isValid()) {
            painter.setPen(m_borderColor);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    });
}

void TPanel::resizeEvent(QResizeEvent* event)
{
    GuardedCall([this, event] {
        QWidget::resizeEvent(event);
        placeChildren();
    });
}
