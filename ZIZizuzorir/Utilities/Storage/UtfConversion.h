#pragma once
// Conversion between UTF-8 and UTF-16 with the results of the Unicode consortium's reference
// converter, so that what a peer built on that converter accepts or refuses, we do too.
// Both cursors advance over what was converted and are written back also on failure, so a
// caller sees how far each side got.
#include "Platform/Base/WinDef.h"

namespace VX
{
enum ConversionResult
{
    ConversionOK = 0,
    SourceExhausted = 1, // the source ends inside a character
    TargetExhausted = 2, // the next character does not fit; the source cursor stays at it
    SourceIllegal = 3,   // an ill-formed sequence; the source cursor stays at it
};

enum ConversionMode
{
    StrictConversion = 0,
    // Unpaired surrogates from UTF-16 are encoded as they are; surrogate and out-of-range
    // values from UTF-8 become U+FFFD. Ill-formed UTF-8 fails in both modes.
    LenientConversion = 1,
};

ConversionResult Utf16ToUtf8(const WCHAR** sourceStart, const WCHAR* sourceEnd, uint8_t** targetStart,
                             uint8_t* targetEnd, ConversionMode mode);
ConversionResult Utf8ToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd, WCHAR** targetStart,
                             WCHAR* targetEnd, ConversionMode mode);

// Whether the `length` bytes (1 to 4) form one well-formed UTF-8 character.
bool IsValidUtf8Sequence(const uint8_t* bytes, int length);
}
