// The two sides of scripts/measure-action.sh.
//   measure_action serve        makes the test certificates and their NSS database, starts the two
//                               servers on 127.0.0.1 and prints what a client needs as NAME=value
//                               lines, then serves until SIGTERM or SIGINT.
//   measure_action actions N    presses "Gerar Evidência" N times in the real window (offscreen)
//                               against the servers named by AUTH_URL, SERVICES_URL and CA_FILE,
//                               with the certificate CERT_TEXT of the database under HOME, and
//                               prints each action's time in milliseconds.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <curl/curl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "core/DateUtils.h"
#include "gui/Application.h"
#include "DoseForm.h"
#include "ImmunizationDocument.h"
#include "MockTlsServer.h"
#include "OV.Procs.VCL.h"
#include "SampleDose.h"
#include "TestCertificates.h"
#include "WindowControls.h"
#include "mToolEdit.h"
#include "uMain.h"

namespace {

MockTlsServer::Reply jsonReply(int status, const QByteArray& reason, const QByteArray& body)
{
    MockTlsServer::Reply reply;
    reply.status = status;
    reply.reason = reason;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = body;
    return reply;
}

void fill(TwMain& window)
{
    DoseForm form;
    form.cmbCer = qEnvironmentVariable("CERT_TEXT");
    form.edtRespInfo = QStringLiteral("12345678909");
    form.edtDos = QStringLiteral("1");
    form.edtLot = QStringLiteral("L1");
    FillDoseForm(WindowControls(window), form);
}

int serve()
{
    // The servers' threads inherit the mask, so the signal reaches sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const auto& pki = TestCertificates::Instance();
    MockTlsServer::Options auth{pki.Server().certFile, pki.Server().keyFile, {}, {}, pki.RootCaFile()};
    MockTlsServer::Options services{pki.Server().certFile, pki.Server().keyFile, {}, {}, {}};
    MockTlsServer authServer(auth);
    MockTlsServer servicesServer(services);
    authServer.SetReply("GET", "/api/token", jsonReply(200, "OK", R"({"access_token":"tok-1","expires_in":1800})"));
    servicesServer.SetReply("POST", "/api/fhir/r4/Bundle",
                            jsonReply(201, "Created", R"({"resourceType":"Bundle","id":"abc","type":"document"})"));

    // The document curl sends: the one the window's form gives, near enough (the codes are the
    // sample's, not those of the lists' first rows).
    TImmunizationFields fields = SampleDose();
    fields.ClinicCode = QStringLiteral("4321");
    fields.RespInfo = QStringLiteral("12345678909");
    fields.CNES = QStringLiteral("7654321");
    fields.Patient = QStringLiteral("12345678909");
    fields.Applicator = QStringLiteral("700000000000000");
    fields.Lot = QStringLiteral("L1");
    fields.Dose = QStringLiteral("1");
    fields.ValidityDate = EncodeDate(2023, 12, 31);
    const QString bodyFile = pki.Home() + QStringLiteral("/body.json");
    QFile body(bodyFile);
    body.open(QIODevice::WriteOnly);
    body.write(BuildImmunizationBody(fields).toUtf8());
    body.close();

    std::printf("HOME=%s\nAUTH_URL=%s\nSERVICES_URL=%s\nCA_FILE=%s\nCERT_FILE=%s\nKEY_FILE=%s\nBODY_FILE=%s\n"
                "CERT_TEXT=%s\nREADY=1\n",
                qPrintable(pki.Home()), qPrintable(authServer.BaseUrl()), qPrintable(servicesServer.BaseUrl()),
                qPrintable(pki.RootCaFile()), qPrintable(pki.Clinic().certFile), qPrintable(pki.Clinic().keyFile),
                qPrintable(bodyFile), TestCertificates::ClinicLabel().toUtf8().constData());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}

int actions(int argc, char** argv, int count)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    OVProcsVCLInitialize();
    SetMessageBoxFunc([](const QString&, const QString&, int, int) { return IDOK; });
    QTemporaryDir folder;
    int failures = 0;
    std::vector<double> times;
    {
        TwMain window(nullptr, folder.filePath(QStringLiteral("CalmoraRNDS.ini")));
        window.SetServers(
            {qEnvironmentVariable("AUTH_URL"), qEnvironmentVariable("SERVICES_URL"), qEnvironmentVariable("CA_FILE")});
        window.show();
        fill(window);
        for (int i = 0; i < count; ++i) {
            QElapsedTimer clock;
            clock.start();
            try {
                window.Aplica();
            } catch (const Exception& e) {
                std::fprintf(stderr, "action failed: %s\n", qPrintable(e.Message()));
                ++failures;
            }
            times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    }
    for (double t : times)
        std::printf("%.3f\n", t);
    curl_global_cleanup();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "serve") == 0)
        return serve();
    if (argc >= 3 && qstrcmp(argv[1], "actions") == 0)
        return actions(argc, argv, std::max(1, std::atoi(argv[2])));
    std::fprintf(stderr, "usage: %s serve | actions N\n", argv[0]);
    return 2;
}
