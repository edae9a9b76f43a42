#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "DoseSubmissionView.h"

class TclCertificateStore;

// Whatever the action tells its view, in order, as one line per call: "token:<token>", "body",
// "response", "info:<text>", "error:<text>", "cursor:wait", "cursor:default", "certificate".
class RecordingView : public TDoseSubmissionView
{
public:
    explicit RecordingView(const TclCertificateStore& store);

    void KeepToken(const QString& token) override;
    void ShowBody(const QString& text) override;
    void ShowResponse(const QString& text) override;
    void ShowInfoBox(const QString& text) override;
    void ShowErrorBox(const QString& text) override;
    void SetWaitCursor(bool waiting) override;
    // The clinic's certificate, found by its label, or the one set in handedOver; asking for it
    // is no event.
    TclCertificate* CertificateToHandOver() override;
    // Hands over the clinic's certificate.
    void GetCertificate(TclHttp*, TclCertificate*& certificate, TclCertificateList&, bool& handled) override;

    // Appended to the events by the test's own doings (a question, say).
    void record(const QString& event);

    QStringList events;
    // Handed over in place of the clinic's certificate when set.
    TclCertificate* handedOver = nullptr;
    QString body;
    // What "Dados Recebidos" was last given.
    QString response;
    // When set, asked at each event; the events met while it held are listed below.
    std::function<bool()> unlocked;
    QStringList unlockedDuring;

private:
    const TclCertificateStore& m_store;
};
