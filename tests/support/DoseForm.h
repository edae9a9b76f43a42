#pragma once

#include <utility>

#include <QString>

#include "TestCertificates.h"

struct WindowControls;

// A combo box's choice: one of its rows, or a text typed as it stands.
struct ComboChoice
{
    ComboChoice(int row = 0)
        : Row(row)
    {}
    ComboChoice(QString text)
        : Row(-1)
        , Text(std::move(text))
    {}

    int Row;
    QString Text;
};

// The fourteen fields of the dose form, filled so that every check passes; a test changes the ones
// it is about (form.edtLot = ..., form.cmbVac = 2).
struct DoseForm
{
    QString cmbCer = TestCertificates::ClinicLabel();
    QString edtCNES = QStringLiteral("7654321");
    QString edtRespInfo = QStringLiteral("123 456");
    QString edtCodRNDS = QStringLiteral("4321");
    QString edtPac = QStringLiteral("123.456.789-09");
    QString edtUsr = QStringLiteral("700000000000000");
    ComboChoice cmbVac;
    ComboChoice cmbFab;
    QString edtDos = QStringLiteral("1ª dose");
    ComboChoice cmbLoc;
    ComboChoice cmbVia;
    QString edtApl = QStringLiteral("05/08/2022");
    QString edtLot = QStringLiteral("AB\"12/3");
    QString edtVld = QStringLiteral("31/12/2023");
};

// Types the values into the window's fields.
void FillDoseForm(const WindowControls& w, const DoseForm& form = {});
