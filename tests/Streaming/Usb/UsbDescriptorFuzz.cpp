// Fuzzing the transport's reading of a device's descriptors: each input is the configuration
// descriptor a device answers with. Opening must end, refuse or succeed, and read nothing
// outside what the device sent.
#include "Platform/Ks/KsHost.h"
#include "Platform/Usb/UsbBus.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Usb/UsbTransport.h"
#include "tests/Streaming/Usb/DescriptorDevice.h"

#include <cstdint>
#include <memory>

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

namespace
{
// The clock is stepped before anything of the kernel's exists: the bus's thread waits from
// the moment the bus is made.
struct SteppedClock
{
    SteppedClock() { KernelClockUseStepped(); }
};

struct Host
{
    Host()
    {
        KsHostLoadDriver(DriverEntry, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VarnethTolvarX",
                         &Driver);
    }
    ~Host() { KsHostUnloadDriver(Driver); }
    SteppedClock Clock;
    PDRIVER_OBJECT Driver = nullptr;
    UsbBus Bus;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made after the kernel's scheduler, so gone (with the bus thread) before it.
    static Host instance;
    Host* host = &instance;
    std::vector<UCHAR> configuration(data, data + (size < 0xFFFF ? size : 0xFFFF));
    if (configuration.size() < sizeof(USB_CONFIGURATION_DESCRIPTOR))
        return 0;
    DescriptorDevice device(configuration);
    PDEVICE_OBJECT physical = host->Bus.Plug(&device);
    KsDeviceIdentity identity{0x1A2B, 0x00C4, "F1", -1};
    identity.BusDevice = physical;
    PKSDEVICE added = nullptr;
    if (NT_SUCCESS(KsPnpAddDevice(host->Driver, identity, &added)))
    {
        auto* transport = PoolNew<UsbTransport>(PoolTag("Fuzz"), static_cast<DeviceContext*>(added->Context)->Holder(),
                                                static_cast<DeviceContext*>(added->Context));
        UsbOpenParameters parameters{};
        parameters.AlternateSettings[1] = 1;
        parameters.AlternateSettings[2] = 1;
        if (NT_SUCCESS(transport->Open(parameters)))
            transport->Close();
        PoolDelete(transport, PoolTag("Fuzz"));
        KsPnpRemoveDevice(added);
    }
    host->Bus.Remove(physical);
    return 0;
}
