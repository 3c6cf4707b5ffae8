// tolvar-devhost: runs the kernel-mode driver in user mode and plays the kernel's part for it.
//   tolvar-devhost [--stepped] [--driver LIBRARY] [--trace FILE] [--audio-cpus]
//                  [--plug "VID PID SERIAL [OPTION...]"]...
// --stepped runs the kernel clock only as far as clients advance it ("step" requests), so
// that tests spanning processes are deterministic. LIBRARY defaults to the driver next to
// the program. Each --plug plugs a simulated pedal at start, as the control socket's "plug"
// does. --trace records the real-time path (bus frames, isochronous completions, engine
// cycles, the ASIO half events) and writes it to FILE as the host ends, after a summary of
// each stage's lateness; a FILE that cannot be written ends the host at its start, or fails its
// end. --audio-cpus runs the real-time threads on the processors kept for the audio, awake
// while the bus runs frames (RealtimeCpus.h). Prints "ready" once its control socket listens,
// then "plugged PATH" for each pedal. SIGTERM or SIGINT stops it cleanly, also with streams
// running and in stepped mode (the host then moves its clock itself until the driver is
// unloaded); it exits with 1 when the trace was not written or the host could not go on (a thread
// or memory it could not have, said on standard error), 3 when the driver left pool memory behind.
#include "Platform/Core/FailureExit.h"
#include "Platform/Core/Realtime.h"
#include "Platform/Core/RealtimeCpus.h"
#include "Platform/Core/RealtimeTrace.h"
#include "Platform/Core/StandardOutput.h"
#include "Platform/Core/WritableFile.h"
#include "Programs/DeviceHost/ClockWinder.h"
#include "Programs/DeviceHost/ControlServer.h"
#include "Programs/DeviceHost/DeviceTree.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A minute of streaming at 48 kHz records about 300,000 events on the bus thread.
constexpr size_t kTraceEventsPerThread = 1 << 20;

std::string ProgramFolder()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// The usage on `to`; --help asks for it on standard output, and is no error.
int Usage(FILE* to = stderr)
{
    std::fprintf(to, "usage: tolvar-devhost [--stepped] [--driver LIBRARY] [--trace FILE] [--audio-cpus]\n"
                     "                      [--plug \"VID PID SERIAL [OPTION...]\"]...\n");
    return to == stdout ? 0 : 2;
}
}

int main(int argc, char** argv)
{
    // A thread or memory the host cannot have ends it with the reason, not an abort.
    Platform::ExitOnUncaughtException("tolvar-devhost", 1);
    bool stepped = false;
    std::string driver = ProgramFolder() + "/libVarnethTolvarX.so";
    std::vector<std::string> pedals;
    std::string trace;
    bool plugged = true;
    bool audioCpus = false;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return Platform::ExitStatusAfterOutput("tolvar-devhost", Usage(stdout));
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--stepped") == 0)
            stepped = true;
        else if (std::strcmp(argv[i], "--driver") == 0 && i + 1 < argc)
            driver = argv[++i];
        else if (std::strcmp(argv[i], "--trace") == 0 && i + 1 < argc)
            trace = argv[++i];
        else if (std::strcmp(argv[i], "--audio-cpus") == 0)
            audioCpus = true;
        else if (std::strcmp(argv[i], "--plug") == 0 && i + 1 < argc)
            pedals.push_back(argv[++i]);
        else
            return Usage();
    }

    // Stop signals are taken by the control server's loop, never asynchronously.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::string error;
    if (!trace.empty() && !Platform::CanWriteFile(trace, &error))
    {
        std::fprintf(stderr, "tolvar-devhost: cannot write %s: %s\n", trace.c_str(), error.c_str());
        return 1;
    }
    if (!trace.empty())
        TraceStart(kTraceEventsPerThread);
    if (stepped)
    {
        KernelClockUseStepped();
    }
    else
    {
        // Streaming in real time: the bus and deferred calls take real-time priority as they
        // start, and no page of the process waits to be brought in. Best effort.
        UseRealtimeKernelThreads(true);
        UseAudioCpus(audioCpus);
        LockProcessMemory();
    }

    DeviceTree devices;
    if (!devices.LoadDriver(driver, &error))
    {
        std::fprintf(stderr, "tolvar-devhost: cannot load the driver %s: %s\n", driver.c_str(), error.c_str());
        return 1;
    }
    {
        ControlServer server(devices);
        if (!server.Listen(&error))
        {
            std::fprintf(stderr, "tolvar-devhost: %s\n", error.c_str());
            return 1;
        }
        std::printf("ready\n");
        for (const std::string& pedal : pedals)
        {
            std::string answer = server.Apply("plug " + pedal);
            if (answer.rfind("ok ", 0) != 0)
            {
                std::fprintf(stderr, "tolvar-devhost: %s\n", answer.c_str());
                plugged = false;
                break;
            }
            std::printf("plugged %s\n", answer.substr(3).c_str());
        }
        std::fflush(stdout);
        if (plugged)
            server.Run();
        // Streams may still run: they stop on the host's clock, which nobody steps any more.
        ClockWinder winding;
        KsHostCloseUserHandles();
        devices.Shutdown();
    }
    KernelRunUntilIdle();
    bool traced = trace.empty() || TraceWrite(trace, &error);
    if (!traced)
        std::fprintf(stderr, "tolvar-devhost: cannot write %s: %s\n", trace.c_str(), error.c_str());
    // Every allocation of the driver has its freeing path: what is left is a leak.
    if (LONG64 left = KernelPoolOutstandingTotal())
    {
        std::fprintf(stderr, "tolvar-devhost: %lld pool blocks were never freed\n", static_cast<long long>(left));
        return 3;
    }
    return plugged && traced ? 0 : 1;
}
