#pragma once
// One array of peak meters with its own spin lock: the cycle folds the peaks of each
// channel's samples in, a reader takes the values and starts them again from 0. A new array
// is allocated outside every lock and swapped in under the lock.
#include "Streaming/Engine/SampleFormat.h"
#include "Platform/Kernel/Wdm.h"

struct MeterValues
{
    ULONG* Values; // driver memory, one left-aligned peak magnitude per meter
    ULONG Count;
};

class PeakMeters
{
public:
    PeakMeters() { KeInitializeSpinLock(&mLock); }
    ~PeakMeters() { Free(&mMeters); }
    PeakMeters(const PeakMeters&) = delete;
    PeakMeters& operator=(const PeakMeters&) = delete;

    // Zeroed values for `count` meters (none for 0). E_OUTOFMEMORY leaves *values empty.
    static HRESULT Allocate(ULONG count, MeterValues* values);
    static void Free(MeterValues* values);

    // Exchanges the array in use with *values, under the meters' lock.
    void Swap(MeterValues* values);
    // Copies at most `requested` values, then zeroes every meter. Returns the number copied.
    ULONG Read(ULONG* values, ULONG requested);

    // Holds the meters' lock while the peaks of a cycle are folded in.
    class Folding
    {
    public:
        explicit Folding(PeakMeters& meters);
        ~Folding();
        Folding(const Folding&) = delete;
        Folding& operator=(const Folding&) = delete;

        // Raises meter `index` to the largest magnitude of `frames` samples that lie
        // `stride` bytes apart. Meters beyond the array are ignored; a layout code the peak
        // routines do not know is reported and its meter left alone.
        void Fold(ULONG index, SampleFormat format, const BYTE* samples, ULONG stride, ULONG frames);

    private:
        PeakMeters& mMeters;
        KLOCK_QUEUE_HANDLE mHandle;
    };

private:
    MeterValues mMeters = {nullptr, 0}; // under mLock
    KSPIN_LOCK mLock;
};
