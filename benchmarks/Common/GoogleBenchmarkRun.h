#pragma once
// The start and end every Google Benchmark program of ours shares: `--json FILE` taken out
// before the library reads the rest, and the reporter's rows written there after the run.
#include "BenchmarkTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

// Takes `--json FILE` and hands the other arguments to the library; false, with the program's
// exit code in `exitCode`, when they are wrong.
inline bool StartGoogleBenchmark(int& argc, char** argv, std::string& json, int& exitCode)
{
    bool jsonMissing = false;
    json = TakeJsonOption(argc, argv, jsonMissing);
    if (jsonMissing)
    {
        std::fprintf(stderr, "--json needs a file name\n");
        exitCode = 2;
        return false;
    }
    benchmark::Initialize(&argc, argv);
    exitCode = 1;
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

// Runs what was registered through `reporter` and writes its rows to `json` when one was named;
// gives the program's exit code.
template <class Reporter>
int RunGoogleBenchmarks(Reporter& reporter, const std::string& json, const char* name)
{
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return !json.empty() && !WriteBenchmarkJson(json, name, reporter.Rows()) ? 1 : 0;
}
