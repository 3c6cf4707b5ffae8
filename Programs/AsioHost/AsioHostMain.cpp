// tolvar-asiohost: a small ASIO host. Loads a driver through the COM substitute, opens it,
// streams for a given time while playing its test signal on every output, records the
// inputs (to a WAV file if asked), and reports rate, buffer size, latencies and every
// callback it saw. With the pedal looping its outputs to its inputs it checks that the signal
// came back sample for sample at one latency.
//
//   tolvar-asiohost [--register LIBRARY] [--clsid {GUID}] [--seconds S] [--buffer FRAMES]
//                   [--rate HZ] [--rate-change HZ] [--wav FILE] [--stepped] [--verify]
//                   [--trace FILE] [--load] [--audio-cpus]
//   tolvar-asiohost --benchmark [SECONDS] [--register LIBRARY] [--clsid {GUID}] [--trace FILE] [--load]
//                   [--json FILE] [--audio-cpus]
//
// --register records LIBRARY as the class's in-process server first, as an installation does.
// --stepped runs in device time: the host advances tolvar-devhost's stepped clock itself, in
// 1 ms steps, and keeps pace with the buffer switches. --rate-change changes the rate half way
// through. --verify makes the exit status say whether the loop and the callbacks were sound.
// --benchmark measures, in real time, the round-trip latency per buffer size from 32 to 1024
// frames against the latency the driver reports, and the breaks in the looped signal (missed
// buffer switches), SECONDS (default 60) per size. --load keeps every core busy at normal
// priority meanwhile; --json writes the table to FILE as well. --trace writes the host's side of the real-time path (the driver's
// streaming thread waking, the host's callback, the half reaching the driver) to FILE, after a
// summary of each stage's lateness; a real-time run that was not sound names its latest stage.
// --audio-cpus runs the driver's streaming thread on the processors kept for the audio, where
// the device host's threads run (RealtimeCpus.h); not with --stepped.
// A reset the driver asks for while streaming (its device stopped or went) is answered as a
// host answers it: the driver is let go and made anew, every 100 ms until it opens a device,
// and streams again; the checks cover the stream after the last reset.
// Exit status: 0 success, 1 a check failed, 2 the driver could not be loaded or started.
#include "ASIO/Common/DriverIdentity.h"
#include "Programs/AsioHost/DeviceHostClock.h"
#include "Programs/AsioHost/HostSession.h"
#include "Programs/AsioHost/WavFile.h"
#include "Platform/Com/ComClient.h"
#include "Platform/Core/Realtime.h"
#include "Platform/Core/RealtimeCpus.h"
#include "Platform/Core/RealtimeTrace.h"
#include "Programs/AsioHost/BusyLoad.h"
#include "Platform/Text/TextConversion.h"

#include "BenchmarkTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Options
{
    std::string library;
    CLSID clsid = CLSID_PellamASIO;
    double seconds = 10;
    int32_t buffer = 0;
    double rate = 0;
    double rateChange = 0;
    std::string wav;
    bool stepped = false;
    bool verify = false;
    bool benchmark = false;
    double benchmarkSeconds = 60;
    std::string trace;
    bool load = false;
    bool audioCpus = false;
    std::string json; // the benchmark's table as JSON
};

// Three events a half at 32 frames for a minute, and room to spare.
constexpr size_t kTraceEventsPerThread = 1 << 19;

// The usage on `to`; --help asks for it on standard output, and is no error.
int Usage(FILE* to = stderr)
{
    std::fprintf(to,
                 "usage: tolvar-asiohost [--register LIBRARY] [--clsid {GUID}] [--seconds S] [--buffer FRAMES]\n"
                 "                       [--rate HZ] [--rate-change HZ] [--wav FILE] [--stepped] [--verify]\n"
                 "                       [--trace FILE] [--load] [--audio-cpus]\n"
                 "       tolvar-asiohost --benchmark [SECONDS] [--register LIBRARY] [--clsid {GUID}] [--trace FILE]\n"
                 "                       [--load] [--json FILE] [--audio-cpus]\n");
    return to == stdout ? 0 : 2;
}

bool Parse(int argc, char** argv, Options& options)
{
    bool jsonMissing = false;
    options.json = TakeJsonOption(argc, argv, jsonMissing);
    if (jsonMissing)
        return false;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--register" && more)
            options.library = argv[++i];
        else if (a == "--clsid" && more)
        {
            std::u16string text = Platform::Utf8ToUtf16(argv[i + 1], std::strlen(argv[i + 1]));
            ++i;
            if (FAILED(CLSIDFromString(text.c_str(), &options.clsid)))
                return false;
        }
        else if (a == "--seconds" && more)
            options.seconds = std::atof(argv[++i]);
        else if (a == "--buffer" && more)
            options.buffer = std::atoi(argv[++i]);
        else if (a == "--rate" && more)
            options.rate = std::atof(argv[++i]);
        else if (a == "--rate-change" && more)
            options.rateChange = std::atof(argv[++i]);
        else if (a == "--wav" && more)
            options.wav = argv[++i];
        else if (a == "--trace" && more)
            options.trace = argv[++i];
        else if (a == "--load")
            options.load = true;
        else if (a == "--audio-cpus")
            options.audioCpus = true;
        else if (a == "--stepped")
            options.stepped = true;
        else if (a == "--verify")
            options.verify = true;
        else if (a == "--benchmark")
        {
            options.benchmark = true;
            if (more && argv[i + 1][0] != '-')
                options.benchmarkSeconds = std::atof(argv[++i]);
        }
        else
            return false;
    }
    return options.seconds > 0 && options.benchmarkSeconds > 0 && (options.json.empty() || options.benchmark);
}

const char* MessageName(int32_t selector)
{
    switch (selector)
    {
    case kAsioSelectorSupported:
        return "kAsioSelectorSupported";
    case kAsioEngineVersion:
        return "kAsioEngineVersion";
    case kAsioResetRequest:
        return "kAsioResetRequest";
    case kAsioBufferSizeChange:
        return "kAsioBufferSizeChange";
    case kAsioResyncRequest:
        return "kAsioResyncRequest";
    case kAsioLatenciesChanged:
        return "kAsioLatenciesChanged";
    case kAsioSupportsTimeInfo:
        return "kAsioSupportsTimeInfo";
    case kAsioSupportsTimeCode:
        return "kAsioSupportsTimeCode";
    default:
        return "unknown";
    }
}

// Keeps pace with the buffer switches in device time: after each 1 ms step, waits for every
// half that has certainly been completed by then, so that each is handed back to the driver
// well before the device needs it again. Where the halves fall is learnt from the ones seen:
// a half seen at some step was completed by then, which bounds when the first one was; the
// tightest bound holds. A pedal whose clock runs slow makes a half come later than reckoned:
// the pacer then steps on, and gives up only when nothing came for a while of device time.
class SteppedPacer
{
public:
    SteppedPacer(DeviceHostClock& clock, HostSession& session) : mClock(clock), mSession(&session) {}

    // Paces `session` from now on (after a reset, the session of the driver made anew).
    void Restart(HostSession& session, double rate)
    {
        mSession = &session;
        Restart(rate);
    }
    void Restart(double rate)
    {
        mHalfMs = mSession->Frames() * 1000.0 / rate;
        mFirstMs = -1;
        mBase = mLastSwitches = mSession->Switches();
        mQuietMs = 0;
    }

    // One step of device time, without waiting for a half (while the host has no stream).
    bool StepClock()
    {
        if (!mClock.Step(10000))
            return false;
        ++mNowMs;
        return true;
    }

    // One step; false when the device host or the driver stopped answering.
    bool Step()
    {
        if (!StepClock())
            return false;
        if (mFirstMs < 0)
            mSession->WaitForSwitches(mBase + 1, 20);
        else
        {
            // Allowances: a millisecond for where in its step a half fell, one for the engine's
            // hand-over.
            double certainMs = static_cast<double>(mNowMs) - mFirstMs - 2.0;
            if (certainMs >= 0)
                mSession->WaitForSwitches(mBase + 1 + static_cast<uint64_t>(certainMs / mHalfMs), 1000);
        }
        uint64_t switches = mSession->Switches();
        if (switches > mBase)
        {
            double bound = static_cast<double>(mNowMs) - static_cast<double>(switches - mBase - 1) * mHalfMs;
            mFirstMs = mFirstMs < 0 ? bound : std::min(mFirstMs, bound);
        }
        mQuietMs = switches > mLastSwitches ? 0 : mQuietMs + 1;
        mLastSwitches = switches;
        // Starting the stream takes the device a while of its own.
        return mQuietMs < (mFirstMs < 0 ? kStartLimitMs : kQuietLimitMs);
    }
    long long NowMs() const { return mNowMs; }

private:
    static constexpr long long kQuietLimitMs = 200;
    static constexpr long long kStartLimitMs = 2000;

    DeviceHostClock& mClock;
    HostSession* mSession;
    double mHalfMs = 5;
    long long mNowMs = 0;
    double mFirstMs = -1;
    long long mQuietMs = 0;
    uint64_t mBase = 0;
    uint64_t mLastSwitches = 0;
};

// Records LIBRARY as the class's in-process server, as an installation does.
void RegisterLibrary(const Options& options)
{
    std::u16string path = Platform::Utf8ToUtf16(options.library.c_str(), options.library.size());
    if (Platform::RegisterInprocServer(options.clsid, path.c_str(), u"ASIO driver") != 0)
        std::fprintf(stderr, "tolvar-asiohost: cannot register %s\n", options.library.c_str());
}

IASIO* CreateDriver(const CLSID& clsid, bool quiet)
{
    IASIO* driver = nullptr;
    // Hosts ask for the driver's class id as the interface id.
    HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, reinterpret_cast<void**>(&driver));
    if (FAILED(result) || !driver)
    {
        if (!quiet)
            std::fprintf(stderr, "tolvar-asiohost: the driver could not be created (0x%08X)\n",
                         static_cast<uint32_t>(result));
        return nullptr;
    }
    return driver;
}

void PrintDriver(IASIO* driver, int32_t inputs, int32_t outputs)
{
    char name[64] = {};
    driver->getDriverName(name);
    std::printf("driver: %s, version %d\n", name, driver->getDriverVersion());
    std::printf("channels: %d inputs, %d outputs\n", inputs, outputs);
    for (int input = 0; input < 2; ++input)
        for (int32_t c = 0; c < (input ? inputs : outputs); ++c)
        {
            ASIOChannelInfo info{};
            info.channel = c;
            info.isInput = input;
            driver->getChannelInfo(&info);
            std::printf("  %s %d: %s (group %d)\n", input ? "input" : "output", c, info.name, info.channelGroup);
        }
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
    std::printf("buffer sizes: minimum %d, maximum %d, preferred %d, granularity %d\n", minimum, maximum, preferred,
                granularity);
    ASIOSampleRate rate = 0;
    driver->getSampleRate(&rate);
    std::printf("sample rate: %.0f\n", rate);
    ASIOClockSource clocks[12] = {};
    int32_t count = 12;
    driver->getClockSources(clocks, &count);
    for (int32_t i = 0; i < count && i < 12; ++i)
        std::printf("clock source %d: %s%s\n", clocks[i].index, clocks[i].name,
                    clocks[i].isCurrentSource ? " (current)" : "");
}

void PrintReport(const HostSession::Report& report)
{
    std::printf("buffer switches: %llu (%llu with time information)\n",
                static_cast<unsigned long long>(report.switches),
                static_cast<unsigned long long>(report.timeInfoSwitches));
    std::printf("half repeats: %llu, position jumps: %llu\n", static_cast<unsigned long long>(report.halfRepeats),
                static_cast<unsigned long long>(report.positionJumps));
    for (double rate : report.rateChanges)
        std::printf("sampleRateDidChange: %.0f\n", rate);
    if (report.rateChangeFlags)
        std::printf("kSampleRateChanged flagged: %llu\n", static_cast<unsigned long long>(report.rateChangeFlags));
    for (const auto& message : report.messages)
        std::printf("asioMessage: %s (%d), value %d\n", MessageName(message.first), message.first, message.second);
}

// Where a run that was not sound was late, from the host's side of the trace: every stage's
// worst lateness, the latest one named.
void PrintLateStages(double halfMs)
{
    std::vector<TraceStageSummary> stages = TraceSummary();
    if (stages.empty())
        return;
    const TraceStageSummary* latest = &stages[0];
    for (const TraceStageSummary& stage : stages)
    {
        std::printf("  %s: %llu events, late by %.2f ms at most (median %.3f ms)\n", TraceStageName(stage.stage),
                    static_cast<unsigned long long>(stage.events), stage.maxNs / 1e6, stage.medianNs / 1e6);
        if (stage.maxNs > latest->maxNs)
            latest = &stage;
    }
    std::printf("  latest stage: %s, %.2f ms late (a half lasts %.2f ms)%s\n", TraceStageName(latest->stage),
                latest->maxNs / 1e6, halfMs,
                latest->maxNs / 1e6 > halfMs ? "" : "; the host's side kept pace: see the device host's trace");
}

int Benchmark(IASIO* driver, const Options& options, int32_t inputs, int32_t outputs)
{
    ASIOSampleRate rate = 0;
    driver->getSampleRate(&rate);
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
    std::unique_ptr<BusyLoad> load;
    if (options.load)
        load = std::make_unique<BusyLoad>(std::thread::hardware_concurrency());
    std::printf("%8s %14s %14s %10s %10s\n", "frames", "measured", "reported", "breaks", "switches");
    std::vector<BenchmarkRow> rows;
    for (int32_t frames = 32; frames <= 1024; frames *= 2)
    {
        if (frames < minimum || frames > maximum || (granularity > 0 && frames % granularity != 0))
        {
            std::printf("%8d %14s\n", frames, "not offered");
            rows.push_back({{"frames", double(frames)}, {"measured", std::string("not offered")}});
            continue;
        }
        auto recordFrames = static_cast<size_t>(options.benchmarkSeconds * rate) + static_cast<size_t>(frames) * 4;
        HostSession session(driver, inputs, outputs, frames, 1, recordFrames);
        if (session.CreateBuffers() != ASE_OK || driver->start() != ASE_OK)
        {
            std::printf("%8d %14s\n", frames, "refused");
            rows.push_back({{"frames", double(frames)}, {"measured", std::string("refused")}});
            driver->disposeBuffers();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(options.benchmarkSeconds));
        driver->stop();
        // A switch was missed where a half came twice or the position skipped.
        HostSession::Report report = session.Snapshot();
        uint64_t missed = report.halfRepeats + report.positionJumps;
        int32_t inputLatency = 0, outputLatency = 0;
        driver->getLatencies(&inputLatency, &outputLatency);
        driver->disposeBuffers();
        auto loops = CheckLoop(session.Recorded(), session.RecordedFrames(), outputs);
        const double reported = inputLatency + outputLatency;
        if (loops.empty() || loops[0].output < 0)
        {
            std::printf("%8d %14s %8d frames %10s %10llu\n", frames, "no signal", inputLatency + outputLatency, "-",
                        static_cast<unsigned long long>(missed));
            rows.push_back({{"frames", double(frames)},
                            {"measured", std::string("no signal")},
                            {"reported", reported},
                            {"breaks", std::string("-")},
                            {"switches", double(missed)}});
        }
        else
        {
            std::printf("%8d %7lld frames %8d frames %10llu %10llu\n", frames,
                        static_cast<long long>(loops[0].lastLatency), inputLatency + outputLatency,
                        static_cast<unsigned long long>(loops[0].breaks), static_cast<unsigned long long>(missed));
            rows.push_back({{"frames", double(frames)},
                            {"measured", double(loops[0].lastLatency)},
                            {"reported", reported},
                            {"breaks", double(loops[0].breaks)},
                            {"switches", double(missed)}});
        }
        std::fflush(stdout);
    }
    if (!options.json.empty() && !WriteBenchmarkJson(options.json, "tolvar-asiohost", rows))
        return 1;
    return 0;
}

// The host's side of a stream, its buffers made by the driver; null (and *error) when the
// driver refused them.
std::unique_ptr<HostSession> MakeSession(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames,
                                         size_t recordFrames, ASIOError* error)
{
    auto session = std::make_unique<HostSession>(driver, inputs, outputs, frames, inputs, recordFrames);
    *error = session->CreateBuffers();
    if (*error == ASE_OK)
        return session;
    driver->disposeBuffers();
    return nullptr;
}

// What a host does when its driver asks for a reset (the device stopped or went): the stream
// stopped, the driver let go and made anew, until it opens a device and streams with the
// same buffer size again. `pause` lets a while pass between tries and answers false once the
// run's time is up.
bool ReopenAfterReset(IASIO*& driver, const Options& options, int32_t frames, size_t recordFrames,
                      std::unique_ptr<HostSession>& session, const std::function<bool()>& pause)
{
    driver->stop();
    driver->disposeBuffers();
    session.reset();
    driver->Release();
    driver = nullptr;
    while (pause())
    {
        IASIO* candidate = CreateDriver(options.clsid, /*quiet*/ true);
        if (!candidate)
            continue;
        int32_t inputs = 0, outputs = 0;
        ASIOError refused = ASE_OK;
        if (candidate->init(nullptr))
        {
            if (options.rate > 0)
                candidate->setSampleRate(options.rate);
            candidate->getChannels(&inputs, &outputs);
            session = MakeSession(candidate, inputs, outputs, frames, recordFrames, &refused);
            if (session && candidate->start() != ASE_OK)
            {
                candidate->disposeBuffers();
                session.reset();
            }
        }
        if (session)
        {
            driver = candidate;
            return true;
        }
        candidate->Release();
    }
    return false;
}

int Stream(IASIO*& driver, const Options& options, int32_t inputs, int32_t outputs)
{
    if (options.rate > 0 && driver->setSampleRate(options.rate) != ASE_OK)
        std::printf("sample rate %.0f: refused\n", options.rate);
    ASIOSampleRate rate = 0;
    driver->getSampleRate(&rate);
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
    int32_t frames = options.buffer > 0 ? options.buffer : preferred;
    auto recordFrames =
        static_cast<size_t>(options.seconds * std::max(rate, options.rateChange)) + static_cast<size_t>(frames) * 4;
    int32_t inputLatency = 0, outputLatency = 0;
    ASIOError created = ASE_OK;
    std::unique_ptr<HostSession> session = MakeSession(driver, inputs, outputs, frames, recordFrames, &created);
    driver->getLatencies(&inputLatency, &outputLatency);
    std::printf("streaming: %d frames per buffer at %.0f Hz; latencies: input %d, output %d frames\n", frames, rate,
                inputLatency, outputLatency);
    if (session && (created = driver->start()) != ASE_OK)
    {
        driver->disposeBuffers();
        session.reset();
    }
    if (!session)
    {
        std::printf("the driver refused to stream (%d)\n", created);
        return 2;
    }

    std::unique_ptr<BusyLoad> load;
    if (options.load)
        load = std::make_unique<BusyLoad>(std::thread::hardware_concurrency());
    bool sound = true;
    double changeAtMs = options.rateChange > 0 ? options.seconds * 500 : -1;
    uint64_t switchesBeforeChange = 0;
    auto changeRate = [&] {
        session->SetRecording(false);
        switchesBeforeChange = session->Switches();
        ASIOError changed = driver->setSampleRate(options.rateChange);
        std::printf("rate change to %.0f: %s\n", options.rateChange, changed == ASE_OK ? "accepted" : "refused");
        sound = sound && changed == ASE_OK;
        if (changed == ASE_OK)
            rate = options.rateChange;
    };
    // The recording and its checks start again with the stream of a driver made anew.
    auto reset = [&](double nowMs, const std::function<bool()>& pause) {
        std::printf("reset requested at %.0f ms: the driver is made anew\n", nowMs);
        bool reopened = ReopenAfterReset(driver, options, frames, recordFrames, session, pause);
        if (reopened)
        {
            driver->getSampleRate(&rate);
            driver->getChannels(&inputs, &outputs);
            std::printf("streaming again after the reset\n");
        }
        else
            std::printf("the driver did not stream again before the end\n");
        return reopened;
    };
    if (options.stepped)
    {
        DeviceHostClock clock;
        SteppedPacer pacer(clock, *session);
        pacer.Restart(rate);
        // Device time goes on while no device streams: 100 ms between tries.
        auto pause = [&] {
            for (int ms = 0; ms < 100; ++ms)
                if (!pacer.StepClock())
                    return false;
            return pacer.NowMs() < options.seconds * 1000;
        };
        while (pacer.NowMs() < options.seconds * 1000)
        {
            if (changeAtMs >= 0 && pacer.NowMs() >= changeAtMs)
            {
                changeRate();
                changeAtMs = -1;
                pacer.Restart(rate);
            }
            if (session->ResetRequested())
            {
                if (!reset(static_cast<double>(pacer.NowMs()), pause))
                {
                    sound = false;
                    break;
                }
                pacer.Restart(*session, rate);
            }
            if (!pacer.Step() && !session->ResetRequested())
            {
                std::printf("the stream stalled at %lld ms of device time\n", pacer.NowMs());
                sound = false;
                break;
            }
        }
    }
    else
    {
        auto started = std::chrono::steady_clock::now();
        auto elapsedMs = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        };
        auto pause = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return elapsedMs() < options.seconds * 1000;
        };
        while (elapsedMs() < options.seconds * 1000)
        {
            if (changeAtMs >= 0 && elapsedMs() >= changeAtMs)
            {
                changeRate();
                changeAtMs = -1;
            }
            if (session->ResetRequested() && !reset(elapsedMs(), pause))
            {
                sound = false;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!driver)
    {
        std::printf("result: faults seen: the driver did not stream again after a reset\n");
        return options.verify ? 1 : 0;
    }
    driver->stop();
    load.reset();
    HostSession::Report report = session->Snapshot();
    PrintReport(report);
    sound = sound && report.switches > 0 && report.halfRepeats == 0 && report.positionJumps == 0;
    uint64_t breaks = 0, latencyChanges = 0;
    int64_t measured = 0;
    bool latencyOff = false;
    if (options.rateChange > 0)
    {
        uint64_t after = report.switches - switchesBeforeChange;
        std::printf("buffer switches after the rate change: %llu\n", static_cast<unsigned long long>(after));
        ASIOSampleRate now = 0;
        driver->getSampleRate(&now);
        std::printf("sample rate now: %.0f\n", now);
        sound = sound && after > 0 && now == options.rateChange && !report.rateChanges.empty() &&
                report.rateChangeFlags > 0;
    }
    else
    {
        auto loops = CheckLoop(session->Recorded(), session->RecordedFrames(), outputs);
        bool found = false;
        for (const LoopResult& loop : loops)
        {
            if (loop.output < 0)
            {
                std::printf("input %d: no test signal\n", loop.input);
                continue;
            }
            found = true;
            std::printf("input %d: output %d's signal at a latency of %lld frames (%.2f ms), %llu samples checked, "
                        "%llu mismatches\n",
                        loop.input, loop.output, static_cast<long long>(loop.latency), loop.latency * 1000.0 / rate,
                        static_cast<unsigned long long>(loop.checked),
                        static_cast<unsigned long long>(loop.mismatches));
            if (loop.breaks)
                std::printf(
                    "  %llu breaks (the first at frame %llu of the recording), %llu changes of latency, "
                    "%lld frames at the end\n",
                    static_cast<unsigned long long>(loop.breaks), static_cast<unsigned long long>(loop.firstBreak),
                    static_cast<unsigned long long>(loop.latencyChanges), static_cast<long long>(loop.lastLatency));
            sound = sound && loop.mismatches == 0 && loop.breaks == 0;
            breaks += loop.breaks;
            latencyChanges += loop.latencyChanges;
            measured = loop.lastLatency;
        }
        sound = sound && found;
        // The driver's figure once the stream has run: its safety lag is known by then.
        int32_t before = inputLatency + outputLatency;
        driver->getLatencies(&inputLatency, &outputLatency);
        int32_t reported = inputLatency + outputLatency;
        std::printf("reported round trip: %d frames", reported);
        if (reported != before)
            std::printf(" (%d before streaming)", before);
        std::printf("\n");
        // Within a millisecond of what came back.
        latencyOff = found && std::llabs(measured - reported) > static_cast<long long>(rate / 1000);
        sound = sound && !latencyOff;
    }
    if (!options.wav.empty())
    {
        std::string error;
        if (WriteWavFile(options.wav, static_cast<int>(rate), session->Recorded(), &error))
            std::printf("recorded inputs written to %s\n", options.wav.c_str());
        else
            std::printf("cannot write %s: %s\n", options.wav.c_str(), error.c_str());
    }
    driver->disposeBuffers();
    if (sound)
        std::printf("result: sound\n");
    else
    {
        std::printf("result: faults seen: %llu breaks, %llu missed switches, %llu changes of latency%s\n",
                    static_cast<unsigned long long>(breaks),
                    static_cast<unsigned long long>(report.halfRepeats + report.positionJumps),
                    static_cast<unsigned long long>(latencyChanges),
                    latencyOff ? ", the reported latency more than a millisecond off" : "");
        if (!options.stepped)
            PrintLateStages(frames * 1000.0 / rate);
    }
    return options.verify && !sound ? 1 : 0;
}
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    Options options;
    if (!Parse(argc, argv, options))
        return Usage();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The host's side of the trace; a real-time run records it anyway, to say where it broke.
    if (!options.trace.empty() || !options.stepped)
        TraceStart(kTraceEventsPerThread);
    // The driver's streaming thread and the host's callbacks never wait for a page (best
    // effort; the driver asks real-time priority for that thread itself), and that thread
    // joins the device host's on the audio processors when asked.
    LockProcessMemory();
    UseAudioCpus(options.audioCpus && !options.stepped);
    if (!options.library.empty())
        RegisterLibrary(options);
    IASIO* driver = CreateDriver(options.clsid, /*quiet*/ false);
    if (!driver)
        return 2;
    int status = 2;
    if (!driver->init(nullptr))
    {
        char message[128] = {};
        driver->getErrorMessage(message);
        std::printf("init failed: %s\n", message);
    }
    else
    {
        int32_t inputs = 0, outputs = 0;
        driver->getChannels(&inputs, &outputs);
        PrintDriver(driver, inputs, outputs);
        status =
            options.benchmark ? Benchmark(driver, options, inputs, outputs) : Stream(driver, options, inputs, outputs);
    }
    if (driver)
        driver->Release();
    std::string error;
    if (!options.trace.empty() && !TraceWrite(options.trace, &error))
        std::fprintf(stderr, "tolvar-asiohost: cannot write %s: %s\n", options.trace.c_str(), error.c_str());
    return status;
}
