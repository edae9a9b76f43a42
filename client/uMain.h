#pragma once

#include <memory>

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include "Clock.h"
#include "DateTime.h"
#include "RndsServers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TBitBtn;
class TJSONObject;
class TMemo;
class TOVDateEdit;
class TPageControl;
class TPanel;
class TSimpleSmartCombo;
class TRESTClient;
class TRESTRequest;
class TRESTResponse;
class TclCertificate;
class TclCertificateList;
class TclCertificateStore;
class TclHttp;

// The program's one window: the dose, the clinic and the people on the first tab, the document
// sent and the answer received on the other two.
class TwMain : public QWidget
{
    Q_OBJECT

public:
    // The field values are kept in iniFileName; empty means the INI file beside the executable.
    explicit TwMain(QWidget* parent = nullptr, const QString& iniFileName = QString());
    ~TwMain() override;

    // Validates the fields, authenticates, builds the document, posts it and shows the exchange.
    void Aplica();

    // The window's components, as the rest of the program and the validators reach them.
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

    // The network components: the personal certificate store, the token request and the
    // submission with its response (DoseSubmission.cpp creates them as the form describes them).
    std::unique_ptr<TclCertificateStore> clStore;
    std::unique_ptr<TclHttp> clHttp1;
    std::unique_ptr<TRESTClient> RESTClient1;
    std::unique_ptr<TRESTRequest> rrAplic;
    std::unique_ptr<TRESTResponse> reAplic;
    // The network's two servers; fixed, only tests point them elsewhere.
    TRndsServers Servers = RndsHomologation();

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
    // Fills cmbCer from the personal certificate store; the certificate unit provides it.
    void ListCertificates();

    // The document's two entries; the caller owns what they return.
    std::unique_ptr<TJSONObject> BuildCompositionEntry(const QString& aRespInfo, const QString& aCNES,
                                                       const TLocalTime& aStamp) const;
    std::unique_ptr<TJSONObject> BuildImmunizationEntry(const QString& aPatient, const QString& aApplicator,
                                                        const QString& aVaccine, const QString& aManufacturer,
                                                        const QString& aStrategy, const QString& aLot,
                                                        const QString& aDose, const QString& aSite,
                                                        const QString& aRoute, TDateTime aValidity,
                                                        TDateTime aApplication) const;

    QString fToken;
    QString fBodyForm;
    QString m_iniFileName;
};

// The one window, set when main creates it.
extern TwMain* wMain;
