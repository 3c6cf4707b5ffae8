#pragma once
// Internal to the kernel-streaming substitute: a pin's queue of frames, its stream pointers and
// its processing.
#include "Platform/Ks/KsInternal.h"

#include <deque>

// One queued frame. Holders: the stream pointers at it (the leading edge and clones).
struct KsFrameRecord
{
    std::shared_ptr<KsFrame> Frame;
    int Holders = 0;
    bool Passed = false; // the leading edge went beyond it (or the queue was flushed)
    NTSTATUS Status = STATUS_SUCCESS;
};

struct KsStreamPointerState
{
    KSSTREAM_POINTER Public{};
    KsPinState* Pin = nullptr;
    KsFrameRecord* Frame = nullptr; // null: at no frame
    bool Clone = false;
    // Context bytes of a clone follow in the same pool block.
};
constexpr ULONG kKsClonePoolTag = 0x7053734B;  // "KsSp"
constexpr ULONG kKsFormatPoolTag = 0x6D46734B; // "KsFm"

struct KsPinState
{
    KSPIN Public{};
    KsFilterState* Filter = nullptr;
    KsBag Bag;
    FILE_OBJECT Handle{}; // requests on the pin carry it: FsContext the filter, FsContext2 the pin

    // Everything below is under Lock, a leaf lock: no driver routine runs while it is held.
    std::mutex Lock;
    std::deque<KsFrameRecord*> Frames;
    KsStreamPointerState LeadingEdge;
    ULONG64 EdgeMoves = 0;                     // how often the leading edge moved on
    std::vector<KsStreamPointerState*> Clones; // oldest first
    IKsReferenceClock* Clock = nullptr;
    bool Processing = false;   // the Process dispatch runs
    bool ProcessAgain = false; // processing was attempted while it ran
    bool Missed = false;       // attempted outside the state the pin processes in
    bool Flushing = false;     // a flush waits for processing to end; none starts meanwhile
    int Deferred = 0;          // asynchronous attempts queued and not yet run
    bool Closing = false;
    std::condition_variable Idle; // Processing or Deferred went down

    KDPC ProcessDpc;
    KsUserPin* User = nullptr; // the program's handle on it; under the device mutex
};

// A program's handle on a pin: counted on its device, so that it outlives the device's removal.
struct KsUserPin
{
    KsDeviceState* Device = nullptr;
    PKSPIN Pin = nullptr; // null once closed; under the device mutex
};

// Under the device mutex: the pin's program handle forgets it (the pin is closing).
void KsDetachUserPinLocked(KsPinState* pin);

// Frames the caller took off the queue under the pin's lock: completed outside it.
using KsCompletedFrames = std::vector<KsFrameRecord*>;
void KsCompleteFrames(KsCompletedFrames& done);
// Under the pin's lock: moves the frames that are passed and held by nothing from the front
// of the queue into `done`.
void KsCollectCompletedLocked(KsPinState* pin, KsCompletedFrames& done);
// Under the pin's lock: every frame the leading edge has not passed is passed now, completing
// with `status` unless the driver set another; the leading edge waits for the next frame.
void KsFlushLocked(KsPinState* pin, NTSTATUS status, KsCompletedFrames& done);
// Under the pin's lock: the leading edge at the newest frame, when it waits for one.
void KsPlaceLeadingEdgeLocked(KsPinState* pin);
// Deletes every clone the driver still holds (the pin is closing): their frames complete with
// `status` unless the driver set another.
void KsDeleteClones(KsPinState* pin, NTSTATUS status);
// Prepares the pin's deferred processing.
void KsInitializeProcessing(KsPinState* pin);
// Runs the Process dispatch in this thread, again while it was asked for meanwhile.
void KsRunProcessing(KsPinState* pin);
// Whether a data format falls within a range: major format, sub format and specifier equal,
// or the range's GUID_NULL (a wildcard).
bool KsDataRangeMatches(const KSDATARANGE& range, const KSDATAFORMAT& format);
// The filter's descriptor of pin `pinId`; null when it has none.
const KSPIN_DESCRIPTOR_EX* KsPinDescriptorOf(const KSFILTER_DESCRIPTOR* filter, ULONG pinId);
// KSPROPERTY_CONNECTION_DATAFORMAT SET: the format (`length` bytes at most) must match one of
// the pin's ranges; the driver's SetDataFormat sees the new format as the pin's and the old
// one as its argument, and a refusal brings the old one back.
NTSTATUS KsPinChangeFormat(PKSPIN pin, const KSDATAFORMAT* format, ULONG length);
// Whether a new frame or a RUN should start processing by itself.
bool KsPinInitiatesProcessing(const KsPinState* pin);
