// tolvar-asiohost's verdict over the real stack (tolvar-devhost with a simulated pedal that loops
// output i to input i, Tesshub started by libTesslink.so, libTessasio.so), in device time: for
// each way a run can go wrong, --verify exits non-zero and names it; a sound run exits 0, and
// its recording read back is what was captured, at the rate it was captured.
#include "Programs/AsioHost/TestSignal.h"
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/ASIO/Common/StackPedal.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <vector>

namespace
{
// The stack with a looping pedal, the device host on its stepped clock.
class HostStack
{
    // The pedal's identity as AttachPedal plugs it.
    inline static const std::string kPedal = "1a2b 00c4 SP1";

public:
    explicit HostStack(std::vector<std::string> hostArguments = {"--stepped"}, std::string pedal = "loop=on")
        : mHost(TestSupport::BuiltFile("tolvar-devhost"), std::move(hostArguments)), mPedalOptions(std::move(pedal))
    {
        TestSupport::InstallBuild();
        AsioTest::AttachPedal(mHost, mPedalOptions, &mInstance);
    }
    // The pedal's control filter, as the device control server or the panel opens it.
    std::u16string ControlPath() const { return TestSupport::ControlInterfacePath(mInstance); }

    // Sets pedal options ("loop=off", "delay=82:forever") while it runs.
    void Pedal(const std::string& options)
    {
        EXPECT_EQ(mHost.Ask("pedal " + mInstance + " " + options).rfind("ok", 0), 0u) << options;
    }
    // Unplugs the pedal and, once `ms` of device time passed, plugs it again as it was.
    void Replug(long long ms)
    {
        ASSERT_EQ(mHost.Ask("unplug " + mInstance), "ok");
        AfterDeviceTime(Clock(), ms);
        EXPECT_EQ(mHost.Plug(kPedal + " " + mPedalOptions), mInstance);
    }
    // Frames the pedal has played since it was plugged.
    long long Played() { return std::stoll("0" + mHost.PedalField(mInstance, "played")); }
    long long Clock()
    {
        std::string answer = mHost.Ask("clock");
        return answer.rfind("ok ", 0) == 0 ? std::stoll(answer.substr(3)) : -1;
    }
    // The host program with `arguments` (run under `prefix`, e.g. an address-space limit),
    // while `during` acts on the pedal.
    TestSupport::ProgramResult Run(const std::vector<std::string>& arguments,
                                   const std::function<void(HostStack&, long long start)>& during = nullptr,
                                   const std::vector<std::string>& prefix = {})
    {
        long long start = Clock();
        std::vector<std::string> line = prefix;
        line.push_back(TestSupport::BuiltFile("tolvar-asiohost"));
        line.insert(line.end(), arguments.begin(), arguments.end());
        mRunning = true;
        auto run = std::async(std::launch::async, [&] {
            TestSupport::ProgramResult result =
                TestSupport::RunProgram(line[0], std::vector<std::string>(line.begin() + 1, line.end()));
            mRunning = false;
            return result;
        });
        if (during)
            during(*this, start);
        return run.get();
    }
    // Waits until the host has streamed `ms` of device time since `start`.
    void AfterDeviceTime(long long start, long long ms)
    {
        EXPECT_TRUE(TestSupport::Eventually([&] { return Clock() >= start + ms * 10000; }, 120000))
            << "the host did not stream " << ms << " ms of device time";
    }

    // Whether the host program of Run still runs.
    bool Running() const { return mRunning; }

private:
    std::atomic<bool> mRunning{false};
    TestSupport::DeviceHostProcess mHost;
    std::string mPedalOptions;
    std::string mInstance;
};

// A rate's file as read back, checked to hold input i's own output's signal unbroken from its
// first sample that is not silence to its end, as played from the signal's frame `firstFrame`.
struct WavFile
{
    int rate = 0;
    long long frames = 0;
};

WavFile ReadLoopedWav(const std::string& path, uint64_t firstFrame)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<int32_t> samples(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_int(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    EXPECT_EQ(info.channels, 2) << path;
    for (int c = 0; c < info.channels; ++c)
    {
        auto at = [&](long long f) { return samples[static_cast<size_t>(f * info.channels + c)]; };
        long long first = 0;
        while (first < info.frames && at(first) == 0)
            ++first;
        if (first == info.frames)
        {
            ADD_FAILURE() << path << ": input " << c << " is silent";
            continue;
        }
        uint64_t played = TestSignal::FrameOf(static_cast<uint32_t>(c), at(first));
        uint64_t latency = (firstFrame + static_cast<uint64_t>(first) - played) & TestSignal::kMask;
        long long wrong = 0;
        for (long long f = first; f < info.frames; ++f)
            wrong +=
                at(f) != TestSignal::Sample(static_cast<uint32_t>(c), firstFrame + static_cast<uint64_t>(f) - latency);
        EXPECT_EQ(wrong, 0) << path << ": input " << c << " from frame " << first << " at a latency of " << latency;
    }
    return {info.samplerate, info.frames};
}

// "NAME: N frames at R Hz" as the host said it wrote NAME.
long long WrittenFrames(const std::string& output, const std::string& path, int rate)
{
    std::smatch said;
    if (!std::regex_search(
            output, said,
            std::regex("recorded inputs written to " + path + ": (\\d+) frames at " + std::to_string(rate) + " Hz")))
        return -1;
    return std::stoll(said[1]);
}

struct VerdictCase
{
    const char* name;
    std::vector<std::string> arguments; // after --stepped; "ROOT" starts a path in the machine root
    int exit;
    std::vector<std::string> said; // what the output names, standard output and error together
    const char* pedal = nullptr;   // pedal options for the run, and those that put it back after
    const char* pedalAfter = nullptr;
    std::function<void(HostStack&, long long start)> during = nullptr;
    std::function<void(const TestSupport::ProgramResult&)> check = nullptr;
    std::vector<std::string> limit = {}; // the words that run the host under a limit
};

std::vector<std::string> InRoot(const std::vector<std::string>& arguments)
{
    std::vector<std::string> out;
    for (const std::string& a : arguments)
        out.push_back(a.rfind("ROOT", 0) == 0 ? TestSupport::MachineRoot() + a.substr(4) : a);
    return out;
}

// The files of a sound run hold what was captured at each rate: as many frames as the host said
// it captured, at most `seconds` of the stream each (less its start), the signal unbroken to
// their end.
void CheckRecordings(const TestSupport::ProgramResult& run, double seconds,
                     const std::vector<std::pair<std::string, int>>& files)
{
    uint64_t firstFrame = 0;
    for (const auto& [name, rate] : files)
    {
        const std::string path = TestSupport::MachineRoot() + "/" + name;
        WavFile file = ReadLoopedWav(path, firstFrame);
        EXPECT_EQ(file.rate, rate) << path;
        EXPECT_EQ(file.frames, WrittenFrames(run.Output, path, rate)) << run.Output;
        // Never more than the stream's time: nothing that was not captured.
        EXPECT_GT(file.frames, rate * seconds / 2) << path;
        EXPECT_LE(file.frames, rate * seconds) << path;
        firstFrame += static_cast<uint64_t>(file.frames);
    }
}

TEST(AsioHostVerdict, EveryWayARunGoesWrongFailsItNamedAndASoundRunPasses)
{
    HostStack stack;
    const std::string root = TestSupport::MachineRoot();
    std::filesystem::create_directory(root + "/folder.wav");
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    auto stallAfter = [](long long ms) {
        return [ms](HostStack& s, long long start) {
            s.AfterDeviceTime(start, ms);
            s.Pedal("delay=82:forever");
        };
    };
    const std::vector<VerdictCase> cases = {
        // First, on the pedal as plugged. A rate change halts and runs the stream again: the
        // halves go on in turn whichever half the host had last (half 1 here, half 0 in the
        // next), none comes twice and no buffer is played twice; with halves of two periods
        // (1,024 frames) the first half after it holds nothing captured before it.
        {"a sound run with a rate change",
         {"--verify", "--seconds", "1", "--rate", "44100", "--rate-change", "96000", "--wav", "ROOT/change.wav"},
         0,
         {"result: sound"},
         nullptr,
         nullptr,
         nullptr,
         [](const TestSupport::ProgramResult& run) {
             CheckRecordings(run, 0.5, {{"change.wav", 44100}, {"change-96000.wav", 96000}});
         }},
        {"a sound run with a rate change after half 0",
         {"--verify", "--seconds", "0.5", "--rate", "44100", "--rate-change", "96000", "--buffer", "256"},
         0,
         {"half repeats: 0,", "result: sound"}},
        {"a sound run with a rate change at two periods a half",
         {"--verify", "--seconds", "0.8", "--rate", "44100", "--rate-change", "96000", "--buffer", "1024"},
         0,
         {"half repeats: 0,", "result: sound"}},
        {"a sound run",
         {"--verify", "--seconds", "1", "--rate", "48000", "--buffer", "256", "--wav", "ROOT/sound.wav"},
         0,
         {"result: sound"},
         nullptr,
         nullptr,
         nullptr,
         [](const TestSupport::ProgramResult& run) {
             CheckRecordings(run, 1, {{"sound.wav", 48000}});
         }},
        // A buffer shorter than the millisecond the device works in: the steps of device time
        // fit it, so that a break is one of the stream.
        {"a sound run at 64 frames",
         {"--verify", "--seconds", "1", "--rate", "44100", "--buffer", "64"},
         0,
         {"result: sound"}},
        {"a rate the pedal does not run", {"--verify", "--rate", "32000"}, 2, {"sample rate 32000 Hz: refused"}},
        {"a rate between two whole hertz", {"--verify", "--rate", "48000.5"}, 2, {"sample rate 48000.5 Hz: refused"}},
        // Refused before anything streamed: no line says it streams.
        {"a buffer size the driver refuses",
         {"--verify", "--buffer", "8"},
         2,
         {"buffer size 8 frames: refused"},
         nullptr,
         nullptr,
         nullptr,
         [](const TestSupport::ProgramResult& run) {
             EXPECT_EQ(run.Output.find("streaming: "), std::string::npos) << run.Output;
         }},
        {"inputs that carry no test signal",
         {"--verify", "--seconds", "0.5"},
         1,
         {"input 0: no test signal", "input 1: no test signal"},
         "loop=off",
         "loop=on"},
        {"a rate change the driver refuses",
         {"--verify", "--seconds", "0.5", "--rate-change", "32000"},
         1,
         {"the rate change to 32000 Hz was refused"}},
        {"a rate change between two whole hertz",
         {"--verify", "--seconds", "0.5", "--rate-change", "48000.5"},
         1,
         {"rate change to 48000.5 Hz: refused", "the rate change to 48000.5 Hz was refused"}},
        // The loop broken well before the run's end, which a host stepping its clock fast would
        // reach before a later break took effect: the stretch after the change is broken whatever
        // part of the one before is.
        {"the loop broken after a rate change",
         {"--verify", "--seconds", "1", "--rate", "48000", "--rate-change", "96000"},
         1,
         {"at 96000 Hz"},
         nullptr,
         "loop=on",
         [](HostStack& s, long long start) {
             s.AfterDeviceTime(start, 300);
             s.Pedal("loop=off");
         }},
        // The driver made anew after the change streams at the new rate from its start: the
        // stream after the reset is judged, with no change in it to be told of.
        {"a rate change, then the pedal unplugged and plugged again",
         {"--verify", "--seconds", "3", "--rate", "44100", "--rate-change", "48000"},
         0,
         {"streaming again after the reset", "result: sound"},
         nullptr,
         nullptr,
         [](HostStack& s, long long start) {
             s.AfterDeviceTime(start, 2000);
             s.Replug(200);
         }},
        {"a stream that stalls",
         {"--verify", "--seconds", "2"},
         1,
         {"the stream stalled at"},
         nullptr,
         "delay=82:0",
         stallAfter(500)},
        // Memory that does not grow with the run: a year's run under a small address space
        // streams until it stalls.
        {"a stream of a year that stalls",
         {"--verify", "--seconds", "31536000"},
         1,
         {"the stream stalled at"},
         nullptr,
         "delay=82:0",
         stallAfter(300),
         nullptr,
         TestSupport::WithinAddressSpace(1ull << 30)},
        // Stopped by the user: the recording so far is closed whole, then the host ends by the
        // signal, as a program stopped so does.
        {"a recording stopped by SIGTERM",
         {"--verify", "--seconds", "3000", "--wav", "ROOT/stopped.wav"},
         128 + SIGTERM,
         {"stopped by SIGTERM before the run's time was up"},
         nullptr,
         nullptr,
         nullptr,
         [](const TestSupport::ProgramResult& run) {
             const std::string path = TestSupport::MachineRoot() + "/stopped.wav";
             WavFile file = ReadLoopedWav(path, 0);
             EXPECT_GT(file.frames, 0) << path;
             EXPECT_EQ(file.frames, WrittenFrames(run.Output, path, file.rate)) << run.Output;
         },
         {"/usr/bin/timeout", "--preserve-status", "-s", "TERM", "5"}},
        // Files not written, without --verify: the exit status says so all the same.
        {"a recording into a missing folder",
         {"--wav", "ROOT/missing/x.wav"},
         2,
         {"cannot write " + root + "/missing/x.wav"}},
        {"a recording onto a folder", {"--wav", "ROOT/folder.wav"}, 2, {"cannot write " + root + "/folder.wav"}},
        {"a recording onto what takes none", {"--wav", "/proc/version"}, 2, {"cannot write /proc/version"}},
        {"a recording into a FIFO", {"--wav", "ROOT/fifo"}, 2, {"cannot write " + root + "/fifo: not a regular file"}},
        {"a recording past the size the host may write",
         {"--seconds", "1", "--wav", "ROOT/big.wav"},
         1,
         {"cannot write " + root + "/big.wav: ", "File too large"},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         {"/usr/bin/prlimit", "--fsize=100000", "--"}},
        {"a trace into a missing folder",
         {"--seconds", "0.2", "--trace", "ROOT/missing/t.txt"},
         1,
         {"cannot write " + root + "/missing/t.txt"}},
        {"a trace into a FIFO", {"--trace", "ROOT/fifo"}, 2, {"cannot write " + root + "/fifo: not a regular file"}},
    };
    for (const VerdictCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--stepped"};
        for (const std::string& a : InRoot(c.arguments))
            arguments.push_back(a);
        if (c.pedal)
            stack.Pedal(c.pedal);
        TestSupport::ProgramResult run = stack.Run(arguments, c.during, c.limit);
        if (c.pedalAfter)
            stack.Pedal(c.pedalAfter);
        EXPECT_EQ(run.ExitCode, c.exit) << run.Output << run.Errors;
        for (const std::string& text : c.said)
            EXPECT_NE((run.Output + run.Errors).find(text), std::string::npos) << "not said: " << text << "\n"
                                                                               << run.Output << run.Errors;
        if (c.exit != 0)
        {
            EXPECT_EQ(run.Output.find("result: sound"), std::string::npos) << run.Output;
        }
        if (c.check)
            c.check(run);
    }
}

// In real time, the device host on the machine's clock: a stream that stops is found as it stops,
// not only when the run's time is up.
TEST(AsioHostVerdict, ARealTimeStreamThatStallsIsNotSound)
{
    HostStack stack(std::vector<std::string>{});
    auto started = std::chrono::steady_clock::now();
    TestSupport::ProgramResult run = stack.Run({"--verify", "--seconds", "30"}, [](HostStack& s, long long) {
        // A fifth of a second of the host's signal played, however long the host took to start;
        // a machine so busy that the stream stalled on its own before that ends the run as well.
        long long before = s.Played();
        TestSupport::Eventually([&] { return s.Played() >= before + 9600 || !s.Running(); }, 60000);
        s.Pedal("delay=82:forever");
    });
    stack.Pedal("delay=82:0");
    EXPECT_EQ(run.ExitCode, 1) << run.Output << run.Errors;
    EXPECT_TRUE(std::regex_search(run.Output, std::regex("the stream stalled at \\d+ ms\n"))) << run.Output;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25)) << "it ended at the stall";
}

// A recording read back frame by frame: each frame the looped signal at the stream's latency,
// or a break (silence, or the signal picked up at another place) that the host was told of
// near it, by a resync request, a position that jumped or the driver made anew; never a frame
// that is not the signal: two stretches of it added together, or inputs naming different frames.
struct LoopAudit
{
    long long frames = 0;
    long long foreign = 0;
    long long firstForeign = -1;
    std::string foreignSeen; // the first foreign frame's samples, and their neighbours
    long long breaks = 0;
    std::vector<long long> untold; // where a break began that no told frame lies near
};

LoopAudit AuditLoop(const std::string& path, const std::vector<long long>& told, long long toldBefore,
                    long long toldAfter)
{
    LoopAudit audit;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return audit;
    }
    std::vector<int32_t> samples(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_int(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    EXPECT_EQ(info.channels, 2) << path;
    audit.frames = info.frames;
    long long latency = -1; // none yet: silence before the signal first comes is no break
    bool matching = false;
    for (long long f = 0; f < info.frames; ++f)
    {
        const int32_t s0 = samples[static_cast<size_t>(2 * f)], s1 = samples[static_cast<size_t>(2 * f + 1)];
        bool good = false;
        if (s0 != 0 || s1 != 0)
        {
            const uint32_t played = TestSignal::FrameOf(0, s0);
            if ((s0 & 0xFF) || (s1 & 0xFF) || played != TestSignal::FrameOf(1, s1))
            {
                if (audit.foreign++ == 0)
                {
                    audit.firstForeign = f;
                    std::ostringstream seen;
                    for (long long g = std::max(0LL, f - 3); g < std::min<long long>(info.frames, f + 4); ++g)
                    {
                        const int32_t a = samples[static_cast<size_t>(2 * g)],
                                      b = samples[static_cast<size_t>(2 * g + 1)];
                        seen << "\n  " << g << ": " << std::hex << a << " " << b << std::dec << " (frames "
                             << TestSignal::FrameOf(0, a) << ", " << TestSignal::FrameOf(1, b) << ")";
                    }
                    audit.foreignSeen = seen.str();
                }
            }
            else
            {
                const long long at = (f - played) & TestSignal::kMask;
                good = at == latency;
                if (!good)
                    latency = at; // picked up again at another place: the break ends here
            }
        }
        if (matching && !good)
        {
            ++audit.breaks;
            const bool near = std::any_of(told.begin(), told.end(),
                                          [&](long long t) { return t >= f - toldBefore && t <= f + toldAfter; });
            if (!near)
                audit.untold.push_back(f);
        }
        matching = good;
    }
    return audit;
}

// What the host said of each file it wrote: its path with the frames at which it was told of a
// break.
std::vector<std::pair<std::string, std::vector<long long>>> ToldFiles(const std::string& output)
{
    std::vector<std::pair<std::string, std::vector<long long>>> files;
    std::regex written("recorded inputs written to (\\S+): \\d+ frames");
    for (std::sregex_iterator it(output.begin(), output.end(), written), end; it != end; ++it)
        files.push_back({(*it)[1], {}});
    std::regex told("breaks told in (\\S+) at frames:([ 0-9]*)");
    for (std::sregex_iterator it(output.begin(), output.end(), told), end; it != end; ++it)
        for (auto& [path, frames] : files)
            if (path == (*it)[1])
            {
                std::istringstream numbers((*it)[2]);
                for (long long frame; numbers >> frame;)
                    frames.push_back(frame);
            }
    return files;
}

// The guard of the stream's truth: tolvar-asiohost late by a schedule (30 ms every quarter of a
// second of device time) at 256 frames a half, while the pedal is suspended and resumed, the
// driver-wide buffer size is changed under the host, the host changes the rate, the pedal is
// unplugged and plugged again and another clock source is picked. The recordings hold nothing
// but the signal, and every break in them was told to the host.
TEST(AsioStreamTruth, ALateHostHearsOnlyItsSignalAndIsToldOfEveryBreak)
{
    HostStack stack({"--stepped"}, "loop=on external-clock=on external-rate=96000");
    TestSupport::KsFilterClient panel;
    ASSERT_EQ(panel.Open(stack.ControlPath()), ERROR_SUCCESS);
    const std::string wav = TestSupport::MachineRoot() + "/guard.wav";
    constexpr long long kFrames = 256;
    TestSupport::ProgramResult run = stack.Run(
        {"--stepped", "--seconds", "3", "--buffer", std::to_string(kFrames), "--rate", "44100", "--rate-change",
         "96000", "--late", "250:30", "--stall", "1000", "--wav", wav},
        [&](HostStack& s, long long start) {
            // Each event a while of streaming after the one before: a resume moves the device's
            // clock on by itself, and a reset takes the host a while of it.
            auto after = [&](long long ms) { s.AfterDeviceTime(s.Clock(), ms); };
            s.AfterDeviceTime(start, 400);
            s.Pedal("suspend resume");
            after(400);
            EXPECT_EQ(panel.Set(DevicePropertySet::Guid, DevicePropertySet::BufferSize, ULONG{272}), ERROR_SUCCESS);
            after(400); // the host changes the rate half way, about now
            s.Replug(200);
            after(400);
            TestSupport::KsFilterClient clock;
            ASSERT_EQ(clock.Open(s.ControlPath()), ERROR_SUCCESS);
            ClockSourceSelectData select{};
            ASSERT_EQ(clock.Get(DevicePropertySet::Guid, DevicePropertySet::ClockSourceSelect, &select), ERROR_SUCCESS);
            select.Selected = 1;
            EXPECT_EQ(clock.Set(DevicePropertySet::Guid, DevicePropertySet::ClockSourceSelect, select), ERROR_SUCCESS);
        });
    const std::string said = run.Output + run.Errors;
    EXPECT_TRUE(run.ExitCode == 0 || run.ExitCode == 1) << said;
    EXPECT_NE(said.find("kAsioResyncRequest"), std::string::npos) << said;
    EXPECT_NE(said.find("reset requested at"), std::string::npos) << said;
    const auto files = ToldFiles(run.Output);
    ASSERT_EQ(files.size(), 2u) << "one file per rate\n" << said;
    long long breaks = 0;
    for (const auto& [path, told] : files)
    {
        SCOPED_TRACE(path);
        // Told as the host gets the half the break is in or soon after (a pedal unplugged is
        // heard as silence before the driver learns that it went), or, for what it played that
        // went out late, as long before as the loop takes to bring it back.
        const LoopAudit audit = AuditLoop(path, told, 4096 + 16 * kFrames, 32 * kFrames);
        EXPECT_GT(audit.frames, 0);
        EXPECT_EQ(audit.foreign, 0) << "the first at frame " << audit.firstForeign << audit.foreignSeen;
        EXPECT_TRUE(audit.untold.empty()) << audit.untold.size() << " of " << audit.breaks
                                          << " breaks not told, the first at frame " << audit.untold[0] << "\n"
                                          << said;
        breaks += audit.breaks;
    }
    // Each of the pedal's five events breaks the loop at least once; how often the host's own
    // lateness adds a break of its own depends on how busy the machine is.
    EXPECT_GE(breaks, 5) << "the pedal's events and the host's lateness broke the loop";
}

// Every number is read whole and held to its range, refused with the reason before anything
// starts.
TEST(AsioHostArguments, ANumberOutsideItsRangeIsRefusedWithTheReason)
{
    const std::vector<std::vector<std::string>> refused = {
        {"--buffer", "-5"},
        {"--buffer", "0"},
        {"--buffer", "2147483648"},
        {"--buffer", "256x"},
        {"--buffer", ""},
        {"--seconds", "0"},
        {"--seconds", "-1"},
        {"--seconds", "31536001"},
        {"--seconds", "nan"},
        {"--seconds", "1e400"},
        {"--rate", "0"},
        {"--rate", "4294967296"},
        {"--rate-change", "1e12"},
        {"--rate-change", "-48000"},
        {"--benchmark", "0"},
        {"--late", "0:30"},
        {"--late", "250"},
        {"--late", "250:60001"},
        {"--stall", "0"},
    };
    for (const std::vector<std::string>& arguments : refused)
    {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        TestSupport::ProgramResult run = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-asiohost"), arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Errors.rfind("tolvar-asiohost: " + arguments[0] + " " + arguments[1] + ": not ", 0), 0u)
            << run.Errors;
    }
}

// What a run cannot do is refused, never dropped without a word: the benchmark picks its own
// rate, sizes and times and writes no recording, and a file option names a file.
TEST(AsioHostArguments, AnOptionTheRunDoesNotTakeIsRefusedWithTheReason)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--benchmark", "1", "--wav", "x.wav"}, "--wav: not with --benchmark"},
        {{"--rate", "96000", "--benchmark"}, "--rate: not with --benchmark"},
        {{"--benchmark", "--verify", "--stepped"}, "--verify: not with --benchmark"},
        {{"--wav", ""}, "--wav: the file's name is empty"},
        {{"--trace", "", "--seconds", "1"}, "--trace: the file's name is empty"},
        {{"--benchmark", "--json", ""}, "--json: a file is missing"},
        {{"--register", ""}, "--register: the library's name is empty"},
        // The record every host loads from is left as it is.
        {{"--register", "/nowhere/libTessasio.so"}, "--register /nowhere/libTessasio.so: No such file or directory"},
        {{"--register", "/"}, "--register /: not a file"},
        // The trace, written as the host ends, would take the place of a recording.
        {{"--wav", "take.wav", "--trace", "./take.wav"}, "--trace ./take.wav: the recording's file"},
        {{"--wav", "take.wav", "--trace", "take-48000.wav"}, "--trace take-48000.wav: the recording's file"},
    };
    for (const auto& [arguments, reason] : refused)
    {
        SCOPED_TRACE(reason);
        TestSupport::ProgramResult run = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-asiohost"), arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Errors.rfind("tolvar-asiohost: " + reason + "\n", 0), 0u) << run.Errors;
    }
}

// The class's record is read by every host on the machine, each from a folder of its own: a
// relative library is the working folder's file, recorded by its absolute path, and refused
// before anything is recorded where that folder is gone.
TEST(AsioHostArguments, ARelativeLibraryIsRecordedAsTheFileOfTheWorkingFolder)
{
    // A class of no driver: the run records the library, then finds no driver to stream with.
    const std::string nobody = "{5EC0A5E5-0000-4000-8000-000000000002}";
    const std::string key = "HKCR\\CLSID\\" + nobody + "\\InprocServer32";
    const auto recorded = [&key] {
        return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-reg"), {"get", key, ""}).Output;
    };
    const std::string folder = TestSupport::MachineRoot() + "/libraries";
    std::filesystem::create_directories(folder + "/gone");
    std::ofstream(folder + "/libTessasio.so").put('\0');
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    TestSupport::ProgramResult run = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-asiohost"),
                                                             {"--register", "libTessasio.so", "--clsid", nobody});
    EXPECT_EQ(recorded(), "sz " + folder + "/libTessasio.so\n") << run.Errors;

    std::filesystem::current_path(folder + "/gone");
    std::filesystem::remove(folder + "/gone");
    run = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-asiohost"),
                                  {"--register", "other.so", "--clsid", nobody});
    std::filesystem::current_path(started);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Errors.rfind("tolvar-asiohost: --register other.so: the working folder it is relative to is gone", 0),
              0u)
        << run.Errors;
    EXPECT_EQ(recorded(), "sz " + folder + "/libTessasio.so\n") << "recorded by a refused run";
}
}
