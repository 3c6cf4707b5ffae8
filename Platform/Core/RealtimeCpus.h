#pragma once
// The processors that carry the audio. A processor with nothing to run halts, and on a virtual
// machine the host then takes it away: a thread woken on it waits for the host to give it back,
// which can take milliseconds. So the threads that carry the audio share a few processors of
// their own, the highest of those the process may use, and while audio flows a poller on each
// keeps it from halting: a thread of the lowest class there is, which gives way at once to
// anything else that wants the processor and so costs other work nothing.
//
// Every process that streams chooses the same processors from the same allowed set without
// asking the others, so the device host's threads and a host program's streaming thread meet
// on the processors that are kept awake. Only the bus holds them awake, while it runs frames:
// the audio flows only then, and other real-time threads (a network peer's receiving thread)
// live far longer than any stream.
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

// One processor for the audio in every four the process may use, at most two; none where the
// process has fewer than four, which it could not spare. The highest of `allowed` go into
// `chosen`; answers how many.
int ChooseAudioCpus(const cpu_set_t& allowed, cpu_set_t* chosen);

// A poller on each processor of a set, spinning while anyone holds them awake and parked
// otherwise. Holding and letting go neither allocate nor wait.
class CpuPollers
{
public:
    explicit CpuPollers(const cpu_set_t& cpus);
    ~CpuPollers();
    CpuPollers(const CpuPollers&) = delete;
    CpuPollers& operator=(const CpuPollers&) = delete;

    void Hold();
    void Release();

private:
    void Poll();
    void End();

    std::atomic<int> mHolds{0}; // below 0: the pollers end
    std::vector<std::thread> mThreads;
};

// Whether this process places its real-time threads on the audio processors: only a stream
// run for its own sake asks for it (the device host's and the ASIO host's `--audio-cpus`), so
// that a process that merely raises a thread (a network peer's receiver, the programs tests
// start side by side) keeps every processor for it.
void UseAudioCpus(bool use);

// The calling process's own processors for the audio (real-time threads only).
// Places the thread `tid` (the calling thread when 0) on them; nothing where there are none
// or where the process did not ask for them.
void PlaceThreadOnAudioCpus(long tid);
// Gives the thread back every processor the process may use.
void PlaceThreadOnAllCpus(long tid);

// Keeps the audio processors awake from the first Want(true) of a holder to its Want(false) (or
// its end). Does nothing in a process that has no audio processors or has raised no thread to
// real time: tests and ordinary runs never poll.
class AudioCpuHold
{
public:
    AudioCpuHold() = default;
    ~AudioCpuHold() { Want(false); }
    AudioCpuHold(const AudioCpuHold&) = delete;
    AudioCpuHold& operator=(const AudioCpuHold&) = delete;

    void Want(bool awake);

private:
    CpuPollers* mHeld = nullptr;
};
