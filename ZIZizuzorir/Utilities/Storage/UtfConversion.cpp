/*
 * Converts text between UTF-16 and UTF-8, one character per loop pass, from a bounded source range
 * into a bounded target range. Both converters stop at the first character they cannot finish and
 * write back the two pointers on every result, so the source points at that character and the
 * target just past the last whole one. A caller can therefore resume from there. Zeros are
 * converted like other characters and no terminator is added. Incoming UTF-8 is sized by its lead
 * byte and checked as a whole before it is decoded.
 */
#include "ZIZizuzorir/Utilities/Storage/UtfConversion.h"

namespace VX
{
namespace
{
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxBmp = 0xFFFF;
constexpr uint32_t kMaxUtf16 = 0x10FFFF;
constexpr uint32_t kHighStart = 0xD800;
constexpr uint32_t kHighEnd = 0xDBFF;
constexpr uint32_t kLowStart = 0xDC00;
constexpr uint32_t kLowEnd = 0xDFFF;

// Trailing bytes announced by a lead byte, as the reference converter counts them: up to five,
// so that the old five- and six-byte forms are recognised (and then refused as ill-formed).
int TrailingBytes(uint8_t lead)
{
    // A stray continuation byte (0x80 to 0xBF) also counts 0, so it reaches the validity check as
    // a one-byte sequence and is refused there.
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// What the encoding's marker bits add to a sequence of 1 + trailing bytes.
constexpr uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
// Indexed by the total byte count, not by the trailing bytes as the offsets are.
constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
}

// The caller must have made sure that `length` bytes are readable.
bool IsValidUtf8Sequence(const uint8_t* bytes, int length)
{
    if (length < 1 || length > 4)
        return false;
    uint8_t lead = bytes[0];
    if (length == 1)
        return lead < 0x80;
    // 0xC0 and 0xC1 could only spell values below 0x80, and leads above 0xF4 only values past
    // 0x10FFFF.
    if (lead < 0xC2 || lead > 0xF4)
        return false;
    // Starts at the third byte because the second one's range depends on the lead.
    for (int i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    uint8_t second = bytes[1];
    switch (lead)
    {
    // Lower second bytes would spell values below 0x800, which fit in two bytes.
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    // Higher second bytes would spell the surrogates 0xD800 to 0xDFFF.
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    // Higher second bytes would pass 0x10FFFF.
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return second >= 0x80 && second <= 0xBF;
    }
}

// Outside strict mode an unpaired surrogate is written as three bytes, which Utf8ToUtf16 refuses
// in either mode.
ConversionResult Utf16ToUtf8(const WCHAR** sourceStart, const WCHAR* sourceEnd, uint8_t** targetStart,
                             uint8_t* targetEnd, ConversionMode mode)
{
    ConversionResult result = ConversionOK;
    const WCHAR* source = *sourceStart;
    uint8_t* target = *targetStart;
    while (source < sourceEnd)
    {
        const WCHAR* first = source;
        uint32_t ch = *source++;
        if (ch >= kHighStart && ch <= kHighEnd)
        {
            // The other half may come with the next block, so this is exhaustion, not an error, in
            // either mode.
            if (source == sourceEnd)
            {
                source = first;
                result = SourceExhausted;
                break;
            }
            uint32_t low = *source;
            if (low >= kLowStart && low <= kLowEnd)
            {
                // 0xD83D 0xDE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
                ch = ((ch - kHighStart) << 10) + (low - kLowStart) + 0x10000;
                ++source;
            }
            else if (mode == StrictConversion)
            {
                source = first;
                result = SourceIllegal;
                break;
            }
        }
        else if (mode == StrictConversion && ch >= kLowStart && ch <= kLowEnd)
        {
            source = first;
            result = SourceIllegal;
            break;
        }
        int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        // Tested before any byte is written; `first` also takes back the second half of a pair.
        if (targetEnd - target < bytes)
        {
            source = first;
            result = TargetExhausted;
            break;
        }
        // Fills from the back, six bits each: 0xE9 gives 0xA9, and the 3 left over becomes the
        // lead 0xC3.
        for (int i = bytes - 1; i > 0; --i)
        {
            target[i] = static_cast<uint8_t>((ch | 0x80) & 0xBF);
            ch >>= 6;
        }
        target[0] = static_cast<uint8_t>(ch | kFirstByteMark[bytes]);
        target += bytes;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult Utf8ToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd, WCHAR** targetStart,
                             WCHAR* targetEnd, ConversionMode mode)
{
    ConversionResult result = ConversionOK;
    const uint8_t* source = *sourceStart;
    WCHAR* target = *targetStart;
    while (source < sourceEnd)
    {
        int trailing = TrailingBytes(*source);
        // Must precede the validity check, which reads all trailing bytes.
        if (trailing >= sourceEnd - source)
        {
            result = SourceExhausted;
            break;
        }
        if (!IsValidUtf8Sequence(source, trailing + 1))
        {
            result = SourceIllegal;
            break;
        }
        uint32_t ch = 0;
        for (int i = 0; i <= trailing; ++i)
        {
            ch += source[i];
            if (i < trailing)
                ch <<= 6;
        }
        // The sum still holds the marker bits: 0xC3 0xA9 adds up to 0x3169, less 0x3080 is 0xE9.
        ch -= kOffsets[trailing];
        if (target >= targetEnd)
        {
            result = TargetExhausted;
            break;
        }
        if (ch <= kMaxBmp)
        {
            if (ch >= kHighStart && ch <= kLowEnd)
            {
                if (mode == StrictConversion)
                {
                    result = SourceIllegal;
                    break;
                }
                *target++ = static_cast<WCHAR>(kReplacement);
            }
            else
            {
                *target++ = static_cast<WCHAR>(ch);
            }
        }
        else if (ch > kMaxUtf16)
        {
            if (mode == StrictConversion)
            {
                result = SourceIllegal;
                break;
            }
            *target++ = static_cast<WCHAR>(kReplacement);
        }
        else
        {
            // The test above assured room for one unit only; a pair is never split.
            if (targetEnd - target < 2)
            {
                result = TargetExhausted;
                break;
            }
            ch -= 0x10000;
            *target++ = static_cast<WCHAR>((ch >> 10) + kHighStart);
            *target++ = static_cast<WCHAR>((ch & 0x3FF) + kLowStart);
        }
        // Advancing only here leaves the source at the sequence's start on every break.
        source += trailing + 1;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}
}
