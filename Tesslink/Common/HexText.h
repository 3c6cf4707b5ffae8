#pragma once
// Hexadecimal text of keys, locations and indexes. Digits are written in upper case and read
// in either case; a character that is no hexadecimal digit reads as 0, so reading never fails.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

namespace VX
{
// A hexadecimal digit's value, in either case; 0 for any other character.
uint8_t HexDigitValue(char32_t c);

// 32 upper-case digits of 16 bytes: byte 0 first, each byte's high nibble first.
StringA BytesToHex32(const void* bytes16);

// Byte i from the characters at 2i (high nibble) and 2i + 1 (low nibble). Text that ends
// before 32 characters reads as if padded with "0".
void HexToBytes16(const char* text, void* bytes16);
void HexToBytes16(const WCHAR* text, void* bytes16);

// Digit pairs of the low `count` bytes of `value` (a count above 8 counts as 8). With colons:
// least significant byte first, pairs joined by ":"; without: most significant byte first,
// no separator.
StringW FormatHexBytes(uint64_t value, uint32_t count, bool colons);

// Reads digit pairs from the end of the text towards its start, the last pair giving bits
// 0-7 and each earlier pair the next 8 bits, skipping `separatorWidth` characters between
// pairs; at most 8 pairs. Note the order: the last pair is the least significant, the
// opposite of FormatHexBytes' colon form.
uint64_t ParseHexBytes(const StringW& text, uint32_t separatorWidth);
}
