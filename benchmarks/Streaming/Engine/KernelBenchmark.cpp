// Times the driver's conversion and mixing paths against a copy of the same bytes, in the same
// run, and prints each path's ratio to it. The copy is the faster of memcpy and a plain vector
// copy loop, each over buffers of their own: memcpy alone does not run at the machine's copy
// bandwidth at every size (on some processors its string-move path takes ten times as long at
// some sizes as at their neighbours), so the table prints both references' rates beside the
// ratio, and an off one shows. The buffers hold whole interleaved frames of 2 or 20 channels,
// as the device stream and a wave client's buffer do. With `--json FILE` it also writes that
// table as JSON.
#include "GoogleBenchmarkRun.h"
#include "Streaming/Engine/ChannelConversion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
enum class Path
{
    Convert,           // ConvertChannelRange, overwriting
    MixGain,           // MixThroughMatrix: each channel into its own output at one fader gain
    MixGainPerChannel, // the same with a different gain per channel
};

struct Case
{
    const char* name;
    Path path;
    SampleFormat source;
    SampleFormat destination;
};

constexpr Case Cases[] = {
    {"convert_i32_to_i24", Path::Convert, kSampleInt32LE, kSampleInt24LE},
    {"convert_i24_to_i32", Path::Convert, kSampleInt24LE, kSampleInt32LE},
    {"convert_i32_to_i16", Path::Convert, kSampleInt32LE, kSampleInt16LE},
    {"convert_i16_to_i32", Path::Convert, kSampleInt16LE, kSampleInt32LE},
    {"mixgain_i16_to_i32", Path::MixGain, kSampleInt16LE, kSampleInt32LE},
    {"mixgain_i32_to_i32", Path::MixGain, kSampleInt32LE, kSampleInt32LE},
    {"mixgain_i24_to_i32", Path::MixGain, kSampleInt24LE, kSampleInt32LE},
    {"mixgains_i32_to_i32", Path::MixGainPerChannel, kSampleInt32LE, kSampleInt32LE},
    {"mixgains_i24_to_i32", Path::MixGainPerChannel, kSampleInt24LE, kSampleInt32LE},
    {"mixgains_i16_to_i32", Path::MixGainPerChannel, kSampleInt16LE, kSampleInt32LE},
};

// The copy a path is held against: as many bytes as the larger of its two buffers.
size_t ComparedBytes(const Case& c, ULONG channels, ULONG frames)
{
    const ULONG bytes = std::max(BytesPerSample(c.source), BytesPerSample(c.destination));
    return static_cast<size_t>(bytes) * channels * frames;
}

void RunPath(benchmark::State& state, const Case& c)
{
    const auto channels = static_cast<ULONG>(state.range(0));
    const auto frames = static_cast<ULONG>(state.range(1));
    std::vector<BYTE> source(static_cast<size_t>(BytesPerSample(c.source)) * channels * frames);
    std::vector<BYTE> destination(static_cast<size_t>(BytesPerSample(c.destination)) * channels * frames);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<BYTE>(i * 37 + 11);

    RoutingMatrix matrix;
    if (!matrix.Resize(channels, channels))
    {
        state.SkipWithError("no matrix");
        return;
    }
    for (ULONG i = 0; i < channels; ++i)
        matrix.SetCell(i, i,
                       c.path == Path::MixGainPerChannel ? Gain(0x60000000) + Gain(i) * 0x1000000 : Gain(0xC0000000));
    const MatrixRows rows = matrix.GainRows(0);
    const ChannelRange from{c.source, channels, 0, channels};
    const ChannelRange to{c.destination, channels, 0, channels};

    for (auto _ : state)
    {
        if (c.path == Path::Convert)
            ConvertChannelRange(frames, /*mix*/ false, from, source.data(), to, destination.data(), nullptr);
        else
            MixThroughMatrix(frames, /*mix*/ true, rows, from, source.data(), 0, to, destination.data(), 0);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(ComparedBytes(c, channels, frames));
}

void RunMemcpy(benchmark::State& state)
{
    const auto bytes = static_cast<size_t>(state.range(0));
    std::vector<BYTE> source(bytes, 1);
    std::vector<BYTE> destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// A plain copy in 32-byte vectors, 128 bytes a step (the rest byte by byte). The empty
// statement between steps keeps the compiler from turning the loop into a call of memcpy.
using CopyVector = unsigned char __attribute__((vector_size(32), aligned(1), may_alias));

inline void CopyInVectors(BYTE* __restrict to, const BYTE* __restrict from, size_t bytes)
{
    size_t at = 0;
    for (; at + 4 * sizeof(CopyVector) <= bytes; at += 4 * sizeof(CopyVector))
    {
        const auto* in = reinterpret_cast<const CopyVector*>(from + at);
        auto* out = reinterpret_cast<CopyVector*>(to + at);
        const CopyVector a = in[0], b = in[1], c = in[2], d = in[3];
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = d;
        asm volatile("" ::: "memory");
    }
    for (; at < bytes; ++at)
        to[at] = from[at];
}

__attribute__((target("avx2"))) void CopyInAvx2Vectors(BYTE* __restrict to, const BYTE* __restrict from, size_t bytes)
{
    CopyInVectors(to, from, bytes);
}

void RunCopyLoop(benchmark::State& state)
{
    const auto bytes = static_cast<size_t>(state.range(0));
    std::vector<BYTE> source(bytes, 1);
    std::vector<BYTE> destination(bytes);
    const bool avx2 = __builtin_cpu_supports("avx2");
    for (auto _ : state)
    {
        if (avx2)
            CopyInAvx2Vectors(destination.data(), source.data(), bytes);
        else
            CopyInVectors(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Prints the usual console lines, then each path's time over the faster reference's for the
// same bytes, with both references' rates. With --benchmark_repetitions=N each time is the
// fastest of the N rounds: on a shared machine the fastest is the one least disturbed by the
// rest of it.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto bytes = static_cast<size_t>(run.counters.at("bytes").value);
            const double ns = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            std::map<size_t, double>* reference = run.benchmark_name().rfind("memcpy", 0) == 0     ? &mMemcpy
                                                  : run.benchmark_name().rfind("copyloop", 0) == 0 ? &mCopyLoop
                                                                                                   : nullptr;
            if (reference)
            {
                auto [known, added] = reference->emplace(bytes, ns);
                known->second = std::min(known->second, ns);
                continue;
            }
            auto [index, added] = mPathIndex.emplace(run.benchmark_name(), mPaths.size());
            if (added)
                mPaths.push_back({run.benchmark_name(), bytes, ns});
            else
                mPaths[index->second].ns = std::min(mPaths[index->second].ns, ns);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %8s %10s %10s %8s %10s %8s %7s\n", "path/channels/frames", "bytes", "path ns", "memcpy ns",
                    "GB/s", "loop ns", "GB/s", "ratio");
        for (const Timed& path : mPaths)
        {
            const auto memcpyTime = mMemcpy.find(path.bytes);
            const auto loopTime = mCopyLoop.find(path.bytes);
            if (memcpyTime == mMemcpy.end() || loopTime == mCopyLoop.end())
                continue;
            // Bytes per nanosecond are gigabytes per second.
            const double memcpyRate = static_cast<double>(path.bytes) / memcpyTime->second;
            const double loopRate = static_cast<double>(path.bytes) / loopTime->second;
            const double ratio = path.ns / std::min(memcpyTime->second, loopTime->second);
            std::printf("%-44s %8zu %10.1f %10.1f %8.1f %10.1f %8.1f %7.2f\n", path.name.c_str(), path.bytes, path.ns,
                        memcpyTime->second, memcpyRate, loopTime->second, loopRate, ratio);
            mRows.push_back({{"path", path.name},
                             {"bytes", static_cast<double>(path.bytes)},
                             {"path_ns", path.ns},
                             {"memcpy_ns", memcpyTime->second},
                             {"memcpy_gbps", memcpyRate},
                             {"copyloop_ns", loopTime->second},
                             {"copyloop_gbps", loopRate},
                             {"ratio", ratio}});
        }
    }

    // The ratio table as printed, one row per path and size.
    const std::vector<BenchmarkRow>& Rows() const { return mRows; }

private:
    struct Timed
    {
        std::string name;
        size_t bytes;
        double ns;
    };
    std::map<size_t, double> mMemcpy;
    std::map<size_t, double> mCopyLoop;
    std::vector<Timed> mPaths;
    std::map<std::string, size_t> mPathIndex; // where each path is in mPaths
    std::vector<BenchmarkRow> mRows;
};

void RegisterAll()
{
    const std::vector<int64_t> channelCounts = {2, 20};
    const std::vector<int64_t> frameCounts = {64, 256, 1024, 2048};
    std::map<size_t, bool> copySizes;
    for (const Case& c : Cases)
    {
        auto* bench = benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { RunPath(state, c); });
        bench->ArgNames({"channels", "frames"});
        for (int64_t channels : channelCounts)
            for (int64_t frames : frameCounts)
            {
                bench->Args({channels, frames});
                copySizes[ComparedBytes(c, static_cast<ULONG>(channels), static_cast<ULONG>(frames))] = true;
            }
    }
    for (auto* reference :
         {benchmark::RegisterBenchmark("memcpy", RunMemcpy), benchmark::RegisterBenchmark("copyloop", RunCopyLoop)})
    {
        reference->ArgName("bytes");
        for (const auto& size : copySizes)
            reference->Arg(static_cast<int64_t>(size.first));
    }
}
}

int main(int argc, char** argv)
{
    std::string json;
    int exitCode = 0;
    if (!StartGoogleBenchmark(argc, argv, json, exitCode))
        return exitCode;
    RegisterAll();
    RatioReporter reporter;
    return RunGoogleBenchmarks(reporter, json, "engine_kernel_benchmark");
}
