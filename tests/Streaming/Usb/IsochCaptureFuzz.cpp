// Fuzzing the isochronous capture as the driver receives it from the bus: the transport
// streams from a simulated pedal whose capture endpoint answers, packet by packet, what the
// input says: the pedal's own packet, a lost packet (an error status), or a packet of any
// length (also none, also no whole number of frames, up to the endpoint's room) with the
// input's bytes. Each input is the next milliseconds of the running streams, a byte per
// packet (and the packet's bytes), on the stepped clock: at most 32 packets, then the clock
// moves on until the transfer holding the last of them has completed, so that what an input
// sent is handled within it. Every simulated millisecond costs the fuzzer about as much as a
// whole input of other targets; the streams, running on, string short inputs together. Every
// capture handed over must lie within the stream's buffer (the sanitizer reads each frame);
// streams that stopped for an error are stopped and started again, as the engine does.
#include "Platform/Ks/KsHost.h"
#include "Platform/Usb/UsbBus.h"
#include "Simulator/PedalConstants.h"
#include "Simulator/SimulatedPedal.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Usb/UsbTransport.h"
#include "tests/support/FuzzRequire.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

namespace
{
using TestSupport::Require;

constexpr LONGLONG kMs = 10000;            // 100 ns units
constexpr ULONG kStartOption = 170;        // the device's first cycles: about 170 ms
constexpr ULONG kMostMilliseconds = 4;     // of one input: 32 packets
constexpr ULONG kTransferMilliseconds = 2; // 16 packets

// The pedal, but its capture packets are what the input says while there is input.
class FuzzedCapture final : public IUsbFunction
{
public:
    void Feed(const uint8_t* data, size_t size)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mInput.assign(data, data + size);
        mAt = 0;
    }

    bool HasInput()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mAt < mInput.size();
    }

    void Connected(UsbDeviceLink* link) override { mPedal.Connected(link); }
    bool IsHighSpeed() override { return mPedal.IsHighSpeed(); }
    std::vector<UCHAR> EnumeratedConfiguration(UCHAR value) override { return mPedal.EnumeratedConfiguration(value); }
    USBD_STATUS Control(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length) override
    {
        return mPedal.Control(setup, data, length);
    }
    USBD_STATUS IsoOut(UCHAR endpoint, ULONG frame, UCHAR microframe, const UCHAR* data, ULONG length) override
    {
        return mPedal.IsoOut(endpoint, frame, microframe, data, length);
    }
    USBD_STATUS IsoIn(UCHAR endpoint, ULONG frame, UCHAR microframe, UCHAR* data, ULONG capacity,
                      ULONG* length) override
    {
        USBD_STATUS own = mPedal.IsoIn(endpoint, frame, microframe, data, capacity, length);
        std::lock_guard<std::mutex> guard(mLock);
        if (endpoint != Pedal::kCaptureEndpoint || mAt >= mInput.size())
            return own;
        const UCHAR choice = mInput[mAt++];
        switch (choice & 3)
        {
        case 0:
            return own;
        case 1:
            *length = 0;
            return USBD_STATUS_ISO_NOT_ACCESSED_BY_HW;
        default:
        {
            // A length of whole frames (2) or of any bytes (3), the bytes from the input.
            ULONG wanted = (choice & 3) == 2 ? (choice >> 2) * Pedal::kFrameBytes : choice >> 2;
            ULONG count = std::min<ULONG>(std::min<ULONG>(wanted, capacity), static_cast<ULONG>(mInput.size() - mAt));
            std::memcpy(data, mInput.data() + mAt, count);
            mAt += count;
            *length = count;
            return USBD_STATUS_SUCCESS;
        }
        }
    }
    UsbHandshake BulkOut(UCHAR endpoint, const UCHAR* data, ULONG length) override
    {
        return mPedal.BulkOut(endpoint, data, length);
    }
    UsbHandshake BulkIn(UCHAR endpoint, UCHAR* data, ULONG capacity, ULONG* length) override
    {
        return mPedal.BulkIn(endpoint, data, capacity, length);
    }
    ULONG CompletionDelay(UCHAR endpoint) override { return mPedal.CompletionDelay(endpoint); }

private:
    SimulatedPedal mPedal;
    std::mutex mLock;
    std::vector<UCHAR> mInput;
    size_t mAt = 0;
};

// The engine's part: reads every captured frame, so that the sanitizer sees one outside the
// stream's buffer.
struct Engine
{
    static IsochCallbacks Callbacks(Engine* engine)
    {
        IsochCallbacks callbacks{};
        callbacks.PlaybackFill = [](PVOID, ULONG, ULONG frames, ULONG, PUCHAR* buffer, ULONG, ULONG) {
            std::memset(*buffer, 0, frames * Pedal::kFrameBytes);
        };
        callbacks.PlaybackDone = [](PVOID, ULONG, ULONG, ULONG, PUCHAR) {};
        callbacks.CaptureData = [](PVOID self, ULONG, ULONG frames, ULONG, const UCHAR* data, ULONG, ULONG, LONG) {
            auto* engine = static_cast<Engine*>(self);
            if (data)
                for (ULONG byte = 0; byte < frames * Pedal::kFrameBytes; ++byte)
                    engine->sum += data[byte];
        };
        callbacks.StreamError = [](PVOID self) { ++static_cast<Engine*>(self)->errors; };
        callbacks.PlaybackContext = callbacks.CaptureContext = callbacks.ErrorContext = engine;
        return callbacks;
    }
    std::atomic<ULONG> sum{0};
    std::atomic<ULONG> errors{0};
};

// The driver with the pedal plugged and its transport open at 48 kHz, on the stepped clock;
// made once and kept for the process, its streams running across inputs.
struct Host
{
    Host()
    {
        KernelClockUseStepped();
        Require(KsHostLoadDriver(DriverEntry,
                                 u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VarnethTolvarX",
                                 &driver) == STATUS_SUCCESS);
        bus = new UsbBus;
        physical = bus->Plug(&pedal);
        KsDeviceIdentity identity{0x1A2B, 0x00C4, "F1", -1};
        identity.BusDevice = physical;
        Require(KsPnpAddDevice(driver, identity, &device) == STATUS_SUCCESS);
        auto* context = static_cast<DeviceContext*>(device->Context);
        transport = PoolNew<UsbTransport>(PoolTag("Fuzz"), context->Holder(), context);
        UsbOpenParameters parameters{};
        parameters.Unused1 = 32;
        parameters.AlternateSettings[1] = 1;
        parameters.AlternateSettings[2] = 1;
        Require(transport->Open(parameters) == STATUS_SUCCESS);
        Require(transport->SetSampleRate(48000, /*force*/ true) == STATUS_SUCCESS);
    }
    // At the process's end, before the kernel's own statics go: the device as a test unplugs it.
    ~Host()
    {
        if (running)
            Stop();
        PoolDelete(transport, PoolTag("Fuzz"));
        KsPnpRemoveDevice(device);
        bus->Remove(physical);
        delete bus;
        KsHostUnloadDriver(driver);
    }

    // Stops the streams on a kernel worker while the clock moves, as the engine stops them.
    void Stop()
    {
        std::atomic<bool> done{false};
        struct Call
        {
            UsbTransport* Transport;
            std::atomic<bool>* Done;
            PIO_WORKITEM Item;
        } call{transport, &done, IoAllocateWorkItem(nullptr)};
        IoQueueWorkItem(
            call.Item,
            [](PDEVICE_OBJECT, PVOID context) {
                auto* self = static_cast<Call*>(context);
                self->Transport->StopStreams();
                IoFreeWorkItem(self->Item);
                *self->Done = true;
            },
            DelayedWorkQueue, &call);
        KernelRunUntilIdle();
        for (int ms = 0; !done && ms < 60000; ++ms)
            KernelClockAdvance(kMs);
        Require(done);
        running = false;
    }

    PDRIVER_OBJECT driver = nullptr;
    UsbBus* bus = nullptr;
    FuzzedCapture pedal; // outlives the bus that holds it
    PDEVICE_OBJECT physical = nullptr;
    PKSDEVICE device = nullptr;
    UsbTransport* transport = nullptr;
    Engine engine;
    bool running = false;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Kept for the process: streams run on across inputs, as they do on a device.
    static Host instance;
    Host* host = &instance;
    if (!host->running)
    {
        host->pedal.Feed(nullptr, 0);
        if (host->transport->StartStreams(Engine::Callbacks(&host->engine), kStartOption) != STATUS_SUCCESS)
            return 0;
        host->running = true;
        KernelClockAdvance((kStartOption + 10) * kMs);
    }
    const ULONG errors = host->engine.errors;
    host->pedal.Feed(data, size);
    // Eight packets a millisecond on a high-speed bus: the clock moves while input is left, and
    // then until the transfer that took the last of it has completed.
    for (ULONG ms = 0; ms < kMostMilliseconds && host->pedal.HasInput(); ++ms)
        KernelClockAdvance(kMs);
    host->pedal.Feed(nullptr, 0);
    KernelClockAdvance(kTransferMilliseconds * kMs);
    if (host->engine.errors != errors || !host->transport->StreamsRunning())
        host->Stop();
    return 0;
}
