#pragma once

#include <deque>
#include <optional>

#include <QString>

// The Windows message-box flags the library passes around: buttons in the low nibble, the icon
// in the next one.
enum : int
{
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

// The identifiers of the button that closed a box.
enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// What a box showed; tests read it back after a queued answer closed it.
struct TMessageBoxRecord
{
    QString text;
    QString caption;
    int flags = 0;
};

// The application object: its message box, its title and bringing it to the front.
class TApplication
{
public:
    // A modal box over the application's windows; returns the identifier of the button pressed.
    // With answers queued (tests), the next one is returned at once and nothing is shown.
    int MessageBox(const QString& text, const QString& caption, int flags);

    // Raises and activates the application's top-level window, if any is shown.
    void BringToFront();

    // The path of the running executable.
    QString ExeName() const;
    // Set by SetTitle, or derived from the executable's name (TitleFromExeName).
    QString Title() const;
    void SetTitle(const QString& title) { m_title = title; }
    // The file name without its folder, cut at its first ".", every character after the first in
    // lower case: "/opt/x/CalmoraRNDS" gives "Calmorarnds".
    static QString TitleFromExeName(const QString& path);

    // Test seam: the next boxes answer these identifiers instead of waiting for the user.
    void SetNextAnswer(int id) { m_answers.push_back(id); }
    void ClearAnswers() { m_answers.clear(); }
    int PendingAnswers() const { return static_cast<int>(m_answers.size()); }
    // The last box that was shown or answered from the queue.
    const std::optional<TMessageBoxRecord>& LastMessageBox() const { return m_last; }

private:
    // The queued answer, or the box itself.
    int ShowBox(const QString& text, const QString& caption, int flags);

    std::optional<QString> m_title;
    std::deque<int> m_answers;
    std::optional<TMessageBoxRecord> m_last;
};

extern TApplication Application;

// The cursor the whole application shows, as the screen object's Cursor sets it.
enum TCursor : int
{
    crDefault = 0,
    crHourGlass = -11,
};

class TScreen
{
public:
    TCursor Cursor() const { return m_cursor; }
    // crDefault drops the application's override cursor; any other sets it (one level only).
    void SetCursor(TCursor cursor);

private:
    TCursor m_cursor = crDefault;
};

extern TScreen Screen;
