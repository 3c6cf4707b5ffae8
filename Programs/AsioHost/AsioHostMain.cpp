// tolvar-asiohost: a small ASIO host. Loads a driver through the COM substitute, opens it,
// streams for a given time while playing its test signal on every output, records the inputs
// (to WAV files if asked), and reports rate, buffer size, latencies and every callback it saw.
// With the pedal looping its outputs to its inputs (output i to input i) it checks that each
// input carried its own output's signal back sample for sample at one latency.
//
//   tolvar-asiohost [--register LIBRARY] [--clsid {GUID}] [--seconds S] [--buffer FRAMES]
//                   [--rate HZ] [--rate-change HZ] [--wav FILE] [--stepped] [--verify]
//                   [--trace FILE] [--load] [--audio-cpus] [--late EVERY:MS] [--stall MS]
//   tolvar-asiohost --benchmark [SECONDS] [--register LIBRARY] [--clsid {GUID}] [--trace FILE] [--load]
//                   [--json FILE] [--audio-cpus]
//
// --register records LIBRARY as the class's in-process server first, as an installation does.
// --stepped runs in device time: the host advances tolvar-devhost's stepped clock itself, in
// steps that fit the buffer, and keeps pace with the buffer switches. --rate-change changes the
// rate half way through; the recording and its checks go on at the new rate. --wav writes what
// was captured at each rate to a file of that rate (Recording.h names them). --verify makes
// the exit status say whether the run was sound: the rate and buffer size asked for taken, the
// stream never stalled, every buffer switch in turn, every input carrying its own output's
// signal unbroken at a latency within a millisecond of the reported one, before and after a
// rate change.
// --benchmark measures, in real time, the round-trip latency per buffer size from 32 to 1024
// frames against the latency the driver reports, and the breaks in the looped signal (missed
// buffer switches), SECONDS (default 60) per size. --load keeps every core busy at normal
// priority meanwhile; --json writes the table to FILE as well. --trace writes the host's side of
// the real-time path (the driver's streaming thread waking, the host's callback, the half
// reaching the driver) to FILE, after a summary of each stage's lateness; a real-time run that
// was not sound names its latest stage.
// --late EVERY:MS makes the host late by a schedule: every EVERY ms of the stream one buffer
// switch gives its half back MS ms late (of device time with --stepped); the frames at which
// the host was told of a break (a resync request, a position that jumped, a reset) are listed
// with each file. --stall MS: no buffer switch for MS ms (200 unless given) is a stall.
// --audio-cpus runs the driver's streaming thread on the processors kept for the audio, where
// the device host's threads run (RealtimeCpus.h); not with --stepped.
// A reset the driver asks for while streaming (its device stopped or went) is answered as a
// host answers it: the driver is let go and made anew, every 100 ms until it opens a device,
// and streams again; the checks cover the stream after the last reset, the files keep all.
// SIGINT or SIGTERM ends a streaming run early, its files closed whole, then the program by it.
// Exit status: 0 success, 1 a check failed (with --verify), a file asked for was not written or
// the report did not reach the standard output, 2 a wrong command line, or the driver could not be loaded or started as asked.
#include "Programs/AsioHost/BusyLoad.h"
#include "Programs/AsioHost/DeviceHostClock.h"
#include "Programs/AsioHost/HostOptions.h"
#include "Programs/AsioHost/HostSession.h"
#include "Programs/AsioHost/OutputFile.h"
#include "Programs/AsioHost/Recording.h"
#include "Programs/AsioHost/SteppedPacer.h"
#include "Programs/AsioHost/StreamWatch.h"
#include "Programs/AsioHost/Verdict.h"
#include "Platform/Com/ComClient.h"
#include "Platform/Core/Realtime.h"
#include "Platform/Core/RealtimeCpus.h"
#include "Platform/Core/RealtimeTrace.h"
#include "Platform/Core/StandardOutput.h"
#include "Platform/Text/TextConversion.h"

#include "BenchmarkTable.h"

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Three events a half at 32 frames for a minute, and room to spare.
constexpr size_t kTraceEventsPerThread = 1 << 19;
// Real time between the host's looks at its stream.
constexpr auto kLookInterval = std::chrono::milliseconds(20);

// SIGINT or SIGTERM, once one came: the run ends as if its time were up, its files closed whole,
// and the program then ends by that signal.
volatile std::sig_atomic_t gStopSignal = 0;

void StopRun(int signal)
{
    gStopSignal = signal;
}

// A rate as the user wrote it: whole hertz without decimals, others with as many as they need.
std::string RateText(double rate)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.15g Hz", rate);
    return text;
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

// Records LIBRARY as the class's in-process server, as an installation does; false, said, when
// it could not be recorded (the driver made then would be another library's).
bool RegisterLibrary(const HostOptions& options)
{
    std::u16string path = Platform::Utf8ToUtf16(options.library.c_str(), options.library.size());
    if (Platform::RegisterInprocServer(options.clsid, path.c_str(), u"ASIO driver") == 0)
        return true;
    std::fprintf(stderr, "tolvar-asiohost: cannot register %s\n", options.library.c_str());
    return false;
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

// Real time for `seconds`, the session's captures taken in meanwhile.
void StreamFor(double seconds, HostSession& session, Recording& recording)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for(kLookInterval);
        session.Drain(recording);
    }
}

int Benchmark(IASIO* driver, const HostOptions& options, int32_t inputs, int32_t outputs)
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
        HostSession session(driver, inputs, outputs, frames, 1, rate);
        if (session.CreateBuffers() != ASE_OK || driver->start() != ASE_OK)
        {
            std::printf("%8d %14s\n", frames, "refused");
            rows.push_back({{"frames", double(frames)}, {"measured", std::string("refused")}});
            driver->disposeBuffers();
            continue;
        }
        Recording recording("");
        std::string unused;
        recording.Begin(rate, session.CapturedInputs(), outputs, 0, &unused);
        StreamFor(options.benchmarkSeconds, session, recording);
        driver->stop();
        session.Drain(recording);
        // A switch was missed where a half came twice or the position skipped.
        HostSession::Report report = session.Snapshot();
        uint64_t missed = report.halfRepeats + report.positionJumps;
        int32_t inputLatency = 0, outputLatency = 0;
        driver->getLatencies(&inputLatency, &outputLatency);
        driver->disposeBuffers();
        const std::vector<LoopResult>& loops = recording.Stretches().back().loops;
        const double reported = inputLatency + outputLatency;
        if (loops.empty() || !loops[0].found)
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

void HoldInRealTime(HostSession&, double lateMs)
{
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(lateMs));
}

// The host's side of a stream, its buffers made by the driver, late by the schedule asked for;
// null (and *error) when the driver refused them.
std::unique_ptr<HostSession> MakeSession(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames, double rate,
                                         const HostOptions& options, ASIOError* error)
{
    auto session = std::make_unique<HostSession>(driver, inputs, outputs, frames, inputs, rate);
    *error = session->CreateBuffers();
    if (*error != ASE_OK)
    {
        driver->disposeBuffers();
        return nullptr;
    }
    const double every = options.lateEveryMs * rate / 1000;
    if (every >= 1 && std::isfinite(every))
        session->BeLate(static_cast<uint64_t>(every), options.lateMs,
                        options.stepped ? &HostSession::HoldInDeviceTime : &HoldInRealTime);
    return session;
}

// What a host does when its driver asks for a reset (the device stopped or went): the stream
// stopped and what it captured taken, the driver let go and made anew, until it opens a device
// and streams with the same buffer size (and `rate`, when given) again. `pause` lets a while
// pass between tries and answers false once the run's time is up.
bool ReopenAfterReset(IASIO*& driver, const HostOptions& options, double rate, int32_t frames,
                      std::unique_ptr<HostSession>& session, Recording& recording, const std::function<bool()>& pause)
{
    session->StopHolding();
    driver->stop();
    session->Drain(recording);
    driver->disposeBuffers();
    session.reset();
    driver->Release();
    driver = nullptr;
    while (pause())
    {
        IASIO* candidate = CreateDriver(options.clsid, /*quiet*/ true);
        if (!candidate)
            continue;
        if (candidate->init(nullptr))
        {
            if (rate > 0)
                candidate->setSampleRate(rate);
            int32_t inputs = 0, outputs = 0;
            candidate->getChannels(&inputs, &outputs);
            ASIOSampleRate rate = 0;
            candidate->getSampleRate(&rate);
            ASIOError refused = ASE_OK;
            session = MakeSession(candidate, inputs, outputs, frames, rate, options, &refused);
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

// The checks once the stream has stopped: what the callbacks saw, what each input carried, the
// latency against the reported one, the rates against those asked for.
// `changeInSession`: the rate was changed in the stream judged (not in one a reset ended since).
void JudgeRun(IASIO* driver, const HostOptions& options, const HostSession::Report& report, Recording& recording,
              size_t judgedFrom, uint64_t switchesBeforeChange, bool rateChanged, bool changeInSession,
              Verdict& verdict)
{
    if (report.switches == 0)
        verdict.Fault("no buffer switch came");
    if (report.halfRepeats + report.positionJumps)
        verdict.Fault(std::to_string(report.halfRepeats + report.positionJumps) +
                      " buffer switches missed (a half delivered twice or a position skipped)");
    if (report.lostBuffers)
        verdict.Fault("the host fell behind: " + std::to_string(report.lostBuffers) + " buffers not kept");
    ASIOSampleRate now = 0;
    driver->getSampleRate(&now);
    if (rateChanged)
        std::printf("sample rate now: %.0f\n", now);
    if (changeInSession)
    {
        uint64_t after = report.switches - switchesBeforeChange;
        std::printf("buffer switches after the rate change: %llu\n", static_cast<unsigned long long>(after));
        if (after == 0)
            verdict.Fault("no buffer switch after the rate change");
        if (report.rateChanges.empty())
            verdict.Fault("no sampleRateDidChange after the rate change");
        if (report.rateChangeFlags == 0)
            verdict.Fault("no buffer flagged kSampleRateChanged after the rate change");
    }
    const double asked = rateChanged ? options.rateChange : options.rate;
    if (asked > 0 && now != asked)
        verdict.Fault("the driver runs at " + RateText(now) + ", not the " + RateText(asked) + " asked for");

    const std::vector<Recording::Stretch>& stretches = recording.Stretches();
    for (size_t i = judgedFrom; i < stretches.size(); ++i)
    {
        PrintStretch(stretches[i]);
        JudgeStretch(stretches[i], verdict);
    }
    if (rateChanged && (stretches.size() <= judgedFrom || stretches.back().rate != options.rateChange))
        verdict.Fault("nothing was captured at " + RateText(options.rateChange) + " after the rate change");

    // The driver's figure once the stream has run (its safety lag is known by then), against
    // what came back at the end: within a millisecond.
    int32_t inputLatency = 0, outputLatency = 0;
    driver->getLatencies(&inputLatency, &outputLatency);
    const int64_t reported = inputLatency + outputLatency;
    std::printf("reported round trip: %lld frames\n", static_cast<long long>(reported));
    if (stretches.size() > judgedFrom)
        for (const LoopResult& loop : stretches.back().loops)
            if (loop.found && std::llabs(loop.lastLatency - reported) > static_cast<long long>(now / 1000))
                verdict.Fault("input " + std::to_string(loop.input) +
                              ": the reported latency is more than a "
                              "millisecond off the " +
                              std::to_string(loop.lastLatency) + " frames measured");
}

// Closes the recording's files, each said with what it holds; false when one was not written.
bool CloseFiles(Recording& recording, Verdict& verdict)
{
    bool written = true;
    for (const Recording::File& file : recording.Close())
    {
        if (!file.error.empty())
        {
            std::printf("cannot write %s: %s\n", file.path.c_str(), file.error.c_str());
            verdict.Fault(file.path + " not written");
            written = false;
            continue;
        }
        std::printf("recorded inputs written to %s: %llu frames at %.0f Hz\n", file.path.c_str(),
                    static_cast<unsigned long long>(file.frames), file.rate);
        if (!file.told.empty())
        {
            std::printf("breaks told in %s at frames:", file.path.c_str());
            for (uint64_t frame : file.told)
                std::printf(" %llu", static_cast<unsigned long long>(frame));
            std::printf("\n");
        }
    }
    return written;
}

int Stream(IASIO*& driver, const HostOptions& options, int32_t inputs, int32_t outputs)
{
    if (options.rate > 0)
    {
        ASIOError set = driver->setSampleRate(options.rate);
        if (set != ASE_OK)
        {
            std::printf("sample rate %s: refused by the driver (%d)\n", RateText(options.rate).c_str(), set);
            return 2;
        }
    }
    ASIOSampleRate rate = 0;
    driver->getSampleRate(&rate);
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
    const int32_t frames = options.buffer > 0 ? options.buffer : preferred;
    ASIOError created = ASE_OK;
    std::unique_ptr<HostSession> session = MakeSession(driver, inputs, outputs, frames, rate, options, &created);
    if (!session)
    {
        std::fprintf(stderr, "tolvar-asiohost: buffer size %d frames: refused by the driver (%d)\n", frames, created);
        return 2;
    }
    int32_t inputLatency = 0, outputLatency = 0;
    driver->getLatencies(&inputLatency, &outputLatency);
    std::printf("streaming: %d frames per buffer at %.0f Hz; latencies: input %d, output %d frames\n", frames, rate,
                inputLatency, outputLatency);
    Recording recording(options.wav);
    std::string error;
    if (!recording.Begin(rate, session->CapturedInputs(), outputs, 0, &error))
    {
        std::fprintf(stderr, "tolvar-asiohost: %s\n", error.c_str());
        driver->disposeBuffers();
        return 2;
    }
    if ((created = driver->start()) != ASE_OK)
    {
        std::fprintf(stderr, "tolvar-asiohost: the driver refused to start (%d)\n", created);
        driver->disposeBuffers();
        return 2;
    }

    std::unique_ptr<BusyLoad> load;
    if (options.load)
        load = std::make_unique<BusyLoad>(std::thread::hardware_concurrency());
    Verdict verdict;
    StreamWatch watch(options.stallMs);
    bool stalled = false;
    double changeAtMs = options.rateChange > 0 ? options.seconds * 500 : -1;
    uint64_t switchesBeforeChange = 0;
    bool rateChanged = false;
    // The driver made anew after a reset streams at the new rate from its start: its stream has no
    // change of rate to be told of, and its switches are counted from 0.
    bool changeInSession = false;
    size_t judgedFrom = 0; // the stretches after the last reset
    auto changeRate = [&] {
        changeAtMs = -1;
        switchesBeforeChange = session->Switches();
        ASIOError changed = driver->setSampleRate(options.rateChange);
        std::printf("rate change to %s: %s\n", RateText(options.rateChange).c_str(),
                    changed == ASE_OK ? "accepted" : "refused");
        if (changed != ASE_OK)
            verdict.Fault("the rate change to " + RateText(options.rateChange) + " was refused");
        else
        {
            rate = options.rateChange;
            session->AwaitNewRate();
        }
        rateChanged = changeInSession = changed == ASE_OK;
    };
    // The checks start again with the stream of a driver made anew.
    auto reset = [&](double nowMs, const std::function<bool()>& pause) {
        std::printf("reset requested at %.0f ms: the driver is made anew\n", nowMs);
        const double asked = rateChanged ? options.rateChange : options.rate;
        bool reopened = ReopenAfterReset(driver, options, asked, frames, session, recording, pause);
        if (reopened)
        {
            driver->getSampleRate(&rate);
            driver->getChannels(&inputs, &outputs);
            judgedFrom = recording.StretchCount();
            changeInSession = false;
            std::string unsaid; // a file that could not be made is said as the recording closes
            recording.Begin(rate, session->CapturedInputs(), outputs, 0, &unsaid);
            recording.Tell(); // where the stream of the driver made anew begins
            std::printf("streaming again after the reset\n");
        }
        else
            std::printf("the driver did not stream again before the end\n");
        return reopened;
    };
    auto stall = [&](double nowMs) {
        stalled = !watch.Observe(nowMs, session->Switches()) && !session->ResetRequested();
        return stalled;
    };
    if (options.stepped)
    {
        DeviceHostClock clock;
        SteppedPacer pacer(clock, *session);
        pacer.Restart(rate);
        watch.Restart(0, session->Switches());
        // Device time goes on while no device streams: 100 ms between tries.
        auto pause = [&] {
            for (int ms = 0; ms < 100; ++ms)
                if (!pacer.StepClock())
                    return false;
            return pacer.NowMs() < options.seconds * 1000 && !gStopSignal;
        };
        while (pacer.NowMs() < options.seconds * 1000 && !gStopSignal)
        {
            if (changeAtMs >= 0 && pacer.NowMs() >= changeAtMs)
            {
                changeRate();
                pacer.Restart(rate);
                watch.Restart(pacer.NowMs(), session->Switches());
            }
            if (session->ResetRequested())
            {
                if (!reset(pacer.NowMs(), pause))
                    break;
                pacer.Restart(*session, rate);
                watch.Restart(pacer.NowMs(), session->Switches());
            }
            if (!pacer.Step())
            {
                verdict.Fault("the device host stopped answering at " + std::to_string(std::lround(pacer.NowMs())) +
                              " ms of device time");
                break;
            }
            session->Drain(recording);
            if (stall(pacer.NowMs()))
                break;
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
            return elapsedMs() < options.seconds * 1000 && !gStopSignal;
        };
        watch.Restart(0, session->Switches());
        while (elapsedMs() < options.seconds * 1000 && !gStopSignal)
        {
            if (changeAtMs >= 0 && elapsedMs() >= changeAtMs)
            {
                changeRate();
                watch.Restart(elapsedMs(), session->Switches());
            }
            if (session->ResetRequested())
            {
                if (!reset(elapsedMs(), pause))
                    break;
                watch.Restart(elapsedMs(), session->Switches());
            }
            std::this_thread::sleep_for(kLookInterval);
            session->Drain(recording);
            if (stall(elapsedMs()))
                break;
        }
    }
    if (gStopSignal)
    {
        const std::string by = gStopSignal == SIGINT ? "SIGINT" : "SIGTERM";
        std::printf("stopped by %s before the run's time was up\n", by.c_str());
        verdict.Fault("the run was stopped by " + by + " before its time was up");
    }
    if (stalled)
    {
        std::printf("the stream stalled at %.0f ms%s\n", watch.LastSwitchMs(),
                    options.stepped ? " of device time" : "");
        verdict.Fault("the stream stalled at " + std::to_string(std::lround(watch.LastSwitchMs())) + " ms");
    }
    if (!driver)
        verdict.Fault("the driver did not stream again after a reset");
    else
    {
        session->StopHolding();
        driver->stop();
        session->Drain(recording);
        load.reset();
        HostSession::Report report = session->Snapshot();
        PrintReport(report);
        JudgeRun(driver, options, report, recording, judgedFrom, switchesBeforeChange, rateChanged, changeInSession,
                 verdict);
        driver->disposeBuffers();
    }
    bool written = CloseFiles(recording, verdict);
    std::printf("%s\n", verdict.ResultLine().c_str());
    if (!verdict.Sound() && !options.stepped)
        PrintLateStages(frames * 1000.0 / rate);
    return (options.verify && !verdict.Sound()) || !written ? 1 : 0;
}

int Run(const HostOptions& options)
{
    // The host's side of the trace; a real-time run records it anyway, to say where it broke.
    if (!options.trace.empty() || !options.stepped)
        TraceStart(kTraceEventsPerThread);
    // The driver's streaming thread and the host's callbacks never wait for a page (best
    // effort; the driver asks real-time priority for that thread itself), and that thread
    // joins the device host's on the audio processors when asked.
    LockProcessMemory();
    UseAudioCpus(options.audioCpus && !options.stepped);
    if (!options.library.empty() && !RegisterLibrary(options))
        return 2;
    IASIO* driver = CreateDriver(options.clsid, /*quiet*/ false);
    if (!driver)
        return 2;
    int status = 2;
    if (!driver->init(nullptr))
    {
        char message[128] = {};
        driver->getErrorMessage(message);
        std::fprintf(stderr, "tolvar-asiohost: init failed: %s\n", message);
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
    {
        std::fprintf(stderr, "tolvar-asiohost: cannot write %s: %s\n", options.trace.c_str(), error.c_str());
        status = status ? status : 1;
    }
    return status;
}
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
    {
        PrintHostUsage(stdout);
        return Platform::ExitStatusAfterOutput("tolvar-asiohost", 0);
    }
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(argc, argv, options, &error))
    {
        std::fprintf(stderr, "tolvar-asiohost: %s\n", error.c_str());
        PrintHostUsage(stderr);
        return 2;
    }
    for (const std::string* path : {&options.wav, &options.trace, &options.json})
        if (!path->empty() && !FitsOutputFile(*path, &error))
        {
            std::fprintf(stderr, "tolvar-asiohost: cannot write %s: %s\n", path->c_str(), error.c_str());
            return 2;
        }
    // The trace is written as the host ends: over a recording, it would take its place.
    if (!options.wav.empty() && !options.trace.empty() && Recording::NamesItsFile(options.wav, options.trace))
    {
        std::fprintf(stderr, "tolvar-asiohost: --trace %s: the recording's file\n", options.trace.c_str());
        return 2;
    }
    // A file that would pass the size the process may write is a write that fails, named, not
    // the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int signal : {SIGINT, SIGTERM})
        std::signal(signal, StopRun);
    try
    {
        int status = Run(options);
        if (gStopSignal)
        {
            std::fflush(stdout);
            std::signal(gStopSignal, SIG_DFL);
            std::raise(gStopSignal);
        }
        // The report is what the host is run for: one that did not reach the output fails the run.
        return Platform::ExitStatusAfterOutput("tolvar-asiohost", status);
    }
    catch (const std::exception& failure)
    {
        // Out of memory or threads: the driver's threads may still run, so the program ends
        // without unwinding what they use.
        std::fprintf(stderr, "tolvar-asiohost: %s\n",
                     dynamic_cast<const std::bad_alloc*>(&failure) ? "out of memory" : failure.what());
        std::fflush(stdout);
        std::_Exit(2);
    }
}
