// The sample routines compiled for processors with AVX2 (this file is built for them), with
// the packed 24-bit layout moved by byte shuffles rather than byte by byte, and gains applied
// eight samples at a time.
#include "Streaming/Engine/SampleRoutines.h"

#include <immintrin.h>

namespace
{
// Eight packed 24-bit samples (24 bytes) into eight left-aligned values: bytes 0-15 into the
// low half and bytes 8-23 into the high half, then each sample's three bytes into the top
// of its 32-bit slot. Reads only the 24 bytes.
template <>
inline void ReadPacked<Int24LE>(const BYTE* p, int32_t* values, size_t count)
{
    const __m256i spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8,
                                            9, -1, 10, 11, 12, -1, 13, 14, 15);
    size_t i = 0;
    for (; i + 8 <= count; i += 8, p += 24)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), _mm256_shuffle_epi8(both, spread));
    }
    for (; i < count; ++i, p += 3)
        values[i] = Int24LE::Read(p);
}

// Eight values into eight packed 24-bit samples: the top three bytes of each slot gathered
// into the first 12 bytes of each half. Writes only the 24 bytes.
template <>
inline void WritePacked<Int24LE>(const int32_t* values, BYTE* p, size_t count)
{
    const __m256i gather = _mm256_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1, 1, 2, 3, 5, 6, 7,
                                            9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    size_t i = 0;
    for (; i + 8 <= count; i += 8, p += 24)
    {
        const __m256i packed =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)), gather);
        const __m128i high = _mm256_extracti128_si256(packed, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed)); // 12 bytes and 4 of filler
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 12), high);                      // over the filler
        const int32_t last = _mm_extract_epi32(high, 2);
        std::memcpy(p + 20, &last, sizeof last);
    }
    for (; i < count; ++i, p += 3)
        Int24LE::Write(p, values[i]);
}

// The scaled values of eight samples, each with the gain in its slot: the products with the
// gains' low words, even and odd slots apart (the multiplier takes every other 32-bit slot),
// rounded, their high halves blended back into place; then the correction for negative
// samples and the high words.
inline __m256i ScaleEight(__m256i v, __m256i gainLow, __m256i gainHigh, bool hasHigh)
{
    const __m256i round = _mm256_set1_epi64x(0x80000000);
    const __m256i even = _mm256_add_epi64(_mm256_mul_epu32(v, gainLow), round);
    const __m256i odd =
        _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), _mm256_srli_epi64(gainLow, 32)), round);
    __m256i scaled = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    scaled = _mm256_sub_epi32(scaled, _mm256_and_si256(_mm256_srai_epi32(v, 31), gainLow));
    return hasHigh ? _mm256_add_epi32(scaled, _mm256_mullo_epi32(v, gainHigh)) : scaled;
}

// Eight clamped sums: where both addends have one sign and the sum another, the limit of
// that sign.
inline __m256i SaturatingAddEight(__m256i a, __m256i b)
{
    const __m256i sum = _mm256_add_epi32(a, b);
    const __m256i overflow = _mm256_and_si256(_mm256_xor_si256(a, sum), _mm256_xor_si256(b, sum));
    const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
    return _mm256_blendv_epi8(sum, limit, _mm256_srai_epi32(overflow, 31));
}

template <class Op>
inline void ScaleBlock(Op op, int32_t* values, const int32_t* existing, size_t count)
{
    const __m256i low = _mm256_set1_epi32(static_cast<int32_t>(op.gainLow));
    const __m256i high = _mm256_set1_epi32(static_cast<int32_t>(op.gainHigh));
    const bool hasHigh = op.gainHigh != 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256i v = ScaleEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)), low, high, hasHigh);
        if constexpr (Op::kReadsDestination)
            v = SaturatingAddEight(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(existing + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), v);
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
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gainHigh + i));
        __m256i v = ScaleEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gainLow + i)), high,
                               !_mm256_testz_si256(high, high));
        if constexpr (Mix)
            v = SaturatingAddEight(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(existing + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), v);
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

constexpr SampleRoutineTables kRoutines = BuildSampleRoutineTables();
}

const SampleRoutineTables& Avx2SampleRoutines()
{
    return kRoutines;
}
