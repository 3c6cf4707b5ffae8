// Times the frame reader through two kinds of garbage against the same reader through a stream
// of frames of the same size, on the same thread in the same run: searching garbage for the
// next frame should cost about what reading frames does (each byte looked at a few times at
// most), not a move of the whole buffer per byte or per tag.
//
// Each round reads `--mib N` MiB (default 8) of whole frames of one buffer's payload, then as
// much noise with the tag's beginnings in it, then as many whole tags back to back (each a
// frame start whose header check fails); the table gives the fastest of `--rounds N` rounds
// (default 5) of each, in processor time of this thread, the bytes the search looked at per
// byte read, and each stream over frames. `--json FILE` also writes that table as JSON.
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
    uint64_t lookedAt;
    bool failed;
};

// The reader through everything the source holds: processor time and the messages found.
Reading ReadThrough(TestSupport::RepeatingSource& source)
{
    NetworkFrameReader reader(4, LNetworkConnection::DefaultFrameCap);
    Reading reading{0.0, 0, 0, false};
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
    reading.lookedAt = reader.BytesLookedAt();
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
    struct Stream
    {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t messages; // how many the reader must find
        double seconds = std::numeric_limits<double>::infinity();
        uint64_t lookedAt = 0;
    };
    Stream streams[] = {{"frames", frame, total / frame.size()},
                        {"noise", TestSupport::Garbage(65537), 0},
                        {"tags", TestSupport::Tags(4097), 0}};
    for (int round = 0; round < rounds; ++round)
        for (Stream& stream : streams)
        {
            TestSupport::RepeatingSource source(stream.bytes, total);
            const Reading read = ReadThrough(source);
            if (read.failed || read.messages != stream.messages)
            {
                std::fprintf(stderr, "the reader found %zu frames of %zu in %s%s\n", read.messages, stream.messages,
                             stream.name, read.failed ? ", and failed" : "");
                return 1;
            }
            stream.seconds = std::min(stream.seconds, read.seconds);
            stream.lookedAt = read.lookedAt;
        }

    const double framesSeconds = streams[0].seconds;
    std::printf("%d MiB each, fastest of %d rounds, processor time of the reading thread\n", mib, rounds);
    std::printf("%-10s %12s %10s %12s %10s\n", "stream", "ms", "MB/s", "looked/byte", "x frames");
    std::vector<BenchmarkRow> rows;
    for (const Stream& stream : streams)
    {
        const double rate = static_cast<double>(total) / stream.seconds / 1e6;
        const double ratio = stream.seconds / framesSeconds;
        const double looked = static_cast<double>(stream.lookedAt) / static_cast<double>(total);
        std::printf("%-10s %12.2f %10.0f %12.2f %10.2f\n", stream.name, stream.seconds * 1e3, rate, looked, ratio);
        rows.push_back({{"stream", std::string(stream.name)},
                        {"mib", static_cast<double>(mib)},
                        {"rounds", static_cast<double>(rounds)},
                        {"ms", stream.seconds * 1e3},
                        {"mb_per_s", rate},
                        {"looked_at_per_byte", looked},
                        {"frames_ratio", ratio}});
    }
    if (!json.empty() && !WriteBenchmarkJson(json, "network_frame_benchmark", rows))
        return 1;
    return 0;
}
