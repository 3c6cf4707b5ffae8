#pragma once
// One hexadecimal digit of any character type, for the readers of identifiers, colours and
// escaped text.

namespace Platform
{
// The digit's value, in either case; -1 for any other character.
constexpr int HexDigit(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}
}
