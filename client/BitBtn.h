#pragma once

#include <QPixmap>
#include <QPushButton>

#include "gui/KeyRepeat.h"

// A push button with a picture above its caption, both centred together; the caption wraps when
// it is wider than the button.
class TBitBtn : public QPushButton
{
    Q_OBJECT

public:
    explicit TBitBtn(QWidget* parent = nullptr);

    void SetGlyph(const QPixmap& glyph);
    const QPixmap& Glyph() const { return m_glyph; }
    // Pixels between the picture and the caption.
    void SetSpacing(int spacing);
    int Spacing() const { return m_spacing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A key held down repeats; only its first press clicks, so holding Return or Space on the
    // button starts its action once.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QPixmap m_glyph;
    int m_spacing = 4;
    TKeyRepeat m_repeat;
};
