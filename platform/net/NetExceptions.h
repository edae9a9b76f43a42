#pragma once

#include "core/Exceptions.h"

// Failures of the HTTP component used for the token request: the connection, TLS or time-out
// (socket errors) and replies with an error status (HTTP errors).
class EclSocketError : public Exception
{
public:
    using Exception::Exception;
};

class EclHttpError : public Exception
{
public:
    EclHttpError(const QString& message, int statusCode)
        : Exception(message)
        , m_statusCode(statusCode)
    {}

    int StatusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};

// A certificate that cannot be handed to TLS (no private key, a key that cannot be exported).
class EclCertificateError : public Exception
{
public:
    using Exception::Exception;
};

// Failures of the REST client: transport failures and time-outs carry "REST request failed: "
// and the transport's message.
class ERESTException : public Exception
{
public:
    using Exception::Exception;
};

// A response of status 500 or more; its message is the response's status line.
class ERequestError : public ERESTException
{
public:
    ERequestError(const QString& statusLine, int statusCode)
        : ERESTException(statusLine)
        , m_statusCode(statusCode)
    {}

    int StatusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};
