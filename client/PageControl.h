#pragma once

#include <QTabWidget>

// Tab sheets whose tabs all have one width and one height, set from outside: the window gives
// every tab its share of the width whenever it is resized.
class TPageControl : public QTabWidget
{
    Q_OBJECT

public:
    explicit TPageControl(QWidget* parent = nullptr);

    int TabWidth() const;
    void SetTabWidth(int width);
    int TabHeight() const;
    void SetTabHeight(int height);
    int PageCount() const { return count(); }
};
