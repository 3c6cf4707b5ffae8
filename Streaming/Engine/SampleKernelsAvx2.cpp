// The sample routines compiled for processors with AVX2 (this file is built for them): the
// little-endian layouts moved eight samples at a time straight from source to destination,
// the packed 24-bit layout by byte shuffles rather than byte by byte, and gains applied eight
// samples at a time.
#include "Streaming/Engine/SampleRoutines.h"

#include <immintrin.h>

namespace
{
// Loads and stores of eight packed samples as eight left-aligned values, for the layouts
// that have them. Each reads or writes exactly the eight samples' bytes.
template <class Layout>
struct Eight
{
    static constexpr bool kDirect = false;
};

template <>
struct Eight<Int32LE>
{
    static constexpr bool kDirect = true;
    static __m256i Load(const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(BYTE* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};

template <>
struct Eight<Int16LE>
{
    static constexpr bool kDirect = true;
    static __m256i Load(const BYTE* p)
    {
        return _mm256_slli_epi32(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), 16);
    }
    // The samples themselves, sign-extended.
    static __m256i LoadSigned(const BYTE* p)
    {
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // The top halves, which fit 16 bits, so packing never saturates.
    static void Store(BYTE* p, __m256i v)
    {
        const __m256i top = _mm256_srai_epi32(v, 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         _mm_packs_epi32(_mm256_castsi256_si128(top), _mm256_extracti128_si256(top, 1)));
    }
};

template <>
struct Eight<Int24LE>
{
    static constexpr bool kDirect = true;
    // Bytes 0-15 into the low half and bytes 8-23 into the high half, then each sample's three
    // bytes into the top of its 32-bit slot.
    static __m256i Load(const BYTE* p)
    {
        const __m256i spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1,
                                                7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15);
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
    }
    // The top three bytes of each slot gathered into the first 12 bytes of each half.
    static void Store(BYTE* p, __m256i v)
    {
        const __m256i gather = _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1, 1, 2, 3, 5, 6,
                                                7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
        const __m256i packed = _mm256_shuffle_epi8(v, gather);
        const __m128i high = _mm256_extracti128_si256(packed, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed)); // 12 bytes and 4 of filler
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 12), high);                      // over the filler
        const int32_t last = _mm_extract_epi32(high, 2);
        std::memcpy(p + 20, &last, sizeof last);
    }
};

// Packed 24-bit samples through working values (for pairs with a layout that has no direct
// load or store).
template <>
inline void ReadPacked<Int24LE>(const BYTE* p, int32_t* values, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8, p += 24)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), Eight<Int24LE>::Load(p));
    for (; i < count; ++i, p += 3)
        values[i] = Int24LE::Read(p);
}

template <>
inline void WritePacked<Int24LE>(const int32_t* values, BYTE* p, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8, p += 24)
        Eight<Int24LE>::Store(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)));
    for (; i < count; ++i, p += 3)
        Int24LE::Write(p, values[i]);
}

inline WholePart WholePartOf(__m256i adjustedHigh)
{
    if (_mm256_testz_si256(adjustedHigh, adjustedHigh))
        return WholePart::None;
    const __m256i ones = _mm256_cmpeq_epi32(adjustedHigh, _mm256_set1_epi32(1));
    return _mm256_movemask_epi8(ones) == -1 ? WholePart::Once : WholePart::Multiplied;
}

// Eight gains, one per slot, spread once for the products below.
struct SlotGains
{
    __m256i low;          // low words; the multiplier reads the even slots
    __m256i lowOdd;       // the odd slots' low words, moved into the even slots
    __m256i adjustedHigh; // high words plus the low words' top bits
    __m256i fraction;     // for 16-bit samples: the gains' low 16 bits
    __m256i whole16;      // for 16-bit samples: the gains shifted down 16 bits, low word
};

inline SlotGains SpreadGains(__m256i low, __m256i high)
{
    return {low, _mm256_srli_epi64(low, 32), _mm256_add_epi32(high, _mm256_srli_epi32(low, 31)),
            _mm256_and_si256(low, _mm256_set1_epi32(0xFFFF)),
            _mm256_or_si256(_mm256_srli_epi32(low, 16), _mm256_slli_epi32(high, 16))};
}

inline SlotGains SpreadGains(const uint32_t* low, const uint32_t* high)
{
    return SpreadGains(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(low)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high)));
}

inline SlotGains SpreadGains(uint32_t low, uint32_t high)
{
    return SpreadGains(_mm256_set1_epi32(static_cast<int32_t>(low)), _mm256_set1_epi32(static_cast<int32_t>(high)));
}

// The scaled values of eight samples `v`, each with the gain in its slot; `odd` holds the odd
// slots' samples in the even slots. The signed products with the gains' low words, even and
// odd slots apart (the multiplier takes every other 32-bit slot), rounded, their high halves
// blended back into place; then the whole part.
template <WholePart Whole>
inline __m256i ScaleEight(__m256i v, __m256i odd, const SlotGains& gains)
{
    const __m256i round = _mm256_set1_epi64x(0x80000000);
    const __m256i evenProducts = _mm256_add_epi64(_mm256_mul_epi32(v, gains.low), round);
    const __m256i oddProducts = _mm256_add_epi64(_mm256_mul_epi32(odd, gains.lowOdd), round);
    const __m256i scaled = _mm256_blend_epi32(_mm256_srli_epi64(evenProducts, 32), oddProducts, 0xAA);
    if constexpr (Whole == WholePart::None)
        return scaled;
    else if constexpr (Whole == WholePart::Once)
        return _mm256_add_epi32(scaled, v);
    else
        return _mm256_add_epi32(scaled, _mm256_mullo_epi32(v, gains.adjustedHigh));
}

// The same for eight 16-bit samples `s`, sign-extended (the value is s x 2^16): s times the
// gain shifted down 16 bits, plus s times the gain's low 16 bits rounded at bit 16. Both
// products fit 32 bits, so one multiplier pass per product covers all eight slots.
inline __m256i ScaleSixteen(__m256i s, const SlotGains& gains)
{
    const __m256i fraction = _mm256_add_epi32(_mm256_mullo_epi32(s, gains.fraction), _mm256_set1_epi32(0x8000));
    return _mm256_add_epi32(_mm256_srai_epi32(fraction, 16), _mm256_mullo_epi32(s, gains.whole16));
}

// Eight clamped sums: where both addends have one sign and the sum another, the limit of
// that sign. The float blends take each slot's top bit as it is.
inline __m256i SaturatingAddEight(__m256i a, __m256i b)
{
    const __m256i sum = _mm256_add_epi32(a, b);
    const __m256i overflow = _mm256_and_si256(_mm256_xor_si256(a, sum), _mm256_xor_si256(b, sum));
    const __m256 limit = _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_set1_epi32(INT32_MAX)),
                                          _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN)), _mm256_castsi256_ps(a));
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(sum), limit, _mm256_castsi256_ps(overflow)));
}

// The same for a scaled value and the destination's: the wrapped sum lies below `scaled`
// exactly when `existing` is negative, unless it overflowed, and an overflowed slot takes
// the limit of `existing`'s sign (both addends share it). One step fewer, and the limit comes
// from the destination's value, loaded long before the product is ready.
inline __m256i AddScaledEight(__m256i scaled, __m256i existing)
{
    const __m256i sum = _mm256_add_epi32(scaled, existing);
    const __m256i overflow = _mm256_xor_si256(_mm256_cmpgt_epi32(scaled, sum), existing);
    const __m256 limit =
        _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_set1_epi32(INT32_MAX)),
                         _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN)), _mm256_castsi256_ps(existing));
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(sum), limit, _mm256_castsi256_ps(overflow)));
}

// Each operation on eight values at once.
inline auto EightAtOnce(CopyValue)
{
    return [](__m256i v, __m256i) { return v; };
}

inline auto EightAtOnce(MixValue)
{
    return [](__m256i v, __m256i existing) { return SaturatingAddEight(v, existing); };
}

// Working values scaled by one spread gain (and mixed into `existing`), eight at a time; the
// odd slots' values come by a shift. Leaves the values after the last eight.
template <bool Mix, WholePart Whole>
inline void ScaleBlockAs(const SlotGains& gains, int32_t* values, const int32_t* existing, size_t count)
{
    for (size_t i = 0; i + 8 <= count; i += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i scaled = ScaleEight<Whole>(v, _mm256_srli_epi64(v, 32), gains);
        const __m256i e = Mix ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(existing + i)) : v;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), Mix ? AddScaledEight(scaled, e) : scaled);
    }
}

template <bool Mix>
inline void ScaleBlock(const SlotGains& gains, int32_t* values, const int32_t* existing, size_t count)
{
    switch (WholePartOf(gains.adjustedHigh))
    {
    case WholePart::None:
        return ScaleBlockAs<Mix, WholePart::None>(gains, values, existing, count);
    case WholePart::Once:
        return ScaleBlockAs<Mix, WholePart::Once>(gains, values, existing, count);
    default:
        return ScaleBlockAs<Mix, WholePart::Multiplied>(gains, values, existing, count);
    }
}

template <>
inline void ApplyToBlock<ScaleValue>(ScaleValue op, int32_t* values, const int32_t* existing, size_t count)
{
    const SlotGains gains = SpreadGains(op.gainLow, op.gainHigh);
    ScaleBlock<false>(gains, values, existing, count);
    for (size_t i = count / 8 * 8; i < count; ++i)
        values[i] = op(values[i], 0);
}

template <>
inline void ApplyToBlock<MixScaledValue>(MixScaledValue op, int32_t* values, const int32_t* existing, size_t count)
{
    const SlotGains gains = SpreadGains(op.gainLow, op.gainHigh);
    ScaleBlock<true>(gains, values, existing, count);
    for (size_t i = count / 8 * 8; i < count; ++i)
        values[i] = op(values[i], existing[i]);
}

template <bool Mix>
inline void ApplyGainsEight(int32_t* values, const int32_t* existing, const uint32_t* gainLow, const uint32_t* gainHigh,
                            size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const SlotGains gains = SpreadGains(gainLow + i, gainHigh + i);
        ScaleBlock<Mix>(gains, values + i, existing + i, 8);
    }
    for (; i < count; ++i)
    {
        const int32_t scaled = Scale(values[i], gainLow[i], gainHigh[i]);
        values[i] = Mix ? SaturatingAdd(scaled, existing[i]) : scaled;
    }
}

template <>
inline void ApplyGainsToBlock<false>(int32_t* values, const int32_t* existing, const uint32_t* gainLow,
                                     const uint32_t* gainHigh, size_t count)
{
    ApplyGainsEight<false>(values, existing, gainLow, gainHigh, count);
}

template <>
inline void ApplyGainsToBlock<true>(int32_t* values, const int32_t* existing, const uint32_t* gainLow,
                                    const uint32_t* gainHigh, size_t count)
{
    ApplyGainsEight<true>(values, existing, gainLow, gainHigh, count);
}

// Pairs of directly loaded layouts: eight samples read, worked and written in one step, the
// destination read only by the operations that mix.
template <class Src, class Dst>
struct FusedPackedPath<Src, Dst, std::enable_if_t<Eight<Src>::kDirect && Eight<Dst>::kDirect>>
{
    template <class Op>
    static size_t Transfer(const BYTE* s, BYTE* d, size_t count, Op op)
    {
        if constexpr (std::is_same_v<Op, ScaleValue> || std::is_same_v<Op, MixScaledValue>)
        {
            const SlotGains gains = SpreadGains(op.gainLow, op.gainHigh);
            return TransferScaled<std::is_same_v<Op, MixScaledValue>>(s, d, count, &gains, 1);
        }
        else
        {
            const auto eight = EightAtOnce(op);
            const size_t whole = count / 8 * 8;
            for (size_t i = 0; i < whole; i += 8, s += 8 * Src::kBytes, d += 8 * Dst::kBytes)
            {
                const __m256i v = Eight<Src>::Load(s);
                Eight<Dst>::Store(d, eight(v, Op::kReadsDestination ? Eight<Dst>::Load(d) : v));
            }
            return whole;
        }
    }

    // The pattern's gains spread into vectors once, and one way of adding the whole part for
    // all of them, so that the pass over the values only multiplies and adds.
    template <bool Mix>
    static size_t TransferWithChannelGains(const BYTE* s, BYTE* d, const Gain* channelGains, size_t channels,
                                           size_t count)
    {
        const ChannelGainPattern pattern(channelGains, channels);
        const size_t vectors = pattern.length / 8;
        SlotGains gains[ChannelGainPattern::kMaxChannels];
        size_t k = 0;
        do // at least one vector (the caller takes 1 to 32 channels), which the compiler cannot tell
            gains[k] = SpreadGains(pattern.low + 8 * k, pattern.high + 8 * k);
        while (++k < vectors);
        return TransferScaled<Mix>(s, d, count, gains, vectors);
    }

private:
    // Eight scaled samples. Samples of 32 bits take their odd slots by a second load one
    // sample on, which reads the sample after the eight (`overlap`: there is one).
    template <WholePart Whole, bool Overlap>
    static __m256i ScaledEight(const BYTE* s, const SlotGains& gains)
    {
        if constexpr (std::is_same_v<Src, Int16LE>)
        {
            return ScaleSixteen(Eight<Src>::LoadSigned(s), gains);
        }
        else
        {
            const __m256i v = Eight<Src>::Load(s);
            if constexpr (Overlap && std::is_same_v<Src, Int32LE>)
                return ScaleEight<Whole>(v, Eight<Src>::Load(s + Src::kBytes), gains);
            else
                return ScaleEight<Whole>(v, _mm256_srli_epi64(v, 32), gains);
        }
    }

    // `vectors` spread gains, the first for the first eight samples, repeating.
    template <bool Mix, WholePart Whole>
    static size_t TransferScaledAs(const BYTE* s, BYTE* d, size_t count, const SlotGains* gains, size_t vectors)
    {
        const size_t done = count / 8 * 8;
        auto step = [&](auto overlap, size_t k) {
            const __m256i scaled = ScaledEight<Whole, decltype(overlap)::value>(s, gains[k]);
            Eight<Dst>::Store(d, Mix ? AddScaledEight(scaled, Eight<Dst>::Load(d)) : scaled);
            s += 8 * Src::kBytes;
            d += 8 * Dst::kBytes;
        };
        size_t i = 0;
        size_t k = 0;
        for (; i + 8 < count; i += 8)
        {
            step(std::true_type{}, k);
            k = k + 1 == vectors ? 0 : k + 1;
        }
        if (i < done)
            step(std::false_type{}, k);
        return done;
    }

    // Gains that differ in their whole part take the multiplication, right for any; 16-bit
    // samples need no whole part.
    template <bool Mix>
    static size_t TransferScaled(const BYTE* s, BYTE* d, size_t count, const SlotGains* gains, size_t vectors)
    {
        WholePart whole = WholePartOf(gains[0].adjustedHigh);
        for (size_t k = 1; k < vectors; ++k)
            whole = WholePartOf(gains[k].adjustedHigh) == whole ? whole : WholePart::Multiplied;
        if (std::is_same_v<Src, Int16LE> || whole == WholePart::None)
            return TransferScaledAs<Mix, WholePart::None>(s, d, count, gains, vectors);
        if (whole == WholePart::Once)
            return TransferScaledAs<Mix, WholePart::Once>(s, d, count, gains, vectors);
        return TransferScaledAs<Mix, WholePart::Multiplied>(s, d, count, gains, vectors);
    }
};

constexpr SampleRoutineTables kRoutines = BuildTables(kPairs);
}

const SampleRoutineTables& Avx2SampleRoutines()
{
    return kRoutines;
}
