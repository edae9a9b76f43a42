#include "uMain.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Clock.h"
#include "gui/Application.h"
#include "gui/ExceptionGuard.h"
#include "net/TclCertificateStore.h"
#include "CertificateChoice.h"
#include "CodeLists.h"
#include "DoseSubmission.h"
#include "ImmunizationDocument.h"
#include "Memo.h"
#include "OV.Procs.VCL.h"
#include "OV.Procs.h"
#include "PageControl.h"
#include "mToolEdit.h"

TwMain* wMain = nullptr;

namespace {

const QString IniSection = QStringLiteral("RNDS");

QString codeOf(TSimpleSmartCombo* combo)
{
    return QString::number(ComboIntValue(combo, 0));
}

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
    , clStore(std::make_unique<TclCertificateStore>())
    , m_submission(std::make_unique<TDoseSubmission>(static_cast<TDoseSubmissionView&>(*this)))
    , m_iniFileName(iniFileName)
{
    // The pictures live in the client library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(client);
    // As the platform does, the global refers to the window before its creation handler runs.
    if (!wMain)
        wMain = this;
    clStore->StoreName = QStringLiteral("MY");
    clStore->CSP = QStringLiteral("Microsoft Base Cryptographic Provider v1.0");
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
    ListCertificates(*clStore, *cmbCer);
}

void TwMain::btnAplicarClick(QObject* /*Sender*/)
{
    Aplica();
}

void TwMain::Aplica()
{
    // A press while the action waits for its token starts nothing.
    if (m_submission->Running())
        return;
    m_submission->Submit(CheckDoseFields(LocalNow()));
}

TImmunizationFields TwMain::CheckDoseFields(const TLocalTime& aStamp)
{
    TImmunizationFields f;
    f.Stamp = aStamp;
    f.StrategyCode = QStringLiteral("8");

    RequireComboText(cmbCer, QStringLiteral("Selecione o certificado"));
    f.Patient = OnlyDigits(edtPac->text());
    ShowValidationError(f.Patient.isEmpty(), edtPac, QStringLiteral("Informe o CNS ou CPF do paciente"));
    f.Applicator = OnlyDigits(edtUsr->text());
    ShowValidationError(f.Applicator.isEmpty(), edtUsr, QStringLiteral("Informe o CNS ou CPF do aplicador"));
    RequireEditText(edtLot, QStringLiteral("Informe o lote"));
    f.Lot = edtLot->text();
    RequireEditText(edtCodRNDS, QStringLiteral("Informe o código da clínica no cadastro do RNDS"));
    f.ClinicCode = edtCodRNDS->text();
    RequireEditText(edtRespInfo, QStringLiteral("Informe o CNS do responsável pela informação"));
    f.RespInfo = edtRespInfo->text();
    RequireEditText(edtCNES, QStringLiteral("Informe o CNES da clínica"));
    f.CNES = edtCNES->text();
    RequireComboText(cmbVac, QStringLiteral("Selecione a vacina"));
    f.VaccineCode = codeOf(cmbVac);
    RequireComboText(cmbFab, QStringLiteral("Selecione a fabricante"));
    f.ManufacturerCode = codeOf(cmbFab);
    f.ApplicationDate = RequireDate(edtApl, false);
    f.ValidityDate = RequireDate(edtVld, false);
    RequireComboText(cmbLoc, QStringLiteral("Selecione o local de aplicação"));
    f.SiteCode = codeOf(cmbLoc);
    RequireComboText(cmbVia, QStringLiteral("Selecione a Via de aplicação"));
    f.RouteCode = codeOf(cmbVia);
    RequireEditText(edtDos, QStringLiteral("Informe a dose"));
    f.Dose = edtDos->text();
    return f;
}

void TwMain::SetServers(const TRndsServers& servers)
{
    m_submission->SetServers(servers);
}

void TwMain::clHttp1GetCertificate(TclHttp* /*Sender*/, TclCertificate*& ACertificate,
                                   TclCertificateList& /*AExtraCerts*/, bool& Handled)
{
    ACertificate = ChosenCertificate(*clStore, *cmbCer);
    Handled = ACertificate != nullptr;
}

void TwMain::KeepToken(const QString& token)
{
    fToken = token;
}

void TwMain::ShowBody(const QString& body)
{
    fBodyForm = body;
    memoBody->setPlainText(fBodyForm);
}

void TwMain::ShowResponse(const QString& text)
{
    memoResp->setPlainText(text);
    PageControl1->setCurrentWidget(tabResp);
}

void TwMain::ShowInfoBox(const QString& text)
{
    ShowInfo(text, 0);
}

void TwMain::ShowErrorBox(const QString& text)
{
    ShowError(text, 0);
}

void TwMain::SetWaitCursor(bool waiting)
{
    Screen.SetCursor(waiting ? crHourGlass : crDefault);
}

TclCertificate* TwMain::CertificateToHandOver()
{
    return CertificateOfChoice(*clStore, *cmbCer);
}

void TwMain::GetCertificate(TclHttp* sender, TclCertificate*& certificate, TclCertificateList& extraCerts,
                            bool& handled)
{
    clHttp1GetCertificate(sender, certificate, extraCerts, handled);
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
            cmbVac, cmbFab,     edtApl,      edtVld,  cmbLoc, cmbVia, edtDos};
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
        if (event->type() == QEvent::Close)
            m_submission->Cancel();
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
