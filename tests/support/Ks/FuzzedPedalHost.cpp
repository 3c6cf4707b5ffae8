/*
 * Builds an in-process device tree with one plugged pedal and collects the interface paths
 * announced while it is plugged.
 */
#include "tests/support/Ks/FuzzedPedalHost.h"

#include "Platform/Core/Events.h"
#include "Platform/Kernel/Clock.h"
#include "tests/support/BuildPaths.h"

namespace TestSupport
{
FuzzedPedalHost::FuzzedPedalHost(const char* serial)
{
    KernelClockUseStepped();
    // Registered before the plug so that no arrival is missed, and cleared afterwards because the
    // lambda holds `this`.
    KsSetInterfaceObserver([this](const KsInterfaceReport& report) {
        if (report.Arrived)
            Interfaces.push_back(report.Path);
    });
    std::string error, instance;
    KsDeviceIdentity identity{0x1A2B, 0x00C4, serial, -1};
    if (!Devices.LoadDriver(BuiltFile("libVarnethTolvarX.so"), &error) ||
        !NT_SUCCESS(Devices.Plug(identity, PedalIdentity(), &instance)))
        __builtin_trap();
    KsSetInterfaceObserver(nullptr);
    if (Interfaces.empty())
        __builtin_trap();
    Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

FuzzedPedalHost::~FuzzedPedalHost()
{
    // A destructor's body runs before its members are destroyed, so the clock moves while Devices
    // is still whole.
    KernelClockAdvance(10'000'000);
}
}
