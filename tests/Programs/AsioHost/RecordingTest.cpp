// What the ASIO host keeps of a stream and how it judges it, fed recordings made here: each
// input must carry its own output's signal unbroken, and the files hold what was captured, at
// the rate it was captured.
#include "Programs/AsioHost/Recording.h"
#include "Programs/AsioHost/TestSignal.h"
#include "Programs/AsioHost/Verdict.h"
#include "Programs/AsioHost/WavWriter.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
// An input's recording: `silence` zeros, then output `output`'s signal as played from frame
// `from` on, `frames` frames in all; `edit` may change it afterwards.
std::vector<int32_t> Looped(uint32_t output, size_t silence, uint64_t from, size_t frames)
{
    std::vector<int32_t> samples(frames, 0);
    for (size_t f = silence; f < frames; ++f)
        samples[f] = TestSignal::Sample(output, from + (f - silence));
    return samples;
}

LoopResult Check(int32_t input, const std::vector<int32_t>& samples, uint64_t firstFrame = 0)
{
    LoopCheck check(input, 2, firstFrame);
    // In buffers, as the host takes them.
    for (size_t at = 0; at < samples.size(); at += 256)
        check.Add(samples.data() + at, std::min<size_t>(256, samples.size() - at));
    return check.Finish();
}

struct LoopCase
{
    const char* name;
    int32_t input;
    std::function<std::vector<int32_t>()> recording;
    bool found;
    int32_t carried;
    uint64_t breaks;
    int64_t lastLatency;
};

TEST(AsioHostLoopCheck, AnInputMustCarryItsOwnOutputsSignalUnbroken)
{
    const std::vector<LoopCase> cases = {
        {"its own output's signal, 300 frames late", 1, [] { return Looped(1, 300, 0, 5000); }, true, -1, 0, 300},
        {"silence", 0, [] { return std::vector<int32_t>(5000, 0); }, false, -1, 0, 0},
        {"the other output's signal: the inputs swapped", 0, [] { return Looped(1, 300, 0, 5000); }, false, 1, 0, 0},
        {"something else than the signal", 0,
         [] {
             std::vector<int32_t> noise(5000);
             for (size_t f = 0; f < noise.size(); ++f)
                 noise[f] = static_cast<int32_t>((f * 2654435761u) | 1);
             return noise;
         },
         false, -1, 0, 0},
        {"64 frames lost: one break, the signal followed on at the latency after it", 0,
         [] {
             std::vector<int32_t> samples = Looped(0, 300, 0, 5000);
             std::vector<int32_t> later = Looped(0, 0, 2000 - 300 + 64, 3000);
             std::copy(later.begin(), later.end(), samples.begin() + 2000);
             return samples;
         },
         true, -1, 1, 236},
        {"a stretch of silence in the middle", 0,
         [] {
             std::vector<int32_t> samples = Looped(0, 300, 0, 5000);
             std::fill(samples.begin() + 2000, samples.begin() + 2100, 0);
             return samples;
         },
         true, -1, 1, 300},
        {"the signal stops before the end", 0,
         [] {
             std::vector<int32_t> samples = Looped(0, 300, 0, 5000);
             std::fill(samples.begin() + 4990, samples.end(), 0);
             return samples;
         },
         true, -1, 1, 300},
    };
    for (const LoopCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopResult result = Check(c.input, c.recording());
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(result.carried, c.carried);
        EXPECT_EQ(result.breaks, c.breaks);
        EXPECT_EQ(result.lastLatency, c.lastLatency);
        EXPECT_EQ(result.Sound(), c.found && c.breaks == 0);
    }
}

// A stretch after a rate change begins where the host's signal had got to, and a long run
// goes past the signal's cycle of 2^24 frames: the latency found after a break there is still
// the frames between playing and recording.
TEST(AsioHostLoopCheck, TheLatencyIsCountedFromTheSignalsFrameAlsoPastItsCycle)
{
    const uint64_t from = 35328;
    LoopResult later = Check(0, Looped(0, 1017, from, 20000), from);
    EXPECT_TRUE(later.Sound());
    EXPECT_EQ(later.latency, 1017);

    // 500 frames late, and 100 frames lost past the cycle.
    const uint64_t lostAt = uint64_t(TestSignal::kMask) + 1 + 8192;
    LoopCheck check(0, 2);
    std::vector<int32_t> buffer(4096);
    for (uint64_t recorded = 0; recorded < lostAt + 8192;)
    {
        for (int32_t& sample : buffer)
        {
            uint64_t played = recorded - 500 + (recorded >= lostAt ? 100 : 0);
            sample = recorded < 500 ? 0 : TestSignal::Sample(0, played);
            ++recorded;
        }
        check.Add(buffer.data(), buffer.size());
    }
    LoopResult result = check.Finish();
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.breaks, 1u);
    EXPECT_EQ(result.lastLatency, 400) << "not a latency of a cycle and more";
}

Recording::Stretch StretchOf(std::vector<std::vector<int32_t>> inputs)
{
    Recording recording("");
    std::string error;
    EXPECT_TRUE(recording.Begin(48000, static_cast<int32_t>(inputs.size()), 2, 0, &error));
    std::vector<const int32_t*> channels;
    for (const auto& input : inputs)
        channels.push_back(input.data());
    recording.Add(channels.data(), static_cast<int32_t>(inputs[0].size()));
    return recording.Stretches().back();
}

TEST(AsioHostVerdict, EveryInputThatDidNotCarryItsOwnSignalIsNamed)
{
    Verdict sound;
    JudgeStretch(StretchOf({Looped(0, 300, 0, 4000), Looped(1, 300, 0, 4000)}), sound);
    EXPECT_TRUE(sound.Sound()) << sound.ResultLine();
    EXPECT_EQ(sound.ResultLine(), "result: sound");

    Verdict silent;
    JudgeStretch(StretchOf({Looped(0, 300, 0, 4000), std::vector<int32_t>(4000, 0)}), silent);
    EXPECT_EQ(silent.Faults(), std::vector<std::string>{"input 1: no test signal at 48000 Hz"});

    Verdict swapped;
    JudgeStretch(StretchOf({Looped(1, 300, 0, 4000), Looped(0, 300, 0, 4000)}), swapped);
    EXPECT_EQ(swapped.Faults(),
              (std::vector<std::string>{"input 0: output 1's signal in place of its own at 48000 Hz",
                                        "input 1: output 0's signal in place of its own at 48000 Hz"}));
    EXPECT_EQ(swapped.ResultLine().rfind("result: faults seen: input 0: output 1's signal", 0), 0u)
        << swapped.ResultLine();
}

struct WavContents
{
    int rate = 0;
    int channels = 0;
    std::vector<int32_t> samples; // interleaved
};

WavContents ReadWav(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    WavContents contents{info.samplerate, info.channels,
                         std::vector<int32_t>(static_cast<size_t>(info.frames * info.channels))};
    EXPECT_EQ(sf_readf_int(file, contents.samples.data(), info.frames), info.frames);
    sf_close(file);
    return contents;
}

// Frames `from` to `to` of a two-input recording in which input i carries a count of its own.
std::vector<int32_t> Counted(int32_t input, int32_t from, int32_t to)
{
    std::vector<int32_t> samples;
    for (int32_t f = from; f < to; ++f)
        samples.push_back(input * 1000000 + f);
    return samples;
}

void AddCounted(Recording& recording, int32_t from, int32_t to)
{
    std::vector<int32_t> first = Counted(0, from, to), second = Counted(1, from, to);
    const int32_t* channels[] = {first.data(), second.data()};
    recording.Add(channels, to - from);
}

std::vector<int32_t> Interleaved(std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    std::vector<int32_t> samples;
    for (auto [from, to] : ranges)
        for (int32_t f = from; f < to; ++f)
        {
            samples.push_back(f);
            samples.push_back(1000000 + f);
        }
    return samples;
}

// Each rate's frames in a file of that rate, exactly those that came: the first rate in the
// file asked for, the next beside it named for its rate, and a later stretch at the first
// rate (a driver made anew) after the first one in its file.
TEST(AsioHostRecording, EachRatesFramesGoToAFileOfThatRateAndNothingElse)
{
    const std::string folder = TestSupport::MachineRoot();
    Recording recording(folder + "/take.wav");
    std::string error;
    ASSERT_TRUE(recording.Begin(44100, 2, 2, 0, &error)) << error;
    AddCounted(recording, 0, 1000);
    ASSERT_TRUE(recording.Begin(96000, 2, 2, 1000, &error)) << error;
    AddCounted(recording, 1000, 1500);
    ASSERT_TRUE(recording.Begin(44100, 2, 2, 0, &error)) << error;
    AddCounted(recording, 5000, 5100);
    std::vector<Recording::File> files = recording.Close();

    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, folder + "/take.wav");
    EXPECT_EQ(files[0].frames, 1100u);
    EXPECT_EQ(files[1].path, folder + "/take-96000.wav");
    EXPECT_EQ(files[1].frames, 500u);
    for (const Recording::File& file : files)
        EXPECT_EQ(file.error, "") << file.path;
    WavContents first = ReadWav(files[0].path);
    EXPECT_EQ(first.rate, 44100);
    EXPECT_EQ(first.channels, 2);
    EXPECT_EQ(first.samples, Interleaved({{0, 1000}, {5000, 5100}}));
    WavContents second = ReadWav(files[1].path);
    EXPECT_EQ(second.rate, 96000);
    EXPECT_EQ(second.samples, Interleaved({{1000, 1500}}));
}

// A file that cannot be made, or not written whole, is named with the reason, at the start or
// at its close; a FIFO is refused, not waited on until something reads it.
TEST(AsioHostRecording, AFileThatCannotBeWrittenIsNamed)
{
    const std::string folder = TestSupport::MachineRoot();
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    for (const std::string& path : {folder + "/missing/take.wav", folder, folder + "/fifo"})
    {
        SCOPED_TRACE(path);
        Recording recording(path);
        std::string error;
        EXPECT_FALSE(recording.Begin(48000, 2, 2, 0, &error));
        EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
        std::vector<Recording::File> files = recording.Close();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_NE(files[0].error, "");
    }
    // Opened, but what is written goes nowhere.
    Recording recording("/proc/version");
    std::string error;
    bool begun = recording.Begin(48000, 2, 2, 0, &error);
    if (begun)
        AddCounted(recording, 0, 1000);
    std::vector<Recording::File> files = recording.Close();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].error, "") << "/proc/version is not a recording";
}

// Frames past what a WAV file holds (its sizes are 32-bit counts) are not written after it under
// a header whose sizes wrapped: the file keeps those before them, whole, and the bound is named.
TEST(AsioHostRecording, AFileKeepsOnlyTheFramesAWavFileHoldsAndSaysSo)
{
    // A bound of 1,000 two-channel frames stands in for the 4 GiB one.
    const std::string path = TestSupport::MachineRoot() + "/take.wav";
    WavWriter writer(path, 48000, 2, 1000 * 2 * sizeof(int32_t));
    ASSERT_TRUE(writer.Open()) << writer.Error();
    std::vector<int32_t> first(600), second(600);
    for (int32_t f = 0; f < 600; ++f)
        first[size_t(f)] = f, second[size_t(f)] = -f;
    const int32_t* buffer[] = {first.data(), second.data()};
    writer.Write(buffer, 600);
    EXPECT_EQ(writer.Error(), "");
    writer.Write(buffer, 600);
    EXPECT_EQ(writer.Error(), "more than 8000 bytes of samples, the most a WAV file holds");
    writer.Write(buffer, 600);
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(writer.Frames(), 1000u);
    WavContents contents = ReadWav(path);
    ASSERT_EQ(contents.samples.size(), 2000u);
    EXPECT_EQ(contents.samples[1998], 399);
    EXPECT_EQ(contents.samples[1999], -399);
}
}
