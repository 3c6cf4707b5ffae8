/*
 * Keeps peak values that one side raises and another reads and resets, with a single spin lock
 * guarding the array. Allocate and Free work on a caller's MeterValues without the lock, and Swap
 * only exchanges pointer and count, so the lock is never held across an allocation. A Folding
 * object holds the lock for its whole lifetime, so one acquisition serves many Fold calls.
 */
#include "Streaming/Engine/PeakMeters.h"

#include "Streaming/Common/DriverMemory.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Engine/SampleKernels.h"

HRESULT PeakMeters::Allocate(ULONG count, MeterValues* values)
{
    values->Values = nullptr;
    values->Count = 0;
    if (count == 0)
        return S_OK;
    values->Values = static_cast<ULONG*>(AllocateDriverMemory(static_cast<SIZE_T>(count) * sizeof(ULONG)));
    if (!values->Values)
        return E_OUTOFMEMORY;
    values->Count = count;
    return S_OK;
}

void PeakMeters::Free(MeterValues* values)
{
    FreeDriverMemory(values->Values);
    values->Values = nullptr;
    values->Count = 0;
}

// The caller gets the previous array back and has to Free it.
void PeakMeters::Swap(MeterValues* values)
{
    SpinLockGuard guard(mLock);
    const MeterValues previous = mMeters;
    mMeters = *values;
    *values = previous;
}

ULONG PeakMeters::Read(ULONG* values, ULONG requested)
{
    SpinLockGuard guard(mLock);
    const ULONG copied = requested < mMeters.Count ? requested : mMeters.Count;
    for (ULONG i = 0; i < copied; ++i)
        values[i] = mMeters.Values[i];
    // Meters beyond `requested` are reset too: reading 2 of 8 discards the other six peaks.
    for (ULONG i = 0; i < mMeters.Count; ++i)
        mMeters.Values[i] = 0;
    return copied;
}

PeakMeters::Folding::Folding(PeakMeters& meters) : mMeters(meters)
{
    KeAcquireInStackQueuedSpinLock(&meters.mLock, &mHandle);
}

PeakMeters::Folding::~Folding()
{
    KeReleaseInStackQueuedSpinLock(&mHandle);
}

void PeakMeters::Folding::Fold(ULONG index, SampleFormat format, const BYTE* samples, ULONG stride, ULONG frames)
{
    // The lock is already held here, so a Swap cannot shrink the array between this check and the
    // write.
    if (index >= mMeters.mMeters.Count || frames == 0 || !samples)
        return;
    // An unknown layout code is bad input from the layout, not a reason to stop the machine:
    // that meter simply stays where it is.
    const SamplePeakRoutine peak = SelectPeakKernel(format);
    if (!peak)
    {
        ReportUnknownSampleFormat("peak meter", format, format);
        return;
    }
    peak(samples, stride, &mMeters.mMeters.Values[index], frames);
}
