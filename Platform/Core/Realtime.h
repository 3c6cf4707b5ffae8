#pragma once
// Real-time scheduling and resident memory for the processes that stream audio. Both are best
// effort: without the right to them (root, or the rtprio and memlock limits) nothing changes,
// and the result says so; a caller never fails because of it.
//
// The threads that carry the audio rank above everything else the machine runs, in the order
// a real machine gives them: the bus (the hardware's own pace) above deferred procedure calls,
// those above the host's streaming thread, and that above the system's work items. Work items
// rank above ordinary programs too: they take the locks the bus and the deferred calls take,
// and one that a busy machine preempted while it held one would stop the audio with it.
constexpr int kWorkItemRealtimePriority = 9;
constexpr int kStreamingRealtimePriority = 10;
constexpr int kDeferredCallRealtimePriority = 11;
constexpr int kBusRealtimePriority = 12;

// SCHED_FIFO at `priority` (clamped to what the system allows) for the thread `tid`, or for
// the calling thread when `tid` is 0, on the processors kept for the audio (RealtimeCpus.h).
// False when it was not permitted.
bool RaiseThreadToRealtime(long tid, int priority);

// Every thread that carries audio is named for it: this prefix and its role ("rt dpc"),
// whether or not it was granted real time, so that whoever lists a process's threads (top -H,
// perf, a test counting what they allocate) finds them.
constexpr char kRealtimeThreadNamePrefix[] = "rt ";
// Names the thread `tid` (the calling thread when 0) by its role, at most 12 characters.
void NameRealtimeThread(long tid, const char* role);

// Whether the kernel's own threads of this process (deferred calls, the bus) ask for real time
// as they start. Off unless a program that streams in real time turns it on: stepped runs and
// tests keep ordinary scheduling, so a thread that spins there cannot hold a core.
void UseRealtimeKernelThreads(bool use);
bool RealtimeKernelThreadsWanted();

// Keeps the process's pages in memory once touched, those mapped now and (where the process
// may lock without limit) those mapped later, so that the streaming path never waits for a
// page to come back. False when it was not permitted.
bool LockProcessMemory();
