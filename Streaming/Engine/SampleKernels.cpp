#include "Streaming/Engine/SampleKernels.h"

#include "Platform/Kernel/DebugPrint.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <tuple>
#include <utility>

namespace
{
static_assert(std::endian::native == std::endian::little, "the little-endian layouts are read in place");

// Every layout reads a sample into a left-aligned signed 32-bit value and writes one back
// by keeping its top bits (narrowing truncates towards minus infinity).
struct Int16LE
{
    static constexpr ULONG Bytes = 2;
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
    static constexpr ULONG Bytes = 3;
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
    static constexpr ULONG Bytes = 4;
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
    static constexpr ULONG Bytes = 2;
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
    static constexpr ULONG Bytes = 3;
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
    static constexpr ULONG Bytes = 4;
    static constexpr BYTE WrittenLabel = 0x40;
    static int32_t Read(const BYTE* p)
    {
        return static_cast<int32_t>(uint32_t(p[1]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8);
    }
    static void Write(BYTE* p, int32_t w)
    {
        const auto u = static_cast<uint32_t>(w);
        p[0] = WrittenLabel;
        p[1] = static_cast<BYTE>(u >> 24);
        p[2] = static_cast<BYTE>(u >> 16);
        p[3] = static_cast<BYTE>(u >> 8);
    }
};

using Layouts = std::tuple<Int16LE, Int24LE, Int32LE, Int16BE, Int24BE, Label24BE>;
constexpr size_t LayoutCount = std::tuple_size_v<Layouts>;
template <size_t I>
using LayoutAt = std::tuple_element_t<I, Layouts>;

// Index of a code in Layouts; the two labelled codes share one layout.
int LayoutIndex(SampleFormat format)
{
    switch (format)
    {
    case SampleInt16LE: return 0;
    case SampleInt24LE: return 1;
    case SampleInt32LE: return 2;
    case SampleInt16BE: return 3;
    case SampleInt24BE: return 4;
    case SampleLabel24BE:
    case SampleLabel24BEMarked: return 5;
    default: return -1;
    }
}

// Clamps the exact sum of two 32-bit values to the 32-bit range. Written without a 64-bit
// intermediate so that the loops below vectorise.
inline int32_t SaturatingAdd(int32_t a, int32_t b)
{
    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    const int32_t overflow = static_cast<int32_t>((static_cast<uint32_t>(a) ^ sum) & (static_cast<uint32_t>(b) ^ sum)) >> 31;
    const int32_t limit = (a >> 31) ^ INT32_MAX;
    return (static_cast<int32_t>(sum) & ~overflow) | (limit & overflow);
}

// V x G / 2^32 rounded half up, reduced to 32 bits: the product modulo 2^64, plus bit 31 of
// it, shifted down. Gains above unity or below zero may wrap; that is the gain's contract.
inline int32_t Scale(int32_t value, uint64_t gain)
{
    const uint64_t product = static_cast<uint64_t>(static_cast<int64_t>(value)) * gain;
    return static_cast<int32_t>(static_cast<uint32_t>((product + 0x80000000u) >> 32));
}

inline uint64_t GainOf(ULONG low, ULONG high)
{
    return static_cast<uint64_t>(high) << 32 | low;
}

// Runs `op` on each source and destination sample. Packed buffers (stride = sample size)
// get a loop of their own with constant steps, which the compiler can vectorise.
template <class Src, class Dst, class Op>
inline void ForEachSample(const BYTE* s, ULONG sourceStride, BYTE* d, ULONG destinationStride, ULONG frames, Op op)
{
    if (sourceStride == Src::Bytes && destinationStride == Dst::Bytes)
    {
        for (size_t i = 0; i < frames; ++i)
            op(s + i * Src::Bytes, d + i * Dst::Bytes);
        return;
    }
    for (ULONG i = 0; i < frames; ++i, s += sourceStride, d += destinationStride)
        op(s, d);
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
    // Identical layouts copy their bytes unchanged; a labelled sample keeps its label.
    static constexpr bool SameLayout = std::is_same_v<Src, Dst>;

    static HRESULT Copy(const BYTE* s, ULONG ss, BYTE* d, ULONG ds, ULONG frames)
    {
        if constexpr (SameLayout)
        {
            if (ss == Src::Bytes && ds == Dst::Bytes)
                std::memmove(d, s, size_t(frames) * Src::Bytes);
            else
                ForEachSample<Src, Dst>(s, ss, d, ds, frames, [](const BYTE* a, BYTE* b) { std::memcpy(b, a, Src::Bytes); });
        }
        else
        {
            ForEachSample<Src, Dst>(s, ss, d, ds, frames, [](const BYTE* a, BYTE* b) { Dst::Write(b, Src::Read(a)); });
        }
        return S_OK;
    }

    static HRESULT Mix(const BYTE* s, ULONG ss, BYTE* d, ULONG ds, ULONG frames)
    {
        ForEachSample<Src, Dst>(s, ss, d, ds, frames, [](const BYTE* a, BYTE* b) {
            Dst::Write(b, SaturatingAdd(Src::Read(a), Dst::Read(b)));
        });
        return S_OK;
    }

    // Not clamped: the scaled value is written as it comes out, wrapped or not.
    static HRESULT GainCopy(const BYTE* s, ULONG ss, BYTE* d, ULONG ds, ULONG frames, ULONG low, ULONG high)
    {
        const uint64_t gain = GainOf(low, high);
        if (gain == 0)
        {
            FillSilence<Dst::Bytes>(d, ds, frames);
            return S_OK;
        }
        ForEachSample<Src, Dst>(s, ss, d, ds, frames, [gain](const BYTE* a, BYTE* b) { Dst::Write(b, Scale(Src::Read(a), gain)); });
        return S_OK;
    }

    static HRESULT GainMix(const BYTE* s, ULONG ss, BYTE* d, ULONG ds, ULONG frames, ULONG low, ULONG high)
    {
        const uint64_t gain = GainOf(low, high);
        if (gain == 0)
            return S_OK;
        ForEachSample<Src, Dst>(s, ss, d, ds, frames, [gain](const BYTE* a, BYTE* b) {
            Dst::Write(b, SaturatingAdd(Scale(Src::Read(a), gain), Dst::Read(b)));
        });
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

// Tables of one routine per (source, destination) layout pair, row-major by source.
template <size_t... I>
constexpr auto CopyTable(std::index_sequence<I...>)
{
    return std::array<SampleCopyRoutine, sizeof...(I)>{&Kernels<LayoutAt<I / LayoutCount>, LayoutAt<I % LayoutCount>>::Copy...};
}
template <size_t... I>
constexpr auto MixTable(std::index_sequence<I...>)
{
    return std::array<SampleCopyRoutine, sizeof...(I)>{&Kernels<LayoutAt<I / LayoutCount>, LayoutAt<I % LayoutCount>>::Mix...};
}
template <size_t... I>
constexpr auto GainCopyTable(std::index_sequence<I...>)
{
    return std::array<SampleGainRoutine, sizeof...(I)>{&Kernels<LayoutAt<I / LayoutCount>, LayoutAt<I % LayoutCount>>::GainCopy...};
}
template <size_t... I>
constexpr auto GainMixTable(std::index_sequence<I...>)
{
    return std::array<SampleGainRoutine, sizeof...(I)>{&Kernels<LayoutAt<I / LayoutCount>, LayoutAt<I % LayoutCount>>::GainMix...};
}
template <size_t... I>
constexpr auto PeakTable(std::index_sequence<I...>)
{
    return std::array<SamplePeakRoutine, sizeof...(I)>{&Peak<LayoutAt<I>>...};
}

constexpr auto PairIndices = std::make_index_sequence<LayoutCount * LayoutCount>();
constexpr auto CopyRoutines = CopyTable(PairIndices);
constexpr auto MixRoutines = MixTable(PairIndices);
constexpr auto GainCopyRoutines = GainCopyTable(PairIndices);
constexpr auto GainMixRoutines = GainMixTable(PairIndices);
constexpr auto PeakRoutines = PeakTable(std::make_index_sequence<LayoutCount>());

// Index of a pair in the tables, or -1 when either code is unknown.
int PairIndex(SampleFormat source, SampleFormat destination)
{
    const int s = LayoutIndex(source);
    const int d = LayoutIndex(destination);
    return s < 0 || d < 0 ? -1 : s * int(LayoutCount) + d;
}
}

SampleCopyRoutine SelectUnityKernel(SampleFormat source, SampleFormat destination, bool mix)
{
    const int pair = PairIndex(source, destination);
    if (pair < 0)
        return nullptr;
    return mix ? MixRoutines[pair] : CopyRoutines[pair];
}

SampleGainRoutine SelectGainKernel(SampleFormat source, SampleFormat destination, bool mix)
{
    const int pair = PairIndex(source, destination);
    if (pair < 0)
        return nullptr;
    return mix ? GainMixRoutines[pair] : GainCopyRoutines[pair];
}

SamplePeakRoutine SelectPeakKernel(SampleFormat source)
{
    const int layout = LayoutIndex(source);
    return layout < 0 ? nullptr : PeakRoutines[layout];
}

void FillSilence16(BYTE* destination, ULONG stride, ULONG frames)
{
    FillSilence<2>(destination, stride, frames);
}

void FillSilence24(BYTE* destination, ULONG stride, ULONG frames)
{
    FillSilence<3>(destination, stride, frames);
}

void FillSilence32(BYTE* destination, ULONG stride, ULONG frames)
{
    FillSilence<4>(destination, stride, frames);
}

void ReportUnknownSampleFormat(const char* where, SampleFormat source, SampleFormat destination)
{
    // The streaming path may hit this every cycle; the first reports say all there is.
    static std::atomic<ULONG> reports{0};
    if (reports.fetch_add(1, std::memory_order_relaxed) < 8)
        DbgPrint("VarnethTolvarX: %s: unknown sample format (source %08x, destination %08x), skipped\n", where,
                 source, destination);
}
