#include "Streaming/Engine/ChannelConversion.h"

#include "Platform/Kernel/Pool.h"
#include "Streaming/Engine/SampleKernels.h"

namespace
{
// Channels per frame up to which packed buffers take the one-pass routines.
constexpr ULONG kMaxPackedChannels = 32;

inline ULONG GainLow(Gain gain)
{
    return static_cast<ULONG>(static_cast<ULONGLONG>(gain));
}

inline ULONG GainHigh(Gain gain)
{
    return static_cast<ULONG>(static_cast<ULONGLONG>(gain) >> 32);
}

bool KnownFormats(const char* where, const ChannelRange& source, const ChannelRange& destination)
{
    if (IsKnownSampleFormat(source.Format) && IsKnownSampleFormat(destination.Format))
        return true;
    ReportUnknownSampleFormat(where, source.Format, destination.Format);
    return false;
}

// When both buffers hold nothing but the `count` channels, the frames' samples lie back to
// back, and one routine call over frames x count samples does exactly what one call per
// channel would. Gives that sample count, or 0 when the buffers hold other channels too.
ULONG PackedSampleCount(const ChannelRange& source, const ChannelRange& destination, ULONG count, ULONG frames)
{
    if (count == 0 || source.ChannelsPerFrame != count || destination.ChannelsPerFrame != count)
        return 0;
    const ULONGLONG samples = static_cast<ULONGLONG>(frames) * count;
    return samples > 0xFFFFFFFFu ? 0 : static_cast<ULONG>(samples);
}

bool AllEqual(const Gain* gains, ULONG count)
{
    for (ULONG i = 1; i < count; ++i)
        if (gains[i] != gains[0])
            return false;
    return true;
}

// Whether the `count` rows from rowOffset feed source channel i into column columnOffset + i
// only, of the `count` columns from columnOffset; gives those cells in diagonal[] either way.
// The engine asks on every pass, so each row's one non-zero column decides without reading its
// cells; only a row with several non-zero cells has its own cells read.
bool FeedsOneToOne(const MatrixRows& rows, ULONG rowOffset, ULONG columnOffset, ULONG count, Gain* diagonal)
{
    for (ULONG i = 0; i < count; ++i)
    {
        const Gain* row = rows.Cells[rowOffset + i] + columnOffset;
        const ULONG only = rows.OnlyColumn[rowOffset + i];
        diagonal[i] = row[i];
        if (only == MatrixRows::kSeveralColumns)
        {
            for (ULONG j = 0; j < count; ++j)
                if (j != i && row[j] != 0)
                    return false;
        }
        // Not this row's own column but one of the others compared (a column before them, or
        // kNoColumn, lies beyond them once columnOffset is taken away).
        else if (only != columnOffset + i && only - columnOffset < count)
            return false;
    }
    return true;
}

// Frames per pass over the channel pairs: the passes of one block find its source and
// destination frames still in the first-level cache.
ULONG FramesPerBlock(ULONG sourceStride, ULONG destinationStride)
{
    constexpr ULONG kCacheBytes = 16384;
    const ULONG perFrame = sourceStride + destinationStride;
    const ULONG frames = perFrame ? kCacheBytes / perFrame : kCacheBytes;
    return frames < 16 ? 16 : frames;
}
}

HRESULT ConvertChannelRange(ULONG frames, bool mix, const ChannelRange& source, const BYTE* sourceBase,
                            const ChannelRange& destination, BYTE* destinationBase, const Gain* gains)
{
    if (frames == 0)
        return S_OK;
    if (!KnownFormats("ConvertChannelRange", source, destination))
        return E_INVALIDARG;

    const ULONG count = source.ChannelCount;
    bool allUnity = true;
    for (ULONG i = 0; gains && i < count; ++i)
        allUnity = allUnity && gains[i] == kUnityGain;
    const bool oneGain = gains && AllEqual(gains, count);

    const ULONG sourceBytes = BytesPerSample(source.Format);
    const ULONG destinationBytes = BytesPerSample(destination.Format);
    const ULONG sourceStride = source.ChannelsPerFrame * sourceBytes;
    const ULONG destinationStride = destination.ChannelsPerFrame * destinationBytes;
    const BYTE* s = sourceBase + static_cast<SIZE_T>(source.FirstChannel) * sourceBytes;
    BYTE* d = destinationBase + static_cast<SIZE_T>(destination.FirstChannel) * destinationBytes;
    const ULONG packed = PackedSampleCount(source, destination, count, frames);

    if (!allUnity)
    {
        const SampleCopyRoutine unity = SelectUnityKernel(source.Format, destination.Format, mix);
        const SampleGainRoutine scaled = SelectGainKernel(source.Format, destination.Format, mix);
        if (packed && oneGain)
            return scaled(s, sourceBytes, d, destinationBytes, packed, GainLow(gains[0]), GainHigh(gains[0]));
        const SampleChannelGainRoutine perChannel = SelectChannelGainKernel(source.Format, destination.Format, mix);
        if (packed && perChannel && count <= kMaxPackedChannels)
            return perChannel(s, d, frames, count, gains);
        for (ULONG i = 0; i < count; ++i, s += sourceBytes, d += destinationBytes)
        {
            if (gains[i] == kUnityGain)
                unity(s, sourceStride, d, destinationStride, frames);
            else
                scaled(s, sourceStride, d, destinationStride, frames, GainLow(gains[i]), GainHigh(gains[i]));
        }
        return S_OK;
    }

    if (source.Format == destination.Format && packed && !mix)
    {
        RtlMoveMemory(d, s, static_cast<SIZE_T>(frames) * sourceStride);
        return S_OK;
    }
    const SampleCopyRoutine unity = SelectUnityKernel(source.Format, destination.Format, mix);
    if (packed)
        return unity(s, sourceBytes, d, destinationBytes, packed);
    for (ULONG i = 0; i < count; ++i, s += sourceBytes, d += destinationBytes)
        unity(s, sourceStride, d, destinationStride, frames);
    return S_OK;
}

HRESULT MixThroughMatrix(ULONG frames, bool mix, const MatrixRows& rows, const ChannelRange& source,
                         const BYTE* sourceBase, ULONG rowOffset, const ChannelRange& destination,
                         BYTE* destinationBase, ULONG columnOffset)
{
    if (frames == 0)
        return S_OK;
    if (!KnownFormats("MixThroughMatrix", source, destination))
        return E_INVALIDARG;

    const ULONG sourceBytes = BytesPerSample(source.Format);
    const ULONG destinationBytes = BytesPerSample(destination.Format);
    const ULONG sourceStride = source.ChannelsPerFrame * sourceBytes;
    const ULONG destinationStride = destination.ChannelsPerFrame * destinationBytes;
    const BYTE* firstSource = sourceBase + static_cast<SIZE_T>(source.FirstChannel) * sourceBytes;
    BYTE* firstDestination = destinationBase + static_cast<SIZE_T>(destination.FirstChannel) * destinationBytes;

    // A gain per channel on otherwise untouched channels (faders on a stream) is one pass over
    // packed buffers. Only when mixing: a copy through zero cells writes silence.
    Gain diagonal[kMaxPackedChannels];
    const ULONG count = source.ChannelCount;
    const ULONG packed = count == destination.ChannelCount && count <= kMaxPackedChannels
                             ? PackedSampleCount(source, destination, count, frames)
                             : 0;
    if (mix && packed && FeedsOneToOne(rows, rowOffset, columnOffset, count, diagonal))
    {
        if (AllEqual(diagonal, count))
        {
            if (diagonal[0] == kUnityGain)
                return SelectUnityKernel(source.Format, destination.Format,
                                         mix)(firstSource, sourceBytes, firstDestination, destinationBytes, packed);
            return SelectGainKernel(source.Format, destination.Format,
                                    mix)(firstSource, sourceBytes, firstDestination, destinationBytes, packed,
                                         GainLow(diagonal[0]), GainHigh(diagonal[0]));
        }
        const SampleChannelGainRoutine perChannel =
            SelectChannelGainKernel(source.Format, destination.Format, /*mix*/ true);
        if (perChannel)
            return perChannel(firstSource, firstDestination, frames, count, diagonal);
    }

    const SampleCopyRoutine unity = SelectUnityKernel(source.Format, destination.Format, mix);
    const SampleGainRoutine scaled = SelectGainKernel(source.Format, destination.Format, mix);
    const ULONG block = FramesPerBlock(sourceStride, destinationStride);
    for (ULONG done = 0; done < frames;)
    {
        const ULONG n = frames - done < block ? frames - done : block;
        const BYTE* s = firstSource + static_cast<SIZE_T>(done) * sourceStride;
        for (ULONG i = 0; i < source.ChannelCount; ++i, s += sourceBytes)
        {
            const Gain* row = rows.Cells[rowOffset + i] + columnOffset;
            BYTE* d = firstDestination + static_cast<SIZE_T>(done) * destinationStride;
            for (ULONG j = 0; j < destination.ChannelCount; ++j, d += destinationBytes)
            {
                if (row[j] == kUnityGain)
                    unity(s, sourceStride, d, destinationStride, n);
                else if (row[j] != 0 || !mix)
                    scaled(s, sourceStride, d, destinationStride, n, GainLow(row[j]), GainHigh(row[j]));
            }
        }
        done += n;
    }
    return S_OK;
}
