#include "uMain.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Application.h"
#include "ExceptionGuard.h"
#include "ImmunizationDocument.h"
#include "OV.Procs.VCL.h"
#include "mToolEdit.h"
#include "CodeLists.h"
#include "PageControl.h"
#include "CertificateChoice.h"
#include "DoseSubmission.h"
#include "RESTClient.h"
#include "TclCertificateStore.h"
#include "TclHttp.h"

TwMain* wMain = nullptr;

namespace {

const QString IniSection = QStringLiteral("RNDS");

// The text a persisted control shows: an edit's text, a combo box's text (not its row's code).
QString ControlText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return QString();
}

// A text put in from code shows from its first character, as the platform's edits show it, and
// not scrolled to its end where Qt leaves the caret.
void SetControlText(QWidget* control, const QString& text)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(control);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setEditText(text);
        edit = combo->lineEdit();
    } else if (edit) {
        edit->setText(text);
    }
    if (edit)
        edit->setCursorPosition(0);
}

} // namespace

TwMain::TwMain(QWidget* parent, const QString& iniFileName)
    : QWidget(parent)
    , m_iniFileName(iniFileName)
{
    // The pictures live in the client library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(client);
    // As the platform does, the global refers to the window before its creation handler runs.
    if (!wMain)
        wMain = this;
    CreateNetworkComponents(*this);
    CreateComponents();
    AlignControls();
    FormResize(this);
    // A failure shows in the standard box, ends the creation steps, and the window still opens.
    GuardedCall([this] { FormCreate(this); });
}

TwMain::~TwMain()
{
    GuardedCall([this] { FormDestroy(this); });
    if (wMain == this)
        wMain = nullptr;
}

void TwMain::FormCreate(QObject* /*Sender*/)
{
    lblVersion->setText(QStringLiteral("versão ") + GetFileVersionStr(0, QString(), 1));
    PageControl1->setCurrentIndex(0);
    // The button's own handler, so that its failure ends the creation as the other steps' do.
    btnCertClick(btnCert);
    RestoreFields();
    FillCodeLists();
}

void TwMain::FormResize(QObject* /*Sender*/)
{
    PageControl1->SetTabWidth(PageControl1->width() / PageControl1->PageCount() - 3);
}

void TwMain::FormDestroy(QObject* /*Sender*/)
{
    SaveFields();
}

void TwMain::btnCertClick(QObject* /*Sender*/)
{
    ListCertificates();
}

void TwMain::btnAplicarClick(QObject* /*Sender*/)
{
    Aplica();
}

void TwMain::Aplica()
{
    SubmitDose(*this, fToken, fBodyForm);
}

void TwMain::ListCertificates()
{
    ::ListCertificates(*clStore, *cmbCer);
}

void TwMain::clHttp1GetCertificate(TclHttp* /*Sender*/, TclCertificate*& ACertificate,
                                   TclCertificateList& /*AExtraCerts*/, bool& Handled)
{
    ACertificate = ChosenCertificate(*clStore, *cmbCer);
    Handled = ACertificate != nullptr;
}

std::unique_ptr<TJSONObject> TwMain::BuildCompositionEntry(const QString& aRespInfo, const QString& aCNES,
                                                           const TLocalTime& aStamp) const
{
    return ::BuildCompositionEntry(aRespInfo, aCNES, aStamp);
}

std::unique_ptr<TJSONObject> TwMain::BuildImmunizationEntry(const QString& aPatient, const QString& aApplicator,
                                                            const QString& aVaccine, const QString& aManufacturer,
                                                            const QString& aStrategy, const QString& aLot,
                                                            const QString& aDose, const QString& aSite,
                                                            const QString& aRoute, TDateTime aValidity,
                                                            TDateTime aApplication) const
{
    return ::BuildImmunizationEntry(aPatient, aApplicator, aVaccine, aManufacturer, aStrategy, aLot, aDose, aSite,
                                    aRoute, aValidity, aApplication);
}

QString TwMain::IniFileName() const
{
    if (!m_iniFileName.isEmpty())
        return m_iniFileName;
    // The executable's path with its extension replaced: CalmoraRNDS.ini beside CalmoraRNDS.
    const QFileInfo exe(Application.ExeName());
    return exe.path() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}

QList<QWidget*> TwMain::PersistedControls() const
{
    // The keys are the controls' names, read and written in this order.
    return {cmbCer, edtCodRNDS, edtRespInfo, edtCNES, edtPac, edtUsr, edtLot,
            cmbVac, cmbFab, edtApl, edtVld, cmbLoc, cmbVia, edtDos};
}

void TwMain::RestoreFields()
{
    // One complete read per key; a missing or unreadable value gives an empty field, silently.
    for (QWidget* control : PersistedControls())
        SetControlText(control, IniReadString(IniFileName(), IniSection, control->objectName(), QString(), true));
}

void TwMain::SaveFields()
{
    // One complete write per key, as shown, empty texts included; a failed write is dropped and
    // the next key is still tried.
    for (QWidget* control : PersistedControls())
        IniWriteString(IniFileName(), IniSection, control->objectName(), ControlText(control), true);
}

void TwMain::FillCodeLists()
{
    FillCodeList(cmbVac->Items(), VaccineCodeList());
    FillCodeList(cmbFab->Items(), ManufacturerCodeList());
    FillCodeList(cmbLoc->Items(), SiteCodeList());
    FillCodeList(cmbVia->Items(), RouteCodeList());
    // Refilling puts the kept text back with the caret at its end; show it from its start again.
    for (TSimpleSmartCombo* combo : {cmbVac, cmbFab, cmbLoc, cmbVia})
        combo->lineEdit()->setCursorPosition(0);
}

bool TwMain::event(QEvent* event)
{
    bool handled = false;
    GuardedCall([this, event, &handled] {
        if (event->type() == QEvent::Show || event->type() == QEvent::Move)
            UpdateMinimumSize();
        // Closing while the token request waits ends the request; the action ends silently.
        if (event->type() == QEvent::Close && clHttp1)
            clHttp1->Cancel();
        handled = QWidget::event(event);
    });
    return handled;
}

void TwMain::resizeEvent(QResizeEvent* event)
{
    GuardedCall([this, event] {
        QWidget::resizeEvent(event);
        AlignControls();
        FormResize(this);
    });
}

void TwMain::UpdateMinimumSize()
{
    const QSize frame = frameGeometry().size() - geometry().size();
    setMinimumSize(QSize(890, 775) - frame);
}
