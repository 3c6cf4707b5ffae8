/*
 * Keeps, for each open filter, two singly linked lists of its pins and a count of them. Attach
 * hands the instance to the filter's object bag, which destroys it through FreeInstance. Pins are
 * opaque pointers here: the lists own their nodes and never the pins. One spin lock guards both
 * lists, and the count can be read without it.
 */
#include "Streaming/WaveFilter/FilterInstance.h"

#include "Streaming/Common/PoolObject.h"
#include "Streaming/Common/SpinLockGuard.h"

namespace
{
void FreeInstance(PVOID instance)
{
    PoolDelete(static_cast<FilterInstance*>(instance), FilterInstance::kTag);
}
}

FilterInstance::FilterInstance(PKSFILTER filter) : mFilter(filter)
{
    KeInitializeSpinLock(&mLock);
}

FilterInstance::~FilterInstance()
{
    for (Node** list : {&mCapturePins, &mRenderPins})
        while (Node* node = *list)
        {
            *list = node->Next;
            ExFreePoolWithTag(node, kNodeTag);
        }
}

NTSTATUS FilterInstance::Attach(PKSFILTER filter, FilterInstance** made)
{
    *made = nullptr;
    auto* instance = PoolNew<FilterInstance>(kTag, filter);
    if (!instance)
        return STATUS_INSUFFICIENT_RESOURCES;
    KsFilterAcquireControl(filter);
    // The bag may be changed only while filter control is held. From here on the bag owns the
    // instance.
    NTSTATUS status = KsAddItemToObjectBag(filter->Bag, instance, FreeInstance);
    KsFilterReleaseControl(filter);
    if (!NT_SUCCESS(status))
    {
        // The bag did not take the instance, so it is freed here, and the filter's context has not
        // been set to it yet.
        FreeInstance(instance);
        return status;
    }
    filter->Context = instance;
    *made = instance;
    return STATUS_SUCCESS;
}

bool FilterInstance::AddPin(PVOID pin, bool capture)
{
    auto* node = static_cast<Node*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(Node), kNodeTag));
    if (!node)
        return false;
    node->Pin = pin;
    SpinLockGuard guard(mLock);
    Node** list = capture ? &mCapturePins : &mRenderPins;
    node->Next = *list;
    *list = node;
    __atomic_add_fetch(&mOpenPins, 1, __ATOMIC_ACQ_REL);
    return true;
}

void FilterInstance::RemovePin(PVOID pin, bool capture)
{
    Node* found = nullptr;
    {
        SpinLockGuard guard(mLock);
        // The walk holds the address of the link that leads to each node, so the first node is
        // unlinked like any other. A pin that is not listed leaves the count alone.
        for (Node** link = capture ? &mCapturePins : &mRenderPins; *link; link = &(*link)->Next)
            if ((*link)->Pin == pin)
            {
                found = *link;
                *link = found->Next;
                __atomic_sub_fetch(&mOpenPins, 1, __ATOMIC_ACQ_REL);
                break;
            }
    }
    if (found)
        ExFreePoolWithTag(found, kNodeTag);
}

bool FilterInstance::AnyPin(bool (*test)(PVOID pin, PVOID context), PVOID context)
{
    // The spin lock is not recursive: a callback that called AddPin or RemovePin on this instance
    // would deadlock.
    SpinLockGuard guard(mLock);
    for (Node* list : {mCapturePins, mRenderPins})
        for (Node* node = list; node; node = node->Next)
            if (test(node->Pin, context))
                return true;
    return false;
}

void FilterInstance::ForEachPin(bool capture, void (*visit)(PVOID pin, PVOID context), PVOID context)
{
    SpinLockGuard guard(mLock);
    for (Node* node = capture ? mCapturePins : mRenderPins; node; node = node->Next)
        visit(node->Pin, context);
}

DeviceContext* DeviceOfFilter(PKSFILTER filter)
{
    PKSDEVICE device = KsFilterGetDevice(filter);
    return device ? static_cast<DeviceContext*>(device->Context) : nullptr;
}
