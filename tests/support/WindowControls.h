/*
 * Holds non-owning pointers to the main window's controls for the tests. The window owns the
 * widgets, so the pointers stay valid only while it lives.
 */
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "BitBtn.h"
#include "Memo.h"
#include "PageControl.h"
#include "Panel.h"
#include "mToolEdit.h"

class TwMain;

// The main window's controls for the tests, found by the object names the form gives them.
struct WindowControls
{
    // Every member is non-null once this returns; otherwise the lookup throws.
    explicit WindowControls(const TwMain& window);

    TPanel* Panel1;
    TPageControl* PageControl1;
    TPanel* tabCadastro;
    QWidget* tabReq;
    QWidget* tabResp;
    QLabel* lblVersion;

    TPanel* Panel2;
    QLineEdit* edtCNES;
    QLineEdit* edtRespInfo;
    QLineEdit* edtCodRNDS;
    TSimpleSmartCombo* cmbCer;
    QPushButton* btnCert;

    TPanel* Panel3;
    QLineEdit* edtPac;
    QLineEdit* edtUsr;

    TPanel* Panel4;
    TSimpleSmartCombo* cmbVac;
    TSimpleSmartCombo* cmbFab;
    QLineEdit* edtDos;
    TSimpleSmartCombo* cmbLoc;
    TSimpleSmartCombo* cmbVia;
    TOVDateEdit* edtApl;
    QLineEdit* edtLot;
    TOVDateEdit* edtVld;

    TBitBtn* btnAplicar;
    TBitBtn* BitBtn1;

    TMemo* memoBody;
    TMemo* memoResp;
};
