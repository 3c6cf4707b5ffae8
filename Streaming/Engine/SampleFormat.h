#pragma once
// Sample layouts of the driver's buffers and the channel ranges that address them.
#include "Platform/Base/WinDef.h"

// A sample layout code: bits 0-1 bytes per sample minus one, bit 31 always set, bit 30
// big-endian byte order, bit 24 only in the marked labelled layout.
using SampleFormat = ULONG;

constexpr SampleFormat kSampleInt16LE = 0x80000001;
constexpr SampleFormat kSampleInt24LE = 0x80000002;
constexpr SampleFormat kSampleInt32LE = 0x80000003;
constexpr SampleFormat kSampleInt16BE = 0xC0000001;
constexpr SampleFormat kSampleInt24BE = 0xC0000002;
// Byte 0 a label, bytes 1-3 a signed 24-bit value, most significant byte first.
constexpr SampleFormat kSampleLabel24BE = 0xC0000003;
// The same bytes as kSampleLabel24BE; every routine treats the two alike.
constexpr SampleFormat kSampleLabel24BEMarked = 0xC1000003;

// The driver's own little-endian code for a sample width of 2, 3 or 4 bytes.
constexpr SampleFormat LittleEndianSampleFormat(ULONG bytesPerSample)
{
    return 0x80000000u | (bytesPerSample - 1);
}

// Bytes per sample read from the code's low bits (2 to 4 for every known code).
constexpr ULONG BytesPerSample(SampleFormat format)
{
    return (format & 3) + 1;
}

// True for the seven codes above; every other code is invalid input.
constexpr bool IsKnownSampleFormat(SampleFormat format)
{
    switch (format)
    {
    case kSampleInt16LE:
    case kSampleInt24LE:
    case kSampleInt32LE:
    case kSampleInt16BE:
    case kSampleInt24BE:
    case kSampleLabel24BE:
    case kSampleLabel24BEMarked:
        return true;
    default:
        return false;
    }
}

// Channels FirstChannel to FirstChannel + ChannelCount - 1 of an interleaved buffer: the
// sample of channel c in frame f lies at base + f x stride + c x bytes per sample, with a
// frame stride of ChannelsPerFrame x bytes per sample.
struct ChannelRange
{
    SampleFormat Format;
    ULONG ChannelsPerFrame;
    ULONG FirstChannel;
    ULONG ChannelCount;
};
static_assert(sizeof(ChannelRange) == 16);

// Gains are signed 64-bit fixed point with 32 fraction bits, stored low word first.
using Gain = LONGLONG;
constexpr Gain kUnityGain = Gain(1) << 32;
