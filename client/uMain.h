#pragma once

#include <memory>

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include "core/Clock.h"
#include "DoseSubmissionView.h"
#include "RndsServers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TBitBtn;
class TDoseSubmission;
class TMemo;
class TOVDateEdit;
class TPageControl;
class TPanel;
class TSimpleSmartCombo;
class TclCertificate;
class TclCertificateList;
class TclCertificateStore;
class TclHttp;
struct TImmunizationFields;

// The program's one window: the dose, the clinic and the people on the first tab, the document
// sent and the answer received on the other two. The action behind the button is a
// TDoseSubmission, which shows what it does through this window.
class TwMain : public QWidget, private TDoseSubmissionView
{
    Q_OBJECT

public:
    // The field values are kept in iniFileName; empty means the INI file beside the executable.
    explicit TwMain(QWidget* parent = nullptr, const QString& iniFileName = QString());
    ~TwMain() override;

    // Validates the fields, authenticates, builds the document, posts it and shows the exchange.
    void Aplica();
    // The fourteen checks in their order; the first that fails brings its control forward and
    // raises. Returns the values the document is built from, stamped with aStamp.
    TImmunizationFields CheckDoseFields(const TLocalTime& aStamp);

    // The token of the last authentication and the document last built.
    const QString& Token() const { return fToken; }
    const QString& BodyForm() const { return fBodyForm; }

    // The action with the network components.
    const TDoseSubmission& Submission() const { return *m_submission; }
    // The network's two servers; fixed, only tests point them elsewhere.
    void SetServers(const TRndsServers& servers);

    // The window's events, as the form wires them.
    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void btnCertClick(QObject* Sender);
    void btnAplicarClick(QObject* Sender);
    // clHttp1 asks for the client certificate during the token request's handshake.
    void clHttp1GetCertificate(TclHttp* Sender, TclCertificate*& ACertificate, TclCertificateList& AExtraCerts,
                               bool& Handled);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The form description: every component with its settings, in uMainForm.cpp.
    void CreateComponents();
    void AlignControls();
    // Outer size 890 x 775 at the least, whatever frame the window manager adds.
    void UpdateMinimumSize();

    // The INI file of the field values, worked out anew for every key.
    QString IniFileName() const;
    QList<QWidget*> PersistedControls() const;
    void RestoreFields();
    void SaveFields();
    void FillCodeLists();

    // What the action shows.
    void KeepToken(const QString& token) override;
    void ShowBody(const QString& body) override;
    void ShowResponse(const QString& text) override;
    void ShowInfoBox(const QString& text) override;
    void ShowErrorBox(const QString& text) override;
    void SetWaitCursor(bool waiting) override;
    TclCertificate* CertificateToHandOver() override;
    void GetCertificate(TclHttp* sender, TclCertificate*& certificate, TclCertificateList& extraCerts,
                        bool& handled) override;

    // The window's components; tests find them by their object names.
    TPanel* Panel1 = nullptr;
    QLabel* lblTitulo = nullptr;
    QLabel* lblSubtitulo = nullptr;
    TPageControl* PageControl1 = nullptr;
    TPanel* tabCadastro = nullptr;
    QWidget* tabReq = nullptr;
    QWidget* tabResp = nullptr;
    QLabel* lblVersion = nullptr;

    TPanel* Panel2 = nullptr;
    QLabel* lblCNES = nullptr;
    QLineEdit* edtCNES = nullptr;
    QLabel* lblRespInfo = nullptr;
    QLineEdit* edtRespInfo = nullptr;
    QLabel* lblCodRNDS = nullptr;
    QLineEdit* edtCodRNDS = nullptr;
    QLabel* lblCer = nullptr;
    TSimpleSmartCombo* cmbCer = nullptr;
    QPushButton* btnCert = nullptr;

    TPanel* Panel3 = nullptr;
    QLabel* lblPac = nullptr;
    QLineEdit* edtPac = nullptr;
    QLabel* lblUsr = nullptr;
    QLineEdit* edtUsr = nullptr;

    TPanel* Panel4 = nullptr;
    QLabel* lblVac = nullptr;
    TSimpleSmartCombo* cmbVac = nullptr;
    QLabel* lblFab = nullptr;
    TSimpleSmartCombo* cmbFab = nullptr;
    QLabel* lblDos = nullptr;
    QLineEdit* edtDos = nullptr;
    QLabel* lblLoc = nullptr;
    TSimpleSmartCombo* cmbLoc = nullptr;
    QLabel* lblVia = nullptr;
    TSimpleSmartCombo* cmbVia = nullptr;
    QLabel* lblApl = nullptr;
    TOVDateEdit* edtApl = nullptr;
    QLabel* lblLot = nullptr;
    QLineEdit* edtLot = nullptr;
    QLabel* lblVld = nullptr;
    TOVDateEdit* edtVld = nullptr;

    TBitBtn* btnAplicar = nullptr;
    TBitBtn* BitBtn1 = nullptr;

    TMemo* memoBody = nullptr;
    TMemo* memoResp = nullptr;

    // The one 16 x 16 icon of btnCert.
    QList<QIcon> ImageList1;

    // The personal certificate store behind cmbCer.
    std::unique_ptr<TclCertificateStore> clStore;
    // The action, with the token request, the REST client and its request and response.
    std::unique_ptr<TDoseSubmission> m_submission;

    QString fToken;
    QString fBodyForm;
    QString m_iniFileName;
};

// The one window, set when main creates it.
extern TwMain* wMain;
