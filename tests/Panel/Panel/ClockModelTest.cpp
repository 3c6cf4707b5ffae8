// The clock model: seeded runs of a user's picks of the clock source, the rate and the buffer
// size, among suspends and resumes (and picks while the pedal is powered down), rebalances,
// unplugs and replugs, server restarts, changes and losses of the external clock's rate, and
// panels started while their server does not answer, some of the steps while every processor
// is busy, on the real stack in device time. After each step has settled, the pedal, the driver,
// the server's stored values, the panel (its engine, and what its controls show) and an ASIO host
// (in the runs that have one) agree on the settings, and they are what the picks so far asked
// for: nothing else changes them.
//
// CTest runs a fixed set of seeds. TOLVAR_CLOCK_MODEL_SEED=N runs seed N alone, and
// TOLVAR_CLOCK_MODEL_STEPS=M makes its run M steps long, to replay a failure.
#include "tests/Panel/Panel/ClockModel.h"
#include "tests/Panel/Panel/ClockModelStack.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using namespace ClockModel;

// Seeds that meet each fault found so far: before their mends, 1, 2, 4, 10, 12, 17, 21, 23, 24,
// 30, 31 and 32 showed a pick made while the pedal was powered down as made (2 and 12 a clock
// source within four steps, 17 a rate, 30 a buffer size), and 11, 19 and 27 never showed the
// pedal in a panel started while its server did not answer. 8 changes the external clock's rate
// under a streaming host, 10 loses the clock the pedal runs on, 16 power-cycles and rebalances
// the pedal on the external clock under a streaming host, 25 unplugs it on the external clock.
#ifdef TOLVAR_CLOCK_MODEL_SANITIZED
// A sanitizer's build runs each seed some three times slower: the seeds that meet the faults
// and the external clock's changes early.
constexpr uint32_t kFixedSeeds[] = {2, 8, 10, 11, 12, 17, 30};
#else
constexpr uint32_t kFixedSeeds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
#endif
constexpr size_t kDefaultSteps = 12;

std::vector<uint32_t> Seeds()
{
    if (const char* seed = std::getenv("TOLVAR_CLOCK_MODEL_SEED"))
        return {static_cast<uint32_t>(std::strtoul(seed, nullptr, 10))};
    return std::vector<uint32_t>(std::begin(kFixedSeeds), std::end(kFixedSeeds));
}

size_t StepCount()
{
    const char* steps = std::getenv("TOLVAR_CLOCK_MODEL_STEPS");
    return steps ? std::strtoul(steps, nullptr, 10) : kDefaultSteps;
}

// Every other seed has an ASIO host look at the driver after each step; every third the user
// picks in the panel's drop-downs (which is heavy), the others through its engine; every fourth
// has a host streaming all along; every eighth may start a panel while the server does not
// answer for longer than the library's first connection waits (which takes half a minute).
bool WithAsioHost(uint32_t seed)
{
    return seed % 2 == 1;
}
bool PickInPanel(uint32_t seed)
{
    return seed % 3 == 0;
}
bool WithStreaming(uint32_t seed)
{
    return seed % 4 == 0;
}
bool WithLongStalls(uint32_t seed)
{
    return seed % 8 == 3;
}

// A step that ends the engine's connection by itself: the server killed, or a panel started anew.
bool DropsTheConnection(const Step& step)
{
    return step.Kind == StepKind::RestartServer || step.Kind == StepKind::StallAtStart;
}

bool IsPick(const Step& step)
{
    return step.Kind == StepKind::PickClock || step.Kind == StepKind::PickRate || step.Kind == StepKind::PickBufferSize;
}

// Every processor busy while it lives: as many spinning processes as there are processors.
class ProcessorLoad
{
public:
    ProcessorLoad()
    {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            mSpinners.push_back(std::make_unique<TestSupport::ChildProcess>(
                "/bin/sh", std::vector<std::string>{"-c", "while :; do :; done"}));
    }

private:
    std::vector<std::unique_ptr<TestSupport::ChildProcess>> mSpinners;
};

std::string ReadingsText(const std::vector<Reading>& readings)
{
    std::string text;
    for (const Reading& reading : readings)
        text += "\n  " + ReadingText(reading);
    return text;
}

class ClockModelRun : public testing::TestWithParam<uint32_t>
{
protected:
    // What disagrees once the step has settled: the cheap readings are taken while the
    // device's clock moves on, 50 ms at a time, each with a pass of the panel, until they agree
    // (1,200 passes, a minute of the device's time, and a minute of real time at least: the
    // library's reconnection waits in real time, which a busy machine stretches); they must
    // still agree after two more seconds of the device's time, past its clock polls, and a
    // second of real time at least, and so must the ASIO host.
    std::vector<std::string> Settle(Stack& stack, const Settings& expected, bool asio, std::vector<Reading>& seen)
    {
        constexpr int kPasses = 1200;
        const auto minimum = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<std::string> disagreements;
        int pass = 0;
        do
        {
            if (!stack.StepDeviceTime(50))
                return {"the device host did not step its clock"};
            seen = stack.Read();
            disagreements = Disagreements(expected, seen);
        } while (!disagreements.empty() && (++pass < kPasses || std::chrono::steady_clock::now() < minimum));
        if (!disagreements.empty())
            return disagreements;
        // The streaming host streams again, whatever reset the step asked of it (a program of
        // its own, which gets a minute of real time for it).
        if (stack.Streaming() && expected.Plugged && !expected.PoweredDown)
        {
            const unsigned long long played = stack.FramesPlayed();
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (stack.FramesPlayed() <= played)
            {
                stack.StartStreaming();
                if (std::chrono::steady_clock::now() > limit || !stack.StepDeviceTime(50))
                    return {"the streaming host does not stream"};
            }
        }
        // A late write of the server's would come in real time.
        const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (int step = 0; step < 40 || std::chrono::steady_clock::now() < held; ++step)
            if (!stack.StepDeviceTime(50))
                return {"the device host did not step its clock"};
        seen = stack.Read();
        if (asio && expected.Plugged && !expected.PoweredDown)
            seen.push_back(stack.ReadAsio());
        disagreements = Disagreements(expected, seen);
        for (std::string& line : disagreements)
            line += " (after agreeing)";
        return disagreements;
    }
};

TEST_P(ClockModelRun, EveryPartShowsWhatTheUserPickedAfterEachStep)
{
    const uint32_t seed = GetParam();
    const Sequence run = MakeSequence(seed, StepCount(), WithStreaming(seed), WithLongStalls(seed));
    const bool asio = WithAsioHost(seed), inPanel = PickInPanel(seed);
    const std::string replay = "seed " + std::to_string(seed) +
                               " (replay: TOLVAR_CLOCK_MODEL_SEED=" + std::to_string(seed) + "), external clock at " +
                               std::to_string(run.ExternalRate) + " Hz" + (asio ? ", with an ASIO host" : "") +
                               (inPanel ? ", picked in the panel" : "") + (run.Streaming ? ", a host streaming" : "");
    SCOPED_TRACE(replay);
    std::printf("%s\n", replay.c_str());
    Stack stack(run.ExternalRate, inPanel, run.Streaming);
    ASSERT_TRUE(stack.Start());
    Settings expected = Start(run);
    std::vector<Reading> seen;
    std::vector<std::string> disagreements;
    for (bool streaming : {false, run.Streaming})
    {
        if (streaming)
            stack.StartStreaming();
        disagreements = Settle(stack, expected, asio, seen);
        ASSERT_TRUE(disagreements.empty())
            << "at the start: " << testing::PrintToString(disagreements) << ReadingsText(seen);
    }
    unsigned drops = stack.ConnectionDrops(), made = 0, repeated = 0;
    for (size_t i = 0; i < run.Steps.size(); ++i)
    {
        const Step& step = run.Steps[i];
        std::printf("step %zu: %s\n", i + 1, StepText(step).c_str());
        std::fflush(stdout);
        expected = After(expected, step);
        {
            std::optional<ProcessorLoad> load;
            if (step.Loaded)
                load.emplace();
            ASSERT_TRUE(stack.Apply(step)) << "step " << i + 1 << ": " << StepText(step);
            disagreements = Settle(stack, expected, asio, seen);
            // The engine's connection lost under the step (not by it) was made again: what the
            // engine holds then is a fresh read, which would hide a value left stale. The step is
            // made again from there (a pick picked again) and checked anew.
            for (unsigned now; (now = stack.ConnectionDrops()) != drops; drops = now)
            {
                if (DropsTheConnection(step))
                {
                    made += now - drops;
                    continue;
                }
                ASSERT_LT(++repeated, 4u) << "the panel's engine keeps losing its connection";
                std::printf("step %zu: the panel's engine lost its connection; the step is made again\n", i + 1);
                if (IsPick(step))
                {
                    ASSERT_TRUE(stack.Apply(step)) << "step " << i + 1 << " again: " << StepText(step);
                }
                disagreements = Settle(stack, expected, asio, seen);
            }
        }
        ASSERT_TRUE(disagreements.empty())
            << replay << ": after step " << i + 1 << " (" << StepText(step)
            << "; replay with TOLVAR_CLOCK_MODEL_STEPS=" << i + 1 << ") of " << StepListText(run.Steps, i + 1)
            << "\nexpected " << SettingsText(expected) << "\n"
            << testing::PrintToString(disagreements) << ReadingsText(seen);
    }
    std::printf("the panel's engine lost its connection %u times under the steps that end it, %u under others\n", made,
                repeated);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ClockModelRun, testing::ValuesIn(Seeds()),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });
}
