#pragma once
// What every streaming pin of the wave and MIDI filters has in common: its KS pin, the filter
// instance it is listed on, the device, its KS state and its two spin locks: one for the
// work on its frames (stream pointers), one for its state and stream object.
#include "Platform/Ks/Ks.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/WaveFilter/FilterInstance.h"

class PinBase
{
public:
    PinBase(PKSPIN pin, FilterInstance* filter, DeviceContext* device) : mPin(pin), mFilter(filter), mDevice(device)
    {
        KeInitializeSpinLock(&mStreamLock);
        KeInitializeSpinLock(&mStateLock);
    }
    PinBase(const PinBase&) = delete;
    PinBase& operator=(const PinBase&) = delete;

    PKSPIN Pin() const { return mPin; }
    FilterInstance* Filter() const { return mFilter; }
    DeviceContext* Device() const { return mDevice; }

    KSSTATE State() const { return static_cast<KSSTATE>(__atomic_load_n(&mState, __ATOMIC_ACQUIRE)); }
    // Stores the new state (atomically, under the state lock); answers the one before.
    KSSTATE ExchangeState(KSSTATE state);

protected:
    ~PinBase() = default;

    PKSPIN const mPin;
    FilterInstance* const mFilter;
    DeviceContext* const mDevice;
    volatile ULONG mState = KSSTATE_STOP;
    KSPIN_LOCK mStreamLock; // the pin's stream pointers and clones
    KSPIN_LOCK mStateLock;  // its state and its stream object
};

inline KSSTATE PinBase::ExchangeState(KSSTATE state)
{
    KIRQL irql;
    KeAcquireSpinLock(&mStateLock, &irql);
    auto previous = static_cast<KSSTATE>(__atomic_exchange_n(&mState, static_cast<ULONG>(state), __ATOMIC_ACQ_REL));
    KeReleaseSpinLock(&mStateLock, irql);
    return previous;
}

// Allocates the driver's pin object `Pin` (zero-filled, non-paged, tag Pin::kTag) from
// `args`, puts it in the KS pin's bag and makes it the pin's context; the bag destroys it.
// STATUS_INSUFFICIENT_RESOURCES when it cannot be had.
template <class Pin, class... Args>
NTSTATUS AttachPinObject(PKSPIN pin, Pin** made, Args&&... args)
{
    *made = nullptr;
    Pin* object = PoolNew<Pin>(Pin::kTag, std::forward<Args>(args)...);
    if (!object)
        return STATUS_INSUFFICIENT_RESOURCES;
    auto free = [](PVOID item) { PoolDelete(static_cast<Pin*>(item), Pin::kTag); };
    NTSTATUS status = KsAddItemToObjectBag(pin->Bag, object, free);
    if (!NT_SUCCESS(status))
    {
        free(object);
        return status;
    }
    pin->Context = object;
    *made = object;
    return STATUS_SUCCESS;
}
