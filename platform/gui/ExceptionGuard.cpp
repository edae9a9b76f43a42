/*
 * Turns an exception escaping an action into an error box captioned with the application's title.
 * GuardedCall passes anything thrown to HandleException, which rethrows it to pick the message by
 * type. showBox ends that message with a period and hands it to the installed box function, or to
 * Application.MessageBox when none is installed.
 */
#include "gui/ExceptionGuard.h"

#include <utility>

#include "core/Exceptions.h"
#include "gui/Application.h"

namespace {

TExceptionBoxFunction& boxFunction()
{
    // Empty until SetExceptionBoxFunction installs one.
    static TExceptionBoxFunction fn;
    return fn;
}

void showBox(const QString& message)
{
    const QString caption = Application.Title();
    const QString text = ExceptionBoxText(message);
    if (const auto& fn = boxFunction())
        fn(caption, text);
    else
        Application.MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

} // namespace

TExceptionBoxFunction SetExceptionBoxFunction(TExceptionBoxFunction fn)
{
    return std::exchange(boxFunction(), std::move(fn));
}

QString ExceptionBoxText(const QString& message)
{
    // A period is added only when the last character sorts above '.': "Falhou" gets one, while
    // "Falhou." and "Falhou!" do not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void HandleException(std::exception_ptr error) noexcept
{
    if (!error)
        return;
    try {
        try {
            std::rethrow_exception(error);
        } catch (const EAbort&) {
            // The silent exception: the action ends without a word.
        } catch (const Exception& e) {
            showBox(e.Message());
        } catch (const std::exception& e) {
            showBox(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            showBox(QStringLiteral("Exceção desconhecida"));
        }
    } catch (...) {
        // The box itself failed (a recorder that raises, no memory): nothing is left to tell.
    }
}

void GuardedCall(const std::function<void()>& fn) noexcept
{
    try {
        if (fn)
            fn();
    } catch (...) {
        HandleException(std::current_exception());
    }
}
