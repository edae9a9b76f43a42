#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Json.h"
#include "OV.Procs.h"

// The immunization record sent to the national network: a FHIR R4 document Bundle holding a
// Composition and an Immunization, built from the values of the form and written as indented text.

// Scheme and host under which the network publishes its FHIR definitions; no trailing slash.
inline const QString FhirCanonicalBase = QStringLiteral("http://www.saude.gov.br");

// 2022-08-20T14:03:05.123-03:00: the local clock reading with the UTC offset read with it.
QString FhirDateTimeLong(const TLocalTime& aStamp);
// 2022-08-20T14:03:05-03:00
QString FhirDateTimeShort(const TLocalTime& aStamp);
// 2022-08-20
QString FhirDate(TDateTime aDate);
// An offset from UTC as +hh:mm or -hh:mm, rounded to whole minutes (old local mean times carry seconds).
QString UtcOffsetText(int aSeconds);

// "CMH" and the tick count as a signed 32-bit number filled with zeros to 10 characters.
QString BundleIdentifier(std::uint32_t aTickCount);

// The entries own nothing of the caller's; the caller owns what they return.
std::unique_ptr<TJSONObject> BuildCompositionEntry(const QString& aRespInfo, const QString& aCNES,
                                                   const TLocalTime& aStamp);
std::unique_ptr<TJSONObject> BuildImmunizationEntry(const QString& aPatient, const QString& aApplicator,
                                                    const QString& aVaccine, const QString& aManufacturer,
                                                    const QString& aStrategy, const QString& aLot, const QString& aDose,
                                                    const QString& aSite, const QString& aRoute, TDateTime aValidity,
                                                    TDateTime aApplication);

// The values the action takes from the form; texts exactly as they go into the document.
struct TImmunizationFields
{
    TLocalTime Stamp;
    QString ClinicCode;
    QString RespInfo;
    QString CNES;
    QString Patient;
    QString Applicator;
    QString VaccineCode;
    QString ManufacturerCode;
    QString SiteCode;
    QString RouteCode;
    QString StrategyCode = QStringLiteral("8");
    QString Lot;
    QString Dose;
    TDateTime ApplicationDate = NullDate;
    // NullDate leaves "expirationDate" out.
    TDateTime ValidityDate = NullDate;
};

// The whole Bundle with the given identifier.
std::unique_ptr<TJSONObject> BuildImmunizationBundle(const TImmunizationFields& aFields, const QString& aIdentifier);
// The body sent and shown: the Bundle, its identifier from the tick count read now, written with
// two blanks per level and its slashes plain. Every typed value reads back unchanged from it.
QString BuildImmunizationBody(const TImmunizationFields& aFields);
