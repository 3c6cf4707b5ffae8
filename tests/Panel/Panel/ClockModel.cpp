/*
 * Draws a repeatable run of steps from a seed and works out, with no device involved, the settings
 * each step should leave. MakeSequence feeds every step it draws through After and chooses the
 * next one from the outcome, so the generation and the expectation share one set of rules. The
 * same path can be replayed with Start and then After for each step in order. StepText and
 * StepListText put steps into words. No state is kept between calls.
 */
#include "tests/Panel/Panel/ClockModel.h"

#include <random>

namespace ClockModel
{
const int32_t kRates[4] = {44100, 48000, 88200, 96000};
const int32_t kBufferSizes[6] = {64, 128, 256, 272, 512, 1024};

std::string StepText(const Step& step)
{
    const std::string value = std::to_string(step.Value);
    std::string text;
    switch (step.Kind)
    {
    case StepKind::PickClock:
        text = step.Value ? "pick the external clock" : "pick the internal clock";
        break;
    case StepKind::PickRate:
        text = "pick rate " + value;
        break;
    case StepKind::PickBufferSize:
        text = "pick buffer size " + value;
        break;
    case StepKind::SuspendResume:
        text = "suspend and resume";
        break;
    case StepKind::Suspend:
        text = "suspend";
        break;
    case StepKind::Resume:
        text = "resume";
        break;
    case StepKind::Rebalance:
        text = "rebalance";
        break;
    case StepKind::Unplug:
        text = "unplug";
        break;
    case StepKind::Replug:
        text = "replug";
        break;
    case StepKind::RestartServer:
        text = "restart the server";
        break;
    case StepKind::ExternalRate:
        text = "the external clock goes to " + value;
        break;
    case StepKind::LoseExternal:
        text = "the external clock goes";
        break;
    case StepKind::RegainExternal:
        text = "the external clock comes back";
        break;
    case StepKind::StallAtStart:
        text = "start the panel while its server does not answer for " + value + " ms";
        break;
    }
    return step.Loaded ? text + " (every processor busy)" : text;
}

// A `last` beyond the list is clipped to its end, and 0 gives an empty text. With `last` = 2 the
// text names the steps at index 0 and 1, as 1 and 2.
std::string StepListText(const std::vector<Step>& steps, size_t last)
{
    std::string text;
    for (size_t i = 0; i < last && i < steps.size(); ++i)
        text += (i ? ", " : "") + std::to_string(i + 1) + ". " + StepText(steps[i]);
    return text;
}

Sequence MakeSequence(uint32_t seed, size_t steps, bool streaming, bool longStalls)
{
    // The draws are taken as the generator's raw words, so that a seed names the same run
    // whatever standard library built the test.
    std::mt19937 random(seed);
    // Each call takes one word from the generator, so adding, dropping or reordering a draw shifts
    // what every later draw of the same seed yields. `count` must not be 0.
    const auto draw = [&](uint32_t count) { return static_cast<uint32_t>(random() % count); };
    Sequence run;
    run.Seed = seed;
    run.ExternalRate = kRates[draw(4)];
    run.Streaming = streaming;
    Settings state = Start(run);
    bool stalledLong = false;
    while (run.Steps.size() < steps)
    {
        // The picks the panel offers now: the rate only on the internal clock and while no host
        // streams.
        const auto pick = [&](uint32_t roll) -> Step {
            if (roll < 3)
                return {StepKind::PickClock, static_cast<int32_t>(draw(2))};
            // Where no rate is offered, rolls 3 and 4 switch the source for certain (1 - 0 is 1, 1
            // - 1 is 0), while rolls 0 to 2 may pick the one already chosen.
            if (roll < 5 && (state.Clock || streaming))
                return {StepKind::PickClock, static_cast<int32_t>(1 - state.Clock)};
            if (roll < 5)
                return {StepKind::PickRate, kRates[draw(4)]};
            return {StepKind::PickBufferSize, kBufferSizes[draw(6)]};
        };
        // An unplugged pedal leaves no choice: the step stays Replug, so it directly follows each
        // Unplug that does not end the run.
        Step step{StepKind::Replug};
        if (state.Plugged && state.PoweredDown)
        {
            // Two rolls in eight resume the pedal; the other six are picks, which After refuses in
            // this state.
            const uint32_t roll = draw(8);
            step = roll < 6 ? pick(roll) : Step{StepKind::Resume};
        }
        else if (state.Plugged)
        {
            // Picks are the most of it; the clock's the most among them, for the order of
            // switches and power cycles that matters.
            const uint32_t roll = draw(32);
            // Halving 0 to 13 gives pick its rolls 0 to 6, two chances each: 6 in 32 for the
            // clock, 4 for the rate (or a switch of the clock) and 4 for the buffer size.
            if (roll < 14)
                step = pick(roll / 2);
            else if (roll < 17)
                step = {StepKind::SuspendResume};
            else if (roll < 19)
                step = {StepKind::Suspend};
            else if (roll < 21)
                step = {StepKind::Rebalance};
            else if (roll < 23)
                step = {StepKind::Unplug};
            else if (roll < 25)
                step = {StepKind::RestartServer};
            else if (roll < 29)
            {
                // Another rate, or the clock lost or back.
                const int32_t other = kRates[draw(4)];
                // With the external clock at 48000, roll 25 and a draw of 96000 change its rate; a
                // draw of 48000 would change nothing, so the signal is toggled instead, as for
                // rolls 27 and 28.
                if (roll < 27 && other != state.ExternalRate)
                    step = {StepKind::ExternalRate, other};
                else
                    step = {state.ExternalValid ? StepKind::LoseExternal : StepKind::RegainExternal};
            }
            else if (roll < 30)
                step = {StepKind::StallAtStart, static_cast<int32_t>(1000 + 1000 * draw(3))};
            else if (longStalls && !stalledLong)
            {
                step = {StepKind::StallAtStart, kLongStallMs};
                // One long stall a run at most: later rolls of 30 or 31 become picks.
                stalledLong = true;
            }
            else
                step = pick(draw(7));
        }
        // One step in twelve runs while every processor is busy (which slows whatever else
        // the machine runs meanwhile too).
        step.Loaded = draw(12) == 0;
        run.Steps.push_back(step);
        state = After(state, step);
    }
    return run;
}

Settings Start(const Sequence& run)
{
    Settings settings;
    settings.ExternalRate = run.ExternalRate;
    return settings;
}

Settings After(const Settings& before, const Step& step)
{
    Settings after = before;
    // The external clock brings its rate while it is chosen and gives one.
    const auto follow = [&] {
        if (after.Clock && after.ExternalValid)
            after.Rate = after.ExternalRate;
    };
    switch (step.Kind)
    {
    case StepKind::PickClock:
        if (after.PoweredDown)
            break;
        after.Clock = step.Value;
        // Going back to the internal clock restores no earlier rate: picking an external clock at
        // 96000 sets Rate to 96000, and picking the internal one then leaves it there.
        follow();
        break;
    case StepKind::PickRate:
        // The source is not checked here; MakeSequence draws no rate while the external clock is
        // chosen.
        if (!after.PoweredDown)
            after.Rate = step.Value;
        break;
    case StepKind::PickBufferSize:
        if (!after.PoweredDown)
            after.BufferSize = step.Value;
        break;
    case StepKind::Suspend:
        after.PoweredDown = true;
        break;
    case StepKind::Resume:
        after.PoweredDown = false;
        break;
    case StepKind::Unplug:
        after.Plugged = false;
        break;
    case StepKind::Replug:
        after.Plugged = true;
        break;
    case StepKind::ExternalRate:
        after.ExternalRate = step.Value;
        // A rate that changes while the signal is lost is only remembered: chosen at 48000, lost,
        // then moved to 88200, the clock leaves Rate at 48000 until RegainExternal applies the new
        // one.
        follow();
        break;
    case StepKind::LoseExternal:
        after.ExternalValid = false;
        break;
    case StepKind::RegainExternal:
        after.ExternalValid = true;
        follow();
        break;
    case StepKind::SuspendResume:
    case StepKind::Rebalance:
    case StepKind::RestartServer:
    case StepKind::StallAtStart:
        break;
    }
    return after;
}
}
