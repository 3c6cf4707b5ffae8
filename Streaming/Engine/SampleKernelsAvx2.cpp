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

// How a scaled value's whole part is added: the value times the gain's high word plus the low
// word's top bit (the signed products below count that bit as minus 2^32), which is zero
// for most gains below unity and one for most of the rest.
enum class WholePart
{
    None,
    Once,
    Multiplied,
};

inline WholePart WholePartOf(__m256i adjustedHigh)
{
    if (_mm256_testz_si256(adjustedHigh, adjustedHigh))
        return WholePart::None;
    const __m256i ones = _mm256_cmpeq_epi32(adjustedHigh, _mm256_set1_epi32(1));
    return _mm256_movemask_epi8(ones) == -1 ? WholePart::Once : WholePart::Multiplied;
}

// The gains' high words plus their low words' top bits.
inline __m256i AdjustedHigh(__m256i gainLow, __m256i gainHigh)
{
    return _mm256_add_epi32(gainHigh, _mm256_srli_epi32(gainLow, 31));
}

// The scaled values of eight samples, each with the gain in its slot: the signed products
// with the gains' low words, even and odd slots apart (the multiplier takes every other
// 32-bit slot), rounded, their high halves blended back into place; then the whole part.
inline __m256i ScaleEight(__m256i v, __m256i gainLow, __m256i adjustedHigh, WholePart whole)
{
    const __m256i round = _mm256_set1_epi64x(0x80000000);
    const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(v, gainLow), round);
    const __m256i odd =
        _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), _mm256_srli_epi64(gainLow, 32)), round);
    const __m256i scaled = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    switch (whole)
    {
    case WholePart::None:
        return scaled;
    case WholePart::Once:
        return _mm256_add_epi32(scaled, v);
    default:
        return _mm256_add_epi32(scaled, _mm256_mullo_epi32(v, adjustedHigh));
    }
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

// Each operation on eight values at once, its gains spread over the slots once per call.
inline auto EightAtOnce(CopyValue)
{
    return [](__m256i v, __m256i) { return v; };
}

inline auto EightAtOnce(MixValue)
{
    return [](__m256i v, __m256i existing) { return SaturatingAddEight(v, existing); };
}

inline auto EightAtOnce(ScaleValue op)
{
    const __m256i low = _mm256_set1_epi32(static_cast<int32_t>(op.gainLow));
    const __m256i high = AdjustedHigh(low, _mm256_set1_epi32(static_cast<int32_t>(op.gainHigh)));
    const WholePart whole = WholePartOf(high);
    return [=](__m256i v, __m256i) { return ScaleEight(v, low, high, whole); };
}

inline auto EightAtOnce(MixScaledValue op)
{
    const auto scale = EightAtOnce(ScaleValue{op.gainLow, op.gainHigh});
    return [=](__m256i v, __m256i existing) { return SaturatingAddEight(scale(v, v), existing); };
}

// Eight values scaled by the eight gains at `gainLow` and `gainHigh` (and mixed into
// `existing`).
template <bool Mix>
inline __m256i ScaleByGainsEight(__m256i v, __m256i existing, const uint32_t* gainLow, const uint32_t* gainHigh)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gainLow));
    const __m256i high = AdjustedHigh(low, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gainHigh)));
    const __m256i scaled = ScaleEight(v, low, high, WholePartOf(high));
    return Mix ? SaturatingAddEight(scaled, existing) : scaled;
}

template <class Op>
inline void ScaleBlock(Op op, int32_t* values, const int32_t* existing, size_t count)
{
    const auto eight = EightAtOnce(op);
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i e =
            Op::kReadsDestination ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(existing + i)) : v;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), eight(v, e));
    }
    for (; i < count; ++i)
        values[i] = op(values[i], Op::kReadsDestination ? existing[i] : 0);
}

template <>
inline void ApplyToBlock<ScaleValue>(ScaleValue op, int32_t* values, const int32_t* existing, size_t count)
{
    ScaleBlock(op, values, existing, count);
}

template <>
inline void ApplyToBlock<MixScaledValue>(MixScaledValue op, int32_t* values, const int32_t* existing, size_t count)
{
    ScaleBlock(op, values, existing, count);
}

template <bool Mix>
inline void ApplyGainsEight(int32_t* values, const int32_t* existing, const uint32_t* gainLow, const uint32_t* gainHigh,
                            size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i e = Mix ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(existing + i)) : v;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i),
                            ScaleByGainsEight<Mix>(v, e, gainLow + i, gainHigh + i));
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
        const auto eight = EightAtOnce(op);
        const size_t whole = count / 8 * 8;
        for (size_t i = 0; i < whole; i += 8, s += 8 * Src::kBytes, d += 8 * Dst::kBytes)
        {
            const __m256i v = Eight<Src>::Load(s);
            Eight<Dst>::Store(d, eight(v, Op::kReadsDestination ? Eight<Dst>::Load(d) : v));
        }
        return whole;
    }

    // The pattern's gains spread into vectors once, and one way of adding the whole part for
    // all of them, so that the pass over the values only multiplies and adds.
    template <bool Mix>
    static size_t TransferWithGains(const BYTE* s, BYTE* d, const uint32_t* gainLow, const uint32_t* gainHigh,
                                    size_t pattern, size_t count)
    {
        constexpr size_t kMaxVectors = 32;
        const size_t vectors = pattern / 8;
        if (vectors == 0 || vectors > kMaxVectors)
            return 0;
        __m256i low[kMaxVectors];
        __m256i high[kMaxVectors];
        WholePart whole = WholePart::None;
        for (size_t k = 0; k < vectors; ++k)
        {
            low[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gainLow + 8 * k));
            high[k] = AdjustedHigh(low[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gainHigh + 8 * k)));
            // Gains that differ in their whole part take the multiplication, right for any.
            const WholePart part = WholePartOf(high[k]);
            whole = k == 0 || part == whole ? part : WholePart::Multiplied;
        }
        const size_t done = count / 8 * 8;
        for (size_t i = 0, k = 0; i < done; i += 8, s += 8 * Src::kBytes, d += 8 * Dst::kBytes)
        {
            const __m256i v = Eight<Src>::Load(s);
            const __m256i scaled = ScaleEight(v, low[k], high[k], whole);
            Eight<Dst>::Store(d, Mix ? SaturatingAddEight(scaled, Eight<Dst>::Load(d)) : scaled);
            k = k + 1 == vectors ? 0 : k + 1;
        }
        return done;
    }
};

constexpr SampleRoutineTables kRoutines = BuildSampleRoutineTables();
}

const SampleRoutineTables& Avx2SampleRoutines()
{
    return kRoutines;
}
