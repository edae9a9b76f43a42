#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// A flat panel: a plain colour or a picture stretched over the whole panel, and optionally a
// single-line border. The window's header, its first tab and its three input panels are panels.
class TPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    // A null colour draws no border.
    void SetBorderColor(const QColor& color);
    // A null picture leaves the plain colour.
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return m_picture; }

    // From now on every child keeps its distance from the top edge and keeps its horizontal centre
    // at the fraction of the width it has at designWidth, so that centred children stay centred.
    void KeepChildrenCentred(int designWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();

    QColor m_color;
    QColor m_borderColor;
    QPixmap m_picture;
    int m_designWidth = 0;
};
