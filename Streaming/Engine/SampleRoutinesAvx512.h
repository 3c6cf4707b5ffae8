#pragma once
// The copy, mix and gain routines for processors with AVX-512 (F and BW; the files that include
// this are built for them): samples of the little-endian layouts moved and scaled sixteen at a
// time straight from source to destination, the last fewer than sixteen under a mask, so that no sample is staged
// and nothing outside the samples is read or written. Sums are clamped through compare masks,
// which AVX2 lacks. A file built for VBMI as well moves packed 24-bit samples with byte
// permutes. Like SampleRoutines.h, everything here has internal linkage.
#include "Streaming/Engine/SampleRoutines.h"

// GCC 12 takes the undefined operands that its own AVX-512 intrinsics pass on purpose for
// uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace
{
// A whole vector of sixteen samples, moved by plain loads and stores; the last samples of a
// buffer go by a mask of the first ones instead (a __mmask16).
struct AllSixteen
{};
// The same where the buffer goes on for a whole register's bytes at least, so that a layout
// narrower than one sample per 32-bit slot may load all 64 bytes without a mask.
struct AllSixteenAndMore : AllSixteen
{};

inline __mmask16 FirstSamples(size_t count)
{
    return static_cast<__mmask16>((1u << count) - 1);
}

// A loaded vector kept in a register: left to itself the compiler reads the same samples again
// as a memory operand of each instruction that uses them, and the extra loads, not the
// arithmetic, then bound the loop.
inline __m512i Loaded(__m512i v)
{
    asm("" : "+v"(v));
    return v;
}

// Loads and stores of sixteen packed samples as sixteen left-aligned values, for the layouts
// that have them.
// kWholeLoadSamples: the samples a load of sixteen without a mask reaches into.
template <class Layout>
struct Sixteen
{
    static constexpr bool kDirect = false;
    static constexpr bool kBytePermutes = false;
};

template <>
struct Sixteen<Int32LE>
{
    static constexpr bool kDirect = true;
    static constexpr size_t kWholeLoadSamples = 16;
    static constexpr bool kBytePermutes = false;
    static __m512i Load(const BYTE* p, AllSixteen) { return Loaded(_mm512_loadu_si512(p)); }
    static __m512i Load(const BYTE* p, __mmask16 samples) { return Loaded(_mm512_maskz_loadu_epi32(samples, p)); }
    static void Store(BYTE* p, __m512i v, AllSixteen) { _mm512_storeu_si512(p, v); }
    static void Store(BYTE* p, __m512i v, __mmask16 samples) { _mm512_mask_storeu_epi32(p, samples, v); }
};

template <>
struct Sixteen<Int16LE>
{
    static constexpr bool kDirect = true;
    static constexpr size_t kWholeLoadSamples = 16;
    static constexpr bool kBytePermutes = false;
    // The samples themselves, sign-extended.
    static __m512i LoadSigned(const BYTE* p, AllSixteen)
    {
        return _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static __m512i LoadSigned(const BYTE* p, __mmask16 samples)
    {
        return _mm512_cvtepi16_epi32(_mm512_castsi512_si256(_mm512_maskz_loadu_epi16(samples, p)));
    }
    template <class Samples>
    static __m512i Load(const BYTE* p, Samples samples)
    {
        return _mm512_slli_epi32(LoadSigned(p, samples), 16);
    }
    // The top halves, truncated to their 16 bits.
    static void Store(BYTE* p, __m512i v, AllSixteen)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(_mm512_srai_epi32(v, 16)));
    }
    static void Store(BYTE* p, __m512i v, __mmask16 samples)
    {
        _mm512_mask_cvtepi32_storeu_epi16(p, samples, _mm512_srai_epi32(v, 16));
    }
};

template <>
struct Sixteen<Int24LE>
{
    static constexpr bool kDirect = true;
    static constexpr size_t kWholeLoadSamples = 22; // 64 bytes reach into the 22nd sample
    // Moved with byte permutes where the including file is built for AVX-512 VBMI.
#ifdef __AVX512VBMI__
    static constexpr bool kBytePermutes = true;
#else
    static constexpr bool kBytePermutes = false;
#endif
    static __m512i Load(const BYTE* p, AllSixteen)
    {
        return Spread(_mm512_maskz_loadu_epi32(0x0FFF, p));
    }
    static __m512i Load(const BYTE* p, AllSixteenAndMore)
    {
        return Spread(_mm512_loadu_si512(p));
    }
    static __m512i Load(const BYTE* p, __mmask16 samples)
    {
        return Spread(_mm512_maskz_loadu_epi8(Bytes(samples), p));
    }
    static void Store(BYTE* p, __m512i v, AllSixteen)
    {
        _mm512_mask_storeu_epi32(p, 0x0FFF, Gather(v));
    }
    static void Store(BYTE* p, __m512i v, __mmask16 samples)
    {
        _mm512_mask_storeu_epi8(p, Bytes(samples), Gather(v));
    }

private:
    // The three bytes of each sample the mask keeps.
    static __mmask64 Bytes(__mmask16 samples)
    {
        return (__mmask64(1) << (3 * std::popcount(samples))) - 1;
    }
#ifdef __AVX512VBMI__
    // Sample j's bytes 3j to 3j + 2 into bytes 1 to 3 of slot j by one byte permute, byte 0
    // cleared by its mask; and back by another.
    struct ByteIndices
    {
        alignas(64) BYTE spread[64];
        alignas(64) BYTE gather[64];
    };
    static constexpr ByteIndices kIndices = [] {
        ByteIndices indices{};
        for (int sample = 0; sample < 16; ++sample)
            for (int b = 0; b < 3; ++b)
            {
                indices.spread[4 * sample + 1 + b] = BYTE(3 * sample + b);
                indices.gather[3 * sample + b] = BYTE(4 * sample + 1 + b);
            }
        return indices;
    }();
    static __m512i Spread(__m512i bytes)
    {
        constexpr __mmask64 kTopThreeOfEachSlot = 0xEEEEEEEEEEEEEEEEull;
        return _mm512_maskz_permutexvar_epi8(kTopThreeOfEachSlot, _mm512_load_si512(kIndices.spread), bytes);
    }
    static __m512i Gather(__m512i v)
    {
        return _mm512_permutexvar_epi8(_mm512_load_si512(kIndices.gather), v);
    }
#else
    // Without byte permutes: bytes 12k to 12k + 15 into lane k, then each of its four samples into the top of its slot.
    static __m512i Spread(__m512i bytes)
    {
        const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12);
        const __m512i slots =
            _mm512_broadcast_i32x4(_mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11));
        return _mm512_shuffle_epi8(_mm512_permutexvar_epi32(lanes, bytes), slots);
    }
    // The reverse: each slot's top three bytes to the first 12 bytes of its lane, and the
    // lanes' 12 bytes back to back.
    static __m512i Gather(__m512i v)
    {
        const __m512i slots =
            _mm512_broadcast_i32x4(_mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1));
        const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
        return _mm512_permutexvar_epi32(lanes, _mm512_shuffle_epi8(v, slots));
    }
#endif
};

// Sixteen gains, one per slot, spread once for the products below. Samples of 24 and 32 bits:
struct WideGains
{
    __m512i low;          // low words; the multiplier reads the even slots
    __m512i lowOdd;       // the odd slots' low words, moved into the even slots
    __m512i adjustedHigh; // high words plus the low words' top bits

    static WideGains Spread(__m512i low, __m512i high)
    {
        return {low, _mm512_srli_epi64(low, 32), _mm512_add_epi32(high, _mm512_srli_epi32(low, 31))};
    }

    WholePart Whole() const
    {
        if (_mm512_test_epi32_mask(adjustedHigh, adjustedHigh) == 0)
            return WholePart::None;
        return _mm512_cmpeq_epi32_mask(adjustedHigh, _mm512_set1_epi32(1)) == 0xFFFF ? WholePart::Once
                                                                                     : WholePart::Multiplied;
    }
};

// Samples of 16 bits, whose products with the gain need no whole part of their own:
struct NarrowGains
{
    __m512i fraction; // the gains' low 16 bits
    __m512i whole16;  // the gains shifted down 16 bits, low word

    static NarrowGains Spread(__m512i low, __m512i high)
    {
        return {_mm512_and_si512(low, _mm512_set1_epi32(0xFFFF)),
                _mm512_or_si512(_mm512_srli_epi32(low, 16), _mm512_slli_epi32(high, 16))};
    }

    WholePart Whole() const { return WholePart::None; }
};

// The scaled values of sixteen samples `v` of 24 or 32 bits: the signed products with the
// gains' low words, even and odd slots apart (the multiplier takes every other 32-bit slot),
// rounded, the even products' high halves moved down over the odd products' low halves; then
// the whole part.
template <WholePart Whole>
inline __m512i ScaleSixteen(__m512i v, const WideGains& gains)
{
    const __m512i round = _mm512_set1_epi64(0x80000000);
    const __m512i even = _mm512_add_epi64(_mm512_mul_epi32(v, gains.low), round);
    const __m512i odd = _mm512_add_epi64(_mm512_mul_epi32(_mm512_srli_epi64(v, 32), gains.lowOdd), round);
    const __m512i scaled = _mm512_mask_shuffle_epi32(odd, 0x5555, even, _MM_PERM_DDBB);
    if constexpr (Whole == WholePart::None)
        return scaled;
    else if constexpr (Whole == WholePart::Once)
        return _mm512_add_epi32(scaled, v);
    else
        return _mm512_add_epi32(scaled, _mm512_mullo_epi32(v, gains.adjustedHigh));
}

// The same for sixteen 16-bit samples `s`, sign-extended (the value is s x 2^16): s times the
// gain shifted down 16 bits, plus s times the gain's low 16 bits rounded at bit 16. Both
// products fit 32 bits.
template <WholePart>
inline __m512i ScaleSixteen(__m512i s, const NarrowGains& gains)
{
    const __m512i fraction = _mm512_add_epi32(_mm512_mullo_epi32(s, gains.fraction), _mm512_set1_epi32(0x8000));
    return _mm512_add_epi32(_mm512_srai_epi32(fraction, 16), _mm512_mullo_epi32(s, gains.whole16));
}

// Sixteen clamped sums of a (scaled) value and the destination's. A sum overflowed where both
// addends' signs differ from its own; such a slot takes the limit of the sign it lost, which
// is its own sign bit spread and flipped at the top (MAX for a negative wrapped sum, MIN for a
// positive one), written by one masked bitwise operation.
inline __m512i SaturatingAddSixteen(__m512i scaled, __m512i existing)
{
    const __m512i sum = _mm512_add_epi32(scaled, existing);
    // (scaled ^ sum) & (existing ^ sum), whose truth table over (scaled, existing, sum) is 0x42.
    const __m512i wrapped = _mm512_ternarylogic_epi32(scaled, existing, sum, 0x42);
    const __mmask16 overflow = _mm512_test_epi32_mask(wrapped, _mm512_set1_epi32(INT32_MIN));
    // In the overflowed slots the spread sign xor the top bit (0x66: the last two operands
    // xored, the sum itself ignored).
    return _mm512_mask_ternarylogic_epi32(sum, overflow, _mm512_srai_epi32(sum, 31), _mm512_set1_epi32(INT32_MIN),
                                          0x66);
}

// The low and high words of up to 32 channels' gains, channels 0-15 in the first vector and
// 16-31 in the second; nothing after the last channel's gain is read.
struct ChannelWords
{
    __m512i low[2];
    __m512i high[2];

    ChannelWords(const Gain* gains, size_t channels)
    {
        __m256i lows[4];
        __m256i highs[4];
        for (size_t q = 0; q < 4; ++q)
        {
            const size_t first = 8 * q;
            const size_t here = channels > first ? channels - first : 0;
            const auto present = static_cast<__mmask8>(here >= 8 ? 0xFF : (1u << here) - 1);
            const __m512i cells = here ? _mm512_maskz_loadu_epi64(present, gains + first) : _mm512_setzero_si512();
            lows[q] = _mm512_cvtepi64_epi32(cells);
            highs[q] = _mm512_cvtepi64_epi32(_mm512_srli_epi64(cells, 32));
        }
        for (size_t half = 0; half < 2; ++half)
        {
            low[half] = _mm512_inserti64x4(_mm512_castsi256_si512(lows[2 * half]), lows[2 * half + 1], 1);
            high[half] = _mm512_inserti64x4(_mm512_castsi256_si512(highs[2 * half]), highs[2 * half + 1], 1);
        }
    }
};

// Pairs of directly loaded layouts: every sample read, scaled, mixed and written in one pass.
template <class Src, class Dst>
struct FusedPackedPath<Src, Dst, std::enable_if_t<Sixteen<Src>::kDirect && Sixteen<Dst>::kDirect>>
{
    using Gains = std::conditional_t<std::is_same_v<Src, Int16LE>, NarrowGains, WideGains>;

    // Unity: the values moved, or clamped into the destination's.
    template <class Op>
    requires std::is_same_v<Op, CopyValue> || std::is_same_v<Op, MixValue>
    static size_t Transfer(const BYTE* s, BYTE* d, size_t count, Op)
    {
        return Steps(
            s, d, count, 1, [](const BYTE* s, BYTE* d, auto samples, size_t) __attribute__((always_inline)) {
                const __m512i v = Sixteen<Src>::Load(s, samples);
                Sixteen<Dst>::Store(
                    d, Op::kReadsDestination ? SaturatingAddSixteen(v, Sixteen<Dst>::Load(d, samples)) : v, samples);
            });
    }

    static size_t Transfer(const BYTE* s, BYTE* d, size_t count, ScaleValue op)
    {
        const Gains gains = SpreadOne(op.gainLow, op.gainHigh);
        return TransferScaled<false>(s, d, count, &gains, 1);
    }

    static size_t Transfer(const BYTE* s, BYTE* d, size_t count, MixScaledValue op)
    {
        const Gains gains = SpreadOne(op.gainLow, op.gainHigh);
        return TransferScaled<true>(s, d, count, &gains, 1);
    }

    // The channels' gains spread straight into vectors of sixteen once, as many as make the
    // pattern repeat (the channel count when odd, half of it when even), and one way of adding
    // the whole part for all of them, so that the pass over the values only multiplies and
    // adds. Slot j of vector k takes channel (16k + j) mod channels, picked out of the
    // channels' words by one two-source permute.
    template <bool Mix>
    static size_t TransferWithChannelGains(const BYTE* s, BYTE* d, const Gain* channelGains, size_t channels,
                                           size_t count)
    {
        if (channels == 0 || channels > ChannelGainPattern::kMaxChannels)
            return 0;
        const ChannelWords words(channelGains, channels);
        const size_t vectors = channels % 2 ? channels : channels / 2;
        const __m512i limit = _mm512_set1_epi32(static_cast<int32_t>(channels));
        const __m512i step = _mm512_set1_epi32(static_cast<int32_t>(16 % channels));
        // Each slot's channel: the slot number, less the channel count until it is below it.
        __m512i channel = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        for (__mmask16 over; (over = _mm512_cmpge_epi32_mask(channel, limit));)
            channel = _mm512_mask_sub_epi32(channel, over, channel, limit);
        Gains gains[ChannelGainPattern::kMaxChannels];
        size_t k = 0;
        do // at least one vector, which the compiler cannot tell from the count
        {
            gains[k] = Gains::Spread(_mm512_permutex2var_epi32(words.low[0], channel, words.low[1]),
                                     _mm512_permutex2var_epi32(words.high[0], channel, words.high[1]));
            channel = _mm512_add_epi32(channel, step);
            channel = _mm512_mask_sub_epi32(channel, _mm512_cmpge_epi32_mask(channel, limit), channel, limit);
        } while (++k < vectors);
        return TransferScaled<Mix>(s, d, count, gains, vectors);
    }

private:
    static Gains SpreadOne(uint32_t low, uint32_t high)
    {
        return Gains::Spread(_mm512_set1_epi32(static_cast<int32_t>(low)),
                             _mm512_set1_epi32(static_cast<int32_t>(high)));
    }

    template <WholePart Whole, class Samples>
    static __m512i ScaledSixteen(const BYTE* s, const Gains& gains, Samples samples)
    {
        if constexpr (std::is_same_v<Src, Int16LE>)
            return ScaleSixteen<Whole>(Sixteen<Src>::LoadSigned(s, samples), gains);
        else
            return ScaleSixteen<Whole>(Sixteen<Src>::Load(s, samples), gains);
    }

    // Every sample, sixteen at a time: step(source, destination, samples, k) with k the step's
    // place in a repeating round of `vectors`. Whole vectors first while whole registers lie
    // within both buffers, then whole vectors, then the rest under a mask. Inlined into each
    // caller with its steps, so that a single gain stays in registers: an out-of-line copy
    // reads it from memory on every step.
    template <class Step>
    __attribute__((always_inline)) static size_t Steps(const BYTE* s, BYTE* d, size_t count, size_t vectors, Step step)
    {
        size_t i = 0;
        size_t k = 0;
        auto next = [&] {
            i += 16;
            s += 16 * Src::kBytes;
            d += 16 * Dst::kBytes;
            k = k + 1 == vectors ? 0 : k + 1;
        };
        constexpr size_t kSrcBeyond = Sixteen<Src>::kWholeLoadSamples - 16;
        constexpr size_t kDstBeyond = Sixteen<Dst>::kWholeLoadSamples - 16;
        constexpr size_t kBeyond = kSrcBeyond > kDstBeyond ? kSrcBeyond : kDstBeyond;
        if constexpr (kBeyond > 0)
            while (i + 16 + kBeyond <= count)
            {
                step(s, d, AllSixteenAndMore{}, k);
                next();
            }
        while (i + 16 <= count)
        {
            step(s, d, AllSixteen{}, k);
            next();
        }
        if (i < count)
            step(s, d, FirstSamples(count - i), k);
        return count;
    }

    // `vectors` spread gains, the first for the first sixteen samples, repeating.
    template <bool Mix, WholePart Whole>
    static size_t TransferScaledAs(const BYTE* s, BYTE* d, size_t count, const Gains* gains, size_t vectors)
    {
        return Steps(
            s, d, count,
            vectors, [gains](const BYTE* s, BYTE* d, auto samples, size_t k) __attribute__((always_inline)) {
                const __m512i scaled = ScaledSixteen<Whole>(s, gains[k], samples);
                Sixteen<Dst>::Store(d, Mix ? SaturatingAddSixteen(scaled, Sixteen<Dst>::Load(d, samples)) : scaled,
                                    samples);
            });
    }

    // Gains that differ in their whole part take the multiplication, right for any.
    template <bool Mix>
    static size_t TransferScaled(const BYTE* s, BYTE* d, size_t count, const Gains* gains, size_t vectors)
    {
        WholePart whole = gains[0].Whole();
        for (size_t k = 1; k < vectors; ++k)
            whole = gains[k].Whole() == whole ? whole : WholePart::Multiplied;
        if (whole == WholePart::None)
            return TransferScaledAs<Mix, WholePart::None>(s, d, count, gains, vectors);
        if (whole == WholePart::Once)
            return TransferScaledAs<Mix, WholePart::Once>(s, d, count, gains, vectors);
        return TransferScaledAs<Mix, WholePart::Multiplied>(s, d, count, gains, vectors);
    }
};

// The routines of the pairs moved directly, of those only the pairs with a layout moved by
// byte permutes when `bytePermutesOnly`; null elsewhere, and for every peak, left to a
// narrower set of routines.
constexpr SampleRoutineTables DirectPairsOnly(SampleRoutineTables tables, bool bytePermutesOnly)
{
    constexpr auto direct = []<size_t... L>(std::index_sequence<L...>)
    {
        return std::array{Sixteen<LayoutAt<L>>::kDirect...};
    }
    (std::make_index_sequence<kLayoutCount>());
    constexpr auto permuted = []<size_t... L>(std::index_sequence<L...>)
    {
        return std::array{Sixteen<LayoutAt<L>>::kBytePermutes...};
    }
    (std::make_index_sequence<kLayoutCount>());
    for (size_t pair = 0; pair < tables.copy.size(); ++pair)
    {
        const size_t source = pair / kLayoutCount;
        const size_t destination = pair % kLayoutCount;
        if (!direct[source] || !direct[destination] ||
            (bytePermutesOnly && !permuted[source] && !permuted[destination]))
        {
            tables.copy[pair] = tables.mix[pair] = nullptr;
            tables.gain.gainCopy[pair] = tables.gain.gainMix[pair] = nullptr;
            tables.gain.channelGainCopy[pair] = tables.gain.channelGainMix[pair] = nullptr;
        }
    }
    for (SamplePeakRoutine& peak : tables.peak)
        peak = nullptr;
    return tables;
}
}
