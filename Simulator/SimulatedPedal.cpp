/*
 * Plays the device's end of a USB connection: the bus calls in with control requests and packets,
 * and the answers come from prebuilt descriptors, mAudio and mMidi. Setters change the same state
 * from other threads, so one mutex guards it, and the helpers ending in Locked expect the caller
 * to hold it. A host sets a configuration, then alternate setting 1 of a streaming interface,
 * which marks that stream active; isochronous packets then carry samples placed by bus tick.
 * Descriptor and packet faults are counted down as requests and packets arrive.
 */
#include "Simulator/SimulatedPedal.h"

#include <algorithm>
#include <cstring>

using namespace Pedal;

namespace
{
// The caller must have checked that 4 bytes are there. Each byte is widened before its shift, so a
// top byte of 0x80 or more does not run into the sign of an int. 80 BB 00 00 reads as 48000.
ULONG ReadLe32(const UCHAR* bytes)
{
    return static_cast<ULONG>(bytes[0]) | static_cast<ULONG>(bytes[1]) << 8 | static_cast<ULONG>(bytes[2]) << 16 |
           static_cast<ULONG>(bytes[3]) << 24;
}

void AppendLe32(std::vector<UCHAR>* bytes, ULONG value)
{
    for (int i = 0; i < 4; ++i)
        bytes->push_back(static_cast<UCHAR>(value >> (8 * i)));
}

// Answers `answer`, cut to the room the host gave.
USBD_STATUS Answer(const std::vector<UCHAR>& answer, UCHAR* data, ULONG* length)
{
    // *length comes in as the host's room and goes out as the bytes written. A short read is no
    // error: 18 bytes asked for with room for 8 give the first 8 and success, which lets a host
    // read a header first and the whole later.
    ULONG count = std::min<ULONG>(static_cast<ULONG>(answer.size()), *length);
    // With nothing to copy the pointers may be null, which memcpy does not allow even for zero
    // bytes.
    if (count)
        std::memcpy(data, answer.data(), count);
    *length = count;
    return USBD_STATUS_SUCCESS;
}

bool IsStreamingInterface(UCHAR interface)
{
    return interface == kPlaybackInterface || interface == kCaptureInterface;
}
}

// Both descriptors are built once here and are constant afterwards, as is the identity, so they
// can be read without the lock.
SimulatedPedal::SimulatedPedal(const PedalIdentity& identity)
    : mIdentity(identity), mDeviceDescriptor(PedalDeviceDescriptor(identity)),
      mConfigurationDescriptor(PedalConfigurationDescriptor(identity)),
      mAudio(identity.HighSpeed, kDefaultRate, kDefaultClockPpm)
{
}

PedalStatus SimulatedPedal::Status()
{
    // One lock around all the reads makes the fields a snapshot of a single moment.
    std::lock_guard<std::mutex> guard(mLock);
    PedalStatus status{};
    status.Configuration = mConfiguration;
    std::copy(std::begin(mAlternate), std::end(mAlternate), status.AlternateSetting);
    status.SampleRate = mAudio.Rate();
    status.ClockPpm = mAudio.Ppm();
    status.SingleRange = mSingleRange;
    status.ClockValid = mClockValid;
    status.ClockSelector = mClockSelector;
    status.ExternalClockSelected = ExternalClockSelectedLocked();
    status.ExternalRate = mExternalRate;
    status.ExternalClockValid = mExternalValid;
    status.Loopback = mAudio.Loopback();
    status.MidiEcho = mMidi.Echo();
    status.Connected = mLink != nullptr;
    status.Audio = mAudio.Counters();
    status.DroppedPackets = mDroppedPackets;
    status.DescriptorRequests = mDescriptorRequests;
    return status;
}

bool SimulatedPedal::SetSampleRate(ULONG rate)
{
    // kRates is constant, so the check needs no lock.
    if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates))
        return false;
    std::lock_guard<std::mutex> guard(mLock);
    // Stored even while the external clock is selected. The running clock then stays at the
    // external rate, and this one takes effect when the selector comes back to the internal
    // source.
    mInternalRate = rate;
    ApplyClockLocked(mAudio.Ppm());
    return true;
}

bool SimulatedPedal::SetClockDeviation(LONG ppm)
{
    // Compared one side at a time: the smallest LONG has no positive counterpart.
    if (ppm < -kMaxClockPpm || ppm > kMaxClockPpm)
        return false;
    std::lock_guard<std::mutex> guard(mLock);
    // mAudio holds the one copy of the deviation, which is why the calls that change just the rate
    // pass mAudio.Ppm() back in.
    ApplyClockLocked(ppm);
    return true;
}

bool SimulatedPedal::SetExternalRate(ULONG rate)
{
    // Refused as well for a pedal that has no external clock.
    if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates) || !mIdentity.ExternalClock)
        return false;
    std::lock_guard<std::mutex> guard(mLock);
    mExternalRate = rate;
    ApplyClockLocked(mAudio.Ppm());
    return true;
}

void SimulatedPedal::SetExternalClockValid(bool valid)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Changes just what the pedal reports: the samples keep running at the external rate if that
    // source is selected.
    mExternalValid = valid;
}

bool SimulatedPedal::ExternalClockSelectedLocked() const
{
    return mIdentity.ExternalClock && mClockSelector == kExternalClockPin;
}

// To be called after any change to the selector or to either rate; without it the new value would
// be stored but the samples would go on at the old rate.
void SimulatedPedal::ApplyClockLocked(LONG ppm)
{
    mAudio.SetClock(ExternalClockSelectedLocked() ? mExternalRate : mInternalRate, ppm);
}

void SimulatedPedal::SetSingleRange(bool single)
{
    std::lock_guard<std::mutex> guard(mLock);
    mSingleRange = single;
}

void SimulatedPedal::SetClockValid(bool valid)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Changes just the answer to the clock-valid request; the sample clock runs on.
    mClockValid = valid;
}

void SimulatedPedal::SetLoopback(bool on)
{
    std::lock_guard<std::mutex> guard(mLock);
    mAudio.SetLoopback(on);
}

void SimulatedPedal::SetMidiEcho(bool on)
{
    std::lock_guard<std::mutex> guard(mLock);
    mMidi.SetEcho(on);
}

void SimulatedPedal::InjectMidi(const UCHAR* packets, ULONG length)
{
    // The link is copied under the lock and called after it is released, so that a call back into
    // the pedal on this thread does not deadlock on mLock, which is not recursive.
    UsbDeviceLink* link;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mMidi.Inject(packets, length);
        link = mLink;
    }
    if (link)
        link->RequestService();
}

std::vector<UCHAR> SimulatedPedal::TakeMidiReceived()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mMidi.TakeReceived();
}

void SimulatedPedal::Unplug()
{
    UsbDeviceLink* link;
    {
        std::lock_guard<std::mutex> guard(mLock);
        link = mLink;
    }
    // Called without the lock, because Connected takes it: a disconnect that reports back on this
    // thread would otherwise wait for itself.
    if (link)
        link->Disconnect();
}

void SimulatedPedal::ShortenDescriptorAnswers(ULONG count)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Replaces the count still pending instead of adding to it, so 0 ends the fault. The packet
    // faults below work the same way.
    mShortDescriptors = count;
}

void SimulatedPedal::DelayCompletions(UCHAR endpoint, ULONG frames)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Zero removes the entry, so each delay found in the map is a real one.
    if (frames)
        mDelays[endpoint] = frames;
    else
        mDelays.erase(endpoint);
}

void SimulatedPedal::DropPackets(UCHAR endpoint, ULONG count)
{
    std::lock_guard<std::mutex> guard(mLock);
    mPacketFaults[endpoint].Drops = count;
}

void SimulatedPedal::ResizePackets(UCHAR endpoint, ULONG count, LONG frames)
{
    std::lock_guard<std::mutex> guard(mLock);
    mPacketFaults[endpoint].Resizes = count;
    mPacketFaults[endpoint].ResizeFrames = frames;
}

void SimulatedPedal::SetPacketTap(std::function<void(const PedalPacket&)> tap)
{
    // The tap runs under this same lock, so once this returns the old tap is neither running nor
    // called again.
    std::lock_guard<std::mutex> guard(mLock);
    mPacketTap = std::move(tap);
}

void SimulatedPedal::SetPlaybackTap(PedalAudio::PlaybackTap tap)
{
    std::lock_guard<std::mutex> guard(mLock);
    mAudio.SetPlaybackTap(std::move(tap));
}

// A null link means the pedal has left the bus. Rates, clock selector, faults and queued MIDI
// survive that; the configuration and the active streams do not.
void SimulatedPedal::Connected(UsbDeviceLink* link)
{
    std::lock_guard<std::mutex> guard(mLock);
    mLink = link;
    if (!link)
    {
        // Without power the pedal forgets its configuration.
        mConfiguration = 0;
        std::fill(std::begin(mAlternate), std::end(mAlternate), 0);
        mAudio.SetPlaybackActive(false);
        mAudio.SetCaptureActive(false);
    }
}

std::vector<UCHAR> SimulatedPedal::EnumeratedConfiguration(UCHAR configurationValue)
{
    // An unknown configuration value gets an empty vector.
    return configurationValue == kConfigurationValue ? mConfigurationDescriptor : std::vector<UCHAR>();
}

USBD_STATUS SimulatedPedal::Control(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length)
{
    std::lock_guard<std::mutex> guard(mLock);
    UCHAR type = setup.bmRequestType & USB_REQUEST_TYPE_MASK;
    UCHAR recipient = setup.bmRequestType & USB_REQUEST_RECIPIENT_MASK;
    // Standard requests are sorted out here whatever their recipient; class requests are taken
    // just for an interface, and everything else stalls, the USB way for a device to refuse a
    // request.
    if (type == USB_REQUEST_STANDARD)
        return StandardRequestLocked(setup, data, length);
    if (type == USB_REQUEST_CLASS && recipient == USB_REQUEST_TO_INTERFACE)
        return ClockRequestLocked(setup, data, length);
    return USBD_STATUS_STALL_PID;
}

USBD_STATUS SimulatedPedal::StandardRequestLocked(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data,
                                                  ULONG* length)
{
    bool in = (setup.bmRequestType & USB_REQUEST_DEVICE_TO_HOST) != 0;
    UCHAR recipient = setup.bmRequestType & USB_REQUEST_RECIPIENT_MASK;
    switch (setup.bRequest)
    {
    case USB_REQUEST_GET_DESCRIPTOR:
        return in ? DescriptorLocked(setup, data, length) : USBD_STATUS_STALL_PID;
    case USB_REQUEST_GET_STATUS:
        // Two zero bytes for any recipient: in USB terms no self-power or remote wakeup for a
        // device, and no halt for an endpoint.
        return Answer({0, 0}, data, length);
    case USB_REQUEST_CLEAR_FEATURE:
    case USB_REQUEST_SET_FEATURE:
        // Accepted without effect, as the pedal keeps no feature state.
        return USBD_STATUS_SUCCESS;
    case USB_REQUEST_GET_CONFIGURATION:
        return Answer({mConfiguration}, data, length);
    case USB_REQUEST_SET_CONFIGURATION:
        // Value 0 is allowed and takes the pedal back to the unconfigured state.
        if (setup.wValue != 0 && setup.wValue != kConfigurationValue)
            return USBD_STATUS_STALL_PID;
        mConfiguration = static_cast<UCHAR>(setup.wValue);
        // Setting a configuration puts each interface back to alternate setting 0, even if it was
        // the present configuration, so both streams stop with it.
        std::fill(std::begin(mAlternate), std::end(mAlternate), 0);
        mAudio.SetPlaybackActive(false);
        mAudio.SetCaptureActive(false);
        return USBD_STATUS_SUCCESS;
    case USB_REQUEST_GET_INTERFACE:
        if (recipient != USB_REQUEST_TO_INTERFACE || !mConfiguration || setup.wIndex >= kInterfaceCount)
            return USBD_STATUS_STALL_PID;
        return Answer({mAlternate[setup.wIndex]}, data, length);
    case USB_REQUEST_SET_INTERFACE:
    {
        // Streaming interfaces have settings 0 (idle) and 1 (streaming), the others just 0. The
        // index is checked before it is cast to a UCHAR: 0x0101 would otherwise pass as interface
        // 1.
        if (recipient != USB_REQUEST_TO_INTERFACE || !mConfiguration || setup.wIndex >= kInterfaceCount ||
            setup.wValue > (IsStreamingInterface(static_cast<UCHAR>(setup.wIndex)) ? 1 : 0))
            return USBD_STATUS_STALL_PID;
        mAlternate[setup.wIndex] = static_cast<UCHAR>(setup.wValue);
        if (setup.wIndex == kPlaybackInterface)
            mAudio.SetPlaybackActive(setup.wValue == 1);
        else if (setup.wIndex == kCaptureInterface)
            mAudio.SetCaptureActive(setup.wValue == 1);
        return USBD_STATUS_SUCCESS;
    }
    default:
        return USBD_STATUS_STALL_PID;
    }
}

USBD_STATUS SimulatedPedal::DescriptorLocked(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length)
{
    // Counted before any check, so requests that stall are in the total too.
    ++mDescriptorRequests;
    if ((setup.bmRequestType & USB_REQUEST_RECIPIENT_MASK) != USB_REQUEST_TO_DEVICE)
        return USBD_STATUS_STALL_PID;
    // wValue holds the descriptor type in its high byte and the index in its low byte: 0x0302 asks
    // for string 2.
    auto type = static_cast<UCHAR>(setup.wValue >> 8);
    auto index = static_cast<UCHAR>(setup.wValue & 0xFF);
    std::vector<UCHAR> answer;
    if (type == USB_DEVICE_DESCRIPTOR_TYPE)
        answer = mDeviceDescriptor;
    else if (type == USB_CONFIGURATION_DESCRIPTOR_TYPE && index == 0)
        answer = mConfigurationDescriptor;
    else if (type == USB_STRING_DESCRIPTOR_TYPE)
        answer = PedalStringDescriptor(mIdentity, index);
    // An unknown type or an index with no descriptor leaves the answer empty. The stall comes
    // before the shortening, so a refused request does not use up one of the short answers.
    if (answer.empty())
        return USBD_STATUS_STALL_PID;
    if (mShortDescriptors > 0)
    {
        --mShortDescriptors;
        // Half of what the host would have received, not of the whole descriptor: 18 bytes with
        // room for 8 shrink to 4.
        answer.resize(std::min<size_t>(answer.size(), *length) / 2);
    }
    return Answer(answer, data, length);
}

bool SimulatedPedal::IsSupportedRateLocked(ULONG rate) const
{
    // With a single range the host may still set the rate that is already in force.
    if (mSingleRange)
        return rate == mInternalRate;
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

// Requests to the AudioControl entities. The entity id in the high byte of wIndex picks the
// entity, whatever interface number the low byte names.
USBD_STATUS SimulatedPedal::ClockRequestLocked(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length)
{
    bool in = (setup.bmRequestType & USB_REQUEST_DEVICE_TO_HOST) != 0;
    auto entity = static_cast<UCHAR>(setup.wIndex >> 8);
    auto control = static_cast<UCHAR>(setup.wValue >> 8);
    const bool fixed = mIdentity.Faults.Clock == PedalClock::Fixed;
    if (entity == kClockSourceId && control == kSamplingFrequencyControl && setup.bRequest == kRequestCur)
    {
        if (in)
        {
            // Answers the internal source's own rate, even while the selector takes the external
            // clock.
            std::vector<UCHAR> rate;
            AppendLe32(&rate, mInternalRate);
            return Answer(rate, data, length);
        }
        // The length is tested first because ReadLe32 reads 4 bytes. A fixed clock refuses each
        // rate, even the present one.
        if (*length < 4 || fixed || !IsSupportedRateLocked(ReadLe32(data)))
            return USBD_STATUS_STALL_PID;
        mInternalRate = ReadLe32(data);
        ApplyClockLocked(mAudio.Ppm());
        return USBD_STATUS_SUCCESS;
    }
    if (entity == kClockSourceId && control == kSamplingFrequencyControl && setup.bRequest == kRequestRange && in)
    {
        std::vector<UCHAR> ranges;
        std::vector<ULONG> rates;
        if (mSingleRange || fixed)
            rates.push_back(mInternalRate);
        else
            rates.assign(std::begin(kRates), std::end(kRates));
        // The answer is a 2-byte count, low byte first, then 12 bytes per range. One range at
        // 48000 Hz gives 14 bytes: 01 00, twice 80 BB 00 00, and four zeros.
        ranges.push_back(static_cast<UCHAR>(rates.size()));
        ranges.push_back(0);
        for (ULONG rate : rates)
        {
            AppendLe32(&ranges, rate); // minimum
            AppendLe32(&ranges, rate); // maximum
            AppendLe32(&ranges, 0);    // resolution
        }
        return Answer(ranges, data, length);
    }
    if (entity == kClockSourceId && control == kClockValidControl && setup.bRequest == kRequestCur && in)
        return Answer({static_cast<UCHAR>(mClockValid ? 1 : 0)}, data, length);
    // The external source can be read but not set: a write to it falls through to the stall at the
    // end.
    if (mIdentity.ExternalClock && entity == kExternalClockSourceId && setup.bRequest == kRequestCur && in)
    {
        if (control == kClockValidControl)
            return Answer({static_cast<UCHAR>(mExternalValid ? 1 : 0)}, data, length);
        if (control == kSamplingFrequencyControl)
        {
            std::vector<UCHAR> rate;
            AppendLe32(&rate, mExternalRate);
            return Answer(rate, data, length);
        }
    }
    // An external clock brings a selector with it, even if the identity does not ask for one.
    const bool selector = mIdentity.ClockSelector || mIdentity.ExternalClock;
    // In USB Audio 2.0 the selector's control has the same number as a clock source's sampling
    // frequency control, so one constant serves both.
    if (selector && entity == kClockSelectorId && control == kSamplingFrequencyControl && setup.bRequest == kRequestCur)
    {
        if (in)
            return Answer({mClockSelector}, data, length);
        const UCHAR lastPin = mIdentity.ExternalClock ? kExternalClockPin : 1;
        if (*length < 1 || data[0] > lastPin)
            return USBD_STATUS_STALL_PID;
        mClockSelector = data[0];
        // The new pin may name a source with another rate, so the sample clock has to follow.
        ApplyClockLocked(mAudio.Ppm());
        return USBD_STATUS_SUCCESS;
    }
    return USBD_STATUS_STALL_PID;
}

ULONGLONG SimulatedPedal::TickOf(ULONG frame, UCHAR microframe) const
{
    // Widened before the multiplication, which could overflow 32 bits for a large frame number.
    // With 8 ticks per frame, frame 1000 and microframe 3 give tick 8003.
    return static_cast<ULONGLONG>(frame) * mAudio.TicksPerFrame() + microframe;
}

void SimulatedPedal::NotifyPacketLocked(UCHAR endpoint, ULONG frame, UCHAR microframe, const UCHAR* data, ULONG length,
                                        USBD_STATUS status)
{
    // The tap gets the transfer's own buffer, not a copy, and runs with mLock held, so a call from
    // it into the pedal would deadlock.
    if (mPacketTap)
        mPacketTap(PedalPacket{endpoint, frame, microframe, data, length, status});
}

USBD_STATUS SimulatedPedal::IsoOut(UCHAR endpoint, ULONG frame, UCHAR microframe, const UCHAR* data, ULONG length)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (endpoint != kPlaybackEndpoint)
        return USBD_STATUS_XACT_ERROR;
    // The first use of an endpoint adds an entry with no faults in it.
    PacketFault& fault = mPacketFaults[endpoint];
    if (fault.Drops > 0)
    {
        // An isochronous OUT packet has no handshake: the host never learns of the loss.
        --fault.Drops;
        ++mDroppedPackets;
    }
    else
    {
        mAudio.Play(TickOf(frame, microframe), data, length);
    }
    // A dropped packet is reported to the tap as well, with its data and a success status, just as
    // the host sees it.
    NotifyPacketLocked(endpoint, frame, microframe, data, length, USBD_STATUS_SUCCESS);
    return USBD_STATUS_SUCCESS;
}

USBD_STATUS SimulatedPedal::IsoIn(UCHAR endpoint, ULONG frame, UCHAR microframe, UCHAR* data, ULONG capacity,
                                  ULONG* length)
{
    std::lock_guard<std::mutex> guard(mLock);
    *length = 0;
    if (endpoint != kCaptureEndpoint)
        return USBD_STATUS_XACT_ERROR;
    PacketFault& fault = mPacketFaults[endpoint];
    USBD_STATUS status = USBD_STATUS_SUCCESS;
    // Drops go before resizes: a dropped packet does not use up a resize, so with 2 drops and 3
    // resizes pending, packets 1 and 2 fail and 3 to 5 change size.
    if (fault.Drops > 0)
    {
        --fault.Drops;
        ++mDroppedPackets;
        // Unlike an OUT packet, a lost IN packet is seen by the host: it gets an error and a
        // length of 0.
        status = USBD_STATUS_XACT_ERROR;
    }
    else
    {
        LONG extra = 0;
        if (fault.Resizes > 0)
        {
            --fault.Resizes;
            extra = fault.ResizeFrames;
        }
        *length = mAudio.Capture(TickOf(frame, microframe), extra, data, capacity);
    }
    NotifyPacketLocked(endpoint, frame, microframe, data, *length, status);
    return status;
}

UsbHandshake SimulatedPedal::BulkOut(UCHAR endpoint, const UCHAR* data, ULONG length)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (endpoint != kMidiOutEndpoint)
        return UsbHandshake::Stall;
    mMidi.Receive(data, length);
    // With the echo on, what was just received is now waiting to go back, so the bus is asked to
    // come and fetch it.
    if (mMidi.HasOutput() && mLink)
        mLink->RequestService();
    return UsbHandshake::Ack;
}

UsbHandshake SimulatedPedal::BulkIn(UCHAR endpoint, UCHAR* data, ULONG capacity, ULONG* length)
{
    std::lock_guard<std::mutex> guard(mLock);
    *length = 0;
    if (endpoint != kMidiInEndpoint)
        return UsbHandshake::Stall;
    // A NAK means "nothing yet", so the host's transfer stays pending instead of completing empty.
    if (!mMidi.HasOutput())
        return UsbHandshake::Nak;
    *length = mMidi.Send(data, capacity);
    return UsbHandshake::Ack;
}

ULONG SimulatedPedal::CompletionDelay(UCHAR endpoint)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Looked up with find, because operator[] would add an entry for each endpoint asked about. No
    // entry means no delay.
    auto found = mDelays.find(endpoint);
    return found == mDelays.end() ? 0 : found->second;
}
