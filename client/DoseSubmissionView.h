#pragma once

#include <QString>

class TclCertificate;
class TclCertificateList;
class TclHttp;

// What the dose submission needs of whoever shows it: the window, or a test's recorder.
class TDoseSubmissionView
{
public:
    virtual ~TDoseSubmissionView() = default;

    // The action's token: emptied when the token request starts, then the server's token once
    // it gave a usable one.
    virtual void KeepToken(const QString& token) = 0;
    // The document about to be sent, as it is sent.
    virtual void ShowBody(const QString& body) = 0;
    // The response of a request that returned: its header lines and body, ready to show. Also
    // what arrived of a reply that failed after its status line, that line first.
    virtual void ShowResponse(const QString& text) = 0;
    // The outcome boxes.
    virtual void ShowInfoBox(const QString& text) = 0;
    virtual void ShowErrorBox(const QString& text) = 0;
    // The hourglass while the document is sent, the default cursor afterwards.
    virtual void SetWaitCursor(bool waiting) = 0;
    // The certificate the hand-over would give if the handshake came now, read without changing
    // the choice; nothing when there is none. Its database is unlocked before connecting.
    virtual TclCertificate* CertificateToHandOver() = 0;
    // The token request's server asks for the client certificate during the TLS handshake.
    virtual void GetCertificate(TclHttp* sender, TclCertificate*& certificate, TclCertificateList& extraCerts,
                                bool& handled) = 0;

protected:
    TDoseSubmissionView() = default;
    TDoseSubmissionView(const TDoseSubmissionView&) = default;
    TDoseSubmissionView& operator=(const TDoseSubmissionView&) = default;
};
