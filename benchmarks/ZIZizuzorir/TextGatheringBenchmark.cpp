// Times text built from many pieces, at 10,000, 50,000 and 200,000 pieces:
//   - append: a wide string grown by appending a piece of two characters at a time;
//   - xml_lines: a string document read by the XML skin reader whose one text is that many
//     short lines (each a piece of character data of its own, with an entity).
// After Google Benchmark's own lines it prints each case's time per piece, which stays level
// when the gathering grows linearly; `--json FILE` also writes that table.
#include "GoogleBenchmarkRun.h"
#include "PerCountReporter.h"
#include "ZIZizuzorir/ControlBase/XmlSkinStorageBackend.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace VX;

void Append(benchmark::State& state)
{
    const StringW piece(u"ab");
    for (auto _ : state)
    {
        StringW text;
        for (int64_t i = 0; i < state.range(0); ++i)
            text.Append(piece);
        benchmark::DoNotOptimize(text.GetString());
    }
    state.counters["pieces"] = static_cast<double>(state.range(0));
}

void XmlLines(benchmark::State& state)
{
    std::string document = "<Root><StringTable ID='a|b'><String ID='A'><Locale LCID='9'>";
    for (int64_t i = 0; i < state.range(0); ++i)
        document += "l&amp;\n";
    document += "</Locale></String></StringTable></Root>";
    const std::vector<uint8_t> bytes(document.begin(), document.end());
    for (auto _ : state)
    {
        XmlSkinStorageBackend reader{StringW(u"Benchmark")};
        if (reader.ReadStringDocument(bytes) != 0)
        {
            state.SkipWithError(("not read: " + reader.GetLastError()).c_str());
            break;
        }
    }
    state.counters["pieces"] = static_cast<double>(state.range(0));
}

}

int main(int argc, char** argv)
{
    std::string json;
    int exitCode = 0;
    if (!StartGoogleBenchmark(argc, argv, json, exitCode))
        return exitCode;
    for (auto [name, run] : {std::pair{"append", &Append}, std::pair{"xml_lines", &XmlLines}})
        benchmark::RegisterBenchmark(name, run)->ArgName("pieces")->Arg(10000)->Arg(50000)->Arg(200000)->Unit(
            benchmark::kMillisecond);
    PerCountReporter reporter("case", "pieces", "piece");
    return RunGoogleBenchmarks(reporter, json, "text_gathering_benchmark");
}
