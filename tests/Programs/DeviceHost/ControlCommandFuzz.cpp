// Fuzzing the device host's control commands: each line of the input is one request to the
// control server of a host in this process, with the driver loaded and the clock stepped, as
// a client of its socket sends it. Every request is answered with "ok" or "error", and none
// moves the host's clock backwards; the pedals an input plugged are unplugged after it, so that
// every input meets the same host.
#include "Programs/DeviceHost/ControlServer.h"
#include "Programs/DeviceHost/DeviceTree.h"
#include "Platform/Kernel/Clock.h"
#include "tests/support/BuildPaths.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Host
{
    Host()
    {
        KernelClockUseStepped();
        std::string error;
        if (!Devices.LoadDriver(TestSupport::BuiltFile("libVarnethTolvarX.so"), &error))
            __builtin_trap();
    }
    DeviceTree Devices;
    ControlServer Server{Devices};
};

bool Starts(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Host host;
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> plugged;
    for (size_t start = 0; start <= input.size();)
    {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string request = input.substr(start, end - start), verb;
        const ULONGLONG before = KeQueryInterruptTime();
        std::string answer = host.Server.Apply(request);
        if (answer != "ok" && !Starts(answer, "ok ") && !Starts(answer, "error "))
            __builtin_trap();
        if (KeQueryInterruptTime() < before)
            __builtin_trap();
        std::istringstream(request) >> verb;
        if (verb == "plug" && Starts(answer, "ok "))
            plugged.push_back(answer.substr(3));
        start = end + 1;
    }
    for (const std::string& instance : plugged)
        host.Devices.Unplug(instance);
    return 0;
}
