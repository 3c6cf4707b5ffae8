// A pin's queue of frames, walked by stream pointers, and the processing that the frames start.
#include "Platform/Ks/KsPinInternal.h"

#include <algorithm>
#include <new>

namespace
{
// The cast holds only while the public part sits at the very start of KsStreamPointerState.
KsStreamPointerState* PointerOf(PKSSTREAM_POINTER pointer)
{
    return reinterpret_cast<KsStreamPointerState*>(pointer);
}

// Under the pin's lock: the pointer leaves its frame (if any) for `record` (null: none).
void MoveTo(KsStreamPointerState* pointer, KsFrameRecord* record)
{
    if (pointer->Frame)
        --pointer->Frame->Holders;
    pointer->Frame = record;
    KSSTREAM_POINTER& at = pointer->Public;
    if (!record)
    {
        at.StreamHeader = nullptr;
        at.OffsetIn = {};
        at.OffsetOut = {};
        return;
    }
    ++record->Holders;
    KSSTREAM_HEADER& header = record->Frame->Header;
    at.StreamHeader = &header;
    auto* data = static_cast<UCHAR*>(header.Data);
    // Count and Remaining start equal. The input side covers the bytes already in the frame
    // (DataUsed), the output side the whole room in it (FrameExtent).
    at.OffsetIn = {data, header.DataUsed, header.DataUsed};
    at.OffsetOut = {data, header.FrameExtent, header.FrameExtent};
}

// Null both for the last frame and for a record that is no longer queued.
KsFrameRecord* NextOf(KsPinState* pin, KsFrameRecord* record)
{
    auto& frames = pin->Frames;
    auto at = std::find(frames.begin(), frames.end(), record);
    return at == frames.end() || at + 1 == frames.end() ? nullptr : *(at + 1);
}

// Under the pin's lock: on to the next frame. The leading edge marks the frame it leaves as
// passed and, for data flowing out, its DataUsed as what was written.
NTSTATUS AdvanceLocked(KsStreamPointerState* pointer, KsCompletedFrames& done)
{
    KsPinState* pin = pointer->Pin;
    KsFrameRecord* left = pointer->Frame;
    if (!left)
        return STATUS_DEVICE_NOT_READY;
    KsFrameRecord* next = NextOf(pin, left);
    if (!pointer->Clone)
    {
        // With an extent of 4096 and 3096 remaining, DataUsed becomes 1000. This has to be read
        // before MoveTo resets the offsets. Clones skip the whole block, so they neither pass a
        // frame nor count as progress.
        if (pin->Public.DataFlow == KSPIN_DATAFLOW_OUT)
            left->Frame->Header.DataUsed = pointer->Public.OffsetOut.Count - pointer->Public.OffsetOut.Remaining;
        left->Passed = true;
        ++pin->EdgeMoves;
    }
    MoveTo(pointer, next);
    KsCollectCompletedLocked(pin, done);
    return next ? STATUS_SUCCESS : STATUS_DEVICE_NOT_READY;
}

// Deferred drops only after the processing has finished with the pin, so a waiter on Idle that
// sees it reach zero knows this run is over. Idle is also notified while other runs remain, so
// waiters must recheck their condition.
void ProcessDeferred(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* pin = static_cast<KsPinState*>(context);
    KsRunProcessing(pin);
    std::lock_guard<std::mutex> guard(pin->Lock);
    --pin->Deferred;
    pin->Idle.notify_all();
}

void ProcessDeferredAtPassive(PDEVICE_OBJECT, PVOID context)
{
    ProcessDeferred(nullptr, context, nullptr, nullptr);
}

struct PassiveAttempt
{
    PIO_WORKITEM Item;
    KsPinState* Pin;
};

void RunPassiveAttempt(PDEVICE_OBJECT device, PVOID context)
{
    auto* attempt = static_cast<PassiveAttempt*>(context);
    // The pin is copied out because the attempt is freed before the processing starts.
    KsPinState* pin = attempt->Pin;
    IoFreeWorkItem(attempt->Item);
    delete attempt;
    ProcessDeferredAtPassive(device, pin);
}
}

// Call without the pin's lock: Completed runs code outside the queue, which may come back to the
// pin. The records must already be off pin->Frames, since they are deleted here.
void KsCompleteFrames(KsCompletedFrames& done)
{
    for (KsFrameRecord* record : done)
    {
        record->Frame->Completed(record->Status);
        delete record;
    }
    done.clear();
}

void KsCollectCompletedLocked(KsPinState* pin, KsCompletedFrames& done)
{
    auto& frames = pin->Frames;
    // Only the front is examined, so frames complete in queue order. If A is passed but held by a
    // clone and B is passed and free, neither completes; when the clone lets go of A, both do.
    while (!frames.empty() && frames.front()->Passed && frames.front()->Holders == 0)
    {
        done.push_back(frames.front());
        frames.pop_front();
    }
}

// Marks each queued frame as passed and takes the leading edge off the queue. Frames that clones
// still hold stay queued until those clones move on or are deleted.
void KsFlushLocked(KsPinState* pin, NTSTATUS status, KsCompletedFrames& done)
{
    KsStreamPointerState& edge = pin->LeadingEdge;
    // A partly written output frame keeps the count of bytes written so far, as in a normal
    // advance.
    if (edge.Frame && pin->Public.DataFlow == KSPIN_DATAFLOW_OUT)
        edge.Frame->Frame->Header.DataUsed = edge.Public.OffsetOut.Count - edge.Public.OffsetOut.Remaining;
    for (KsFrameRecord* record : pin->Frames)
    {
        if (record->Passed)
            continue;
        record->Passed = true;
        // A failure already recorded for the frame is kept in preference to the flush status.
        if (NT_SUCCESS(record->Status))
            record->Status = status;
    }
    // The edge's own hold must go before collecting, or its frame would block the queue.
    MoveTo(&edge, nullptr);
    KsCollectCompletedLocked(pin, done);
}

// An edge without a frame takes the newest frame, not the oldest one unpassed, so this has to run
// for each frame as it is appended.
void KsPlaceLeadingEdgeLocked(KsPinState* pin)
{
    if (!pin->LeadingEdge.Frame && !pin->Frames.empty() && !pin->Frames.back()->Passed)
        MoveTo(&pin->LeadingEdge, pin->Frames.back());
}

// Fetches the first clone afresh each round, because deleting it removes it from the list. The
// lock covers only the status change: KsStreamPointerDelete takes the same non-recursive mutex.
void KsDeleteClones(KsPinState* pin, NTSTATUS status)
{
    while (PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(&pin->Public))
    {
        {
            std::lock_guard<std::mutex> guard(pin->Lock);
            KsFrameRecord* record = reinterpret_cast<KsStreamPointerState*>(clone)->Frame;
            if (record && NT_SUCCESS(record->Status))
                record->Status = status;
        }
        KsStreamPointerDelete(clone);
    }
}

bool KsPinInitiatesProcessing(const KsPinState* pin)
{
    return !(pin->Public.Descriptor->Flags & KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING);
}

// Processing admits one runner at a time. Attempts made meanwhile only set ProcessAgain, so three
// frames arriving during one pass cause one further pass, not three. Call without the pin's lock,
// which is also released around the driver's Process so that it can use stream pointers.
void KsRunProcessing(KsPinState* pin)
{
    {
        std::lock_guard<std::mutex> guard(pin->Lock);
        if (pin->Processing || pin->Flushing)
        {
            // Kept for when the running pass ends, or for the next state after the flush.
            (pin->Processing ? pin->ProcessAgain : pin->Missed) = true;
            return;
        }
        pin->Processing = true;
    }
    const KSPIN_DESCRIPTOR_EX* descriptor = pin->Public.Descriptor;
    for (;;)
    {
        ULONG64 movesBefore;
        bool allowed;
        {
            std::lock_guard<std::mutex> guard(pin->Lock);
            // Compared after the pass to tell whether the driver moved the leading edge.
            movesBefore = pin->EdgeMoves;
            allowed = !pin->Closing && (!(descriptor->Flags & KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY) ||
                                        pin->Public.DeviceState == KSSTATE_RUN);
            // An attempt the driver makes while it is being moved to RUN is kept for then.
            pin->Missed = !allowed && !pin->Closing;
        }
        // Stays pending when Process is not called, so a pass that did not run is never taken for
        // progress.
        NTSTATUS status = STATUS_PENDING;
        if (allowed && descriptor->Dispatch->Process)
        {
            // Starts as the current level, so KeLowerIrql changes nothing when the level was not
            // raised.
            KIRQL old = KeGetCurrentIrql();
            if (descriptor->Flags & KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING)
                KeRaiseIrql(DISPATCH_LEVEL, &old);
            status = descriptor->Dispatch->Process(&pin->Public);
            KeLowerIrql(old);
        }
        std::lock_guard<std::mutex> guard(pin->Lock);
        // A pass that moved the leading edge and left frames behind it gets another; one that
        // moved nothing waits for the next frame or attempt, so that nothing spins.
        bool again = pin->ProcessAgain ||
                     (allowed && status == STATUS_SUCCESS && pin->EdgeMoves != movesBefore && pin->LeadingEdge.Frame);
        pin->ProcessAgain = false;
        // The decision and the clearing of Processing share one hold of the lock. An attempt
        // therefore either sets ProcessAgain in time to be seen here or finds Processing clear and
        // runs itself.
        if (!again || pin->Closing || pin->Flushing)
        {
            pin->Processing = false;
            pin->Idle.notify_all();
            return;
        }
    }
}

// Runs the processing in the caller's thread when a synchronous request allows it: the pin
// processes at DISPATCH_LEVEL, or the caller is at PASSIVE_LEVEL. Otherwise it is deferred to a
// DPC or a work item.
void KsPinAttemptProcessing(PKSPIN pin, BOOLEAN asynchronous)
{
    KsPinState* state = StateOf(pin);
    bool atDispatch = (pin->Descriptor->Flags & KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING) != 0;
    if (!asynchronous && (atDispatch || KeGetCurrentIrql() == PASSIVE_LEVEL))
    {
        KsRunProcessing(state);
        return;
    }
    // Closing is tested and Deferred raised under one lock, so no run is queued here once Closing
    // is set. A deferred run that starts at once still cannot lower the count before it is raised.
    std::lock_guard<std::mutex> guard(state->Lock);
    if (state->Closing)
        return;
    if (atDispatch)
    {
        // A DPC already queued is not inserted twice and runs once, so only a successful insertion
        // is counted.
        if (KeInsertQueueDpc(&state->ProcessDpc, nullptr, nullptr))
            ++state->Deferred;
        return;
    }
    // A pin that processes at PASSIVE_LEVEL is processed by a work item when asked from above.
    PIO_WORKITEM item = IoAllocateWorkItem(&state->Filter->Device->Functional);
    if (!item)
        return;
    ++state->Deferred;
    IoQueueWorkItem(item, RunPassiveAttempt, DelayedWorkQueue, new PassiveAttempt{item, state});
}

// Must run before the first attempt that could queue the DPC; the pin given here comes back as the
// context of ProcessDeferred.
void KsInitializeProcessing(KsPinState* pin)
{
    KeInitializeDpc(&pin->ProcessDpc, ProcessDeferred, pin);
}

// The requested lock state is ignored, since frames need no locking. Null means the edge stands on
// no frame.
PKSSTREAM_POINTER KsPinGetLeadingEdgeStreamPointer(PKSPIN pin, KSSTREAM_POINTER_STATE)
{
    KsPinState* state = StateOf(pin);
    std::lock_guard<std::mutex> guard(state->Lock);
    return state->LeadingEdge.Frame ? &state->LeadingEdge.Public : nullptr;
}

PKSSTREAM_POINTER KsPinGetFirstCloneStreamPointer(PKSPIN pin)
{
    KsPinState* state = StateOf(pin);
    std::lock_guard<std::mutex> guard(state->Lock);
    return state->Clones.empty() ? nullptr : &state->Clones.front()->Public;
}

// Clones are listed in order of creation. Fetch the next one before deleting the current one,
// whose memory is freed. A pointer not in the list, such as the leading edge, gives null.
PKSSTREAM_POINTER KsStreamPointerGetNextClone(PKSSTREAM_POINTER streamPointer)
{
    KsStreamPointerState* pointer = PointerOf(streamPointer);
    KsPinState* pin = pointer->Pin;
    std::lock_guard<std::mutex> guard(pin->Lock);
    auto& clones = pin->Clones;
    auto at = std::find(clones.begin(), clones.end(), pointer);
    return at == clones.end() || at + 1 == clones.end() ? nullptr : &(*(at + 1))->Public;
}

NTSTATUS KsStreamPointerAdvanceOffsets(PKSSTREAM_POINTER streamPointer, ULONG inUsed, ULONG outUsed, BOOLEAN eject)
{
    KsStreamPointerState* pointer = PointerOf(streamPointer);
    KsPinState* pin = pointer->Pin;
    KsCompletedFrames done;
    NTSTATUS status = STATUS_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(pin->Lock);
        if (!pointer->Frame)
            return STATUS_DEVICE_NOT_READY;
        KSSTREAM_POINTER_OFFSET& in = streamPointer->OffsetIn;
        KSSTREAM_POINTER_OFFSET& out = streamPointer->OffsetOut;
        // Both sides are checked before either changes, so a refused call leaves the pointer as it
        // was.
        if (inUsed > in.Remaining || outUsed > out.Remaining)
            return STATUS_INVALID_PARAMETER;
        in.Data += inUsed;
        in.Remaining -= inUsed;
        out.Data += outUsed;
        out.Remaining -= outUsed;
        // Offset is the side that matches the pin's data flow, and only it decides when the frame
        // is used up. With 4096 bytes remaining, using 1024 keeps the frame, and using the other
        // 3072 moves on. Eject moves on whatever is left.
        if (eject || streamPointer->Offset->Remaining == 0)
            status = AdvanceLocked(pointer, done);
    }
    // The lock is released by now, as KsCompleteFrames requires.
    KsCompleteFrames(done);
    return status;
}

// The unlocking half needs no code, for the same reason as in KsStreamPointerLock.
void KsStreamPointerAdvanceOffsetsAndUnlock(PKSSTREAM_POINTER streamPointer, ULONG inUsed, ULONG outUsed, BOOLEAN eject)
{
    KsStreamPointerAdvanceOffsets(streamPointer, inUsed, outUsed, eject);
}

NTSTATUS KsStreamPointerAdvance(PKSSTREAM_POINTER streamPointer)
{
    KsStreamPointerState* pointer = PointerOf(streamPointer);
    KsCompletedFrames done;
    NTSTATUS status;
    {
        std::lock_guard<std::mutex> guard(pointer->Pin->Lock);
        status = AdvanceLocked(pointer, done);
    }
    KsCompleteFrames(done);
    return status;
}

// Frames stay mapped in the host while queued: locking has nothing to do.
NTSTATUS KsStreamPointerLock(PKSSTREAM_POINTER streamPointer)
{
    return PointerOf(streamPointer)->Frame ? STATUS_SUCCESS : STATUS_DEVICE_NOT_READY;
}

void KsStreamPointerUnlock(PKSSTREAM_POINTER streamPointer, BOOLEAN eject)
{
    if (eject)
        KsStreamPointerAdvance(streamPointer);
}

NTSTATUS KsStreamPointerClone(PKSSTREAM_POINTER streamPointer, PFNKSSTREAMPOINTER, ULONG contextSize,
                              PKSSTREAM_POINTER* cloned)
{
    KsStreamPointerState* source = PointerOf(streamPointer);
    KsPinState* pin = source->Pin;
    *cloned = nullptr;
    // One block holds the state followed by the driver's context, so a single free releases both.
    void* block = ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(KsStreamPointerState) + contextSize, kKsClonePoolTag);
    if (!block)
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* clone = new (block) KsStreamPointerState;
    clone->Pin = pin;
    clone->Clone = true;
    clone->Public.Pin = &pin->Public;
    clone->Public.Context = contextSize ? static_cast<BYTE*>(block) + sizeof(KsStreamPointerState) : nullptr;
    clone->Public.Offset =
        pin->Public.DataFlow == KSPIN_DATAFLOW_OUT ? &clone->Public.OffsetOut : &clone->Public.OffsetIn;
    std::lock_guard<std::mutex> guard(pin->Lock);
    // The clone is not listed and holds no frame yet, so it can be destroyed directly without
    // MoveTo or collection.
    if (!source->Frame)
    {
        clone->~KsStreamPointerState();
        ExFreePoolWithTag(block, kKsClonePoolTag);
        return STATUS_DEVICE_NOT_READY;
    }
    MoveTo(clone, source->Frame);
    // MoveTo set the offsets to the start of the frame; copying the source's makes the clone begin
    // where the source stands now.
    clone->Public.OffsetIn = streamPointer->OffsetIn;
    clone->Public.OffsetOut = streamPointer->OffsetOut;
    pin->Clones.push_back(clone);
    *cloned = &clone->Public;
    return STATUS_SUCCESS;
}

void KsStreamPointerDelete(PKSSTREAM_POINTER streamPointer)
{
    KsStreamPointerState* pointer = PointerOf(streamPointer);
    if (!pointer->Clone)
        return; // the leading edge belongs to the pin
    KsPinState* pin = pointer->Pin;
    KsCompletedFrames done;
    {
        std::lock_guard<std::mutex> guard(pin->Lock);
        // Dropping the hold may free the front of the queue, including later frames already
        // passed, so collection follows under the same lock.
        MoveTo(pointer, nullptr);
        auto& clones = pin->Clones;
        clones.erase(std::remove(clones.begin(), clones.end(), pointer), clones.end());
        KsCollectCompletedLocked(pin, done);
    }
    // Placement new built the state in pool memory, so the destructor is called by hand before the
    // block is freed. The pointer and its context are gone before any frame is completed.
    pointer->~KsStreamPointerState();
    ExFreePoolWithTag(pointer, kKsClonePoolTag);
    KsCompleteFrames(done);
}

// The status is stored on the frame, not the pointer, and reaches Completed when the frame leaves
// the queue. Pointers sharing a frame overwrite one another's value; a failure set here survives a
// later flush or clone deletion.
NTSTATUS KsStreamPointerSetStatusCode(PKSSTREAM_POINTER streamPointer, NTSTATUS status)
{
    KsStreamPointerState* pointer = PointerOf(streamPointer);
    std::lock_guard<std::mutex> guard(pointer->Pin->Lock);
    if (!pointer->Frame)
        return STATUS_DEVICE_NOT_READY;
    pointer->Frame->Status = status;
    return STATUS_SUCCESS;
}
