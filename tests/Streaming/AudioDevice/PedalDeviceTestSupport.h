#pragma once
// The driver loaded into the test process with its own parts, and a simulated pedal plugged
// into a USB bus and started as Plug and Play would, all on the stepped kernel clock: the
// device context with the real device model, stream hub and MIDI port hub on it.
#include "Simulator/SimulatedPedal.h"
#include "Streaming/AudioDevice/AudioDevice.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Engine/StreamHub.h"
#include "Streaming/Midi/MidiPortHub.h"
#include "tests/Streaming/DriverTestSupport.h"
#include "tests/Streaming/KernelWorkerSupport.h"

#include <functional>
#include <memory>

class PedalDeviceTest : public UsbDriverTest
{
protected:
    // Plugs a pedal of `kind` that `setup` configured beforehand and starts the device on it.
    void PlugAndStart(const std::function<void(SimulatedPedal&)>& setup = {}, const PedalIdentity& kind = {})
    {
        owned = std::make_unique<SimulatedPedal>(kind);
        pedal = owned.get();
        if (setup)
            setup(*pedal);
        physical = bus->Plug(pedal);
        KsDeviceIdentity identity{Pedal::kVendorId, Pedal::kProductId, "T1", -1};
        identity.BusDevice = physical;
        ASSERT_EQ(KsPnpAddDevice(driver, identity, &device), STATUS_SUCCESS);
        context = static_cast<DeviceContext*>(device->Context);
        audio = static_cast<AudioDevice*>(context->Hardware());
        ASSERT_NE(audio, nullptr);
        control = audio->GetUsbDevice();
        hub = static_cast<StreamHub*>(context->Streams());
        ports = static_cast<MidiPortHub*>(context->MidiPorts());
        ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
        KernelRunUntilIdle();
    }

    // Stops and removes the device as Plug and Play does for an orderly removal, while the
    // clock moves (the streams' last transfers end with their frames); the pedal stays.
    void StopAndRemove()
    {
        RunWhileAdvancing([this] {
            KsPnpQueryRemoveDevice(device);
            KsPnpRemoveDevice(device);
        });
        Forget();
    }

    // The cable is pulled: surprise removal, then removal.
    void Unplug() override
    {
        if (!device)
            return;
        bus->Disconnect(physical);
        KsPnpSurpriseRemoval(device);
        Advance(1000); // deferred work that was under way ends
        KsPnpRemoveDevice(device);
        Forget();
    }

    void Advance(ULONG milliseconds) { KernelClockAdvance(static_cast<LONGLONG>(milliseconds) * kMs); }

    std::unique_ptr<SimulatedPedal> owned;
    SimulatedPedal* pedal = nullptr;
    PDEVICE_OBJECT physical = nullptr;
    PKSDEVICE device = nullptr;
    DeviceContext* context = nullptr;
    AudioDevice* audio = nullptr;
    UsbControl* control = nullptr;
    StreamHub* hub = nullptr;
    MidiPortHub* ports = nullptr;

private:
    void Forget()
    {
        bus->Remove(physical);
        physical = nullptr;
        device = nullptr;
        context = nullptr;
        audio = nullptr;
        control = nullptr;
        hub = nullptr;
        ports = nullptr;
        pedal = nullptr;
        owned.reset();
    }
};
