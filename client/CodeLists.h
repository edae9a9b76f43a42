#pragma once

#include <span>

#include <QStringView>

class TStrings;

// The four fixed lists of the dose panel. Each row's code is what the document sends for the
// row the user chose; the row is found again by its text, so the texts must never change.
struct TCodeListRow
{
    QStringView text;
    int code;
};

std::span<const TCodeListRow> VaccineCodeList();
std::span<const TCodeListRow> ManufacturerCodeList();
std::span<const TCodeListRow> SiteCodeList();
std::span<const TCodeListRow> RouteCodeList();

// Empties the rows (a combo box keeps the text it shows) and adds the table's rows in order,
// each carrying its code.
void FillCodeList(TStrings& rows, std::span<const TCodeListRow> table);
