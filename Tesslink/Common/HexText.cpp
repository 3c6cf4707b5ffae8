/*
 * Turns bytes and numbers into hexadecimal text and back. Both text-to-bytes overloads go through
 * one template that fills 16 bytes whatever the text's length, while the number functions handle
 * at most 8 bytes. Nothing here reports an error, so a caller that must refuse malformed text has
 * to check it first.
 */
#include "Tesslink/Common/HexText.h"

namespace VX
{
uint8_t HexDigitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

namespace
{
const char kDigits[] = "0123456789ABCDEF";

template <class Char>
void ReadBytes16(const Char* text, void* bytes16)
{
    auto* out = static_cast<uint8_t*>(bytes16);
    bool ended = text == nullptr;
    for (int i = 0; i < 32; ++i)
    {
        // Once the end is reached the text is not read again, so nothing beyond the terminator is
        // touched. A null text starts out ended and gives 16 zero bytes.
        Char c = ended ? Char('0') : text[i];
        if (c == 0)
        {
            ended = true;
            c = '0';
        }
        if (i % 2 == 0)
            out[i / 2] = static_cast<uint8_t>(HexDigitValue(c) << 4);
        else
            out[i / 2] |= HexDigitValue(c);
    }
}
}

StringA BytesToHex32(const void* bytes16)
{
    const auto* bytes = static_cast<const uint8_t*>(bytes16);
    char text[33];
    for (int i = 0; i < 16; ++i)
    {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    text[32] = 0;
    return StringA(text);
}

void HexToBytes16(const char* text, void* bytes16)
{
    ReadBytes16(text, bytes16);
}

void HexToBytes16(const WCHAR* text, void* bytes16)
{
    ReadBytes16(text, bytes16);
}

StringW FormatHexBytes(uint64_t value, uint32_t count, bool colons)
{
    if (count > 8)
        count = 8;
    WCHAR text[8 * 3 + 1];
    int length = 0;
    for (uint32_t n = 0; n < count; ++n)
    {
        // For 0x1234 with count 2, the colon form takes byte 0 first and gives "34:12"; the plain
        // form takes byte 1 first and gives "1234".
        uint32_t byteNumber = colons ? n : count - 1 - n;
        uint8_t byte = static_cast<uint8_t>(value >> (8 * byteNumber));
        if (colons && n > 0)
            text[length++] = u':';
        text[length++] = static_cast<WCHAR>(kDigits[byte >> 4]);
        text[length++] = static_cast<WCHAR>(kDigits[byte & 0xF]);
    }
    text[length] = 0;
    return StringW(text);
}

uint64_t ParseHexBytes(const StringW& text, uint32_t separatorWidth)
{
    const WCHAR* chars = text.GetString();
    uint64_t value = 0;
    // Signed, so that text shorter than one pair starts negative and returns 0. "12:34" with width
    // 1 reads 34 at position 3, then 12 at position 0, giving 0x1234; an odd digit left over at
    // the start is ignored.
    int64_t position = int64_t{text.GetLength()} - 2;
    for (int shift = 0; shift < 64 && position >= 0; shift += 8)
    {
        uint64_t byte = uint64_t{HexDigitValue(chars[position])} << 4 | HexDigitValue(chars[position + 1]);
        value |= byte << shift;
        position -= 2 + int64_t{separatorWidth};
    }
    return value;
}
}
