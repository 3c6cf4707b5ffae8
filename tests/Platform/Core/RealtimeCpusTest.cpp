#include "Platform/Core/Realtime.h"
#include "Platform/Core/RealtimeCpus.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
cpu_set_t Set(std::initializer_list<int> cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    return set;
}

cpu_set_t Range(int first, int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = first; cpu < first + count; ++cpu)
        CPU_SET(cpu, &set);
    return set;
}

TEST(AudioCpus, OneInFourOfTheAllowedAtMostTwoAndTheHighest)
{
    struct Case
    {
        const char* name;
        cpu_set_t allowed;
        cpu_set_t chosen;
    };
    const Case cases[] = {
        {"one processor: none to spare", Range(0, 1), Set({})},
        {"three: none to spare", Range(0, 3), Set({})},
        {"four: the highest", Range(0, 4), Set({3})},
        {"eight: the highest two", Range(0, 8), Set({6, 7})},
        {"sixty-four: still two", Range(0, 64), Set({62, 63})},
        {"a scattered set: its own highest", Set({0, 2, 5, 9, 11, 12, 13, 40}), Set({13, 40})},
        {"a set that starts high", Range(100, 4), Set({103})},
    };
    for (const Case& c : cases)
    {
        cpu_set_t chosen;
        const int count = ChooseAudioCpus(c.allowed, &chosen);
        EXPECT_EQ(count, CPU_COUNT(&c.chosen)) << c.name;
        EXPECT_TRUE(CPU_EQUAL(&chosen, &c.chosen)) << c.name;
    }
}

// The threads named as pollers. A listing of a process's threads ends early when a thread it
// passes leaves meanwhile, and still shows one that was joined but has not yet left: on a busy
// machine a thread joined a moment ago can take a while to. So the tests read it until it holds
// what they expect (PollersReach).
std::set<long> PollerThreads()
{
    std::set<long> found;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks ? readdir(tasks) : nullptr)
    {
        std::string comm;
        std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), comm);
        if (comm == "cpu poller")
            found.insert(std::stol(entry->d_name));
    }
    if (tasks)
        closedir(tasks);
    return found;
}

// Reads the pollers until `expected` holds for them, which it leaves in `pollers`.
bool PollersReach(std::set<long>* pollers, const std::function<bool(const std::set<long>&)>& expected)
{
    return TestSupport::Eventually([&] {
        *pollers = PollerThreads();
        return expected(*pollers);
    });
}

// How long the thread has run on a processor, in nanoseconds.
uint64_t RunTime(long tid)
{
    uint64_t ran = 0;
    std::ifstream("/proc/self/task/" + std::to_string(tid) + "/schedstat") >> ran;
    return ran;
}

// Waits for a state: 'S' a poller reaches once it runs, 'R' once woken.
bool Reaches(long tid, char state)
{
    return TestSupport::Eventually([&] { return TestSupport::ThreadState(static_cast<pid_t>(tid)) == state; });
}

// Waits until the thread has run for 20 ms more than it had: more than the clock tick by which
// the kernel counts it, so some of that time came after the call.
bool RunsOn(long tid)
{
    const uint64_t before = RunTime(tid);
    return TestSupport::Eventually([&] { return RunTime(tid) > before + 20'000'000; });
}

// A poller is put in the lowest class (SCHED_IDLE) on a processor of its own as it is made: it
// then runs only when its processor has nothing else to run, which on a busy machine can be
// never. Its class and processor are checked; then, to watch it park and spin, it is lifted
// into the normal class, where it gets its share of the processor (only root may lift a thread
// out of the lowest class).
cpu_set_t IdlePollersProcessor(long tid)
{
    cpu_set_t placed;
    CPU_ZERO(&placed);
    EXPECT_EQ(sched_getscheduler(static_cast<pid_t>(tid)), SCHED_IDLE);
    EXPECT_EQ(sched_getaffinity(static_cast<pid_t>(tid), sizeof placed, &placed), 0);
    EXPECT_EQ(CPU_COUNT(&placed), 1);
    return placed;
}

bool LiftToNormalClass(long tid)
{
    const sched_param none{};
    return sched_setscheduler(static_cast<pid_t>(tid), SCHED_OTHER, &none) == 0;
}

// The pollers sleep until someone holds their processors awake, spin on their own processor
// while anyone does (two holders: until the last lets go), and end with their owner.
TEST(AudioCpus, PollersSpinOnTheirProcessorOnlyWhileHeld)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed))
        ++cpu;

    const std::set<long> before = PollerThreads();
    std::set<long> now;
    {
        CpuPollers pollers(Set({cpu}));
        std::vector<long> mine;
        ASSERT_TRUE(PollersReach(&now, [&](const std::set<long>& found) {
            mine.clear();
            for (long tid : found)
                if (!before.count(tid))
                    mine.push_back(tid);
            return mine.size() == 1 && found.size() == before.size() + 1;
        })) << "named as it is made";
        const long poller = mine[0];
        const cpu_set_t placed = IdlePollersProcessor(poller), own = Set({cpu});
        EXPECT_TRUE(CPU_EQUAL(&placed, &own));
        if (!LiftToNormalClass(poller))
            GTEST_SKIP() << "only root may lift the poller out of the lowest class to watch it";
        EXPECT_TRUE(Reaches(poller, 'S')) << "parked until held";

        pollers.Hold();
        EXPECT_TRUE(Reaches(poller, 'R')) << "a hold wakes it";
        pollers.Hold();
        pollers.Release();
        EXPECT_TRUE(RunsOn(poller));
        EXPECT_EQ(TestSupport::ThreadState(static_cast<pid_t>(poller)), 'R') << "one holder is left";
        pollers.Release();
        EXPECT_TRUE(Reaches(poller, 'S'));
        pollers.Hold(); // held as its owner ends
    }
    EXPECT_TRUE(PollersReach(&now, [&](const std::set<long>& found) { return found == before; }));
}

// Where the process may schedule in real time and has processors to spare, a thread raised to
// real time runs on the audio processors, whose pollers a hold wakes.
TEST(AudioCpus, ARealtimeThreadRunsOnTheAudioProcessors)
{
    cpu_set_t allowed, audio;
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof allowed, &allowed), 0);
    if (ChooseAudioCpus(allowed, &audio) == 0)
        GTEST_SKIP() << "this machine has no processor to spare for the audio";
    bool permitted = false;
    cpu_set_t placed, unasked;
    std::thread([&] {
        // Not before the process asks for the audio processors.
        RaiseThreadToRealtime(0, kStreamingRealtimePriority);
        sched_getaffinity(0, sizeof unasked, &unasked);
    }).join();
    UseAudioCpus(true);
    std::thread([&] {
        permitted = RaiseThreadToRealtime(0, kStreamingRealtimePriority);
        sched_getaffinity(0, sizeof placed, &placed);
    }).join();
    UseAudioCpus(false);
    if (!permitted)
        GTEST_SKIP() << "this process may not schedule threads in real time";
    EXPECT_TRUE(CPU_EQUAL(&placed, &audio));
    EXPECT_TRUE(CPU_EQUAL(&unasked, &allowed));

    // One poller on each audio processor.
    std::set<long> pollers;
    ASSERT_TRUE(PollersReach(
        &pollers, [&](const std::set<long>& found) { return found.size() == static_cast<size_t>(CPU_COUNT(&audio)); }))
        << PollerThreads().size() << " pollers for " << CPU_COUNT(&audio) << " audio processors";
    cpu_set_t polled;
    CPU_ZERO(&polled);
    for (long tid : pollers)
    {
        const cpu_set_t own = IdlePollersProcessor(tid);
        CPU_OR(&polled, &polled, &own);
    }
    EXPECT_TRUE(CPU_EQUAL(&polled, &audio));

    for (long tid : pollers)
        if (!LiftToNormalClass(tid))
            GTEST_SKIP() << "only root may lift the pollers out of the lowest class to watch them";
    for (long tid : pollers)
        EXPECT_TRUE(Reaches(tid, 'S')) << "parked until held";
    {
        AudioCpuHold hold;
        hold.Want(true);
        hold.Want(true); // once is enough: one release lets them sleep
        for (long tid : pollers)
            EXPECT_TRUE(Reaches(tid, 'R')) << "a hold wakes them";
        hold.Want(false);
        for (long tid : pollers)
            EXPECT_TRUE(Reaches(tid, 'S'));
        hold.Want(true);
    } // a hold that ends lets go
    for (long tid : pollers)
        EXPECT_TRUE(Reaches(tid, 'S'));
}
}
