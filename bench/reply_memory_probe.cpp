// Peak memory of reading and showing large or hostile replies (scripts and reports run it; no
// test depends on it):
//   reply_memory_probe parse-flat <MiB>     parses a flat array of zeros of that size
//   reply_memory_probe show-flat <MiB>      shows it as "Dados Recebidos" would
//   reply_memory_probe show-nested <levels> <zeros>   shows zeros inside nested arrays
// It prints the text sizes and the peak resident set in KiB.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include <QString>

#include "core/Json.h"
#include "DoseSubmission.h"

namespace {

QString flatArray(qsizetype bytes)
{
    QString text;
    text.reserve(bytes);
    text += u'[';
    while (text.size() + 2 < bytes)
        text += u"0,";
    text += u"0]";
    return text;
}

QString nestedArrays(int levels, int zeros)
{
    QString text(levels, u'[');
    for (int i = 0; i < zeros; ++i)
        text += i ? u",0" : u"0";
    text += QString(levels, u']');
    return text;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s parse-flat|show-flat <MiB> | show-nested <levels> <zeros>\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    const long before = peakKiB();
    if (std::strcmp(mode, "parse-flat") == 0) {
        const QString text = flatArray(std::atol(argv[2]) * 1024 * 1024);
        const long loaded = peakKiB();
        const auto value = ParseJSONValue(text);
        std::printf("input %lld chars, parsed %s, peak %ld KiB (%ld KiB before parsing)\n",
                    static_cast<long long>(text.size()), value ? "yes" : "no", peakKiB(), loaded);
    } else if (std::strcmp(mode, "show-flat") == 0 || std::strcmp(mode, "show-nested") == 0) {
        const QString text = std::strcmp(mode, "show-flat") == 0
                                 ? flatArray(std::atol(argv[2]) * 1024 * 1024)
                                 : nestedArrays(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 0);
        const long loaded = peakKiB();
        const QString shown = ResponseDisplayText({}, text);
        std::printf("input %lld chars, shown %lld chars, peak %ld KiB (%ld KiB before showing)\n",
                    static_cast<long long>(text.size()), static_cast<long long>(shown.size()), peakKiB(), loaded);
    } else {
        return 2;
    }
    std::printf("start %ld KiB\n", before);
    return 0;
}
