/*
 * Gives a tab widget a bar whose every tab reports one fixed size. The accessors cast tabBar()
 * back to that bar, which is valid because the constructor installs it.
 */
#include "PageControl.h"

#include <QTabBar>

namespace {

class FixedSizeTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit FixedSizeTabBar(QWidget* parent)
        : QTabBar(parent)
    {
        // Tabs are not stretched to fill the bar, and no base line is drawn under them.
        setExpanding(false);
        setDrawBase(false);
    }

    QSize tabSize() const { return m_tabSize; }

    void setTabSize(QSize size)
    {
        if (size == m_tabSize)
            return;
        m_tabSize = size;
        // Setting the icon size is what makes the bar lay its tabs out again at once.
        setIconSize(iconSize());
        updateGeometry();
    }

protected:
    // Both hints return the set size, so tabs neither grow with their text nor shrink below it.
    QSize tabSizeHint(int /*index*/) const override { return m_tabSize; }
    QSize minimumTabSizeHint(int /*index*/) const override { return m_tabSize; }

private:
    QSize m_tabSize{100, 36};
};

} // namespace

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent)
{
    setTabBar(new FixedSizeTabBar(this));
}

int TPageControl::TabWidth() const
{
    return static_cast<FixedSizeTabBar*>(tabBar())->tabSize().width();
}

void TPageControl::SetTabWidth(int width)
{
    auto* bar = static_cast<FixedSizeTabBar*>(tabBar());
    // A negative width becomes 0.
    bar->setTabSize(QSize(qMax(0, width), bar->tabSize().height()));
}

int TPageControl::TabHeight() const
{
    return static_cast<FixedSizeTabBar*>(tabBar())->tabSize().height();
}

void TPageControl::SetTabHeight(int height)
{
    auto* bar = static_cast<FixedSizeTabBar*>(tabBar());
    bar->setTabSize(QSize(bar->tabSize().width(), qMax(0, height)));
}

#include "PageControl.moc"
