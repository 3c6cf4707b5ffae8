#pragma once
// The driver loaded into the test process with one device added on a USB bus, and a transport
// on that device, all on the stepped kernel clock.
#include "Simulator/SimulatedPedal.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Usb/UsbTransport.h"
#include "tests/Streaming/DriverTestSupport.h"
#include "tests/Streaming/KernelWorkerSupport.h"

#include <memory>

// This device's open parameters: streaming settings 1 on interfaces 1 and 2, the last
// configuration.
inline UsbOpenParameters PedalOpenParameters()
{
    UsbOpenParameters parameters{};
    parameters.Unused1 = 32;
    parameters.AlternateSettings[1] = 1;
    parameters.AlternateSettings[2] = 1;
    return parameters;
}

class TransportTest : public UsbDriverTest
{
protected:
    // Plugs `usbDevice` and adds the driver's device on it; the transport sits on that device.
    template <class Function>
    Function* Plug(std::unique_ptr<Function> usbDevice)
    {
        Function* plugged = usbDevice.get();
        function = std::move(usbDevice);
        physical = bus->Plug(plugged);
        KsDeviceIdentity identity{0x1A2B, 0x00C4, "T1", -1};
        identity.BusDevice = physical;
        EXPECT_EQ(KsPnpAddDevice(driver, identity, &device), STATUS_SUCCESS);
        transport = PoolNew<UsbTransport>(PoolTag("Test"), static_cast<DeviceContext*>(device->Context)->Holder(),
                                          static_cast<DeviceContext*>(device->Context));
        return plugged;
    }

    void PlugPedal(const PedalIdentity& identity = {}) { pedal = Plug(std::make_unique<SimulatedPedal>(identity)); }

    void Unplug() override
    {
        if (transport)
            PoolDelete(transport, PoolTag("Test"));
        transport = nullptr;
        if (device)
            KsPnpRemoveDevice(device);
        device = nullptr;
        if (physical)
            bus->Remove(physical);
        physical = nullptr;
        function.reset();
        pedal = nullptr;
    }

    NTSTATUS OpenTransport(const UsbOpenParameters& parameters = PedalOpenParameters())
    {
        return transport->Open(parameters);
    }

    std::unique_ptr<IUsbFunction> function; // the plugged device
    SimulatedPedal* pedal = nullptr;        // the same, when it is a pedal
    PDEVICE_OBJECT physical = nullptr;
    PKSDEVICE device = nullptr;
    UsbTransport* transport = nullptr;
};
