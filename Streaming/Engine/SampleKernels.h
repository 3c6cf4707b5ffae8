#pragma once
// The routines that move the samples of one channel between two buffers: copy, mix, copy
// with gain, mix with gain, and peak measurement. They hold no state, take no lock and
// allocate nothing, so they may run at any IRQL on resident buffers.
#include "Streaming/Engine/SampleFormat.h"

// Moves `frames` samples (at least 1) that lie a stride apart in each buffer. Writes only the
// destination samples' own bytes, never the bytes between them. Returns S_OK.
using SampleCopyRoutine = HRESULT (*)(const BYTE* source, ULONG sourceStride, BYTE* destination,
                                      ULONG destinationStride, ULONG frames);
// The same with a gain given as its low and high 32-bit words.
using SampleGainRoutine = HRESULT (*)(const BYTE* source, ULONG sourceStride, BYTE* destination,
                                      ULONG destinationStride, ULONG frames, ULONG gainLow, ULONG gainHigh);
// Packed frames of `channels` (1 to 32) channels, each channel scaled by its own gain and
// copied or mixed: in one pass exactly what one gain routine per channel does, for
// destinations that are not labelled. Returns S_OK, or E_INVALIDARG for a channel count out
// of range.
using SampleChannelGainRoutine = HRESULT (*)(const BYTE* source, BYTE* destination, ULONG frames, ULONG channels,
                                             const Gain* gains);
// Raises *peak to the largest magnitude of the left-aligned samples (ones' complement for
// negative values); leaves it as it was when no sample is larger.
using SamplePeakRoutine = void (*)(const BYTE* source, ULONG stride, ULONG* peak, ULONG frames);

// The copy (mix false) or mix (mix true) routine of a pair of layouts; null when either
// code is not a known SampleFormat.
SampleCopyRoutine SelectUnityKernel(SampleFormat source, SampleFormat destination, bool mix);
// The gain copy or gain mix routine of a pair of layouts; null for an unknown code.
SampleGainRoutine SelectGainKernel(SampleFormat source, SampleFormat destination, bool mix);
// The per-channel gain routine of a pair; null for an unknown code or a labelled destination.
SampleChannelGainRoutine SelectChannelGainKernel(SampleFormat source, SampleFormat destination, bool mix);
// The peak routine of a source layout; null for an unknown code.
SamplePeakRoutine SelectPeakKernel(SampleFormat source);

// Zero every byte of `frames` samples of 2, 3 or 4 bytes that lie `stride` bytes apart.
void FillSilence16(BYTE* destination, ULONG stride, ULONG frames);
void FillSilence24(BYTE* destination, ULONG stride, ULONG frames);
void FillSilence32(BYTE* destination, ULONG stride, ULONG frames);

// Logs (rate limited) that a routine was asked for a layout code outside the known seven.
// Callers skip the work and fail with E_INVALIDARG.
void ReportUnknownSampleFormat(const char* where, SampleFormat source, SampleFormat destination);
