// The number texts beside the C and C++ libraries' own conversions, on the
// kind of texts the panel meets.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "actions/number_text.h"

namespace {

// The mix covers plain decimals, signs, surrounding blanks, both exponent letters and a long
// fraction. The three parsing benchmarks share it, so their times can be compared.
const std::vector<std::string> kTexts = {"0.00488", "-10", "  2e-3  ", "9.9836",
                                         "-0.000880000000000432", "309.8108", "1.25E20", "1E-5"};
const std::vector<double> kValues = {-10.0, -9.99512, -0.00576000000000043, 0.00399999999999957,
                                     4.99136, 9.9836, 309.8108, 1.25e20};

// The index runs on across iterations and wraps by the modulo, so the reported time is an average
// over the whole list; DoNotOptimize keeps the unused result from being removed.
void NumberFromText(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::NumberFromText(kTexts[i++ % kTexts.size()], '.'));
    }
}
BENCHMARK(NumberFromText);

void Strtold(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtold(kTexts[i++ % kTexts.size()].c_str(), nullptr));
    }
}
BENCHMARK(Strtold);

void FromCharsDouble(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        // Every text has a non-blank character, so find_first_not_of finds a position; for "  2e-3
        // " it is 2. Parsing then stops by itself at the trailing blanks.
        const std::string& t = kTexts[i++ % kTexts.size()];
        // from_chars takes no leading blanks.
        const char* first = t.data() + t.find_first_not_of(' ');
        double x = 0;
        std::from_chars(first, t.data() + t.size(), x);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(FromCharsDouble);

void GeneralNumberText(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrel::GeneralNumberText(kValues[i++ % kValues.size()], '.'));
    }
}
BENCHMARK(GeneralNumberText);

void SnprintfG15(benchmark::State& state) {
    std::size_t i = 0;
    // At 15 significant digits the longest text is 22 characters, as in -d.dd…e-308, so 32 leaves
    // room for the terminator.
    char text[32];
    for (auto _ : state) {
        std::snprintf(text, sizeof text, "%.15g", kValues[i++ % kValues.size()]);
        // Building a std::string charges this benchmark for the copy, as GeneralNumberText also
        // hands back a string.
        benchmark::DoNotOptimize(std::string(text));
    }
}
BENCHMARK(SnprintfG15);

void ToCharsGeneral15(benchmark::State& state) {
    std::size_t i = 0;
    char text[32];
    for (auto _ : state) {
        const auto r = std::to_chars(text, text + sizeof text, kValues[i++ % kValues.size()],
                                     std::chars_format::general, 15);
        // to_chars writes no terminator, so r.ptr marks where the text ends.
        benchmark::DoNotOptimize(std::string(text, r.ptr));
    }
}
BENCHMARK(ToCharsGeneral15);

}  // namespace
