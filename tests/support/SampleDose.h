#pragma once

#include "core/DateUtils.h"
#include "ImmunizationDocument.h"

// A dose that passes every check, as the action hands it to the document; each test or benchmark
// changes the values it is about. Header-only, so that the benchmarks take it without the test
// framework.
inline TImmunizationFields SampleDose()
{
    TImmunizationFields f;
    f.Stamp = {EncodeDate(2022, 8, 20) + EncodeTime(14, 3, 5, 123), -3 * 3600};
    f.ClinicCode = QStringLiteral("12345");
    f.RespInfo = QStringLiteral("123.456.789-09");
    f.CNES = QStringLiteral("1234567");
    f.Patient = QStringLiteral("700000000000001");
    f.Applicator = QStringLiteral("12345678909");
    f.VaccineCode = QStringLiteral("86");
    f.ManufacturerCode = QStringLiteral("149");
    f.SiteCode = QStringLiteral("56");
    f.RouteCode = QStringLiteral("2");
    f.Lot = QStringLiteral("AB/12");
    f.Dose = QStringLiteral("1");
    f.ApplicationDate = EncodeDate(2022, 8, 5);
    f.ValidityDate = EncodeDate(2023, 1, 31);
    return f;
}
