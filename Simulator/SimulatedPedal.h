#pragma once
// The simulated Tolvar X: a USB Audio Class 2.0 pedal with its clock source, a playback and a
// capture stream (2 channels of 24-bit samples in 4-byte subslots each) and a USB MIDI port.
// Plug it into a UsbBus; the bus thread drives it on the bus frame clock. Tests (in process, or
// through the device host's control socket) set its clock, signal and faults from any thread.
#include "Simulator/PedalAudio.h"
#include "Simulator/PedalDescriptors.h"
#include "Simulator/PedalMidi.h"
#include "Platform/Usb/UsbFunction.h"

#include <functional>
#include <map>
#include <mutex>

// One isochronous packet as it crossed the bus, for tests that check packet sizes and data.
struct PedalPacket
{
    UCHAR Endpoint;
    ULONG Frame;      // bus frame
    UCHAR Microframe; // 0 to 7 at high speed
    const UCHAR* Data;
    ULONG Length; // bytes
    USBD_STATUS Status;
};

struct PedalStatus
{
    UCHAR Configuration; // 0: not configured
    UCHAR AlternateSetting[Pedal::kInterfaceCount];
    ULONG SampleRate;
    LONG ClockPpm;
    bool SingleRange;
    bool ClockValid;
    UCHAR ClockSelector;
    bool ExternalClockSelected; // the selector feeds the pedal from its external clock
    ULONG ExternalRate;
    bool ExternalClockValid;
    bool Loopback;
    bool MidiEcho;
    bool Connected;
    PedalAudioCounters Audio;
    ULONG DroppedPackets;
    ULONG DescriptorRequests;
};

class SimulatedPedal final : public IUsbFunction
{
public:
    explicit SimulatedPedal(const PedalIdentity& identity = {});

    const PedalIdentity& Identity() const { return mIdentity; }
    PedalStatus Status();

    // The clock. The rate must be one of Pedal::kRates (false otherwise); what the host sets
    // through the clock source replaces it.
    bool SetSampleRate(ULONG rate);
    // The sample clock runs at the rate x (1 + ppm / 10^6); |ppm| up to Pedal::kMaxClockPpm.
    bool SetClockDeviation(LONG ppm);
    // With a single range the RANGE request lists only the present rate and only it can be set;
    // otherwise each supported rate is a sub-range of its own.
    void SetSingleRange(bool single);
    void SetClockValid(bool valid);
    // The external clock (a pedal with one): the rate it brings and whether it is there. While
    // the selector takes it, the pedal's samples run at its rate.
    bool SetExternalRate(ULONG rate);
    void SetExternalClockValid(bool valid);

    // Capture carries what the pedal plays instead of the known signal.
    void SetLoopback(bool on);
    // USB-MIDI packets from the host come straight back.
    void SetMidiEcho(bool on);
    // Queues USB-MIDI event packets (whole 4-byte packets) for the host.
    void InjectMidi(const UCHAR* packets, ULONG length);
    // USB-MIDI packets received from the host since the last call.
    std::vector<UCHAR> TakeMidiReceived();

    // Faults.
    // The pedal leaves the bus as if unplugged (electrically; Plug and Play is the host's).
    void Unplug();
    // The next `count` descriptor requests get half of what they asked for.
    void ShortenDescriptorAnswers(ULONG count);
    // Transfers on `endpoint` (0: the default pipe) complete `frames` bus frames late;
    // kUsbDelayForever holds them until cancelled; 0 ends the delay.
    void DelayCompletions(UCHAR endpoint, ULONG frames);
    // The next `count` isochronous packets on `endpoint` are lost: an IN packet fails, an OUT
    // packet never reaches the pedal.
    void DropPackets(UCHAR endpoint, ULONG count);
    // The next `count` capture packets carry `frames` frames more (fewer when negative) than
    // the clock produced.
    void ResizePackets(UCHAR endpoint, ULONG count, LONG frames);

    // Observers, called on the bus thread under the pedal's lock: they must not call the pedal.
    void SetPacketTap(std::function<void(const PedalPacket&)> tap);
    void SetPlaybackTap(PedalAudio::PlaybackTap tap);

    // IUsbFunction.
    void Connected(UsbDeviceLink* link) override;
    bool IsHighSpeed() override { return mIdentity.HighSpeed; }
    std::vector<UCHAR> EnumeratedConfiguration(UCHAR configurationValue) override;
    USBD_STATUS Control(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length) override;
    USBD_STATUS IsoOut(UCHAR endpoint, ULONG frame, UCHAR microframe, const UCHAR* data, ULONG length) override;
    USBD_STATUS IsoIn(UCHAR endpoint, ULONG frame, UCHAR microframe, UCHAR* data, ULONG capacity,
                      ULONG* length) override;
    UsbHandshake BulkOut(UCHAR endpoint, const UCHAR* data, ULONG length) override;
    UsbHandshake BulkIn(UCHAR endpoint, UCHAR* data, ULONG capacity, ULONG* length) override;
    ULONG CompletionDelay(UCHAR endpoint) override;

private:
    struct PacketFault
    {
        ULONG Drops = 0;
        ULONG Resizes = 0;
        LONG ResizeFrames = 0;
    };

    USBD_STATUS StandardRequestLocked(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length);
    USBD_STATUS ClockRequestLocked(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length);
    USBD_STATUS DescriptorLocked(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length);
    bool IsSupportedRateLocked(ULONG rate) const;
    bool ExternalClockSelectedLocked() const;
    // The sample clock runs at the rate of the source the selector takes.
    void ApplyClockLocked(LONG ppm);
    ULONGLONG TickOf(ULONG frame, UCHAR microframe) const;
    void NotifyPacketLocked(UCHAR endpoint, ULONG frame, UCHAR microframe, const UCHAR* data, ULONG length,
                            USBD_STATUS status);

    const PedalIdentity mIdentity;
    const std::vector<UCHAR> mDeviceDescriptor;
    const std::vector<UCHAR> mConfigurationDescriptor;

    std::mutex mLock; // guards everything below
    UsbDeviceLink* mLink = nullptr;
    UCHAR mConfiguration = 0;
    UCHAR mAlternate[Pedal::kInterfaceCount] = {};
    bool mSingleRange = false;
    bool mClockValid = true;
    UCHAR mClockSelector = 1;
    ULONG mInternalRate = Pedal::kDefaultRate;
    ULONG mExternalRate = Pedal::kDefaultRate;
    bool mExternalValid = true;
    PedalAudio mAudio;
    PedalMidi mMidi;
    ULONG mShortDescriptors = 0;
    ULONG mDroppedPackets = 0;
    ULONG mDescriptorRequests = 0;
    std::map<UCHAR, ULONG> mDelays;
    std::map<UCHAR, PacketFault> mPacketFaults;
    std::function<void(const PedalPacket&)> mPacketTap;
};
