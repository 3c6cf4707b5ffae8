// The clock model: seeded runs of a user's picks of the clock source, the rate and the buffer
// size, among suspends and resumes, rebalances, unplugs and replugs and server restarts, on the
// real stack in device time. After each step has settled, the pedal, the driver, the server's
// stored values, the panel (its engine, and its window in the runs that have one) and an ASIO
// host (in the runs that have one) agree on the settings, and they are what the picks so far
// asked for: nothing else changes them.
//
// CTest runs a fixed set of seeds. TOLVAR_CLOCK_MODEL_SEED=N runs seed N alone, and
// TOLVAR_CLOCK_MODEL_STEPS=M makes its run M steps long, to replay a failure.
#include "tests/Panel/Panel/ClockModel.h"
#include "tests/Panel/Panel/ClockModelStack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
using namespace ClockModel;

// Among them runs that meet each fault found so far early on: 1 and 6 power-cycle the pedal on
// the external clock, 2 and 3 rebalance it, 8 unplugs it while a host streams, and 79 and 189
// switch to the external clock, back, pick another rate and switch to the external clock again.
constexpr uint32_t kFixedSeeds[] = {1, 2, 3, 4, 5, 6, 8, 79, 189};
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
// picks in the panel's window (which is heavy), the others through its engine; every fourth has
// a host streaming all along.
bool WithAsioHost(uint32_t seed)
{
    return seed % 2 == 1;
}
bool WithPanel(uint32_t seed)
{
    return seed % 3 == 0;
}
bool WithStreaming(uint32_t seed)
{
    return seed % 4 == 0;
}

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
    // device's clock moves on, 50 ms at a time, until they agree (60 s of real time at most:
    // the server and the panel's engine run on the real clock); they must still agree after
    // two more seconds of the device's time, past its clock polls, and a second of real time at
    // least, and so must the ASIO host.
    std::vector<std::string> Settle(Stack& stack, const Settings& expected, bool asio, std::vector<Reading>& seen)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<std::string> disagreements;
        do
        {
            if (!stack.StepDeviceTime(50))
                return {"the device host did not step its clock"};
            seen = stack.Read();
            disagreements = Disagreements(expected, seen);
        } while (!disagreements.empty() && std::chrono::steady_clock::now() < deadline);
        if (!disagreements.empty())
            return disagreements;
        // The streaming host streams again, whatever reset the step asked of it.
        if (stack.Streaming() && expected.Plugged)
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
        if (asio && expected.Plugged)
            seen.push_back(stack.ReadAsio());
        disagreements = Disagreements(expected, seen);
        for (std::string& line : disagreements)
            line += " (after agreeing)";
        return disagreements;
    }
};

TEST_P(ClockModelRun, EveryPartShowsWhatTheUserPickedAfterEachStep)
{
    const Sequence run = MakeSequence(GetParam(), StepCount(), WithStreaming(GetParam()));
    const bool asio = WithAsioHost(run.Seed), panel = WithPanel(run.Seed);
    const std::string replay =
        "seed " + std::to_string(run.Seed) + " (replay: TOLVAR_CLOCK_MODEL_SEED=" + std::to_string(run.Seed) +
        "), external clock at " + std::to_string(run.ExternalRate) + " Hz" + (asio ? ", with an ASIO host" : "") +
        (panel ? ", picked in the panel" : "") + (run.Streaming ? ", a host streaming" : "");
    SCOPED_TRACE(replay);
    std::printf("%s\n", replay.c_str());
    Stack stack(run.ExternalRate, panel, run.Streaming);
    ASSERT_TRUE(stack.Start());
    Settings expected;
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
    for (size_t i = 0; i < run.Steps.size(); ++i)
    {
        const Step& step = run.Steps[i];
        std::printf("step %zu: %s\n", i + 1, StepText(step).c_str());
        std::fflush(stdout);
        ASSERT_TRUE(stack.Apply(step)) << "step " << i + 1 << ": " << StepText(step);
        expected = After(expected, step, run.ExternalRate);
        disagreements = Settle(stack, expected, asio, seen);
        ASSERT_TRUE(disagreements.empty())
            << replay << ": after step " << i + 1 << " (" << StepText(step)
            << "; replay with TOLVAR_CLOCK_MODEL_STEPS=" << i + 1 << ") of " << StepListText(run.Steps, i + 1)
            << "\nexpected " << SettingsText(expected) << "\n"
            << testing::PrintToString(disagreements) << ReadingsText(seen);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ClockModelRun, testing::ValuesIn(Seeds()),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });
}
