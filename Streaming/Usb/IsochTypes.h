#pragma once
// What the isochronous streams of the transport are made of: the callbacks through which the
// audio moves, the schedule of each transfer slot and the transfers themselves.
#include "Platform/Kernel/Wdm.h"
#include "Platform/Usb/Usbdi.h"

struct StreamRecord;
class UsbTransport;

// Every callback runs at DISPATCH_LEVEL from a completion routine. `startFrame` is the bus
// frame a transfer starts in and names its cycle; `lane` is the stream's channel offset / 2
// when its direction has several streams, else 0.
struct IsochCallbacks
{
    // Before a playback transfer is sent: the callee writes `frames` frames into *buffer (the
    // transport's own) or points *buffer at its own data, which the transfer then carries.
    // The previous cycle in time started in `previousStartFrame` with `previousFrames`.
    void (*PlaybackFill)(PVOID context, ULONG startFrame, ULONG frames, ULONG lane, PUCHAR* buffer,
                         ULONG previousStartFrame, ULONG previousFrames);
    // The playback transfer is done with the transport's own buffer `buffer`.
    void (*PlaybackDone)(PVOID context, ULONG startFrame, ULONG frames, ULONG lane, PUCHAR buffer);
    PVOID PlaybackContext;
    // A capture transfer's frames, contiguous in `data` (silence where packets were bad);
    // `errorFlags` 1: a completion came later than SafetyLag allows for, so what clients
    // wrote for the bus may have reached it too late, 4: a playback transfer failed or
    // carried nothing, 8: capture packets were bad. `sentFrames`: the playback frames of the same cycle. Without a capture stream the
    // leading playback stream calls it with no data, so that the engine keeps its clock.
    void (*CaptureData)(PVOID context, ULONG startFrame, ULONG frames, ULONG lane, const UCHAR* data, ULONG errorFlags,
                        ULONG sentFrames, LONG safetyLag);
    PVOID CaptureContext;
    // The streams fell behind the bus or a start frame was refused; they have stopped and the
    // owner restarts them.
    void (*StreamError)(PVOID context);
    PVOID ErrorContext;
};

// Error flags handed to CaptureData.
constexpr ULONG kIsochLateCompletion = 1;
constexpr ULONG kIsochPlaybackError = 4;
constexpr ULONG kIsochCaptureError = 8;

// Milliseconds one transfer may span: a transfer holds at most 16 packets.
constexpr ULONG kMaxSlotMilliseconds = 16;

// An audio-data stream's format as the device's descriptors give it.
struct IsochStreamFormat
{
    UCHAR Endpoint;
    bool Capture;
    ULONG Lane;       // as the callbacks name the stream
    ULONG FrameBytes; // channels x bytes per sample
    ULONG Channels;
    ULONG BytesPerSample;
};

// Frames per millisecond a capture millisecond may lie off the measured rate and still be
// taken as it came.
constexpr ULONG kIsochPlausibleDeviation = 2;

// The schedule of one transfer slot, shared by every stream (the slot's transfers of all
// streams start in the same bus frame and carry the same frames). Guarded by StreamsLock.
struct SlotSchedule
{
    ULONG NextStartFrame;                  // bus frame of the slot's transfer in flight, or of its next one once
                                           // the cycle in flight has completed
    ULONG MsCount;                         // milliseconds of that transfer
    USHORT MsFrames[kMaxSlotMilliseconds]; // frames of each of its milliseconds
    ULONG Total;                           // frames of that transfer
    ULONG PreviousTotal;                   // frames of the slot's transfer before it
    ULONG Sequence;                        // completion count of the slot the schedule has moved on for
};

// One isochronous transfer (tag "TrOb") with its request and URB (tag "Urb "). A leading
// transfer is reused cycle after cycle; a follower's is made anew for every cycle.
struct IsochTransfer
{
    PIRP Irp;
    PURB Urb;
    StreamRecord* Stream;
    UsbTransport* Transport;
    ULONG Slot;
    ULONG Countdown;  // leading transfers: first cycles left before it carries audio
    ULONG StartFrame; // bus frame of its first packet; 0: as soon as possible
    ULONG MsCount;
    ULONG Frames; // playback: the frames it carries
};
