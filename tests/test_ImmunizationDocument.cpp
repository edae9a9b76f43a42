/*
 * Checks the bundle text that BuildImmunizationBody writes for a dose, the entries built on their
 * own, the local stamps with their UTC offset, and that typed text survives a JSON reader. The
 * DocumentTest fixture pins the TZ variable, the global time separator and the tick count that
 * Clock returns, and restores all three in TearDown, so each case sees the same zone and clock.
 * BodyText keeps one expected body and gives each case only text replacements to apply to it. The
 * other tests parse the body with QJsonDocument and compare single values.
 */
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "core/FormatSettings.h"
#include "ImmunizationDocument.h"
#include "QtPrinters.h"
#include "SampleDose.h"

namespace {

// Builds a QString from a UTF-16 literal, so expected texts with characters beyond ASCII such as
// "ª" compare code unit by code unit.
QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Adds the time of day from EncodeTime to the date from EncodeDate; hour, minute, second and
// millisecond default to zero, so At(y, m, d) is midnight.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int z = 0)
{
    return EncodeDate(y, m, d) + EncodeTime(h, n, s, z);
}

// Fixes the time zone, the time separator and the tick count, and puts them back afterwards.
class DocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getenv gives null when TZ is unset, and m_hadTz records that, so TearDown can unset TZ
        // instead of leaving it set to an empty value.
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz)
            m_savedTz = tz;
        UseZone("America/Sao_Paulo");
        // FormatSettings is global, so the separator is saved before the ':' that the expected
        // times are written with is put in.
        m_savedSeparator = FormatSettings.TimeSeparator;
        FormatSettings.TimeSeparator = u':';
        // The lambda captures this and reads m_tick on each call, so a test can change m_tick
        // after SetUp and the next build sees the new value.
        m_savedTick = Clock::SetTickCountFunction([this] { return m_tick; });
    }

    // Undoes SetUp so later tests in the same process see the clock, separator and zone they
    // started with.
    void TearDown() override
    {
        Clock::SetTickCountFunction(m_savedTick);
        FormatSettings.TimeSeparator = m_savedSeparator;
        if (m_hadTz)
            setenv("TZ", m_savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        // setenv and unsetenv only change the environment; tzset makes the C library read TZ again
        // for local time conversions.
        tzset();
    }

    // Switches the process zone for the calls that follow; TearDown puts the saved zone back.
    static void UseZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    // Tick read by the installed tick function; 12345 is the tick the base body's identifier
    // "CMH0000012345" is written for.
    std::uint32_t m_tick = 12345;

private:
    bool m_hadTz = false;
    std::string m_savedTz;
    QChar m_savedSeparator;
    // The function that SetTickCountFunction returned in SetUp, reinstalled in TearDown.
    Clock::TickFunction m_savedTick;
};

// The body of the sample dose with tick 12345 in Brasília time, lines joined with CR LF.
QString BaseBody()
{
    // Raw literal whose line ends are plain LF as they stand in the source; the return below turns
    // them into CR LF to match the builder's output.
    static const char16_t text[] = uR"({
  "resourceType": "Bundle",
  "meta": {
    "lastUpdated": "2022-08-20T14:03:05.123-03:00"
  },
  "identifier": {
    "system": "http://www.saude.gov.br/fhir/r4/NamingSystem/BRRNDS-12345",
    "value": "CMH0000012345"
  },
  "type": "document",
  "timestamp": "2022-08-20T14:03:05.123-03:00",
  "entry": [
    {
      "fullUrl": "urn:uuid:transient-0",
      "resource": {
        "resourceType": "Composition",
        "meta": {
          "profile": [
            "http://www.saude.gov.br/fhir/r4/StructureDefinition/BRRegistroImunobiologicoAdministradoRotina-1.0"
          ]
        },
        "status": "final",
        "type": {
          "coding": [
            {
              "system": "http://www.saude.gov.br/fhir/r4/CodeSystem/BRTipoDocumento",
              "code": "RIA"
            }
          ]
        },
        "subject": {
          "identifier": {
            "system": "http://www.saude.gov.br/fhir/r4/StructureDefinition/BRIndividuo-1.0",
            "value": "123.456.789-09"
          }
        },
        "date": "2022-08-20T14:03:05-03:00",
        "author": [
          {
            "identifier": {
              "system": "http://www.saude.gov.br/fhir/r4/StructureDefinition/BREstabelecimentoSaude-1.0",
              "value": "1234567"
            }
          }
        ],
        "title": "Registro de Imunobiologico Administrado na Rotina",
        "section": [
          {
            "entry": [
              {
                "reference": "urn:uuid:transient-1"
              }
            ]
          }
        ]
      }
    },
    {
      "fullUrl": "urn:uuid:transient-1",
      "resource": {
        "resourceType": "Immunization",
        "meta": {
          "profile": [
            "http://www.saude.gov.br/fhir/r4/StructureDefinition/BRImunobiologicoAdministrado-2.0"
          ]
        },
        "status": "completed",
        "vaccineCode": {
          "coding": [
            {
              "system": "http://www.saude.gov.br/fhir/r4/CodeSystem/BRImunobiologico",
              "code": "86"
            }
          ]
        },
        "patient": {
          "identifier": {
            "system": "http://www.saude.gov.br/fhir/r4/StructureDefinition/BRIndividuo-1.0",
            "value": "700000000000001"
          }
        },
        "occurrenceDateTime": "2022-08-05",
        "manufacturer": {
          "identifier": {
            "system": "http://www.saude.gov.br/fhir/r4/CodeSystem/BRFabricantePNI",
            "value": "149"
          }
        },
        "lotNumber": "AB/12",
        "expirationDate": "2023-01-31",
        "site": {
          "coding": [
            {
              "system": "http://www.saude.gov.br/fhir/r4/CodeSystem/BRLocalAplicacao",
              "code": "56"
            }
          ]
        },
        "route": {
          "coding": [
            {
              "system": "http://www.saude.gov.br/fhir/r4/CodeSystem/BRViaAdministracao",
              "code": "2"
            }
          ]
        },
        "performer": [
          {
            "actor": {
              "reference": "Practitioner/12345678909"
            }
          }
        ],
        "protocolApplied": [
          {
            "extension": [
              {
                "url": "http://www.saude.gov.br/fhir/r4/StructureDefinition/BREstrategiaVacinacao-1.0",
                "valueCodeableConcept": {
                  "coding": [
                    {
                      "system": "http://www.saude.gov.br/fhir/r4/CodeSystem/BREstrategiaVacinacao",
                      "code": "8"
                    }
                  ]
                }
              }
            ],
            "doseNumberString": "1"
          }
        ]
      }
    }
  ]
})";
    // Each LF becomes CR LF, so an edit that names a whole line must end in "\r\n", as the case
    // without a validity date does.
    return S(text).replace(u'\n', S(u"\r\n"));
}

// One BodyCase is the sample dose with one change, the tick to build with, and the text edits that
// turn the base body into the expected one.
struct BodyCase
{
    const char* what;
    // Applied to a fresh copy of SampleDose, so no change carries over to the next case.
    std::function<void(TImmunizationFields&)> change;
    std::uint32_t tick;
    // Each text of the base body, every occurrence, becomes the second one.
    std::vector<std::pair<QString, QString>> edits;
};

} // namespace

TEST_F(DocumentTest, BodyText)
{
    const auto none = [](TImmunizationFields&) {};
    // The tick cases show how the identifier is formed: "CMH" and the tick read as a signed 32-bit
    // number, zero-padded to ten characters. 12345 gives "0000012345". 0x80000000 reads as
    // -2147483648, which already fills eleven characters and gets no padding. 0xFFFFFFFF reads as
    // -1 and becomes "00000000-1", with the zeros before the sign. An edit whose second text is
    // empty removes the first text.
    const std::vector<BodyCase> cases = {
        {"base", none, 12345, {}},
        {"early hour keeps its zeros",
         [](TImmunizationFields& f) {
             // An offset of -3 * 3600 = -10800 seconds is written "-03:00"; hour 9 appears as "09"
             // and millisecond 4 as ".004" in the long form.
             f.Stamp = {At(2022, 8, 20, 9, 5, 7, 4), -3 * 3600};
         },
         12345,
         {{S(u"T14:03:05.123"), S(u"T09:05:07.004")}, {S(u"T14:03:05-"), S(u"T09:05:07-")}}},
        {"hour 23",
         [](TImmunizationFields& f) {
             f.Stamp = {At(2022, 8, 20, 23, 59, 59, 999), -3 * 3600};
         },
         12345,
         {{S(u"T14:03:05.123"), S(u"T23:59:59.999")}, {S(u"T14:03:05-"), S(u"T23:59:59-")}}},
        {"the offset read with the time",
         [](TImmunizationFields& f) {
             // The offset comes from the second member of the Stamp pair, here -7200 seconds
             // written "-02:00", not from the zone that SetUp chose.
             f.Stamp = {At(2018, 1, 15, 14, 3, 5, 123), -2 * 3600};
         },
         12345,
         {{S(u"2022-08-20T14:03:05.123-03:00"), S(u"2018-01-15T14:03:05.123-02:00")},
          {S(u"2022-08-20T14:03:05-03:00"), S(u"2018-01-15T14:03:05-02:00")}}},
        {"tick 0", none, 0, {{S(u"CMH0000012345"), S(u"CMH0000000000")}}},
        {"tick 2^31", none, 0x80000000u, {{S(u"CMH0000012345"), S(u"CMH-2147483648")}}},
        {"tick 2^32-1", none, 0xFFFFFFFFu, {{S(u"CMH0000012345"), S(u"CMH00000000-1")}}},
        {"tick 2^32-1000000", none, 0xFFFFFFFFu - 999999u, {{S(u"CMH0000012345"), S(u"CMH00-1000000")}}},
        {"application date",
         [](TImmunizationFields& f) { f.ApplicationDate = At(2024, 2, 29, 17, 30); },
         12345,
         {{S(u"\"occurrenceDateTime\": \"2022-08-05\""), S(u"\"occurrenceDateTime\": \"2024-02-29\"")}}},
        {"no validity date",
         [](TImmunizationFields& f) { f.ValidityDate = NullDate; },
         12345,
         {{S(u"        \"expirationDate\": \"2023-01-31\",\r\n"), QString()}}},
        {"lot with a double quote",
         [](TImmunizationFields& f) { f.Lot = S(u"AB\"1"); },
         12345,
         {{S(u"\"AB/12\""), S(u"\"AB\\\"1\"")}}},
        {"dose with a backslash",
         [](TImmunizationFields& f) { f.Dose = S(u"1\\2"); },
         12345,
         {{S(u"\"doseNumberString\": \"1\""), S(u"\"doseNumberString\": \"1\\\\2\"")}}},
        {"lot with a backslash before a slash",
         [](TImmunizationFields& f) { f.Lot = S(u"A\\/B\\\\//"); },
         12345,
         {{S(u"\"AB/12\""), S(u"\"A\\\\/B\\\\\\\\//\"")}}},
        {"lot with a tab",
         [](TImmunizationFields& f) { f.Lot = S(u"A\tB"); },
         12345,
         {{S(u"\"AB/12\""), S(u"\"A\\tB\"")}}},
        {"lot with a leading blank",
         [](TImmunizationFields& f) { f.Lot = S(u" AB/12 "); },
         12345,
         {{S(u"\"AB/12\""), S(u"\" AB/12 \"")}}},
        {"dose beyond ASCII",
         [](TImmunizationFields& f) { f.Dose = S(u"1ª dose"); },
         12345,
         {{S(u"\"doseNumberString\": \"1\""), S(u"\"doseNumberString\": \"1ª dose\"")}}},
        {"vaccine matching no row",
         [](TImmunizationFields& f) { f.VaccineCode = S(u"0"); },
         12345,
         {{S(u"\"code\": \"86\""), S(u"\"code\": \"0\"")}}},
        {"clinic code with a slash and a line break",
         [](TImmunizationFields& f) { f.ClinicCode = S(u"12/3\r\n4"); },
         12345,
         {{S(u"BRRNDS-12345"), S(u"BRRNDS-12/3\\r\\n4")}}},
        {"CNES with other control characters",
         [](TImmunizationFields& f) { f.CNES = S(u"\u0001\u001f\b\f"); },
         12345,
         {{S(u"\"1234567\""), S(u"\"\\u0001\\u001F\\b\\f\"")}}},
        {"responsible person as typed",
         [](TImmunizationFields& f) { f.RespInfo = S(u" 123 456 "); },
         12345,
         {{S(u"\"123.456.789-09\""), S(u"\" 123 456 \"")}}},
        {"applicator without digits",
         [](TImmunizationFields& f) { f.Applicator.clear(); },
         12345,
         {{S(u"Practitioner/12345678909"), S(u"Practitioner/")}}},
    };
    // Built once; each case edits its own copy.
    const QString base = BaseBody();
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        TImmunizationFields fields = SampleDose();
        c.change(fields);
        // Set before the build, because the tick function reads m_tick while the body is being
        // built.
        m_tick = c.tick;
        QString expected = base;
        for (const auto& [from, to] : c.edits) {
            // A from-text that is absent would leave the expectation unchanged and could hide a
            // wrong case, so its absence stops the case.
            ASSERT_TRUE(expected.contains(from)) << from.toStdString();
            // QString::replace changes every occurrence, so a text that appears twice, such as a
            // timestamp, is edited in both places.
            expected.replace(from, to);
        }
        const QString body = BuildImmunizationBody(fields);
        // The exact text is compared first; the parse below then checks that every escape in it
        // still gives valid JSON.
        EXPECT_EQ(body, expected);
        QJsonParseError error{};
        QJsonDocument::fromJson(body.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    }
}

TEST_F(DocumentTest, EntriesStandAlone)
{
    // The Immunization entry with its arguments in their own order: validity before application.
    const auto immunization = BuildImmunizationEntry(S(u"p"), S(u"a"), S(u"v"), S(u"m"), S(u"s"), S(u"l"), S(u"d"),
                                                     S(u"si"), S(u"r"), At(2030, 1, 2), At(2022, 3, 4));
    // dynamic_cast gives null if "resource" is not an object, and the ASSERT then stops the test
    // before it is dereferenced.
    const auto resource = dynamic_cast<TJSONObject*>(immunization->GetValue(S(u"resource")));
    ASSERT_NE(resource, nullptr);
    QString text;
    ASSERT_TRUE(resource->TryGetValue(S(u"expirationDate"), text));
    // The tenth argument lands in expirationDate and the eleventh in occurrenceDateTime, each
    // written as a date without a time.
    EXPECT_EQ(text, S(u"2030-01-02"));
    ASSERT_TRUE(resource->TryGetValue(S(u"occurrenceDateTime"), text));
    EXPECT_EQ(text, S(u"2022-03-04"));
    ASSERT_TRUE(resource->TryGetValue(S(u"lotNumber"), text));
    EXPECT_EQ(text, S(u"l"));
    const QString names[] = {S(u"resourceType"),   S(u"meta"),      S(u"status"),
                             S(u"vaccineCode"),    S(u"patient"),   S(u"occurrenceDateTime"),
                             S(u"manufacturer"),   S(u"lotNumber"), S(u"expirationDate"),
                             S(u"site"),           S(u"route"),     S(u"performer"),
                             S(u"protocolApplied")};
    // The order of names is checked as well as their number, because BodyText compares the whole
    // text and depends on that order.
    ASSERT_EQ(resource->Count(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(resource->Pairs(i)->Name(), names[i]);

    const auto composition = BuildCompositionEntry(S(u"r"), S(u"c"), {At(2022, 8, 20, 14, 3, 5, 123), -3 * 3600});
    // The Composition entry holds only fullUrl and resource; the resource's fields are covered by
    // BodyText.
    ASSERT_EQ(composition->Count(), 2);
    EXPECT_EQ(composition->Pairs(0)->Name(), S(u"fullUrl"));
    EXPECT_EQ(composition->Pairs(1)->Name(), S(u"resource"));
}

// The stamp names the moment read from the clock, with the offset of that moment: in the hour that
// repeats when summer time ends, each of the two moments keeps its own offset.
TEST_F(DocumentTest, StampsCarryTheOffsetOfTheirMoment)
{
    using namespace std::chrono;
    struct Case
    {
        const char* zone;
        std::int64_t utcMilliseconds; // since 1970-01-01 00:00 UTC
        const char16_t* longForm;
        const char16_t* shortForm;
    };
    // Pairs of moments 3600000 ms apart show the same local wall time with offsets one hour apart.
    // The two moments one millisecond apart show the local clock stepping back from 23:59:59.999
    // to 23:00:00.000. Half-hour offsets are written "+05:30" and "-03:30", and -1 ms lands in the
    // previous second as ".999".
    const Case cases[] = {
        {"America/Sao_Paulo", 1661014985123, u"2022-08-20T14:03:05.123-03:00", u"2022-08-20T14:03:05-03:00"},
        {"America/Sao_Paulo", 1550367000000, u"2019-02-16T23:30:00.000-02:00", u"2019-02-16T23:30:00-02:00"},
        {"America/Sao_Paulo", 1550370600000, u"2019-02-16T23:30:00.000-03:00", u"2019-02-16T23:30:00-03:00"},
        {"America/Sao_Paulo", 1550368799999, u"2019-02-16T23:59:59.999-02:00", u"2019-02-16T23:59:59-02:00"},
        {"America/Sao_Paulo", 1550368800000, u"2019-02-16T23:00:00.000-03:00", u"2019-02-16T23:00:00-03:00"},
        {"America/New_York", 1667712600000, u"2022-11-06T01:30:00.000-04:00", u"2022-11-06T01:30:00-04:00"},
        {"America/New_York", 1667716200000, u"2022-11-06T01:30:00.000-05:00", u"2022-11-06T01:30:00-05:00"},
        {"UTC", 1661004185123, u"2022-08-20T14:03:05.123+00:00", u"2022-08-20T14:03:05+00:00"},
        {"Asia/Kolkata", 1640995200000, u"2022-01-01T05:30:00.000+05:30", u"2022-01-01T05:30:00+05:30"},
        {"America/St_Johns", 1641038400000, u"2022-01-01T08:30:00.000-03:30", u"2022-01-01T08:30:00-03:30"},
        {"UTC", -1, u"1969-12-31T23:59:59.999+00:00", u"1969-12-31T23:59:59+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + S(c.longForm).toStdString());
        UseZone(c.zone);
        const system_clock::time_point moment{milliseconds(c.utcMilliseconds)};
        // SetSystemTimeFunction returns the function it replaces, which is reinstalled at once so
        // only LocalNow sees the fixed moment.
        const auto previous = Clock::SetSystemTimeFunction([moment] { return moment; });
        const TLocalTime stamp = LocalNow();
        Clock::SetSystemTimeFunction(previous);
        EXPECT_EQ(FhirDateTimeLong(stamp), S(c.longForm));
        EXPECT_EQ(FhirDateTimeShort(stamp), S(c.shortForm));
        // FhirDate of the stamp's date-time must match the first ten characters of the long form,
        // its date part.
        EXPECT_EQ(FhirDate(stamp.DateTime), S(c.longForm).left(10));
    }
}

// Whatever the user types comes back unchanged when the body is read by another JSON reader.
TEST_F(DocumentTest, TypedValuesSurviveTheBody)
{
    // A fixed seed draws the same 300 rounds of text on every run, so a failing round can be
    // reproduced by its number.
    std::mt19937 random(20220820);
    // The pool mixes the characters JSON must escape, control characters including NUL, characters
    // beyond ASCII, U+2028, a byte-order mark, and code points above U+FFFF that QString holds as
    // surrogate pairs.
    const std::vector<char32_t> pool = {
        U'"', U'\\', U'/', U'\b',  U'\t',  U'\n',  U'\f',   U'\r',    0x00, 0x01,  0x1B, 0x1F, 0x7F,
        U' ', U'a',  U'Z', U'0',   U'9',   U'{',   U'}',    U'[',     U']', U':',  U',', U'ç', U'ã',
        U'É', U'ª',  0xA0, 0x2028, 0xFEFF, 0xFFFD, 0x1F489, 0x10FFFF, U'%', U'\'', U'u',
    };
    const auto randomText = [&] {
        QString text;
        // Lengths run from 0 to 12 inclusive, so empty texts are drawn too.
        const int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < length; ++i) {
            const char32_t c = pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
            // fromUcs4 with one code point yields two code units for code points above U+FFFF.
            text += QString::fromUcs4(&c, 1);
        }
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        TImmunizationFields f = SampleDose();
        f.ClinicCode = randomText();
        f.RespInfo = randomText();
        f.CNES = randomText();
        f.Patient = randomText();
        f.Applicator = randomText();
        f.VaccineCode = randomText();
        f.ManufacturerCode = randomText();
        f.SiteCode = randomText();
        f.RouteCode = randomText();
        f.Lot = randomText();
        f.Dose = randomText();
        // The generator yields values up to 2^32-1, so ticks that read as negative are drawn as
        // well.
        m_tick = random();
        const QString body = BuildImmunizationBody(f);

        QJsonParseError error{};
        const QJsonObject bundle = QJsonDocument::fromJson(body.toUtf8(), &error).object();
        // The first body that fails to parse stops the test and prints the body.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "round " << round << ": " << body.toStdString();
        SCOPED_TRACE("round " + std::to_string(round));
        // Entry 0 holds the Composition and entry 1 the Immunization, in the order the base body
        // shows.
        const QJsonObject composition = bundle[u"entry"][0][u"resource"].toObject();
        const QJsonObject immunization = bundle[u"entry"][1][u"resource"].toObject();
        const auto code = [](const QJsonObject& codeable) { return codeable[u"coding"][0][u"code"].toString(); };
        EXPECT_EQ(bundle[u"identifier"][u"system"].toString(),
                  FhirCanonicalBase + S(u"/fhir/r4/NamingSystem/BRRNDS-") + f.ClinicCode);
        // BundleIdentifier of the same tick gives the expected value, since random ticks have no
        // fixed literal to compare with.
        EXPECT_EQ(bundle[u"identifier"][u"value"].toString(), BundleIdentifier(m_tick));
        EXPECT_EQ(composition[u"subject"][u"identifier"][u"value"].toString(), f.RespInfo);
        EXPECT_EQ(composition[u"author"][0][u"identifier"][u"value"].toString(), f.CNES);
        EXPECT_EQ(immunization[u"patient"][u"identifier"][u"value"].toString(), f.Patient);
        // The reference is "Practitioner/" followed by the applicator text, even when that text is
        // empty.
        EXPECT_EQ(immunization[u"performer"][0][u"actor"][u"reference"].toString(), S(u"Practitioner/") + f.Applicator);
        EXPECT_EQ(code(immunization[u"vaccineCode"].toObject()), f.VaccineCode);
        EXPECT_EQ(immunization[u"manufacturer"][u"identifier"][u"value"].toString(), f.ManufacturerCode);
        EXPECT_EQ(code(immunization[u"site"].toObject()), f.SiteCode);
        EXPECT_EQ(code(immunization[u"route"].toObject()), f.RouteCode);
        EXPECT_EQ(immunization[u"lotNumber"].toString(), f.Lot);
        EXPECT_EQ(immunization[u"protocolApplied"][0][u"doseNumberString"].toString(), f.Dose);
    }
}
