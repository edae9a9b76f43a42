#pragma once

#include <QPoint>
#include <QRect>

// The platform's point and rectangle. Unlike QRect, Right and Bottom lie just outside the
// rectangle: its width is Right - Left.
struct TPoint
{
    int X = 0;
    int Y = 0;

    friend bool operator==(const TPoint&, const TPoint&) = default;
    QPoint toQPoint() const { return {X, Y}; }
    static TPoint fromQPoint(const QPoint& p) { return {p.x(), p.y()}; }
};

struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }

    friend bool operator==(const TRect&, const TRect&) = default;
    QRect toQRect() const { return {Left, Top, Right - Left, Bottom - Top}; }
    static TRect fromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
};
