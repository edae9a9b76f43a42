#pragma once

#include <QString>

// The network's two servers: fixed for the program (the homologation environment), replaced
// only by tests that run local servers.
struct TRndsServers
{
    // The authorisation server's base address, ending in "/".
    QString AuthBaseUrl;
    // The services server's base address.
    QString ServicesBaseUrl;
    // CA certificates that vouch for the servers; empty for the system's store.
    QString CAFile;
    // Milliseconds the services server may stay silent while the document is sent and answered.
    int ServicesReadTimeout = 30000;
};

inline TRndsServers RndsHomologation()
{
    return {QStringLiteral("https://ehr-auth-hmg.saude.gov.br/api/"),
            QStringLiteral("https://ehr-services.hmg.saude.gov.br/api/"), QString()};
}
