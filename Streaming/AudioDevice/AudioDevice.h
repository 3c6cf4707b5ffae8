#pragma once
// The Tolvar X as the driver models it: its USB control layer, its layouts chosen from what
// the device's clock offers at start, its internal clock source (and an external one on a
// device whose clock selector offers it), and the notification that tells the wave filters of
// the device's formats once the start has settled.
#include "Streaming/AudioDevice/AudioDeviceBase.h"

class AudioDevice final : public AudioDeviceBase
{
public:
    // How long after the last rate question the wave filters are told of the formats.
    static constexpr LONGLONG kStartupSettleTime = 30000000; // 100 ns: 3 s

    AudioDevice(KSDEVICE** holder, PCWSTR registryPath);
    ~AudioDevice() override;

    // Opens the device, reads the persisted safety value, applies the layout that the
    // device's rate ranges call for and the MIDI layout, then the generic start. Once.
    NTSTATUS Start(PCM_RESOURCE_LIST resources) override;
    void Stop(ULONG reason) override;

    // IUsbControlOwner.
    ULONG StreamStartOption() override;
    void GetTransportDefaults(UsbOpenParameters* parameters) override;
    // "USB\VID_xxxx&PID_xxxx" of the product.
    NTSTATUS GetHardwareId(PWSTR buffer, ULONG characters) override;

    LONG GetClockSourceInfo(ClockSourceInfo* info) override;
    ULONG ClockSourceCount() override { return mControl.ClockSourceCount(); }
    // From the input behind the clock: an S/PDIF or ADAT input by its terminal type; any other
    // external clock is a word clock.
    bool ClockSourceType(ULONG index, ULONG* type) override;
    // Only a change is accepted: to the internal clock (0), or to the external one (1) where
    // the device has it; the clock is then watched, and the engine follows its rate.
    NTSTATUS SelectClockSource(LONG source) override;
    // Whether the engine's layout lists `rate` and the device can take it (its streams carry
    // it), and with the external clock selected whether it is the rate the engine follows the
    // clock at; each question postpones the format notification of the start.
    bool IsRateSupported(ULONG rate) override;

    UsbControl* GetUsbDevice() override { return &mControl; }
    UsbControl* GetUsbDeviceAgain() override { return &mControl; }
    AudioEngine* GetAudioEngine() { return mControl.GetAudioEngine(); }
    MidiEngine* GetMidiEngine() { return mControl.GetMidiEngine(); }

private:
    void StampStartTime();
    void QueueStartupNotification();
    static void StartupNotification(PDEVICE_OBJECT, PVOID context);

    UsbControl mControl;
    volatile LONGLONG mStartTime = 0; // interrupt time of the start or of the last rate question
    UCHAR mAllRates = 0;
    KEVENT mStopped; // set while stopped: ends the start-up notification's wait
};

// The layout that a device's RANGE answer of its sampling frequencies calls for: the
// single-rate layout of a single range's rate, else the layout of all rates.
ULONG LayoutForRateRanges(const UCHAR* ranges, ULONG length);
