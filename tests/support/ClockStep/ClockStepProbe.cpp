// The clock-step table's program, run with libfaketime preloaded (SteppedWallClock.h). Starts
// every bounded wait the platform and the kernel substitute offer, each on a thread of its own
// and each of 1 s; once all of them sleep, steps the wall clock to the offset it is given (in
// seconds); prints how long each wait took on the monotonic clock ("wait NAME MILLISECONDS"), and
// then every stamp the system writes, read after the step ("stamp NAME TEXT" in the event log's
// form, "filetime NAME UNITS" in 100 ns units since 1601). A wait that has not ended within 30 s
// ends the program with status 2: the step moved it.
#include "Platform/Core/Events.h"
#include "Platform/Core/WallClock.h"
#include "Platform/Core/Waits.h"
#include "Platform/Gui/LocalTime.h"
#include "Platform/Kernel/Clock.h"
#include "Platform/Kernel/DelayExecution.h"
#include "Platform/Kernel/Sync.h"
#include "Platform/Kernel/Timer.h"
#include "Platform/Service/EventLog.h"
#include "tests/support/ClockStep/SteppedWallClock.h"
#include "tests/support/ThreadState.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr DWORD kWaitMs = 1000;
constexpr LONGLONG kWaitUnits = -LONGLONG{kWaitMs} * 10'000; // relative, in 100 ns

struct Wait
{
    const char* Name;
    std::function<void()> Run;
};

const Wait kWaits[] = {
    {"WaitForSingleObject",
     [] {
         HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
         WaitForSingleObject(event, kWaitMs);
         CloseHandle(event);
     }},
    {"Sleep", [] { Sleep(kWaitMs); }},
    {"KeWaitForSingleObject",
     [] {
         KEVENT event;
         KeInitializeEvent(&event, NotificationEvent, FALSE);
         LARGE_INTEGER timeout;
         timeout.QuadPart = kWaitUnits;
         KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
     }},
    {"KeDelayExecutionThread",
     [] {
         LARGE_INTEGER interval;
         interval.QuadPart = kWaitUnits;
         KeDelayExecutionThread(KernelMode, FALSE, &interval);
     }},
    {"KeSetTimer",
     [] {
         KTIMER timer;
         KeInitializeTimer(&timer);
         LARGE_INTEGER due;
         due.QuadPart = kWaitUnits;
         KeSetTimer(&timer, due, nullptr);
         KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr);
     }},
};

std::mutex lock;
std::condition_variable changed;
size_t ended = 0;
std::vector<std::string> lines;

void Run(const Wait& wait, std::atomic<pid_t>* tid)
{
    tid->store(static_cast<pid_t>(syscall(SYS_gettid)));
    const Clock::time_point start = Clock::now();
    wait.Run();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back("wait " + std::string(wait.Name) + " " + std::to_string(took));
    ++ended;
    changed.notify_all();
}

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "clock-step-probe: %s\n", why.c_str());
    std::fflush(stderr);
    _exit(2);
}

// Every wait thread sleeping: in its wait (or, at worst, on the way in).
void AwaitAllSleeping(std::vector<std::atomic<pid_t>>& tids)
{
    const Clock::time_point bound = Clock::now() + std::chrono::seconds(30);
    for (auto& tid : tids)
        while (tid.load() == 0 || TestSupport::ThreadState(tid.load()) != 'S')
        {
            if (Clock::now() > bound)
                Fail("the waits did not all sleep within 30 s");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
}

std::string EventLogStamp()
{
    HANDLE source = RegisterEventSourceW(nullptr, u"Clock Step");
    LPCWSTR texts[] = {u"stepped"};
    if (!source || !ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, texts, nullptr))
        Fail("the event log took no entry");
    DeregisterEventSource(source);
    std::ifstream file(Platform::EventLogFile());
    std::string line, last;
    while (std::getline(file, line))
        last = line;
    return last.substr(0, last.find('\t'));
}

std::string LocalTimeStamp()
{
    SYSTEMTIME time{};
    GetLocalTime(&time);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    return text;
}
}

int main(int argc, char** argv)
{
    const char* file = getenv("FAKETIME_TIMESTAMP_FILE");
    if (argc != 2 || !file)
        Fail("usage: clock-step-probe OFFSET_SECONDS, with FAKETIME_TIMESTAMP_FILE set");
    std::vector<std::atomic<pid_t>> tids(std::size(kWaits));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(kWaits); ++i)
        threads.emplace_back(Run, std::cref(kWaits[i]), &tids[i]);
    AwaitAllSleeping(tids);
    TestSupport::WriteWallClockOffset(file, std::chrono::seconds(std::atoll(argv[1])));
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(30), [] { return ended == std::size(kWaits); }))
            Fail("a wait of 1 s had not ended 30 s after the wall clock was stepped");
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    std::printf("stamp EventLog %s\n", EventLogStamp().c_str());
    std::printf("stamp GetLocalTime %s\n", LocalTimeStamp().c_str());
    LARGE_INTEGER system;
    KeQuerySystemTime(&system);
    std::printf("filetime KeQuerySystemTime %lld\n", static_cast<long long>(system.QuadPart));
    std::printf("filetime WallClockFileTime %lld\n", static_cast<long long>(Platform::WallClockFileTime()));
    return 0;
}
