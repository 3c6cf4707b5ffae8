#include "Platform/Core/RealtimeCpus.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace
{
constexpr int kCpusPerAudioCpu = 4;
constexpr int kMostAudioCpus = 2;

struct ProcessCpus
{
    cpu_set_t allowed;
    cpu_set_t audio;
    int audioCount = 0;
};

const ProcessCpus& Cpus()
{
    static const ProcessCpus cpus = [] {
        ProcessCpus result;
        CPU_ZERO(&result.audio);
        if (sched_getaffinity(getpid(), sizeof result.allowed, &result.allowed) == 0)
            result.audioCount = ChooseAudioCpus(result.allowed, &result.audio);
        return result;
    }();
    return cpus;
}

// Made with the first thread placed on the audio processors, kept to the process's end: a
// poller parked when the process exits costs nothing.
std::atomic<CpuPollers*> processPollers{nullptr};

std::atomic<bool> audioCpusWanted{false};

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
}

int ChooseAudioCpus(const cpu_set_t& allowed, cpu_set_t* chosen)
{
    CPU_ZERO(chosen);
    const int wanted = std::min(CPU_COUNT(&allowed) / kCpusPerAudioCpu, kMostAudioCpus);
    int count = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && count < wanted; --cpu)
        if (CPU_ISSET(cpu, &allowed))
        {
            CPU_SET(cpu, chosen);
            ++count;
        }
    return count;
}

CpuPollers::CpuPollers(const cpu_set_t& cpus)
{
    // Each poller is named, placed and put in the lowest class here, before it could spin: until
    // this returns nobody holds the pollers, so a poller that runs meanwhile only parks. A
    // poller that could not be placed on its processor in the lowest class would take time from
    // real work: then none runs.
    const sched_param none{};
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &cpus))
        {
            cpu_set_t own;
            CPU_ZERO(&own);
            CPU_SET(cpu, &own);
            const pthread_t poller = mThreads.emplace_back([this] { Poll(); }).native_handle();
            if (pthread_setname_np(poller, "cpu poller") != 0 ||
                pthread_setaffinity_np(poller, sizeof own, &own) != 0 ||
                pthread_setschedparam(poller, SCHED_IDLE, &none) != 0)
            {
                End();
                return;
            }
        }
}

CpuPollers::~CpuPollers()
{
    End();
}

void CpuPollers::End()
{
    mHolds.store(-1, std::memory_order_relaxed);
    mHolds.notify_all();
    for (std::thread& thread : mThreads)
        thread.join();
    mThreads.clear();
}

void CpuPollers::Hold()
{
    if (mHolds.fetch_add(1, std::memory_order_relaxed) == 0)
        mHolds.notify_all();
}

void CpuPollers::Release()
{
    mHolds.fetch_sub(1, std::memory_order_relaxed);
}

void CpuPollers::Poll()
{
    for (;;)
    {
        const int holds = mHolds.load(std::memory_order_relaxed);
        if (holds < 0)
            return;
        if (holds == 0)
            mHolds.wait(0, std::memory_order_relaxed);
        else
            CpuRelax();
    }
}

void UseAudioCpus(bool use)
{
    audioCpusWanted.store(use, std::memory_order_relaxed);
}

void PlaceThreadOnAudioCpus(long tid)
{
    if (!audioCpusWanted.load(std::memory_order_relaxed))
        return;
    const ProcessCpus& cpus = Cpus();
    if (cpus.audioCount == 0)
        return;
    static std::once_flag pollersMade;
    std::call_once(pollersMade, [&] { processPollers.store(new CpuPollers(cpus.audio), std::memory_order_release); });
    sched_setaffinity(static_cast<pid_t>(tid), sizeof cpus.audio, &cpus.audio);
}

void PlaceThreadOnAllCpus(long tid)
{
    const ProcessCpus& cpus = Cpus();
    if (cpus.audioCount != 0)
        sched_setaffinity(static_cast<pid_t>(tid), sizeof cpus.allowed, &cpus.allowed);
}

void AudioCpuHold::Want(bool awake)
{
    if (awake && !mHeld)
    {
        mHeld = processPollers.load(std::memory_order_acquire);
        if (mHeld)
            mHeld->Hold();
    }
    else if (!awake && mHeld)
    {
        mHeld->Release();
        mHeld = nullptr;
    }
}
