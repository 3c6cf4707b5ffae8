#pragma once
// Pins: the streaming ends of a filter. A filter descriptor lists its pin descriptors (data
// ranges, data flow, dispatch, flags); a pin is opened on a filter with a data format that one
// of its ranges admits and moves through the states STOP, ACQUIRE, PAUSE and RUN one step at a
// time. Frames arrive in the pin's queue; the driver works on them through stream pointers:
// the leading edge walks the queue, clones hold frames the driver is not done with, and a
// frame completes once the leading edge has passed it and no clone holds it, in queue order.
#include "Platform/Base/KsMedia.h"
#include "Platform/Ks/KsAutomation.h"

struct KSPIN;
using PKSPIN = KSPIN*;
struct KSATTRIBUTE_LIST;
// The allocator framing a pin asks for: described by the driver, not read by the library.
struct KSALLOCATOR_FRAMING_EX;

struct KSPIN_DISPATCH
{
    // The formatter takes the all-capitals result types for macros.
    // clang-format off
    NTSTATUS (*Create)
    (PKSPIN pin, PIRP irp);
    NTSTATUS (*Close)
    (PKSPIN pin, PIRP irp);
    // Called when the pin has data to work on (below); at DISPATCH_LEVEL with
    // KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING. STATUS_PENDING: nothing more until processing is
    // attempted again or a frame arrives.
    NTSTATUS (*Process)
    (PKSPIN pin);
    // The queue is being flushed: the driver lets go of its clones.
    void (*Reset)(PKSPIN pin);
    // A format for the pin: at its creation (old format null) and when a program changes it.
    // `dataRange` is the pin's range the format matched. Refusing fails the creation or change.
    NTSTATUS (*SetDataFormat)
    (PKSPIN pin, PKSDATAFORMAT oldFormat, KSMULTIPLE_ITEM* oldAttributeList,
     const KSDATARANGE* dataRange, const KSATTRIBUTE_LIST* attributeRange);
    // One step of a state change; refusing leaves the pin in `fromState`.
    NTSTATUS (*SetDeviceState)
    (PKSPIN pin, KSSTATE toState, KSSTATE fromState);
    // clang-format on
    PVOID Connect;
    PVOID Disconnect;
    PVOID Clock;
    PVOID Allocator;
};

struct KSPIN_DESCRIPTOR
{
    ULONG InterfacesCount;
    const KSIDENTIFIER* Interfaces;
    ULONG MediumsCount;
    const KSIDENTIFIER* Mediums;
    ULONG DataRangesCount;
    const PKSDATARANGE* DataRanges;
    KSPIN_DATAFLOW DataFlow;
    KSPIN_COMMUNICATION Communication;
    const GUID* Category;
    const GUID* Name;
    ULONG ConstrainedDataRangesCount;
    const PKSDATARANGE* ConstrainedDataRanges;
};

// Answers the format a pin would take for the caller's range `callerRange` and the pin's own
// range `descriptorRange` (whose major format, sub format and specifier match it): with
// `dataBufferSize` 0 only its size in *dataSize with STATUS_BUFFER_OVERFLOW; STATUS_NO_MATCH
// when this pair gives none, so that the next pair is tried. `context` is the filter.
using PFNKSINTERSECTHANDLEREX = NTSTATUS (*)(PVOID context, PIRP irp, KSP_PIN* pin, PKSDATARANGE callerRange,
                                             PKSDATARANGE descriptorRange, ULONG dataBufferSize, PVOID data,
                                             ULONG* dataSize);

struct KSPIN_DESCRIPTOR_EX
{
    const KSPIN_DISPATCH* Dispatch; // null: a bridge pin, which cannot be opened
    const KSAUTOMATION_TABLE* AutomationTable;
    KSPIN_DESCRIPTOR PinDescriptor;
    ULONG Flags; // KSPIN_FLAG_*
    ULONG InstancesPossible;
    ULONG InstancesNecessary;
    const KSALLOCATOR_FRAMING_EX* AllocatorFraming;
    PFNKSINTERSECTHANDLEREX IntersectHandler; // null: the pin intersects by its ranges alone
};

constexpr ULONG KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING = 0x00000001;
constexpr ULONG KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING = 0x00000010;
constexpr ULONG KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY = 0x00010000;

struct KSPIN
{
    const KSPIN_DESCRIPTOR_EX* Descriptor;
    KSOBJECT_BAG Bag;
    PVOID Context;
    ULONG Id; // the index of its descriptor
    KSPIN_COMMUNICATION Communication;
    KSPIN_DATAFLOW DataFlow;
    PKSDATAFORMAT ConnectionFormat; // the library's copy, with its body
    KSSTATE DeviceState;            // the last state the driver accepted
    KSSTATE ClientState;            // the state the program asked for
    PVOID KsPrivate;
};

// Where a stream pointer is in its frame: Data is the next byte, Remaining the bytes left of
// Count (the frame's DataUsed for data flowing in, its FrameExtent for data flowing out).
struct KSSTREAM_POINTER_OFFSET
{
    UCHAR* Data;
    ULONG Count;
    ULONG Remaining;
};

struct KSSTREAM_POINTER
{
    PVOID Context; // a clone's context bytes
    PKSPIN Pin;
    PKSSTREAM_HEADER StreamHeader;   // the frame's header
    KSSTREAM_POINTER_OFFSET* Offset; // &OffsetIn or &OffsetOut, by the pin's data flow
    KSSTREAM_POINTER_OFFSET OffsetIn;
    KSSTREAM_POINTER_OFFSET OffsetOut;
};
using PKSSTREAM_POINTER = KSSTREAM_POINTER*;

enum KSSTREAM_POINTER_STATE
{
    KSSTREAM_POINTER_STATE_UNLOCKED = 0,
    KSSTREAM_POINTER_STATE_LOCKED = 1,
};

// A clone's cancel callback. Frames here are cancelled only by flushes, which leave the clones
// to the driver (it deletes them when it stops or resets), so the library never calls it.
using PFNKSSTREAMPOINTER = void (*)(PKSSTREAM_POINTER streamPointer);

PKSFILTER KsPinGetParentFilter(PKSPIN pin);
PKSDEVICE KsPinGetDevice(PKSPIN pin);
PKSPIN KsGetPinFromIrp(PIRP irp);
// The pins of one descriptor open on the filter, oldest first; under the filter's control mutex.
ULONG KsFilterGetChildPinCount(PKSFILTER filter, ULONG pinId);
PKSPIN KsFilterGetFirstChildPin(PKSFILTER filter, ULONG pinId);
PKSPIN KsPinGetNextSiblingPin(PKSPIN pin);
// The control mutex of the pin is its filter's.
void KsPinAcquireControl(PKSPIN pin);
void KsPinReleaseControl(PKSPIN pin);

// Runs the Process dispatch now (`asynchronous` FALSE; it may already be running, in which case
// it runs once more when it returns) or from a DPC. Up to DISPATCH_LEVEL.
void KsPinAttemptProcessing(PKSPIN pin, BOOLEAN asynchronous);

// The leading edge, at its frame; null while no frame waits there. Up to DISPATCH_LEVEL, as
// are the stream pointer operations below.
PKSSTREAM_POINTER KsPinGetLeadingEdgeStreamPointer(PKSPIN pin, KSSTREAM_POINTER_STATE state);
// The oldest clone, and the next younger one.
PKSSTREAM_POINTER KsPinGetFirstCloneStreamPointer(PKSPIN pin);
PKSSTREAM_POINTER KsStreamPointerGetNextClone(PKSSTREAM_POINTER streamPointer);
// Moves on by the bytes used (inUsed for data flowing in, outUsed for data flowing out); at the
// frame's end, or with `eject`, on to the next frame. STATUS_DEVICE_NOT_READY when there is no
// next frame yet (the leading edge then waits for one; a clone holds none any more);
// STATUS_INVALID_PARAMETER for more bytes than remain, leaving the pointer where it was.
NTSTATUS KsStreamPointerAdvanceOffsets(PKSSTREAM_POINTER streamPointer, ULONG inUsed, ULONG outUsed, BOOLEAN eject);
void KsStreamPointerAdvanceOffsetsAndUnlock(PKSSTREAM_POINTER streamPointer, ULONG inUsed, ULONG outUsed,
                                            BOOLEAN eject);
// On to the next frame.
NTSTATUS KsStreamPointerAdvance(PKSSTREAM_POINTER streamPointer);
NTSTATUS KsStreamPointerLock(PKSSTREAM_POINTER streamPointer);
// With `eject`, on to the next frame.
void KsStreamPointerUnlock(PKSSTREAM_POINTER streamPointer, BOOLEAN eject);
// A new pointer at the same place, holding its frame, with `contextSize` zeroed context bytes;
// STATUS_INSUFFICIENT_RESOURCES when the pool is exhausted.
NTSTATUS KsStreamPointerClone(PKSSTREAM_POINTER streamPointer, PFNKSSTREAMPOINTER cancelCallback, ULONG contextSize,
                              PKSSTREAM_POINTER* cloned);
// Deletes a clone: its frame completes unless something else still holds it.
void KsStreamPointerDelete(PKSSTREAM_POINTER streamPointer);
// The status the pointer's frame completes with (success unless set).
NTSTATUS KsStreamPointerSetStatusCode(PKSSTREAM_POINTER streamPointer, NTSTATUS status);
