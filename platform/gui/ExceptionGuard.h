#pragma once

#include <exception>
#include <functional>

#include <QString>

// The application's standard exception box: whatever an event handler lets escape ends up here,
// so that no exception ever crosses Qt's event loop.

// Shows the caption and the message of an exception that reached the application.
using TExceptionBoxFunction = std::function<void(const QString& caption, const QString& message)>;

// Replaces the box (tests record what would be shown); an empty function restores the default
// one. Returns the box that was current (empty while the default one is).
TExceptionBoxFunction SetExceptionBoxFunction(TExceptionBoxFunction fn);

// The message as the standard box shows it: a "." is appended when the last character's code is
// above that of ".".
QString ExceptionBoxText(const QString& message);

// Shows the exception in the standard box; EAbort is dropped silently. Never throws.
void HandleException(std::exception_ptr error) noexcept;

// Runs the body of a slot or event override; any exception it raises goes to HandleException.
void GuardedCall(const std::function<void()>& fn) noexcept;
