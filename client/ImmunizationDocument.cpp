/*
 * Builds the JSON text of the immunization Bundle from the form's values. Small helpers in the
 * anonymous namespace give the shapes the FHIR resources repeat: a one-element array under a name,
 * a coded concept, an identifier and a bundle entry. Every address is the canonical base plus a
 * fixed path. BuildImmunizationBundle fills the Bundle's own members, then adds the Composition
 * entry and the Immunization entry; BuildImmunizationBody gives the Bundle a fresh identifier,
 * writes it indented and unescapes its slashes. The Composition's section points at the
 * Immunization by the fullUrl "urn:uuid:transient-1", so those two texts must change together.
 */
#include "ImmunizationDocument.h"

#include <cmath>
#include <cstdlib>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "OV.JSONUtils.h"

namespace {

// Each path starts with "/" because the base has no trailing slash, so the result is the base
// followed directly by a path such as "/fhir/r4/CodeSystem/BRTipoDocumento".
QString canonical(const char16_t* path)
{
    return FhirCanonicalBase + QString::fromUtf16(path);
}

// One member holding an array of one value.
std::unique_ptr<TJSONObject> oneInList(const QString& name, std::unique_ptr<TJSONValue> element)
{
    // Gives {name: [element]}; codedConcept uses it for "coding", and the Immunization's
    // protocolApplied uses it for "extension".
    return std::make_unique<TJSONObject>(
        std::make_unique<TJSONPair>(name, std::make_unique<TJSONArray>(std::move(element))));
}

// A concept with a single coding, {"coding": [{"system": system, "code": code}]}, for example the
// document type RIA under BRTipoDocumento.
std::unique_ptr<TJSONObject> codedConcept(const QString& system, const QString& code)
{
    return oneInList(QStringLiteral("coding"),
                     MakeJSONObject(QStringLiteral("system"), system, QStringLiteral("code"), code));
}

// Unlike a coded concept, the identifier is a single object rather than an array, {"identifier":
// {"system": system, "value": value}}; subject, author, patient and manufacturer all take this
// shape.
std::unique_ptr<TJSONObject> identified(const QString& system, const QString& value)
{
    return std::make_unique<TJSONObject>(
        std::make_unique<TJSONPair>(QStringLiteral("identifier"),
                                    MakeJSONObject(QStringLiteral("system"), system, QStringLiteral("value"), value)));
}

// A Bundle entry: the fullUrl by which other resources refer to it, then the resource itself.
std::unique_ptr<TJSONObject> entry(const QString& fullUrl, std::unique_ptr<TJSONObject> resource)
{
    auto result = std::make_unique<TJSONObject>();
    result->AddPair(QStringLiteral("fullUrl"), fullUrl);
    result->AddPair(QStringLiteral("resource"), std::move(resource));
    return result;
}

} // namespace

QString UtcOffsetText(int aSeconds)
{
    // The seconds are rounded to whole minutes before the sign is taken. For example, -10800 gives
    // -180 and "-03:00", while -10830 gives -180.5, which lround takes away from zero to -181,
    // giving "-03:01". An offset of -20 rounds to 0 and prints "+00:00", never "-00:00".
    const long minutes = std::lround(static_cast<double>(aSeconds) / 60.0);
    const long magnitude = std::labs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(QChar(minutes < 0 ? u'-' : u'+'))
        .arg(magnitude / 60, 2, 10, QChar(u'0'))
        .arg(magnitude % 60, 2, 10, QChar(u'0'));
}

QString FhirDateTimeLong(const TLocalTime& aStamp)
{
    // The local reading is written as it is, not turned into UTC; the offset after it says how far
    // that reading is from UTC.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss.zzz"), aStamp.DateTime) +
           UtcOffsetText(aStamp.UtcOffsetSeconds);
}

QString FhirDateTimeShort(const TLocalTime& aStamp)
{
    // The same form without milliseconds; the Composition's date uses this one.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss"), aStamp.DateTime) +
           UtcOffsetText(aStamp.UtcOffsetSeconds);
}

QString FhirDate(TDateTime aDate)
{
    // Date only, with no time or offset; used for the application and validity dates.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), aDate);
}

QString BundleIdentifier(std::uint32_t aTickCount)
{
    // Past 2^31 ms of uptime the count reads as negative, as it always has.
    const auto signedCount = static_cast<std::int32_t>(aTickCount);
    // For 123456 the padded number is "0000123456" and the identifier is "CMH0000123456".
    return QStringLiteral("CMH") + PadLeft(QString::number(signedCount), u'0', 10, false);
}

std::unique_ptr<TJSONObject> BuildCompositionEntry(const QString& aRespInfo, const QString& aCNES,
                                                   const TLocalTime& aStamp)
{
    auto resource = std::make_unique<TJSONObject>();
    resource->AddPair(QStringLiteral("resourceType"), QStringLiteral("Composition"));
    resource->AddPair(
        QStringLiteral("meta"),
        MakeJSONListObject(QStringLiteral("profile"),
                           canonical(u"/fhir/r4/StructureDefinition/BRRegistroImunobiologicoAdministradoRotina-1.0")));
    resource->AddPair(QStringLiteral("status"), QStringLiteral("final"));
    resource->AddPair(QStringLiteral("type"),
                      codedConcept(canonical(u"/fhir/r4/CodeSystem/BRTipoDocumento"), QStringLiteral("RIA")));
    resource->AddPair(QStringLiteral("subject"),
                      identified(canonical(u"/fhir/r4/StructureDefinition/BRIndividuo-1.0"), aRespInfo));
    // Seconds precision here, while the Bundle's timestamp and lastUpdated carry milliseconds; all
    // three come from the same stamp.
    resource->AddPair(QStringLiteral("date"), FhirDateTimeShort(aStamp));
    resource->AddPair(QStringLiteral("author"),
                      std::make_unique<TJSONArray>(
                          identified(canonical(u"/fhir/r4/StructureDefinition/BREstabelecimentoSaude-1.0"), aCNES)));
    resource->AddPair(QStringLiteral("title"), QStringLiteral("Registro de Imunobiologico Administrado na Rotina"));
    // The single section entry refers to the Immunization by its fullUrl; renaming either side
    // breaks the link.
    resource->AddPair(QStringLiteral("section"),
                      std::make_unique<TJSONArray>(
                          oneInList(QStringLiteral("entry"), MakeJSONObject(QStringLiteral("reference"),
                                                                            QStringLiteral("urn:uuid:transient-1")))));
    return entry(QStringLiteral("urn:uuid:transient-0"), std::move(resource));
}

std::unique_ptr<TJSONObject> BuildImmunizationEntry(const QString& aPatient, const QString& aApplicator,
                                                    const QString& aVaccine, const QString& aManufacturer,
                                                    const QString& aStrategy, const QString& aLot, const QString& aDose,
                                                    const QString& aSite, const QString& aRoute, TDateTime aValidity,
                                                    TDateTime aApplication)
{
    auto resource = std::make_unique<TJSONObject>();
    resource->AddPair(QStringLiteral("resourceType"), QStringLiteral("Immunization"));
    resource->AddPair(QStringLiteral("meta"),
                      MakeJSONListObject(QStringLiteral("profile"),
                                         canonical(u"/fhir/r4/StructureDefinition/BRImunobiologicoAdministrado-2.0")));
    resource->AddPair(QStringLiteral("status"), QStringLiteral("completed"));
    resource->AddPair(QStringLiteral("vaccineCode"),
                      codedConcept(canonical(u"/fhir/r4/CodeSystem/BRImunobiologico"), aVaccine));
    resource->AddPair(QStringLiteral("patient"),
                      identified(canonical(u"/fhir/r4/StructureDefinition/BRIndividuo-1.0"), aPatient));
    // Only the application date goes in, with no time of day or offset.
    resource->AddPair(QStringLiteral("occurrenceDateTime"), FhirDate(aApplication));
    resource->AddPair(QStringLiteral("manufacturer"),
                      identified(canonical(u"/fhir/r4/CodeSystem/BRFabricantePNI"), aManufacturer));
    resource->AddPair(QStringLiteral("lotNumber"), aLot);
    // A NullDate validity leaves the member out entirely rather than writing an empty date.
    if (aValidity != NullDate)
        resource->AddPair(QStringLiteral("expirationDate"), FhirDate(aValidity));
    resource->AddPair(QStringLiteral("site"), codedConcept(canonical(u"/fhir/r4/CodeSystem/BRLocalAplicacao"), aSite));
    resource->AddPair(QStringLiteral("route"),
                      codedConcept(canonical(u"/fhir/r4/CodeSystem/BRViaAdministracao"), aRoute));
    // The performer refers to a Practitioner by the applicator's text, giving "Practitioner/"
    // followed by that text.
    resource->AddPair(QStringLiteral("performer"),
                      std::make_unique<TJSONArray>(std::make_unique<TJSONObject>(std::make_unique<TJSONPair>(
                          QStringLiteral("actor"), MakeJSONObject(QStringLiteral("reference"),
                                                                  QStringLiteral("Practitioner/") + aApplicator)))));

    // The vaccination strategy goes as an extension inside protocolApplied, beside the dose:
    // [{"extension": [{"url": ..., "valueCodeableConcept": ...}], "doseNumberString": dose}].
    auto extension = std::make_unique<TJSONObject>();
    extension->AddPair(QStringLiteral("url"), canonical(u"/fhir/r4/StructureDefinition/BREstrategiaVacinacao-1.0"));
    extension->AddPair(QStringLiteral("valueCodeableConcept"),
                       codedConcept(canonical(u"/fhir/r4/CodeSystem/BREstrategiaVacinacao"), aStrategy));
    auto protocol = oneInList(QStringLiteral("extension"), std::move(extension));
    protocol->AddPair(QStringLiteral("doseNumberString"), aDose);
    resource->AddPair(QStringLiteral("protocolApplied"), std::make_unique<TJSONArray>(std::move(protocol)));
    // This is the fullUrl that the Composition's section refers to.
    return entry(QStringLiteral("urn:uuid:transient-1"), std::move(resource));
}

std::unique_ptr<TJSONObject> BuildImmunizationBundle(const TImmunizationFields& aFields, const QString& aIdentifier)
{
    auto bundle = std::make_unique<TJSONObject>();
    bundle->AddPair(QStringLiteral("resourceType"), QStringLiteral("Bundle"));
    // lastUpdated and timestamp are written from the same stamp, so they always match.
    bundle->AddPair(QStringLiteral("meta"),
                    MakeJSONObject(QStringLiteral("lastUpdated"), FhirDateTimeLong(aFields.Stamp)));
    // The system address is the naming-system path with the clinic code appended.
    bundle->AddPair(QStringLiteral("identifier"),
                    MakeJSONObject(QStringLiteral("system"),
                                   canonical(u"/fhir/r4/NamingSystem/BRRNDS-") + aFields.ClinicCode,
                                   QStringLiteral("value"), aIdentifier));
    bundle->AddPair(QStringLiteral("type"), QStringLiteral("document"));
    bundle->AddPair(QStringLiteral("timestamp"), FhirDateTimeLong(aFields.Stamp));
    auto entries = std::make_unique<TJSONArray>();
    // The Composition goes first, as a FHIR document Bundle requires; the Immunization follows it.
    entries->Add(BuildCompositionEntry(aFields.RespInfo, aFields.CNES, aFields.Stamp));
    entries->Add(BuildImmunizationEntry(
        aFields.Patient, aFields.Applicator, aFields.VaccineCode, aFields.ManufacturerCode, aFields.StrategyCode,
        aFields.Lot, aFields.Dose, aFields.SiteCode, aFields.RouteCode, aFields.ValidityDate, aFields.ApplicationDate));
    bundle->AddPair(QStringLiteral("entry"), std::move(entries));
    return bundle;
}

QString BuildImmunizationBody(const TImmunizationFields& aFields)
{
    // The body shows every address with plain slashes. The writer escapes each slash, and only a slash's
    // escape puts a backslash right before one (a slash never stands bare in its text), so taking those
    // backslashes out keeps every other escape and leaves valid JSON that reads back as it was built.
    QString body = BuildImmunizationBundle(aFields, BundleIdentifier(GetTickCount()))->Format(2);
    body.replace(QStringLiteral("\\/"), QStringLiteral("/"));
    return body;
}
