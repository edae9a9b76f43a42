#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "MockTlsServer.h"

// The network's two servers on 127.0.0.1 for the tests: the authorisation server, which
// requires a client certificate issued under the test root, and the services server. Both
// present a server certificate of the test root (or, on demand, an untrusted one). Installed as
// a GoogleTest environment: curl is started, the test certificates made and HOME pointed at
// their database before the first test; the servers stop after the last.
class MockRnds
{
public:
    // Registers the environment once per executable; returns true to initialise a static.
    static bool Install();
    static MockRnds& Instance();

    MockTlsServer& Auth() { return *m_auth; }
    MockTlsServer& Services() { return *m_services; }
    QString AuthBaseUrl() const { return m_auth->BaseUrl(); }
    QString ServicesBaseUrl() const { return m_services->BaseUrl(); }
    // The CA file that vouches for both servers.
    QString CaFile() const;

    // Forgets what both servers saw and restores the default replies: the token reply with
    // DefaultToken, and 201 with a small JSON body for the submission.
    void Reset();

    static QByteArray DefaultToken() { return "tok-3f9a.b_c-1"; }
    static MockTlsServer::Reply TokenReply(const QByteArray& json);
    static MockTlsServer::Reply JsonReply(int status, const QByteArray& reason, const QByteArray& json);

    MockRnds();
    ~MockRnds();

private:
    std::unique_ptr<MockTlsServer> m_auth;
    std::unique_ptr<MockTlsServer> m_services;
};
