/*
 * Converts text between three encodings by moving a pair of cursors: each conversion loop here
 * takes one character, tests it and the room left, and only then writes it. The loops work on
 * local cursors and store them back at a single exit, so a stop leaves the source at the character
 * that was not converted and the target just past the last one written. The caller can then supply
 * more input or more room and call again. The two directions between UTF-8 and UTF-16 are handed
 * on unchanged to the framework's functions. Nothing is remembered between calls.
 */
#include "Tesslink/Common/UnicodeConversion.h"

namespace VX
{
namespace
{
constexpr UTF32 kReplacement = 0xFFFD;
constexpr UTF32 kMaxBmp = 0xFFFF;
constexpr UTF32 kMaxUnicode = 0x10FFFF;
constexpr UTF32 kHighStart = 0xD800;
constexpr UTF32 kHighEnd = 0xDBFF;
constexpr UTF32 kLowStart = 0xDC00;
constexpr UTF32 kLowEnd = 0xDFFF;

bool IsSurrogate(UTF32 ch)
{
    return ch >= kHighStart && ch <= kLowEnd;
}

// Trailing bytes a lead byte announces, up to five as the reference counts them, so that the
// old five- and six-byte forms are recognised and then refused.
int TrailingBytes(UTF8 lead)
{
    // A continuation byte (0x80 to 0xBF) in lead position also counts as 0, so it reaches the
    // legality test as a sequence of one byte. 0xE2 gives 2 and 0xF8 gives 4.
    return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}

// The value of a well-formed sequence of 1 + trailing bytes.
UTF32 DecodeUtf8(const UTF8* source, int trailing)
{
    // The table ends at three trailing bytes, so the sequence must have passed IsLegalUTF8 before
    // it comes here. For E2 82 AC, 0xE2 & 0x0F is 0x2, and adding six bits for each trailing byte
    // gives 0x82 and then 0x20AC.
    static constexpr UTF8 kLeadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
    UTF32 ch = source[0] & kLeadMask[trailing];
    for (int i = 1; i <= trailing; ++i)
        ch = ch << 6 | (source[i] & 0x3F);
    return ch;
}

// Surrogates count as three bytes. There is no upper limit here, so a value above U+10FFFF has to
// be replaced before the call.
int Utf8Length(UTF32 ch)
{
    return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

// A lone surrogate value read as a character: refused when strict, else replaced.
// Returns false when the conversion must stop with SourceIllegal.
bool AcceptSurrogate(UTF32& ch, ConversionMode flags)
{
    if (flags == StrictConversion)
        return false;
    ch = kReplacement;
    return true;
}

// Fills from the last byte back, six bits at a time, so that what remains of `ch` belongs in the
// first byte. 0x20AC in three bytes gives 0xAC, then 0x82, then 0x02 | 0xE0 = 0xE2. The caller
// must have made sure that `bytes` fit.
void EncodeUtf8(UTF32 ch, int bytes, UTF8* target)
{
    static constexpr UTF8 kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    for (int i = bytes - 1; i > 0; --i)
    {
        target[i] = static_cast<UTF8>((ch & 0x3F) | 0x80);
        ch >>= 6;
    }
    target[0] = static_cast<UTF8>(ch | kFirstByteMark[bytes]);
}
}

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionMode flags)
{
    return Utf8ToUtf16(sourceStart, sourceEnd, targetStart, targetEnd, flags);
}

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionMode flags)
{
    return Utf16ToUtf8(sourceStart, sourceEnd, targetStart, targetEnd, flags);
}

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionMode flags)
{
    ConversionResult result = ConversionOK;
    const UTF8* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd)
    {
        int trailing = TrailingBytes(*source);
        // The bytes left include the lead byte, hence >=: E2 82 at the end announces 2 trailing
        // bytes with 2 bytes left and is exhausted. The test must precede the legality check,
        // which is given the full announced length. A cut sequence is therefore reported as
        // exhausted even when the bytes present are already wrong.
        if (trailing >= sourceEnd - source)
        {
            result = SourceExhausted;
            break;
        }
        if (!IsLegalUTF8(source, trailing + 1))
        {
            result = SourceIllegal;
            break;
        }
        // Room is tested after legality, so an ill-formed sequence is reported as illegal even
        // when the target is full.
        if (target >= targetEnd)
        {
            result = TargetExhausted;
            break;
        }
        UTF32 ch = DecodeUtf8(source, trailing);
        if (IsSurrogate(ch))
        {
            if (!AcceptSurrogate(ch, flags))
            {
                result = SourceIllegal;
                break;
            }
        }
        else if (ch > kMaxUnicode)
        {
            result = SourceIllegal;
            ch = kReplacement;
        }
        *target++ = ch;
        source += trailing + 1;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionMode flags)
{
    ConversionResult result = ConversionOK;
    const UTF16* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd)
    {
        // Kept so that the stops below can put the source back to the start of the character; a
        // pair is then read again as a whole on the next call.
        const UTF16* first = source;
        UTF32 ch = *source++;
        if (ch >= kHighStart && ch <= kHighEnd)
        {
            // A high surrogate in the last unit is exhausted in both modes, since its partner may
            // arrive with the next input.
            if (source == sourceEnd)
            {
                source = first;
                result = SourceExhausted;
                break;
            }
            // Only looked at, not yet consumed: when it is no low surrogate, lenient mode writes
            // the high one alone and reads this unit as a character of its own in the next round.
            UTF32 low = *source;
            if (low >= kLowStart && low <= kLowEnd)
            {
                // Each half carries ten bits above 0x10000: D83D DE00 gives (0x3D << 10) + 0x200 +
                // 0x10000 = 0x1F600.
                ch = ((ch - kHighStart) << 10) + (low - kLowStart) + 0x10000;
                ++source;
            }
            else if (flags == StrictConversion)
            {
                source = first;
                result = SourceIllegal;
                break;
            }
        }
        else if (flags == StrictConversion && ch >= kLowStart && ch <= kLowEnd)
        {
            source = first;
            result = SourceIllegal;
            break;
        }
        if (target >= targetEnd)
        {
            source = first;
            result = TargetExhausted;
            break;
        }
        *target++ = ch;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionMode flags)
{
    ConversionResult result = ConversionOK;
    const UTF32* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd)
    {
        UTF32 ch = *source;
        if (flags == StrictConversion && IsSurrogate(ch))
        {
            result = SourceIllegal;
            break;
        }
        // The error of this one character is held back until its replacement is written: if that
        // does not fit, the result is TargetExhausted and the character is met again on the next
        // call. Once passed on, SourceIllegal remains the result through later good characters,
        // unless a later stop replaces it.
        ConversionResult step = ConversionOK;
        if (ch > kMaxUnicode)
        {
            ch = kReplacement;
            step = SourceIllegal;
        }
        int bytes = Utf8Length(ch);
        if (targetEnd - target < bytes)
        {
            result = TargetExhausted;
            break;
        }
        EncodeUtf8(ch, bytes, target);
        target += bytes;
        ++source;
        if (step != ConversionOK)
            result = step;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionMode flags)
{
    ConversionResult result = ConversionOK;
    const UTF32* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd)
    {
        // Tested before the value is looked at, so a full target is reported ahead of an illegal
        // value, and the branches below that write a single unit need no test of their own.
        if (target >= targetEnd)
        {
            result = TargetExhausted;
            break;
        }
        UTF32 ch = *source;
        if (ch <= kMaxBmp)
        {
            if (IsSurrogate(ch) && !AcceptSurrogate(ch, flags))
            {
                result = SourceIllegal;
                break;
            }
            *target++ = static_cast<UTF16>(ch);
        }
        else if (ch > kMaxUnicode)
        {
            if (flags == StrictConversion)
                result = SourceIllegal;
            else
                *target++ = static_cast<UTF16>(kReplacement);
        }
        else
        {
            // One unit is known to be free, but a pair needs two and is not split between calls.
            if (targetEnd - target < 2)
            {
                result = TargetExhausted;
                break;
            }
            // The reverse of the pairing above: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
            // D83D and whose lower ten bits 0x200 give DE00.
            ch -= 0x10000;
            *target++ = static_cast<UTF16>((ch >> 10) + kHighStart);
            *target++ = static_cast<UTF16>((ch & 0x3FF) + kLowStart);
        }
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool IsLegalUTF8(const UTF8* source, int length)
{
    return IsValidUtf8Sequence(source, length);
}

// The lead byte is read before `sourceEnd` is compared, so the caller must have at least one byte
// there.
bool IsLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd)
{
    int length = TrailingBytes(*source) + 1;
    return length <= sourceEnd - source && IsLegalUTF8(source, length);
}
}
