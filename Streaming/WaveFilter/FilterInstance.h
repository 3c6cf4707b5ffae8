#pragma once
// What every open wave or MIDI filter carries: how many pins are open on it and which, by
// direction. Pins enter and leave the lists from their create and close; the device's busy
// check walks them from other threads under the lists' spin lock.
#include "Platform/Ks/Ks.h"

class DeviceContext;

class FilterInstance
{
public:
    static constexpr ULONG kTag = PoolTag("WfIn");
    static constexpr ULONG kNodeTag = PoolTag("WfPn");

    explicit FilterInstance(PKSFILTER filter);
    ~FilterInstance();
    FilterInstance(const FilterInstance&) = delete;
    FilterInstance& operator=(const FilterInstance&) = delete;

    // Allocates the instance (zero-filled, non-paged), puts it in the filter's bag and makes
    // it the filter's context. STATUS_INSUFFICIENT_RESOURCES when it cannot be had.
    static NTSTATUS Attach(PKSFILTER filter, FilterInstance** made);
    // Null for a filter that carries none.
    static FilterInstance* FromFilter(PKSFILTER filter) { return static_cast<FilterInstance*>(filter->Context); }

    PKSFILTER Filter() const { return mFilter; }
    ULONG OpenPins() const { return __atomic_load_n(&mOpenPins, __ATOMIC_ACQUIRE); }

    // Counts the pin open and lists it; false, counting nothing, when the list node cannot be
    // had. `pin` is the driver's pin object. Up to DISPATCH_LEVEL.
    bool AddPin(PVOID pin, bool capture);
    void RemovePin(PVOID pin, bool capture);
    // Whether `test` holds for any listed pin; under the lists' spin lock, so `test` must not
    // block or allocate.
    bool AnyPin(bool (*test)(PVOID pin, PVOID context), PVOID context);
    // Calls `visit` for every listed pin of one direction, likewise under the spin lock.
    void ForEachPin(bool capture, void (*visit)(PVOID pin, PVOID context), PVOID context);

private:
    struct Node
    {
        Node* Next;
        PVOID Pin;
    };

    PKSFILTER const mFilter;
    volatile ULONG mOpenPins = 0;
    Node* mCapturePins = nullptr; // under mLock
    Node* mRenderPins = nullptr;  // under mLock
    KSPIN_LOCK mLock;
};

// The device context of the device the filter belongs to; null when it has none.
DeviceContext* DeviceOfFilter(PKSFILTER filter);
