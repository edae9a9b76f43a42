#pragma once

#include <QPlainTextEdit>

// A multi-line edit as the window's two memos need it: Tab moves the focus, and Enter inserts a
// line break only while WantReturns is on (Ctrl+Enter always does).
class TMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);

    bool WantReturns() const { return m_wantReturns; }
    void SetWantReturns(bool wantReturns) { m_wantReturns = wantReturns; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_wantReturns = true;
};
