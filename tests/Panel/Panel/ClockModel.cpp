#include "tests/Panel/Panel/ClockModel.h"

#include <random>

namespace ClockModel
{
const int32_t kRates[4] = {44100, 48000, 88200, 96000};
const int32_t kBufferSizes[6] = {64, 128, 256, 272, 512, 1024};

std::string StepText(const Step& step)
{
    switch (step.Kind)
    {
    case StepKind::PickClock:
        return step.Value ? "pick the external clock" : "pick the internal clock";
    case StepKind::PickRate:
        return "pick rate " + std::to_string(step.Value);
    case StepKind::PickBufferSize:
        return "pick buffer size " + std::to_string(step.Value);
    case StepKind::SuspendResume:
        return "suspend and resume";
    case StepKind::Rebalance:
        return "rebalance";
    case StepKind::Unplug:
        return "unplug";
    case StepKind::Replug:
        return "replug";
    case StepKind::RestartServer:
        return "restart the server";
    }
    return "?";
}

std::string StepListText(const std::vector<Step>& steps, size_t last)
{
    std::string text;
    for (size_t i = 0; i < last && i < steps.size(); ++i)
        text += (i ? ", " : "") + std::to_string(i + 1) + ". " + StepText(steps[i]);
    return text;
}

Sequence MakeSequence(uint32_t seed, size_t steps, bool streaming)
{
    // The draws are taken as the generator's raw words, so that a seed names the same run
    // whatever standard library built the test.
    std::mt19937 random(seed);
    const auto draw = [&](uint32_t count) { return static_cast<uint32_t>(random() % count); };
    Sequence run;
    run.Seed = seed;
    run.ExternalRate = kRates[draw(4)];
    run.Streaming = streaming;
    Settings state;
    while (run.Steps.size() < steps)
    {
        Step step{StepKind::Replug};
        if (state.Plugged)
        {
            // Picks are the most of it; the clock's the most among them, for the order of
            // switches and power cycles that matters.
            const uint32_t roll = draw(20);
            if (roll < 6)
                step = {StepKind::PickClock, static_cast<int32_t>(draw(2))};
            else if (roll < 9 && (state.Clock || streaming))
                step = {StepKind::PickClock, static_cast<int32_t>(1 - state.Clock)};
            else if (roll < 9)
                step = {StepKind::PickRate, kRates[draw(4)]};
            else if (roll < 11)
                step = {StepKind::PickBufferSize, kBufferSizes[draw(6)]};
            else if (roll < 14)
                step = {StepKind::SuspendResume};
            else if (roll < 16)
                step = {StepKind::Rebalance};
            else if (roll < 18)
                step = {StepKind::Unplug};
            else
                step = {StepKind::RestartServer};
        }
        run.Steps.push_back(step);
        state = After(state, step, run.ExternalRate);
    }
    return run;
}

Settings After(const Settings& before, const Step& step, int32_t externalRate)
{
    Settings after = before;
    switch (step.Kind)
    {
    case StepKind::PickClock:
        after.Clock = step.Value;
        // The external clock brings its rate; back on the internal clock the pedal keeps it.
        if (step.Value)
            after.Rate = externalRate;
        break;
    case StepKind::PickRate:
        after.Rate = step.Value;
        break;
    case StepKind::PickBufferSize:
        after.BufferSize = step.Value;
        break;
    case StepKind::Unplug:
        after.Plugged = false;
        break;
    case StepKind::Replug:
        after.Plugged = true;
        break;
    case StepKind::SuspendResume:
    case StepKind::Rebalance:
    case StepKind::RestartServer:
        break;
    }
    return after;
}
}
