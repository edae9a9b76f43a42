#include "gui/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include "gui/KeyRepeat.h"

TApplication Application;
TScreen Screen;

namespace {

QMessageBox::StandardButtons buttonsFor(int flags)
{
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconFor(int flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int idFor(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        // Closed with Esc or the window's close button: Windows answers Cancel then.
        return IDCANCEL;
    }
}

// The window the box belongs to: the active one, else the first visible top-level window.
QWidget* ownerWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            return w;
    return nullptr;
}

// A box opened while a mouse button is held (a field's exit check run by the press that moves the
// focus) takes the mouse for itself, so the press that opened it must not reach its target once
// the box is gone: the button would stay drawn down and a combo's list would drop. The canceller
// is a child of the application object and goes at the next turn of the loop.
class PressCanceller : public QObject
{
    Q_OBJECT

public:
    explicit PressCanceller(QObject* application)
        : QObject(application)
    {
        application->installEventFilter(this);
        // The press in flight is delivered before control returns to the event loop.
        QTimer::singleShot(0, this, [this] {
            parent()->removeEventFilter(this);
            deleteLater();
        });
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    }
};

// A box answers only keys typed at it. A key held down when it opened (the Return that started
// the action, say) repeats into it and is released over it; neither the repeats nor that release
// may close it unseen, nor, once it is gone, act on the window under it.
class HeldKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit HeldKeyFilter(QWidget* box)
        : QObject(box)
        , m_box(box)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        // The widgets' turn, not their window's: a key reaches the window first and its focused
        // widget next, and is judged once.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (!widget || widget->window() != m_box)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (m_repeat.IsRepeat(*key))
            return true;
        if (type == QEvent::KeyPress)
            m_pressed.insert(key->key());
        else if (type == QEvent::KeyRelease)
            return !m_pressed.remove(key->key());
        return false;
    }

private:
    QWidget* m_box;
    TKeyRepeat m_repeat;
    // The keys pressed since the box opened and not yet released.
    QSet<int> m_pressed;
};

} // namespace

int TApplication::MessageBox(const QString& text, const QString& caption, int flags)
{
    m_last = TMessageBoxRecord{text, caption, flags};
    QCoreApplication* app = QCoreApplication::instance();
    const bool pressInFlight = qobject_cast<QApplication*>(app) && QGuiApplication::mouseButtons() != Qt::NoButton;
    const int answer = ShowBox(text, caption, flags);
    // Set up once the box is closed, so that the box itself still takes clicks.
    if (pressInFlight)
        new PressCanceller(app);
    return answer;
}

int TApplication::ShowBox(const QString& text, const QString& caption, int flags)
{
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0; // no widgets to show a box with: Windows answers 0 when a box cannot be made

    QMessageBox box(iconFor(flags), caption, text, buttonsFor(flags), ownerWindow());
    new HeldKeyFilter(&box);
    // Messages can carry a server's words: what looks like markup is shown as it is, never rendered.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    const QList<QAbstractButton*> buttons = box.buttons();
    const int defaultIndex = (flags & 0xF00) >> 8;
    if (defaultIndex < buttons.size()) {
        // Qt orders the buttons by role, so pick the default by our own order of the flags.
        static constexpr QMessageBox::StandardButton order[] = {
            QMessageBox::Ok,    QMessageBox::Yes,    QMessageBox::No,    QMessageBox::Abort,
            QMessageBox::Retry, QMessageBox::Ignore, QMessageBox::Cancel};
        int seen = 0;
        for (QMessageBox::StandardButton b : order)
            if (box.standardButtons() & b) {
                if (seen++ == defaultIndex) {
                    box.setDefaultButton(b);
                    break;
                }
            }
    }
    return idFor(box.exec());
}

void TApplication::BringToFront()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QWidget* w = ownerWindow()) {
        w->raise();
        w->activateWindow();
    }
}

QString TApplication::ExeName() const
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString TApplication::Title() const
{
    if (m_title)
        return *m_title;
    return TitleFromExeName(ExeName());
}

QString TApplication::TitleFromExeName(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

void TScreen::SetCursor(TCursor cursor)
{
    if (cursor == m_cursor)
        return;
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui) {
        if (m_cursor != crDefault)
            QApplication::restoreOverrideCursor();
        if (cursor == crHourGlass)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    m_cursor = cursor;
}

#include "Application.moc"
