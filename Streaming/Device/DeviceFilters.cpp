// The device's lists of open filters, the questions asked about them and the events raised on
// them. Each list has its own spin lock: events are raised from DISPATCH_LEVEL paths while
// filters open and close on other threads. Nodes are allocated and freed outside the locks.
#include "Streaming/Device/DeferredCall.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Device/DeviceParts.h"
#include "Streaming/Device/EventSets.h"
#include "Streaming/Common/SpinLockGuard.h"

namespace
{
struct FormatChangeRequest
{
    PKSFILTERFACTORY ExceptFactory; // compared only, never used
};
}

// Answers false, with the list unchanged, when the pool is exhausted. Duplicates are not looked
// for: an object added twice has two nodes and needs two removals.
bool DeviceContext::AddToList(DeviceListNode** head, PKSPIN_LOCK lock, PVOID object)
{
    auto* node = static_cast<DeviceListNode*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(DeviceListNode), kListTag));
    if (!node)
        return false;
    node->Object = object;
    // Taken only once the node is filled in, which keeps the locked stretch to two pointer writes;
    // the guard lets go on return.
    SpinLockGuard guard(*lock);
    node->Next = *head;
    *head = node;
    return true;
}

// Walks the links rather than the nodes, so the head needs no special case. In A, B, C, removing B
// finds link at A's Next and makes it point to C; removing A changes *head itself. An object that
// is not listed leaves everything as it was.
void DeviceContext::RemoveFromList(DeviceListNode** head, PKSPIN_LOCK lock, PVOID object)
{
    DeviceListNode* found = nullptr;
    {
        SpinLockGuard guard(*lock);
        for (DeviceListNode** link = head; *link; link = &(*link)->Next)
            if ((*link)->Object == object)
            {
                found = *link;
                *link = found->Next;
                // Only the first match, the one added last, is unlinked.
                break;
            }
    }
    // No walker can still reach the node here, because it was unlinked under the lock that walkers
    // hold.
    if (found)
        ExFreePoolWithTag(found, kListTag);
}

// Takes no lock, so it may run only when nobody else can use the list. It leaves *head null, and a
// second call then does nothing. The listed objects themselves are not touched.
void DeviceContext::FreeList(DeviceListNode** head)
{
    while (DeviceListNode* node = *head)
    {
        *head = node->Next;
        ExFreePoolWithTag(node, kListTag);
    }
}

bool DeviceContext::AddControlFilter(PKSFILTER filter)
{
    return AddToList(&mControlFilters, &mControlLock, filter);
}

void DeviceContext::RemoveControlFilter(PKSFILTER filter)
{
    RemoveFromList(&mControlFilters, &mControlLock, filter);
}

// Visits the newest filter first. A filter cannot leave the list during its visit, because removal
// needs the same lock; for that reason `visit` must not call back into anything that takes
// mControlLock, as a spin lock is not recursive.
void DeviceContext::ForEachControlFilter(void (*visit)(PKSFILTER filter, PVOID context), PVOID context)
{
    SpinLockGuard guard(mControlLock);
    for (DeviceListNode* node = mControlFilters; node; node = node->Next)
        visit(static_cast<PKSFILTER>(node->Object), context);
}

bool DeviceContext::AddStreamingFilter(PKSFILTER filter)
{
    return AddToList(&mStreamingFilters, &mFiltersLock, filter);
}

void DeviceContext::RemoveStreamingFilter(PKSFILTER filter)
{
    RemoveFromList(&mStreamingFilters, &mFiltersLock, filter);
}

bool DeviceContext::AddMidiObject(PVOID object)
{
    return AddToList(&mMidiObjects, &mMidiLock, object);
}

void DeviceContext::RemoveMidiObject(PVOID object)
{
    RemoveFromList(&mMidiObjects, &mMidiLock, object);
}

void DeviceContext::OpenFilter()
{
    InterlockedIncrement(&mOpenCount);
    KeClearEvent(&mOpenEvent);
}

void DeviceContext::CloseFilter()
{
    // The value returned by the decrement is tested, not a second read of mOpenCount, so when
    // several filters close at once the one that reaches 0 is sure to see it. Going from 2 to 1
    // leaves the event alone; going from 1 to 0 sets it.
    if (InterlockedDecrement(&mOpenCount) <= 0)
        KeSetEvent(&mOpenEvent, IO_NO_INCREMENT, FALSE);
}

// A snapshot: other threads may open or close filters before the caller uses it.
LONG DeviceContext::OpenCount() const
{
    return __atomic_load_n(&mOpenCount, __ATOMIC_ACQUIRE);
}

void DeviceContext::RaiseEvent(const GUID& eventSet, ULONG eventId)
{
    // Held across the calls so that no filter can be taken off the list while its events are being
    // raised.
    SpinLockGuard guard(mControlLock);
    for (DeviceListNode* node = mControlFilters; node; node = node->Next)
        KsGenerateEvents(node->Object, &eventSet, eventId, 0, nullptr, nullptr, nullptr);
}

void DeviceContext::SignalNotifyEvents()
{
    IDeviceParts* parts = DeviceParts();
    SpinLockGuard guard(mControlLock);
    for (DeviceListNode* node = mControlFilters; node; node = node->Next)
        parts->SignalNotifyEvent(static_cast<PKSFILTER>(node->Object));
}

// Asks the cheapest way to a yes, stopping at the first control filter that streams or wave filter
// that runs. Each lock has its own scope, so the two are not held together and no lock order
// arises between them.
bool DeviceContext::IsBusy()
{
    IDeviceParts* parts = DeviceParts();
    {
        SpinLockGuard guard(mControlLock);
        for (DeviceListNode* node = mControlFilters; node; node = node->Next)
            if (parts->IsControlFilterStreaming(static_cast<PKSFILTER>(node->Object)))
                return true;
    }
    {
        SpinLockGuard guard(mFiltersLock);
        for (DeviceListNode* node = mStreamingFilters; node; node = node->Next)
            if (parts->IsWaveFilterRunning(static_cast<PKSFILTER>(node->Object)))
                return true;
    }
    // An external clock counts as busy even with no stream open; without a hardware model the
    // answer is false.
    return mHardware && mHardware->IsExternalClock();
}

bool DeviceContext::IsMidiObjectBusy(ULONG value)
{
    IDeviceParts* parts = DeviceParts();
    SpinLockGuard guard(mMidiLock);
    for (DeviceListNode* node = mMidiObjects; node; node = node->Next)
        if (parts->IsMidiObjectBusy(node->Object, value))
            return true;
    return false;
}

// The test is by factory, not by filter: every open filter made by `exceptFactory` is passed over,
// including others than the one that caused the change. With null, no filter is passed over.
void DeviceContext::RaiseFormatChange(PKSFILTERFACTORY exceptFactory)
{
    SpinLockGuard guard(mFiltersLock);
    for (DeviceListNode* node = mStreamingFilters; node; node = node->Next)
    {
        auto* filter = static_cast<PKSFILTER>(node->Object);
        if (!exceptFactory || KsFilterGetParentFilterFactory(filter) != exceptFactory)
            KsGenerateEvents(filter, &PinCapsChangeEventSetId, KSEVENT_PINCAPS_FORMATCHANGE, 0, nullptr, nullptr,
                             nullptr);
    }
}

void DeviceContext::DeferredFormatChange(DeviceContext* context, PVOID arguments)
{
    context->RaiseFormatChange(static_cast<FormatChangeRequest*>(arguments)->ExceptFactory);
}

void DeviceContext::NotifyFormatChange(PKSFILTER filter)
{
    // The factory is looked up now, so the deferred call carries no filter pointer; the filter may
    // have been closed by the time the work item runs.
    FormatChangeRequest request = {filter ? KsFilterGetParentFilterFactory(filter) : nullptr};
    if (KeGetCurrentIrql() == PASSIVE_LEVEL)
        RaiseFormatChange(request.ExceptFactory);
    else
        QueueDeferredCall(this, kWorkTag, DeferredFormatChange, &request, sizeof request, /*onlyWhenStarted*/ true);
}

void DeviceContext::NotifyFormatChangeToAll()
{
    if (!mStreams)
        return;
    StreamLayout layout;
    mStreams->GetLayout(&layout);
    // With a single rate in the layout there is no other format to announce, so nothing is raised.
    if (layout.RateCount > 1)
        NotifyFormatChange(nullptr);
}

// Limits the event to the edges of activity. With true it is raised when exactly one stream runs,
// so a count of 2 raises nothing; with false it is raised only when the count is 0.
void DeviceContext::NotifyFormatChangeFromPin(bool expectedRunning, PKSFILTER pinParentFilter)
{
    if (mStreams && mStreams->RunningCount() == (expectedRunning ? 1u : 0u))
        NotifyFormatChange(pinParentFilter);
}
