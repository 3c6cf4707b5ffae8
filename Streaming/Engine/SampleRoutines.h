#pragma once
// The sample routines themselves, for the files that build their tables. Everything here
// has internal linkage on purpose: each including file compiles its own copy of the
// routines, for the instruction set that file is built for.
#include "Streaming/Engine/SampleKernels.h"

#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

// One routine per (source, destination) layout pair, row-major by source, and one peak
// routine per source layout.
struct GainRoutineTables
{
    static constexpr size_t kLayouts = 6;
    std::array<SampleGainRoutine, kLayouts * kLayouts> gainCopy;
    std::array<SampleGainRoutine, kLayouts * kLayouts> gainMix;
    std::array<SampleChannelGainRoutine, kLayouts * kLayouts> channelGainCopy;
    std::array<SampleChannelGainRoutine, kLayouts * kLayouts> channelGainMix;
};

struct SampleRoutineTables
{
    static constexpr size_t kLayouts = GainRoutineTables::kLayouts;
    std::array<SampleCopyRoutine, kLayouts * kLayouts> copy;
    std::array<SampleCopyRoutine, kLayouts * kLayouts> mix;
    GainRoutineTables gain;
    std::array<SamplePeakRoutine, kLayouts> peak;
};

// The routines built for processors with AVX2 (its own file, compiled for them).
const SampleRoutineTables& Avx2SampleRoutines();
// The routines built for processors with AVX-512 (its own file, compiled for them), used on top
// of the AVX2 routines. Null for the pairs they do not move faster, and for the peaks; those
// keep the AVX2 routines.
const SampleRoutineTables& Avx512Routines();
// The AVX-512 routines of the pairs with packed 24-bit samples built for processors with VBMI
// as well, used on top of the AVX-512 ones (null for the other pairs).
const SampleRoutineTables& Avx512VbmiRoutines();

namespace
{
static_assert(std::endian::native == std::endian::little, "the little-endian layouts are read in place");

// Every layout reads a sample into a left-aligned signed 32-bit value and writes one back
// by keeping its top bits (narrowing truncates towards minus infinity).
struct Int16LE
{
    static constexpr ULONG kBytes = 2;
    static int32_t Read(const BYTE* p)
    {
        int16_t s;
        std::memcpy(&s, p, sizeof s);
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(s)) << 16);
    }
    static void Write(BYTE* p, int32_t w)
    {
        const auto s = static_cast<int16_t>(w >> 16);
        std::memcpy(p, &s, sizeof s);
    }
};

struct Int24LE
{
    static constexpr ULONG kBytes = 3;
    static int32_t Read(const BYTE* p)
    {
        return static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    }
    static void Write(BYTE* p, int32_t w)
    {
        const auto u = static_cast<uint32_t>(w);
        p[0] = static_cast<BYTE>(u >> 8);
        p[1] = static_cast<BYTE>(u >> 16);
        p[2] = static_cast<BYTE>(u >> 24);
    }
};

struct Int32LE
{
    static constexpr ULONG kBytes = 4;
    static int32_t Read(const BYTE* p)
    {
        int32_t s;
        std::memcpy(&s, p, sizeof s);
        return s;
    }
    static void Write(BYTE* p, int32_t w) { std::memcpy(p, &w, sizeof w); }
};

struct Int16BE
{
    static constexpr ULONG kBytes = 2;
    static int32_t Read(const BYTE* p) { return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16); }
    static void Write(BYTE* p, int32_t w)
    {
        const auto u = static_cast<uint32_t>(w);
        p[0] = static_cast<BYTE>(u >> 24);
        p[1] = static_cast<BYTE>(u >> 16);
    }
};

struct Int24BE
{
    static constexpr ULONG kBytes = 3;
    static int32_t Read(const BYTE* p)
    {
        return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8);
    }
    static void Write(BYTE* p, int32_t w)
    {
        const auto u = static_cast<uint32_t>(w);
        p[0] = static_cast<BYTE>(u >> 24);
        p[1] = static_cast<BYTE>(u >> 16);
        p[2] = static_cast<BYTE>(u >> 8);
    }
};

// A label byte, then a big-endian 24-bit value. Reading ignores the label; writing a value
// always labels it 0x40.
struct Label24BE
{
    static constexpr ULONG kBytes = 4;
    static constexpr BYTE kWrittenLabel = 0x40;
    static int32_t Read(const BYTE* p)
    {
        return static_cast<int32_t>(uint32_t(p[1]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8);
    }
    static void Write(BYTE* p, int32_t w)
    {
        const auto u = static_cast<uint32_t>(w);
        p[0] = kWrittenLabel;
        p[1] = static_cast<BYTE>(u >> 24);
        p[2] = static_cast<BYTE>(u >> 16);
        p[3] = static_cast<BYTE>(u >> 8);
    }
};

using Layouts = std::tuple<Int16LE, Int24LE, Int32LE, Int16BE, Int24BE, Label24BE>;
constexpr size_t kLayoutCount = std::tuple_size_v<Layouts>;
template <size_t I>
using LayoutAt = std::tuple_element_t<I, Layouts>;

// Clamps the exact sum of two 32-bit values to the 32-bit range. Written without a 64-bit
// intermediate so that the loops below vectorise.
inline int32_t SaturatingAdd(int32_t a, int32_t b)
{
    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    const int32_t overflow =
        static_cast<int32_t>((static_cast<uint32_t>(a) ^ sum) & (static_cast<uint32_t>(b) ^ sum)) >> 31;
    const int32_t limit = (a >> 31) ^ INT32_MAX;
    return (static_cast<int32_t>(sum) & ~overflow) | (limit & overflow);
}

// V x G / 2^32 rounded half up, reduced to 32 bits: the product modulo 2^64, plus bit 31 of
// it, shifted down. Gains above unity or below zero may wrap; that is the gain's contract.
//
// Formed from 32-bit halves, which vector units multiply: with the product of the value's
// bits and the gain's low word, corrected for a negative value, and the low bits of the
// value times the gain's high word.
inline int32_t Scale(int32_t value, uint32_t gainLow, uint32_t gainHigh)
{
    const auto bits = static_cast<uint32_t>(value);
    const auto lowProduct = static_cast<uint64_t>(bits) * gainLow + 0x80000000u;
    const uint32_t negativeCorrection = static_cast<uint32_t>(value >> 31) & gainLow;
    return static_cast<int32_t>(static_cast<uint32_t>(lowProduct >> 32) - negativeCorrection + bits * gainHigh);
}

// What a routine does with one source value and (when it reads it) the destination's value.
struct CopyValue
{
    static constexpr bool kReadsDestination = false;
    int32_t operator()(int32_t source, int32_t) const { return source; }
};

struct MixValue
{
    static constexpr bool kReadsDestination = true;
    int32_t operator()(int32_t source, int32_t existing) const { return SaturatingAdd(source, existing); }
};

// Not clamped: the scaled value is written as it comes out, wrapped or not.
struct ScaleValue
{
    static constexpr bool kReadsDestination = false;
    uint32_t gainLow;
    uint32_t gainHigh;
    int32_t operator()(int32_t source, int32_t) const { return Scale(source, gainLow, gainHigh); }
};

struct MixScaledValue
{
    static constexpr bool kReadsDestination = true;
    uint32_t gainLow;
    uint32_t gainHigh;
    int32_t operator()(int32_t source, int32_t existing) const
    {
        return SaturatingAdd(Scale(source, gainLow, gainHigh), existing);
    }
};

// Packed samples of a layout to and from working values, a block at a time.
template <class Layout>
inline void ReadPacked(const BYTE* p, int32_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = Layout::Read(p + i * Layout::kBytes);
}

template <class Layout>
inline void WritePacked(const int32_t* values, BYTE* p, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Layout::Write(p + i * Layout::kBytes, values[i]);
}

// Applies an operation to a block of working values (and the destination's values, when it
// reads them).
template <class Op>
inline void ApplyToBlock(Op op, int32_t* values, const int32_t* existing, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = op(values[i], Op::kReadsDestination ? existing[i] : 0);
}

// How the vector routines add a scaled value's whole part: the value times the gain's high
// word plus the low word's top bit (their signed products with the low word count that bit as
// minus 2^32), which is zero for most gains below unity and one for most of the rest.
enum class WholePart
{
    None,
    Once,
    Multiplied,
};

// Packed frames of up to 32 channels with a gain per channel: the gains as low and high words,
// one frame's repeated over eight frames, so that the pattern lines up with every block of
// eight frames and every block is a whole number of eight-sample vectors.
struct ChannelGainPattern
{
    static constexpr size_t kMaxChannels = 32;
    uint32_t low[8 * kMaxChannels];
    uint32_t high[8 * kMaxChannels];
    size_t length; // 8 x channels

    ChannelGainPattern(const Gain* gains, size_t channels) : length(8 * channels)
    {
        for (size_t channel = 0; channel < channels; ++channel)
        {
            low[channel] = static_cast<uint32_t>(static_cast<uint64_t>(gains[channel]));
            high[channel] = static_cast<uint32_t>(static_cast<uint64_t>(gains[channel]) >> 32);
        }
        // One frame's gains repeated to eight by doubling what is there (this runs on every call).
        for (size_t filled = channels; filled < length; filled *= 2)
        {
            std::memcpy(low + filled, low, filled * sizeof low[0]);
            std::memcpy(high + filled, high, filled * sizeof high[0]);
        }
    }
};

// The leading samples of packed buffers that a wider instruction set moves in one fused pass
// (source to destination without staging). Each routine returns how many it moved, from the
// start; here none: the files built for such a set specialise this for the layouts it loads
// and stores directly.
template <class Src, class Dst, class Enable = void>
struct FusedPackedPath
{
    template <class Op>
    static size_t Transfer(const BYTE*, BYTE*, size_t, Op)
    {
        return 0;
    }
    // Packed frames of `channels` channels (1 to 32), `count` values in all, each channel
    // scaled by its own gain of `gains`.
    template <bool Mix>
    static size_t TransferWithChannelGains(const BYTE*, BYTE*, const Gain*, size_t, size_t)
    {
        return 0;
    }
};

// Packed buffers (samples back to back) go through blocks of working values, so that
// reading, the operation and writing are each a plain loop the compiler vectorises.
template <class Src, class Dst, class Op>
void TransferPacked(const BYTE* s, BYTE* d, size_t count, Op op)
{
    const size_t fused = FusedPackedPath<Src, Dst>::Transfer(s, d, count, op);
    s += fused * Src::kBytes;
    d += fused * Dst::kBytes;
    count -= fused;
    constexpr size_t kBlock = 64;
    int32_t values[kBlock];
    int32_t existing[kBlock];
    while (count)
    {
        const size_t n = count < kBlock ? count : kBlock;
        ReadPacked<Src>(s, values, n);
        if constexpr (Op::kReadsDestination)
            ReadPacked<Dst>(d, existing, n);
        ApplyToBlock(op, values, existing, n);
        WritePacked<Dst>(values, d, n);
        s += n * Src::kBytes;
        d += n * Dst::kBytes;
        count -= n;
    }
}

// Scales a block of working values by a gain per value (and mixes them into the
// destination's values).
template <bool Mix>
inline void ApplyGainsToBlock(int32_t* values, const int32_t* existing, const uint32_t* gainLow,
                              const uint32_t* gainHigh, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t scaled = Scale(values[i], gainLow[i], gainHigh[i]);
        values[i] = Mix ? SaturatingAdd(scaled, existing[i]) : scaled;
    }
}

// Packed frames with a gain per channel, in blocks of the gain pattern's eight frames.
template <class Src, class Dst, bool Mix>
HRESULT TransferWithChannelGains(const BYTE* s, BYTE* d, ULONG frames, ULONG channels, const Gain* gains)
{
    constexpr size_t kBlock = 8 * ChannelGainPattern::kMaxChannels;
    if (channels == 0 || channels > ChannelGainPattern::kMaxChannels)
        return E_INVALIDARG;
    size_t count = static_cast<size_t>(frames) * channels;
    // What a wider instruction set moves in one pass starts at the first frame.
    const size_t fused =
        FusedPackedPath<Src, Dst>::template TransferWithChannelGains<Mix>(s, d, gains, channels, count);
    if (fused == count)
        return S_OK;
    s += fused * Src::kBytes;
    d += fused * Dst::kBytes;
    const ChannelGainPattern pattern(gains, channels);
    int32_t values[kBlock];
    int32_t existing[kBlock];
    size_t at = fused % pattern.length;
    for (count -= fused; count;)
    {
        const size_t n = count < pattern.length - at ? count : pattern.length - at;
        ReadPacked<Src>(s, values, n);
        if constexpr (Mix)
            ReadPacked<Dst>(d, existing, n);
        ApplyGainsToBlock<Mix>(values, existing, pattern.low + at, pattern.high + at, n);
        WritePacked<Dst>(values, d, n);
        s += n * Src::kBytes;
        d += n * Dst::kBytes;
        count -= n;
        at = 0;
    }
    return S_OK;
}

// Runs `op` on every sample pair: writes op(source value, destination value) back.
template <class Src, class Dst, class Op>
inline void Transfer(const BYTE* s, ULONG sourceStride, BYTE* d, ULONG destinationStride, ULONG frames, Op op)
{
    if (sourceStride == Src::kBytes && destinationStride == Dst::kBytes)
    {
        TransferPacked<Src, Dst>(s, d, frames, op);
        return;
    }
    for (ULONG i = 0; i < frames; ++i, s += sourceStride, d += destinationStride)
        Dst::Write(d, op(Src::Read(s), Op::kReadsDestination ? Dst::Read(d) : 0));
}

template <ULONG Bytes>
void FillSilence(BYTE* d, ULONG stride, ULONG frames)
{
    if (stride == Bytes)
    {
        std::memset(d, 0, size_t(frames) * Bytes);
        return;
    }
    for (ULONG i = 0; i < frames; ++i, d += stride)
        std::memset(d, 0, Bytes);
}

template <class Src, class Dst>
struct Kernels
{
    static HRESULT Copy(const BYTE* s, ULONG ss, BYTE* d, ULONG ds, ULONG frames)
    {
        // Identical layouts copy their bytes unchanged; a labelled sample keeps its label.
        if constexpr (std::is_same_v<Src, Dst>)
        {
            if (ss == Src::kBytes && ds == Dst::kBytes)
            {
                std::memmove(d, s, size_t(frames) * Src::kBytes);
                return S_OK;
            }
            for (ULONG i = 0; i < frames; ++i, s += ss, d += ds)
                std::memcpy(d, s, Src::kBytes);
        }
        else
        {
            Transfer<Src, Dst>(s, ss, d, ds, frames, CopyValue{});
        }
        return S_OK;
    }

    static HRESULT Mix(const BYTE* s, ULONG ss, BYTE* d, ULONG ds, ULONG frames)
    {
        Transfer<Src, Dst>(s, ss, d, ds, frames, MixValue{});
        return S_OK;
    }

    static HRESULT GainCopy(const BYTE* s, ULONG ss, BYTE* d, ULONG ds, ULONG frames, ULONG low, ULONG high)
    {
        if (low == 0 && high == 0)
            FillSilence<Dst::kBytes>(d, ds, frames);
        else
            Transfer<Src, Dst>(s, ss, d, ds, frames, ScaleValue{low, high});
        return S_OK;
    }

    static HRESULT GainMix(const BYTE* s, ULONG ss, BYTE* d, ULONG ds, ULONG frames, ULONG low, ULONG high)
    {
        if (low != 0 || high != 0)
            Transfer<Src, Dst>(s, ss, d, ds, frames, MixScaledValue{low, high});
        return S_OK;
    }
};

template <class Src>
void Peak(const BYTE* s, ULONG stride, ULONG* peak, ULONG frames)
{
    uint32_t highest = *peak;
    for (ULONG i = 0; i < frames; ++i, s += stride)
    {
        const int32_t v = Src::Read(s);
        const auto magnitude = static_cast<uint32_t>(v ^ (v >> 31));
        highest = magnitude > highest ? magnitude : highest;
    }
    *peak = highest;
}

// Every (source, destination) pair, in the order of the tables.
static_assert(kLayoutCount == SampleRoutineTables::kLayouts);
constexpr auto kPairs = std::make_index_sequence<kLayoutCount * kLayoutCount>();

// The gain routines of this file's copy, for the pairs `I`.
template <size_t... I>
constexpr GainRoutineTables BuildGainTables(std::index_sequence<I...>)
{
    constexpr size_t kCount = kLayoutCount;
    return {{&Kernels<LayoutAt<I / kCount>, LayoutAt<I % kCount>>::GainCopy...},
            {&Kernels<LayoutAt<I / kCount>, LayoutAt<I % kCount>>::GainMix...},
            {&TransferWithChannelGains<LayoutAt<I / kCount>, LayoutAt<I % kCount>, false>...},
            {&TransferWithChannelGains<LayoutAt<I / kCount>, LayoutAt<I % kCount>, true>...}};
}

// The tables of this file's copy of the routines.
template <size_t... I>
constexpr SampleRoutineTables BuildTables(std::index_sequence<I...> pairs)
{
    constexpr size_t kCount = kLayoutCount;
    return {{&Kernels<LayoutAt<I / kCount>, LayoutAt<I % kCount>>::Copy...},
            {&Kernels<LayoutAt<I / kCount>, LayoutAt<I % kCount>>::Mix...},
            BuildGainTables(pairs),
            {&Peak<LayoutAt<0>>, &Peak<LayoutAt<1>>, &Peak<LayoutAt<2>>, &Peak<LayoutAt<3>>, &Peak<LayoutAt<4>>,
             &Peak<LayoutAt<5>>}};
}
}
