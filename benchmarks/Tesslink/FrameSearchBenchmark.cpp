// Times the frame reader through a stream of garbage against the same reader through a stream
// of frames of the same size, on the same thread in the same run: searching garbage for the
// next frame should cost about what reading frames does (one scan and one move per read), not
// a move of the whole buffer per byte.
//
// Each round reads `--mib N` MiB (default 8) of whole frames of one buffer's payload, then as
// much garbage with the tag's beginnings in it; the table gives the fastest of `--rounds N`
// rounds (default 5) of each, in processor time of this thread, and garbage over frames.
// `--json FILE` also writes that table as JSON.
#include "BenchmarkTable.h"
#include "tests/Tesslink/Common/FrameStreams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace
{
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Reading
{
    double seconds;
    size_t messages;
    bool failed;
};

// The reader through everything the source holds: processor time and the messages found.
Reading ReadThrough(TestSupport::RepeatingSource& source)
{
    NetworkFrameReader reader(4, LNetworkConnection::DefaultFrameCap);
    Reading reading{0.0, 0, false};
    const double start = ThreadSeconds();
    while (!source.Empty() || !reader.NeedsInput())
    {
        VX::RCPtr<LNetworkConnectionSendBuffer> message;
        if (reader.Advance(source, message) != 0)
        {
            reading.failed = true;
            break;
        }
        reading.messages += message ? 1 : 0;
    }
    reading.seconds = ThreadSeconds() - start;
    return reading;
}
}

int main(int argc, char** argv)
{
    bool jsonMissing = false;
    const std::string json = TakeJsonOption(argc, argv, jsonMissing);
    const int rounds = TakeCountOption(argc, argv, "--rounds", 5);
    const int mib = TakeCountOption(argc, argv, "--mib", 8);
    if (jsonMissing || argc > 1 || rounds < 1 || mib < 1)
    {
        std::fprintf(stderr, "usage: network_frame_benchmark [--rounds N] [--mib N] [--json FILE]\n");
        return 2;
    }

    const size_t total = static_cast<size_t>(mib) << 20;
    const std::vector<uint8_t> frame = TestSupport::Frame(NetworkFrameReader::BufferPayload, 1).Bytes();
    const std::vector<uint8_t> garbage = TestSupport::Garbage(65537);
    const size_t framesExpected = total / frame.size();
    double framesSeconds = std::numeric_limits<double>::infinity();
    double garbageSeconds = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round)
    {
        TestSupport::RepeatingSource frames(frame, total);
        TestSupport::RepeatingSource noise(garbage, total);
        const Reading framesRead = ReadThrough(frames);
        const Reading garbageRead = ReadThrough(noise);
        if (framesRead.failed || garbageRead.failed || framesRead.messages != framesExpected ||
            garbageRead.messages != 0)
        {
            std::fprintf(stderr, "the reader found %zu frames of %zu and %zu in garbage%s\n", framesRead.messages,
                         framesExpected, garbageRead.messages,
                         framesRead.failed || garbageRead.failed ? ", and failed" : "");
            return 1;
        }
        framesSeconds = std::min(framesSeconds, framesRead.seconds);
        garbageSeconds = std::min(garbageSeconds, garbageRead.seconds);
    }

    struct Line
    {
        const char* stream;
        double seconds;
    };
    const Line lines[] = {{"frames", framesSeconds}, {"garbage", garbageSeconds}};
    std::printf("%d MiB each, fastest of %d rounds, processor time of the reading thread\n", mib, rounds);
    std::printf("%-10s %12s %10s %10s\n", "stream", "ms", "MB/s", "x frames");
    std::vector<BenchmarkRow> rows;
    for (const Line& line : lines)
    {
        const double rate = static_cast<double>(total) / line.seconds / 1e6;
        const double ratio = line.seconds / framesSeconds;
        std::printf("%-10s %12.2f %10.0f %10.2f\n", line.stream, line.seconds * 1e3, rate, ratio);
        rows.push_back({{"stream", std::string(line.stream)},
                        {"mib", static_cast<double>(mib)},
                        {"rounds", static_cast<double>(rounds)},
                        {"ms", line.seconds * 1e3},
                        {"mb_per_s", rate},
                        {"frames_ratio", ratio}});
    }
    if (!json.empty() && !WriteBenchmarkJson(json, "network_frame_benchmark", rows))
        return 1;
    return 0;
}
