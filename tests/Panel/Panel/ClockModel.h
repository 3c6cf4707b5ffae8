#pragma once
// The model of what a user's picks leave on the pedal: a seeded sequence of steps (picks of the
// clock source, the rate and the buffer size, and what happens to the pedal and its server
// meanwhile) and, after each, the settings every part of the stack must then show. Only a pick
// changes a setting: a power cycle, a rebalance, an unplug and replug or a server restart
// leaves them as the user left them.
#include <cstdint>
#include <string>
#include <vector>

namespace ClockModel
{
enum class StepKind
{
    PickClock,      // the source: 0 internal, 1 the external clock
    PickRate,       // a rate of the internal clock, Hz
    PickBufferSize, // frames
    SuspendResume,  // the pedal powered down and up again
    Rebalance,      // its device stopped and started again
    Unplug,
    Replug,
    RestartServer, // the device's server killed; the panel's library starts it again
};

struct Step
{
    StepKind Kind;
    int32_t Value = 0;
};

std::string StepText(const Step& step);
// "1. pick clock 1, 2. suspend and resume, ..." up to and with step `last` (counted from 1).
std::string StepListText(const std::vector<Step>& steps, size_t last);

// The settings the pedal should hold.
struct Settings
{
    int32_t Clock = 0;
    int32_t Rate = 44100;
    int32_t BufferSize = 256;
    bool Plugged = true;

    bool operator==(const Settings&) const = default;
};

// One sequence: the pedal's external clock's rate and the steps, all from the seed.
struct Sequence
{
    uint32_t Seed = 0;
    int32_t ExternalRate = 48000;
    // An ASIO host streams all along.
    bool Streaming = false;
    std::vector<Step> Steps;
};

// The pedal's own rates, and the buffer sizes the runs pick (inside the pedal's range, on its
// granularity; 256 is the driver's own).
extern const int32_t kRates[4];
extern const int32_t kBufferSizes[6];

// A sequence of `steps` steps from `seed`, with a host streaming all along when `streaming`. It
// picks only what the panel offers in the state the steps before left: nothing while the pedal
// is unplugged, no rate while the external clock is chosen (the rate is the external clock's
// then) or while a host streams (the device holds the rate of the stream).
Sequence MakeSequence(uint32_t seed, size_t steps, bool streaming);

// The settings after `step`, from those before.
Settings After(const Settings& before, const Step& step, int32_t externalRate);
}
