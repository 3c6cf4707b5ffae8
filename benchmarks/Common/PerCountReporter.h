#pragma once
// The usual console lines, then each run's time per unit of the counter its benchmark set
// ("controls", "pieces"); the same rows go to the JSON file.
#include "BenchmarkTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

class PerCountReporter : public benchmark::ConsoleReporter
{
public:
    // `nameColumn` heads the runs' names ("shape", "case"); `counter` is the counter each run
    // set; `unit` names one of what it counts, in "ns_per_<unit>".
    PerCountReporter(std::string nameColumn, std::string counter, std::string unit)
        : mNameColumn(std::move(nameColumn)), mCounter(std::move(counter)), mUnit(std::move(unit))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double count = run.counters.at(mCounter).value;
            const double ns = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            mRows.push_back({{mNameColumn, run.benchmark_name()}, {mCounter, count}, {"ns_per_" + mUnit, ns / count}});
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-32s %10s %16s\n", mNameColumn.c_str(), mCounter.c_str(), ("ns per " + mUnit).c_str());
        for (const BenchmarkRow& row : mRows)
            std::printf("%-32s %10.0f %16.1f\n", std::get<std::string>(row[0].second).c_str(),
                        std::get<double>(row[1].second), std::get<double>(row[2].second));
    }

    const std::vector<BenchmarkRow>& Rows() const { return mRows; }

private:
    std::string mNameColumn;
    std::string mCounter;
    std::string mUnit;
    std::vector<BenchmarkRow> mRows;
};
