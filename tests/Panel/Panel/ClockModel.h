#pragma once
// The model of what a user's picks leave on the pedal: a seeded sequence of steps (picks of the
// clock source, the rate and the buffer size, and what happens to the pedal, its external clock,
// its server and the panel meanwhile) and, after each, the settings every part of the stack must
// then show. Only a pick that the pedal takes changes a setting, and the external clock brings
// its rate while it is chosen: a power cycle, a rebalance, an unplug and replug, a server restart
// or a panel started while its server does not answer leaves them as the user left them, and a
// pick while the pedal is powered down is refused.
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
    Suspend,        // powered down, and left so for the steps after: picks meet a pedal that is down
    Resume,
    Rebalance, // its device stopped and started again
    Unplug,
    Replug,
    RestartServer,  // the device's server killed; the panel's library starts it again
    ExternalRate,   // the external clock's rate changes to Value Hz
    LoseExternal,   // the external clock goes (no valid signal)
    RegainExternal, // and comes back
    // The panel closed and started again while its server does not answer for Value ms (a busy
    // machine): it shows the pedal once the server answers.
    StallAtStart,
};

struct Step
{
    StepKind Kind;
    int32_t Value = 0;
    // The step made and checked while every processor is busy.
    bool Loaded = false;
};

std::string StepText(const Step& step);
// "1. pick clock 1, 2. suspend and resume, ..." up to and with step `last` (counted from 1).
std::string StepListText(const std::vector<Step>& steps, size_t last);

// The settings the pedal should hold, and its state.
struct Settings
{
    int32_t Clock = 0;
    int32_t Rate = 44100;
    int32_t BufferSize = 256;
    bool Plugged = true;
    bool PoweredDown = false;
    int32_t ExternalRate = 48000;
    bool ExternalValid = true;

    bool operator==(const Settings&) const = default;
};

// One sequence: the pedal's external clock's rate at the start and the steps, all from the seed.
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
// A server that does not answer for longer than this makes the library's first connection give
// up (the pipe's handshake and the wait for it): the panel must then go on trying.
constexpr int32_t kLongStallMs = 34000;

// A sequence of `steps` steps from `seed`, with a host streaming all along when `streaming`. It
// picks only what the panel offers in the state the steps before left: nothing while the pedal
// is unplugged, no rate while the external clock is chosen (the rate is the external clock's
// then) or while a host streams (the device holds the rate of the stream). A long stall comes
// only in a seed that `longStalls` allows (it takes half a minute of real time).
Sequence MakeSequence(uint32_t seed, size_t steps, bool streaming, bool longStalls);

// The settings at the start of a sequence.
Settings Start(const Sequence& run);
// The settings after `step`, from those before.
Settings After(const Settings& before, const Step& step);
}
