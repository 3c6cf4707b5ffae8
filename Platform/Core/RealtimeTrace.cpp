/*
 * Threads write timed events into fixed rings, and the reading functions turn what is left there
 * into percentiles, text lines or a file. TraceStart allocates the rings and then sets the flag
 * that recording tests, so it has to run first. A thread claims a ring through an atomic counter
 * at its first event and is that ring's sole writer, which is why recording needs no lock. Readers
 * copy events out of the same slots, so recording should have ended before they run.
 */
#include "Platform/Core/RealtimeTrace.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
struct TraceEvent
{
    int64_t timeNs;
    int64_t latenessNs;
    uint32_t value;
    TraceStage stage;
};

struct TraceRing
{
    std::unique_ptr<TraceEvent[]> events;
    // Events ever recorded here, not a slot number: the slot is this count modulo ringCapacity,
    // and the excess over ringCapacity is what was overwritten.
    std::atomic<uint64_t> written{0};
};

// Threads beyond these record nothing; a device host streaming one pedal uses a handful.
constexpr size_t kMaxThreads = 16;

std::atomic<bool> traceOn{false};
// A plain variable, because it is set before traceOn is released and recorders read it only after
// acquiring traceOn.
size_t ringCapacity = 0;
TraceRing rings[kMaxThreads];
// Counts the threads that asked, so it can pass kMaxThreads; readers clamp it before using it as a
// bound.
std::atomic<size_t> ringsTaken{0};
std::atomic<uint64_t> unringedEvents{0};
thread_local TraceRing* threadRing = nullptr;
// Tells a thread that has not asked yet from one that was refused, which would otherwise raise
// ringsTaken at every event.
thread_local bool threadAsked = false;
// Zero means that no due time is set, and TraceRecord then stores a lateness of 0.
thread_local int64_t threadDueNs = 0;

// A claimed ring is not handed back when its thread ends, so the limit counts all threads that
// ever recorded, not those running together.
TraceRing* RingOfThread()
{
    if (!threadAsked)
    {
        threadAsked = true;
        size_t index = ringsTaken.fetch_add(1, std::memory_order_relaxed);
        threadRing = index < kMaxThreads ? &rings[index] : nullptr;
    }
    return threadRing;
}

// Picks an existing value, rounding the rank down: of 10 values, 99 percent gives index 9 * 99 /
// 100 = 8, the second largest. `values` must not be empty, since size() - 1 would wrap, and it
// comes back reordered.
int64_t Percentile(std::vector<int64_t>& values, size_t percent)
{
    size_t index = (values.size() - 1) * percent / 100;
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(index), values.end());
    return values[index];
}

struct KeptEvent
{
    TraceEvent event;
    size_t thread;
};

std::vector<KeptEvent> KeptEvents()
{
    std::vector<KeptEvent> kept;
    size_t taken = std::min(ringsTaken.load(), kMaxThreads);
    for (size_t t = 0; t < taken; ++t)
    {
        uint64_t written = rings[t].written.load(std::memory_order_acquire);
        // With a capacity of 4 and 10 written, first is 6, and events 6 to 9 are read from slots
        // 2, 3, 0 and 1, oldest first.
        uint64_t first = written > ringCapacity ? written - ringCapacity : 0;
        for (uint64_t i = first; i < written; ++i)
            kept.push_back({rings[t].events[i % ringCapacity], t});
    }
    return kept;
}
}

const char* TraceStageName(TraceStage stage)
{
    switch (stage)
    {
    case TraceStage::BusFrame:
        return "bus-frame";
    case TraceStage::IsochCompletion:
        return "isoch-completion";
    case TraceStage::EngineCycle:
        return "engine-cycle";
    case TraceStage::HalfEvent:
        return "half-event";
    case TraceStage::OutputLate:
        return "output-late";
    case TraceStage::StreamingWake:
        return "streaming-wake";
    case TraceStage::HostCallback:
        return "host-callback";
    case TraceStage::OutputReady:
        return "output-ready";
    case TraceStage::Count:
        break;
    }
    return "unknown";
}

void TraceStart(size_t eventsPerThread)
{
    // A second start would free arrays that threads may be writing to, and a capacity of zero
    // would make the slot modulo divide by zero.
    if (traceOn.load() || eventsPerThread == 0)
        return;
    ringCapacity = eventsPerThread;
    for (TraceRing& ring : rings)
        ring.events.reset(new TraceEvent[eventsPerThread]); // pages come in as they are written
    // Comes last: the release makes the capacity and the arrays visible to a thread that sees the
    // flag with an acquire load.
    traceOn.store(true, std::memory_order_release);
}

bool TraceOn()
{
    // Relaxed is enough for a yes or no; TraceRecordLateness loads the flag again with acquire
    // before it touches a ring.
    return traceOn.load(std::memory_order_relaxed);
}

int64_t TraceNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void TraceSetDue(int64_t dueNs)
{
    threadDueNs = dueNs;
}

int64_t TraceDue()
{
    return threadDueNs;
}

void TraceRecord(TraceStage stage, uint32_t value)
{
    if (!TraceOn())
        return;
    int64_t now = TraceNowNs();
    // Due at 1000000 and now 1250000 gives 250000; an early event gives a negative lateness.
    TraceRecordLateness(stage, threadDueNs ? now - threadDueNs : 0, value);
}

void TraceRecordLateness(TraceStage stage, int64_t latenessNs, uint32_t value)
{
    if (!traceOn.load(std::memory_order_acquire))
        return;
    TraceRing* ring = RingOfThread();
    if (!ring)
    {
        unringedEvents.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    uint64_t index = ring->written.load(std::memory_order_relaxed);
    ring->events[index % ringCapacity] = {TraceNowNs(), latenessNs, value, stage};
    // Stored after the slot is filled, so that a reader who acquires this count finds every event
    // it covers complete.
    ring->written.store(index + 1, std::memory_order_release);
}

std::vector<TraceStageSummary> TraceSummary()
{
    std::vector<TraceStageSummary> summaries;
    if (!TraceOn())
        return summaries;
    std::vector<KeptEvent> kept = KeptEvents();
    for (size_t s = 0; s < static_cast<size_t>(TraceStage::Count); ++s)
    {
        TraceStageSummary summary{static_cast<TraceStage>(s)};
        std::vector<int64_t> lateness;
        for (const KeptEvent& k : kept)
        {
            if (k.event.stage != summary.stage)
                continue;
            lateness.push_back(k.event.latenessNs);
            // The first event is taken whatever its lateness, because maxNs starts at 0: for -300
            // and -100 the maximum must be -100, not 0.
            if (lateness.size() == 1 || k.event.latenessNs > summary.maxNs)
            {
                summary.maxNs = k.event.latenessNs;
                summary.maxValue = k.event.value;
                summary.maxAtNs = k.event.timeNs;
            }
        }
        summary.events = lateness.size();
        if (lateness.empty())
            continue;
        summary.medianNs = Percentile(lateness, 50);
        summary.p99Ns = Percentile(lateness, 99);
        summaries.push_back(summary);
    }
    return summaries;
}

std::string TraceSummaryText()
{
    std::string text = "# stage              events   median_us      p99_us      max_us  (max at value)\n";
    char line[160];
    for (const TraceStageSummary& s : TraceSummary())
    {
        std::snprintf(line, sizeof line, "# %-16s %10llu %11.1f %11.1f %11.1f  (%llu)\n", TraceStageName(s.stage),
                      static_cast<unsigned long long>(s.events), s.medianNs / 1000.0, s.p99Ns / 1000.0,
                      s.maxNs / 1000.0, static_cast<unsigned long long>(s.maxValue));
        text += line;
    }
    // Adds up both kinds of loss: events of threads without a ring, and those overwritten in each
    // ring (10 written at a capacity of 4 adds 6).
    uint64_t dropped = unringedEvents.load();
    for (size_t t = 0; t < std::min(ringsTaken.load(), kMaxThreads); ++t)
    {
        uint64_t written = rings[t].written.load();
        dropped += written > ringCapacity ? written - ringCapacity : 0;
    }
    if (dropped)
    {
        std::snprintf(line, sizeof line, "# %llu earlier events overwritten (the latest are kept)\n",
                      static_cast<unsigned long long>(dropped));
        text += line;
    }
    return text;
}

bool TraceWrite(const std::string& path, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
    {
        *error = std::strerror(errno);
        return false;
    }
    std::fputs(TraceSummaryText().c_str(), file);
    std::vector<KeptEvent> kept = KeptEvents();
    // KeptEvents returns one thread's events after another's, so they are merged by time here;
    // events with equal times may come in either order.
    std::sort(kept.begin(), kept.end(),
              [](const KeptEvent& a, const KeptEvent& b) { return a.event.timeNs < b.event.timeNs; });
    for (const KeptEvent& k : kept)
        std::fprintf(file, "%lld %s %zu %lld %u\n", static_cast<long long>(k.event.timeNs),
                     TraceStageName(k.event.stage), k.thread, static_cast<long long>(k.event.latenessNs),
                     k.event.value);
    // The stream's error flag stays set once a write fails, so one test covers all the output
    // above.
    bool written = std::ferror(file) == 0;
    const int writeError = errno;
    // fclose stands first so that the file is closed even after a failed write; it also flushes
    // the buffer, so a full disk may show only here.
    if (std::fclose(file) != 0 || !written)
    {
        // Why, in words: a full disk, a file-size limit, a device that takes nothing.
        const int failure = written ? errno : writeError;
        *error = failure != 0 ? std::strerror(failure) : "write failed";
        return false;
    }
    return true;
}
