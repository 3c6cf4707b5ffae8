#pragma once
// A trace of the real-time path, for finding where the time goes when audio breaks. Each
// thread that records gets a ring of its own, taken from rings made when the trace starts, so
// that recording never allocates, locks or waits: a ring keeps its thread's latest events and
// counts those it had to drop. Off until a program starts it; recording is then one relaxed
// load when off.
//
// Every event is a stage of the path with its lateness: the time it happened less the time it
// was due. A stage that runs in the same thread as the one that made it due (a completion
// routine after the bus frame, a half event after the engine cycle) takes that stage's due time
// through the thread's current due time, set with TraceSetDue.
#include <cstdint>
#include <string>
#include <vector>

enum class TraceStage : uint8_t
{
    BusFrame,        // the simulated pedal's USB frame, due when the frame ends
    IsochCompletion, // an isochronous transfer handed back, due when its last frame ends
    EngineCycle,     // the engine's cycle for a capture transfer (value: the transport's safety lag)
    HalfEvent,       // the driver sets the host's half event (value: the half)
    OutputLate,      // the driver needed a half the host had not given back yet (value: the half)
    StreamingWake,   // the ASIO driver's streaming thread wakes for a half, due a half after the last
    HostCallback,    // the host's buffer switch returned, due when the thread woke
    OutputReady,     // the host's half reached the driver, due when the thread woke
    Count
};
const char* TraceStageName(TraceStage stage);

// Makes the rings: `eventsPerThread` events for each of the first threads that record. Call
// before the real-time threads start, once.
void TraceStart(size_t eventsPerThread);
bool TraceOn();
// Monotonic nanoseconds, the clock every stage is measured on (shared by all processes).
int64_t TraceNowNs();
// The due time, in TraceNowNs nanoseconds, of what the calling thread does next.
void TraceSetDue(int64_t dueNs);
int64_t TraceDue();
// Records `stage` now, late by now less the thread's current due time (or by `latenessNs`).
void TraceRecord(TraceStage stage, uint32_t value);
void TraceRecordLateness(TraceStage stage, int64_t latenessNs, uint32_t value);

struct TraceStageSummary
{
    TraceStage stage;
    uint64_t events = 0;  // kept in the rings
    int64_t medianNs = 0; // lateness of those events
    int64_t p99Ns = 0;
    int64_t maxNs = 0;
    uint64_t maxValue = 0; // the event's value where the lateness was largest
    int64_t maxAtNs = 0;   // when that event happened
};
// One entry per stage that recorded anything, in stage order. Call after the real-time
// threads stopped recording.
std::vector<TraceStageSummary> TraceSummary();
// Writes every kept event ("time_ns stage thread lateness_ns value", by time) after a summary
// of each stage's lateness, each line of it starting with "#". False, with `error`, when the
// file cannot be written.
bool TraceWrite(const std::string& path, std::string* error);
// The summary as the lines TraceWrite starts with.
std::string TraceSummaryText();
