/*
 * Times, with Google Benchmark, the two pieces of work around one submission: building the
 * immunization document from the dose fields, and turning the server's reply into the text the
 * response panel shows. The sample dose and the sample reply are built once per benchmark, outside
 * the timed loop. Every loop result goes through DoNotOptimize so the work is not dropped. The
 * build benchmark pins the Clock tick source while it runs and clears it before returning.
 */
#include <benchmark/benchmark.h>

#include "core/Clock.h"
#include "core/DateUtils.h"
#include "core/Json.h"
#include "DoseSubmission.h"
#include "ImmunizationDocument.h"
#include "SampleDose.h"

namespace {

// The sample dose with texts that the writer escapes or that lie beyond ASCII.
TImmunizationFields sampleFields()
{
    // SampleDose supplies every field, and only the lot and the dose texts are replaced.
    TImmunizationFields f = SampleDose();
    f.Lot = QStringLiteral("AB\"12/3");
    f.Dose = QStringLiteral("1ª dose");
    return f;
}

// A response of the size the services server sends back: an outcome with a few issues.
QString sampleResponse()
{
    QString issues;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            issues += u',';
        issues +=
            QStringLiteral(
                R"({"severity":"error","code":"processing","details":{"coding":[{"system":"http://www.saude.gov.br/fhir/r4/CodeSystem/BRRespostaProcessamento","code":"E%1"}],"text":"Campo inv\u00e1lido: \"lotNumber\" n\u00e3o confere"},"diagnostics":"Bundle.entry[1].resource.lotNumber","expression":["Bundle.entry[%1]"]})")
                .arg(i);
    }
    return QStringLiteral(
               R"({"resourceType":"OperationOutcome","id":"3f2c9a1e-77b0-4d1a-9c55-0d6e2f1a8b42","meta":{"lastUpdated":"2022-08-20T14:03:06.481-03:00","versionId":1.0},"issue":[)") +
           issues + QStringLiteral("]}");
}

void BM_BuildAndWriteDocument(benchmark::State& state)
{
    // With the tick count fixed at 12345, any tick read while building is the same on every
    // iteration.
    Clock::SetTickCountFunction([] { return 12345u; });
    const TImmunizationFields fields = sampleFields();
    for (auto _ : state) {
        QString body = BuildImmunizationBody(fields);
        benchmark::DoNotOptimize(body);
    }
    // The label comes from one more build after the loop, so it is not timed, and it counts UTF-8
    // bytes.
    state.SetLabel(std::to_string(BuildImmunizationBody(fields).toUtf8().size()) + " bytes");
    Clock::SetTickCountFunction({});
}
BENCHMARK(BM_BuildAndWriteDocument);

void BM_ParseAndReformatResponse(benchmark::State& state)
{
    const QString response = sampleResponse();
    for (auto _ : state) {
        const auto value = ParseJSONValue(response);
        // A reply that does not parse is shown as it came, the same fallback the display uses.
        QString shown = value ? value->Format(4) : response;
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel(std::to_string(response.toUtf8().size()) + " bytes");
    // The byte rate uses the reply's UTF-8 size, counted once for each iteration.
    state.SetBytesProcessed(state.iterations() * response.toUtf8().size());
}
BENCHMARK(BM_ParseAndReformatResponse);

// The response as "Dados Recebidos" shows it.
void BM_ShowResponse(benchmark::State& state)
{
    const QString response = sampleResponse();
    const QStringList headers{QStringLiteral("Content-Type=application/fhir+json;charset=UTF-8")};
    for (auto _ : state) {
        QString shown = ResponseDisplayText(headers, response);
        benchmark::DoNotOptimize(shown);
    }
    state.SetBytesProcessed(state.iterations() * response.toUtf8().size());
}
BENCHMARK(BM_ShowResponse);

// The worst reply for the display: 100,000 zeros inside 500 arrays, 200 KB that would be 201
// million characters re-indented (238 bytes gzip-compressed).
void BM_ShowDeeplyNestedResponse(benchmark::State& state)
{
    // 500 brackets, then 100,000 zeros with 99,999 commas between them (199,999 characters), then
    // 500 closing brackets: 200,999 characters in all.
    QString response(500, u'[');
    for (int i = 0; i < 100000; ++i)
        response += i ? QStringLiteral(",0") : QStringLiteral("0");
    response += QString(500, u']');
    for (auto _ : state) {
        // Without headers the text is a blank line and then the content. Past the length bound in
        // ResponseDisplayText, the content is shown unindented.
        QString shown = ResponseDisplayText({}, response);
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel(std::to_string(response.size()) + " bytes");
    // The text is all ASCII, so its QString size equals its byte count.
    state.SetBytesProcessed(state.iterations() * response.size());
}
BENCHMARK(BM_ShowDeeplyNestedResponse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
