/*
 * A test double for the submission view. Each call appends one line to events through record, and
 * the text calls also keep their latest text in body or response. The certificate it hands over is
 * handedOver when set. Otherwise it is the store's item with the clinic label.
 */
#include "RecordingView.h"

#include "net/TclCertificateStore.h"
#include "TestCertificates.h"

RecordingView::RecordingView(const TclCertificateStore& store)
    : m_store(store)
{}

void RecordingView::KeepToken(const QString& token)
{
    record(QStringLiteral("token:") + token);
}

void RecordingView::ShowBody(const QString& text)
{
    body = text;
    record(QStringLiteral("body"));
}

void RecordingView::ShowResponse(const QString& text)
{
    response = text;
    record(QStringLiteral("response"));
}

void RecordingView::ShowInfoBox(const QString& text)
{
    record(QStringLiteral("info:") + text);
}

void RecordingView::ShowErrorBox(const QString& text)
{
    record(QStringLiteral("error:") + text);
}

void RecordingView::SetWaitCursor(bool waiting)
{
    record(QString::fromLatin1(waiting ? "cursor:wait" : "cursor:default"));
}

TclCertificate* RecordingView::CertificateToHandOver()
{
    if (handedOver)
        return handedOver;
    // The first item whose friendly name matches wins. With no match the result is null.
    for (int i = 0; i < m_store.Items().Count(); ++i) {
        if (m_store.Items().Items(i)->FriendlyName() == TestCertificates::ClinicLabel())
            return m_store.Items().Items(i);
    }
    return nullptr;
}

void RecordingView::GetCertificate(TclHttp*, TclCertificate*& certificate, TclCertificateList&, bool& handled)
{
    record(QStringLiteral("certificate"));
    certificate = CertificateToHandOver();
    // handled is set only when a certificate was found.
    handled = certificate != nullptr;
}

void RecordingView::record(const QString& event)
{
    events << event;
    // An event also goes to unlockedDuring only when the unlocked predicate is set and returns
    // true at that moment.
    if (unlocked && unlocked())
        unlockedDuring << event;
}
