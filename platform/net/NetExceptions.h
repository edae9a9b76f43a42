#pragma once

#include <optional>

#include "core/Exceptions.h"
#include "net/TransferFailure.h"

// What the HTTP components raise for a failure of the transport (in place of the transfer's own
// EHttpTransferFailed), with how the transfer described it: the message is its technical detail,
// and the caller puts the cause in the user's words.
class ETransportFailure : public Exception
{
public:
    using Exception::Exception;
    ETransportFailure(const QString& message, net::TransferFailureReport report)
        : Exception(message)
        , m_report(std::move(report))
    {}

    // Nothing for a failure that is not the transport's (a refused certificate hand-over).
    const std::optional<net::TransferFailureReport>& Report() const { return m_report; }

private:
    std::optional<net::TransferFailureReport> m_report;
};

// Failures of the HTTP component used for the token request: the connection, TLS or time-out
// (socket errors) and replies with an error status (HTTP errors).
class EclSocketError : public ETransportFailure
{
public:
    using ETransportFailure::ETransportFailure;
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

// What the message of each failure of the REST client's transport begins with.
inline QString RESTRequestFailed()
{
    return QStringLiteral("REST request failed: ");
}

// Failures of the REST client: transport failures and time-outs carry "REST request failed: "
// and the transport's message.
class ERESTException : public ETransportFailure
{
public:
    using ETransportFailure::ETransportFailure;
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

// A response whose status line came but which could not be read in full: cut short, reset,
// malformed, too large, or a compressed body that does not inflate. The server has answered (a
// 201 means the resource was most likely created), so the status goes with the failure; the
// request's response holds what arrived.
class EIncompleteResponse : public ERESTException
{
public:
    EIncompleteResponse(const QString& message, net::TransferFailureReport report, const QString& statusLine,
                        int statusCode)
        : ERESTException(message, std::move(report))
        , m_statusLine(statusLine)
        , m_statusCode(statusCode)
    {}

    // As "HTTP/1.1 201 Created".
    const QString& StatusLine() const { return m_statusLine; }
    int StatusCode() const { return m_statusCode; }

private:
    QString m_statusLine;
    int m_statusCode;
};
