// Pins: opening one on a filter with a data format, its states, its queue's flushes and its
// close, and the frames programs hand it.
#include "Platform/Ks/KsPinInternal.h"
#include "Platform/Ks/KsRequestDispatch.h"

#include <algorithm>
#include <cstring>

namespace
{
// Only Set and Id are compared.
bool Offered(const KSIDENTIFIER& asked, ULONG count, const KSIDENTIFIER* offered)
{
    if (count == 0) // a pin that lists none takes the standard one
        return true;
    for (ULONG i = 0; i < count; ++i)
        if (offered[i].Set == asked.Set && offered[i].Id == asked.Id)
            return true;
    return false;
}

// The first matching range wins, so the order in the descriptor decides which range the driver's
// SetDataFormat is given.
const KSDATARANGE* RangeFor(const KSPIN_DESCRIPTOR& pin, const KSDATAFORMAT& format)
{
    for (ULONG i = 0; i < pin.DataRangesCount; ++i)
        if (KsDataRangeMatches(*pin.DataRanges[i], format))
            return pin.DataRanges[i];
    return nullptr;
}

// FormatSize covers the header and whatever follows it, so the caller must have checked it against
// the bytes it really has. Null when the pool is exhausted.
PKSDATAFORMAT CopyOf(const KSDATAFORMAT& format)
{
    auto* copy = static_cast<PKSDATAFORMAT>(ExAllocatePoolWithTag(NonPagedPoolNx, format.FormatSize, kKsFormatPoolTag));
    if (copy)
        std::memcpy(copy, &format, format.FormatSize);
    return copy;
}

// Walks the filter's pin list, which the control mutex keeps still.
ULONG CountOf(KsFilterState* filter, ULONG pinId)
{
    return static_cast<ULONG>(std::count_if(filter->Pins.begin(), filter->Pins.end(),
                                            [pinId](KsPinState* pin) { return pin->Public.Id == pinId; }));
}

NTSTATUS FlushStatusOf(KsPinState* pin)
{
    return pin->Filter->Device->SurpriseRemoved ? STATUS_DEVICE_NOT_CONNECTED : STATUS_CANCELLED;
}

// Processing running elsewhere (a DPC) ends its pass first, so that the driver never finds
// its leading edge flushed under its hands. Not called from processing itself.
void Flush(KsPinState* pin)
{
    // Frames are gathered under the lock and completed after it is released, because completion
    // runs code that may come back to this pin.
    KsCompletedFrames done;
    {
        std::unique_lock<std::mutex> lock(pin->Lock);
        // The wait lets go of the lock, so the flag goes up first and stays up until the queue is
        // flushed; whoever takes the lock meanwhile can see that a flush is under way.
        pin->Flushing = true;
        pin->Idle.wait(lock, [pin] { return !pin->Processing; });
        KsFlushLocked(pin, FlushStatusOf(pin), done);
        pin->Flushing = false;
    }
    KsCompleteFrames(done);
}

// Takes the pin's lock itself. KsPinSubmitFrame reads the state under the same lock, so it sees
// either the old state or the new one for its whole decision.
void SetDeviceStateLocked(KsPinState* pin, KSSTATE state)
{
    std::lock_guard<std::mutex> guard(pin->Lock);
    pin->Public.DeviceState = state;
}

// One step of a state change, under the control mutex.
NTSTATUS Step(KsPinState* pin, KSSTATE to)
{
    KSSTATE from = pin->Public.DeviceState;
    const KSPIN_DISPATCH* dispatch = pin->Public.Descriptor->Dispatch;
    NTSTATUS status = dispatch->SetDeviceState ? dispatch->SetDeviceState(&pin->Public, to, from) : STATUS_SUCCESS;
    if (!NT_SUCCESS(status))
        return status;
    // The state is recorded only once the driver has agreed, so a refused step leaves the pin
    // where it was. STOP is recorded before the flush: from then on new frames are refused, and
    // none can slip in behind it.
    SetDeviceStateLocked(pin, to);
    if (to == KSSTATE_STOP)
        Flush(pin);
    return STATUS_SUCCESS;
}

// Missed is used up here, whether or not it was what made processing due. The decision is made
// under the lock and acted on outside it.
void StartProcessingWhenDue(KsPinState* pin)
{
    bool due;
    {
        std::lock_guard<std::mutex> guard(pin->Lock);
        due = (KsPinInitiatesProcessing(pin) && pin->LeadingEdge.Frame) || pin->Missed;
        pin->Missed = false;
    }
    if (due)
        KsRunProcessing(pin);
}

// The bag goes first, so that its free routines run while the pin and its format still exist. Also
// serves an open that failed, where the pin was never handed out.
void FreePin(KsPinState* pin)
{
    pin->Bag.FreeAll();
    if (pin->Clock)
        pin->Clock->Release();
    ExFreePoolWithTag(pin->Public.ConnectionFormat, kKsFormatPoolTag);
    delete pin;
}

// Waits until no processing runs or is queued; the pin takes no new attempts once Closing.
void WaitProcessingIdle(KsPinState* pin)
{
    {
        std::lock_guard<std::mutex> guard(pin->Lock);
        pin->Closing = true;
    }
    // A DPC taken off the queue will never run, so its count is given back here; otherwise the
    // wait below would never see Deferred reach zero. One that is already running is covered by
    // that wait.
    if (KeRemoveQueueDpc(&pin->ProcessDpc))
    {
        std::lock_guard<std::mutex> guard(pin->Lock);
        --pin->Deferred;
    }
    std::unique_lock<std::mutex> lock(pin->Lock);
    pin->Idle.wait(lock, [pin] { return !pin->Processing && pin->Deferred == 0; });
}

// Unbinds the program's handle, steps to STOP, lets processing end, runs Close, and only then
// unlinks and frees the pin. The device mutex is released before the control mutex is taken, so
// the two are not held together here.
void ClosePin(KsPinState* pin)
{
    KsFilterState* filter = pin->Filter;
    PKSFILTER owner = &filter->Public;
    KsAcquireDevice(&filter->Device->Public);
    KsDetachUserPinLocked(pin);
    KsReleaseDevice(&filter->Device->Public);
    KsFilterAcquireControl(owner);
    // A pin closes from any state: each step down runs, whatever the driver answers.
    while (pin->Public.DeviceState != KSSTATE_STOP)
    {
        KSSTATE to = static_cast<KSSTATE>(pin->Public.DeviceState - 1);
        if (!NT_SUCCESS(Step(pin, to)))
        {
            // The driver refused, but the pin moves down regardless, with the flush that Step
            // skipped. From RUN the loop therefore takes three steps at most: PAUSE, ACQUIRE,
            // STOP.
            SetDeviceStateLocked(pin, to);
            if (to == KSSTATE_STOP)
                Flush(pin);
        }
    }
    // Must come before the Close dispatch, so that the driver is not processing the pin while it
    // tears down its context.
    WaitProcessingIdle(pin);
    const KSPIN_DISPATCH* dispatch = pin->Public.Descriptor->Dispatch;
    if (dispatch->Close)
    {
        IRP irp{};
        dispatch->Close(&pin->Public, &irp);
    }
    auto& pins = filter->Pins;
    pins.erase(std::remove(pins.begin(), pins.end(), pin), pins.end());
    KsFilterReleaseControl(owner);
    // The driver's clones go first, then the flush completes the frames left in the queue. Both
    // need the pin, so it is freed last.
    KsDeleteClones(pin, FlushStatusOf(pin));
    Flush(pin);
    FreePin(pin);
}
}

const KSPIN_DESCRIPTOR_EX* KsPinDescriptorOf(const KSFILTER_DESCRIPTOR* filter, ULONG pinId)
{
    if (pinId >= filter->PinDescriptorsCount)
        return nullptr;
    // A driver may use descriptors larger than the library's, so the step comes from the filter
    // descriptor when it gives one. With a size of 200, pin 2 lies 400 bytes in.
    ULONG stride = filter->PinDescriptorSize ? filter->PinDescriptorSize : sizeof(KSPIN_DESCRIPTOR_EX);
    return reinterpret_cast<const KSPIN_DESCRIPTOR_EX*>(reinterpret_cast<const BYTE*>(filter->PinDescriptors) +
                                                        pinId * stride);
}

// Everything that can be checked without the driver is checked before anything is allocated. The
// pin is then built in full, and the driver is called under the control mutex; on failure the pin
// is freed and *opened stays null.
NTSTATUS KsOpenPin(PKSFILTER filter, const KSPIN_CONNECT* connect, ULONG length, PKSPIN* opened)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KsOpenPin");
    *opened = nullptr;
    if (length < sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT))
        return STATUS_INVALID_BUFFER_SIZE;
    auto* format = reinterpret_cast<const KSDATAFORMAT*>(connect + 1);
    // The check above guarantees that FormatSize can be read and that the subtraction does not
    // wrap. With 100 bytes behind the connect structure, sizes from sizeof(KSDATAFORMAT) to 100
    // pass.
    if (format->FormatSize < sizeof(KSDATAFORMAT) || format->FormatSize > length - sizeof(KSPIN_CONNECT))
        return STATUS_INVALID_BUFFER_SIZE;
    const KSPIN_DESCRIPTOR_EX* descriptor = KsPinDescriptorOf(filter->Descriptor, connect->PinId);
    if (!descriptor)
        return STATUS_INVALID_PARAMETER;
    const KSPIN_DESCRIPTOR& pinInfo = descriptor->PinDescriptor;
    // Only pins with a dispatch stream; a program connects to sinks, not to other pins.
    if (!descriptor->Dispatch || connect->PinToHandle ||
        (pinInfo.Communication != KSPIN_COMMUNICATION_SINK && pinInfo.Communication != KSPIN_COMMUNICATION_BOTH))
        return STATUS_INVALID_DEVICE_REQUEST;
    if (!Offered(connect->Interface, pinInfo.InterfacesCount, pinInfo.Interfaces) ||
        !Offered(connect->Medium, pinInfo.MediumsCount, pinInfo.Mediums))
        return STATUS_NO_MATCH;
    const KSDATARANGE* range = RangeFor(pinInfo, *format);
    if (!range)
        return STATUS_NO_MATCH;
    PKSDATAFORMAT copy = CopyOf(*format);
    if (!copy)
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* pin = new KsPinState;
    KsFilterState* owner = StateOf(filter);
    pin->Filter = owner;
    // The pin's own file object: FsContext leads to the filter and FsContext2 to the pin, which is
    // where KsGetPinFromIrp looks.
    pin->Handle.DeviceObject = &owner->Device->Functional;
    pin->Handle.FsContext = filter;
    pin->Handle.FsContext2 = &pin->Public;
    pin->LeadingEdge.Pin = pin;
    KSPIN& made = pin->Public;
    made.Descriptor = descriptor;
    made.Bag = &pin->Bag;
    made.Id = connect->PinId;
    made.Communication = KSPIN_COMMUNICATION_SINK;
    made.DataFlow = pinInfo.DataFlow;
    made.ConnectionFormat = copy;
    // A new pin is stopped, so it refuses frames until its state is raised.
    made.DeviceState = made.ClientState = KSSTATE_STOP;
    made.KsPrivate = pin;
    pin->LeadingEdge.Public.Pin = &made;
    // Offset is the driver's one way to either direction, and points at the half that matches the
    // pin's data flow.
    pin->LeadingEdge.Public.Offset =
        made.DataFlow == KSPIN_DATAFLOW_OUT ? &pin->LeadingEdge.Public.OffsetOut : &pin->LeadingEdge.Public.OffsetIn;
    KsInitializeProcessing(pin);

    // Counted as a running dispatch, so a close of the filter waits until this open has ended.
    KsEnterFilter(owner);
    KsFilterAcquireControl(filter);
    NTSTATUS status = STATUS_SUCCESS;
    // The instance limit is the library's to keep, so that the driver never sees a pin too many.
    if (CountOf(owner, made.Id) >= descriptor->InstancesPossible)
        status = STATUS_DEVICE_BUSY;
    const KSPIN_DISPATCH* dispatch = descriptor->Dispatch;
    if (NT_SUCCESS(status) && dispatch->SetDataFormat)
        status = dispatch->SetDataFormat(&made, nullptr, nullptr, range, nullptr);
    if (NT_SUCCESS(status))
    {
        // Listed before Create runs, so that the driver can already find the pin among the
        // filter's children. During SetDataFormat it is not listed yet.
        owner->Pins.push_back(pin);
        if (dispatch->Create)
        {
            IRP irp{};
            status = dispatch->Create(&made, &irp);
        }
        if (!NT_SUCCESS(status)) // a failed Create has no Close
            owner->Pins.pop_back();
    }
    KsFilterReleaseControl(filter);
    KsLeaveFilter(owner);
    if (!NT_SUCCESS(status))
    {
        // Also releases the format copy and anything the driver put in the pin's bag before it
        // failed.
        FreePin(pin);
        return status;
    }
    *opened = &made;
    return status;
}

void KsClosePin(PKSPIN pin)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KsClosePin");
    ClosePin(StateOf(pin));
}

void KsClosePinsOf(KsFilterState* filter)
{
    // Pins close before their filter, newest first, as programs' handles on them go.
    for (;;)
    {
        // The list is read afresh each round, since ClosePin removes the pin it closes. Control is
        // released first because ClosePin begins by taking the device mutex.
        KsFilterAcquireControl(&filter->Public);
        KsPinState* pin = filter->Pins.empty() ? nullptr : filter->Pins.back();
        KsFilterReleaseControl(&filter->Public);
        if (!pin)
            return;
        ClosePin(pin);
    }
}

// Going from STOP to RUN asks the driver for ACQUIRE, PAUSE and RUN in turn. If it refuses PAUSE,
// DeviceState stays at ACQUIRE while ClientState keeps RUN, the state that was asked for.
NTSTATUS KsPinSetState(PKSPIN pin, KSSTATE state)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KsPinSetState");
    if (state > KSSTATE_RUN)
        return STATUS_INVALID_PARAMETER;
    KsPinState* owner = StateOf(pin);
    KsPinAcquireControl(pin);
    pin->ClientState = state;
    NTSTATUS status = STATUS_SUCCESS;
    while (NT_SUCCESS(status) && pin->DeviceState != state)
        status =
            Step(owner, static_cast<KSSTATE>(pin->DeviceState < state ? pin->DeviceState + 1 : pin->DeviceState - 1));
    KsPinReleaseControl(pin);
    // Frames may have been queued while the pin was not yet processing, so an attempt is made now,
    // after control is released.
    if (NT_SUCCESS(status) && state != KSSTATE_STOP)
        StartProcessingWhenDue(owner);
    return status;
}

NTSTATUS KsPinChangeFormat(PKSPIN pin, const KSDATAFORMAT* format, ULONG length)
{
    if (length < sizeof(KSDATAFORMAT) || format->FormatSize < sizeof(KSDATAFORMAT) || format->FormatSize > length)
        return STATUS_INVALID_BUFFER_SIZE;
    const KSDATARANGE* range = RangeFor(pin->Descriptor->PinDescriptor, *format);
    if (!range)
        return STATUS_NO_MATCH;
    PKSDATAFORMAT copy = CopyOf(*format);
    if (!copy)
        return STATUS_INSUFFICIENT_RESOURCES;
    KsPinAcquireControl(pin);
    PKSDATAFORMAT old = pin->ConnectionFormat;
    // The new format is in place before the driver is asked: it reads the new one from the pin and
    // gets the old one as an argument. A refusal puts the old one back.
    pin->ConnectionFormat = copy;
    auto setFormat = pin->Descriptor->Dispatch->SetDataFormat;
    NTSTATUS status = setFormat ? setFormat(pin, old, nullptr, range, nullptr) : STATUS_SUCCESS;
    if (!NT_SUCCESS(status))
        pin->ConnectionFormat = old;
    KsPinReleaseControl(pin);
    // Exactly one of the two is no longer in use: the old format after success, the copy after a
    // refusal.
    ExFreePoolWithTag(NT_SUCCESS(status) ? old : copy, kKsFormatPoolTag);
    return status;
}

void KsPinReset(PKSPIN pin)
{
    KsPinState* owner = StateOf(pin);
    KsPinAcquireControl(pin);
    if (pin->Descriptor->Dispatch->Reset)
        pin->Descriptor->Dispatch->Reset(pin);
    // Flushed after the driver's Reset and still under control, so no state change comes between
    // the two. The pin's state itself is left alone.
    Flush(owner);
    KsPinReleaseControl(pin);
}

NTSTATUS KsPinSubmitFrame(PKSPIN pin, std::shared_ptr<KsFrame> frame)
{
    KsPinState* owner = StateOf(pin);
    KSSTREAM_HEADER& header = frame->Header;
    // An empty frame may come without a buffer, but a FrameExtent of 480 with DataUsed of 960 is
    // refused.
    if (header.Size < sizeof(KSSTREAM_HEADER) || (header.FrameExtent && !header.Data) ||
        header.DataUsed > header.FrameExtent)
        return STATUS_INVALID_BUFFER_SIZE;
    if (pin->DataFlow == KSPIN_DATAFLOW_OUT)
        header.DataUsed = 0;
    {
        // The checks and the queueing share one hold of the lock. A frame is thus either queued
        // before the pin stops, where the flush finds it, or refused.
        std::lock_guard<std::mutex> guard(owner->Lock);
        if (owner->Closing || owner->Filter->Device->SurpriseRemoved)
            return STATUS_DEVICE_NOT_CONNECTED;
        if (pin->DeviceState == KSSTATE_STOP)
            return STATUS_INVALID_DEVICE_STATE;
        auto* record = new KsFrameRecord;
        record->Frame = std::move(frame);
        owner->Frames.push_back(record);
        KsPlaceLeadingEdgeLocked(owner);
    }
    // Runs outside the lock and in the submitting thread, so the frame may complete before
    // STATUS_PENDING is returned.
    if (KsPinInitiatesProcessing(owner))
        KsRunProcessing(owner);
    return STATUS_PENDING;
}

size_t KsPinQueuedFrames(PKSPIN pin)
{
    KsPinState* owner = StateOf(pin);
    std::lock_guard<std::mutex> guard(owner->Lock);
    return owner->Frames.size();
}

PKSFILTER KsPinGetParentFilter(PKSPIN pin)
{
    return &StateOf(pin)->Filter->Public;
}

PKSDEVICE KsPinGetDevice(PKSPIN pin)
{
    return &StateOf(pin)->Filter->Device->Public;
}

PKSPIN KsGetPinFromIrp(PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // Null when the request has no stack location or no file object.
    return stack && stack->FileObject ? static_cast<PKSPIN>(stack->FileObject->FsContext2) : nullptr;
}

ULONG KsFilterGetChildPinCount(PKSFILTER filter, ULONG pinId)
{
    return CountOf(StateOf(filter), pinId);
}

PKSPIN KsFilterGetFirstChildPin(PKSFILTER filter, ULONG pinId)
{
    // The list is oldest first, so this is the pin of that id opened longest ago. The caller
    // should hold control while it walks the children, since opens and closes change the list.
    for (KsPinState* pin : StateOf(filter)->Pins)
        if (pin->Public.Id == pinId)
            return &pin->Public;
    return nullptr;
}

PKSPIN KsPinGetNextSiblingPin(PKSPIN pin)
{
    const auto& pins = StateOf(pin)->Filter->Pins;
    auto at = std::find(pins.begin(), pins.end(), StateOf(pin));
    // Looks only behind the given pin and skips other ids: with pins of ids 0, 1, 0, the first
    // leads to the third.
    for (++at; at < pins.end(); ++at)
        if ((*at)->Public.Id == pin->Id)
            return &(*at)->Public;
    return nullptr;
}

void KsPinAcquireControl(PKSPIN pin)
{
    // A pin has no mutex of its own; control is the filter's, so holding it for one pin holds off
    // its siblings too.
    KsFilterAcquireControl(KsPinGetParentFilter(pin));
}

void KsPinReleaseControl(PKSPIN pin)
{
    KsFilterReleaseControl(KsPinGetParentFilter(pin));
}
