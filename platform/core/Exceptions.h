#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

// The failures of the platform's run-time, as the library and the program expect them:
// a message text the user may read, and one class per kind of failure.
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {}

    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that does not convert (dates, numbers).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A position outside a list, or an operation a list refuses.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

class EStringListError : public Exception
{
public:
    using Exception::Exception;
};

// A position outside a list: every list, of whatever kind, says it in the same words.
template <typename E = EListError> E ListIndexError(int index)
{
    return E(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// An INI file that could not be written.
class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

// The silent exception: it ends an action without any message.
class EAbort : public Exception
{
public:
    using Exception::Exception;
};
