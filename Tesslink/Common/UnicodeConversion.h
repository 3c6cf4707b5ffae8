#pragma once
// Conversion between UTF-8, UTF-16 and UTF-32 with the results and cursor rules of the Unicode
// consortium's reference converter (ConversionResult, ConversionMode: UtfConversion.h). Each
// converter advances both cursors over what it converted, also when it stops early. The
// UTF-8 <-> UTF-16 pair is the framework string's own conversion.
#include "ZIZizuzorir/Utilities/Storage/UtfConversion.h"

#include <cstdint>

namespace VX
{
using UTF8 = uint8_t;
using UTF16 = WCHAR;
using UTF32 = uint32_t;

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionMode flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionMode flags);
// A surrogate value fails in strict mode and becomes U+FFFD in lenient mode.
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionMode flags);
// An unpaired surrogate fails in strict mode and passes unchanged in lenient mode.
ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionMode flags);
// A surrogate value fails in strict mode and is encoded as it is in lenient mode; a value
// above U+10FFFF becomes U+FFFD with SourceIllegal, and the conversion goes on.
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionMode flags);
// A surrogate value fails in strict mode and becomes U+FFFD in lenient mode; a value above
// U+10FFFF becomes U+FFFD in lenient mode, and in strict mode is skipped with SourceIllegal
// while the conversion goes on.
ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionMode flags);

// The `length` bytes (1 to 4) are one well-formed UTF-8 character.
bool IsLegalUTF8(const UTF8* source, int length);
// The sequence at `source`, as long as its lead byte announces, fits before `sourceEnd` and is
// well-formed.
bool IsLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd);
}
