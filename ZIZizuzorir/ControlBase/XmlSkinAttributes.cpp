/*
 * Turns attribute text from skin documents into strings, flags and numbers. The readers look a
 * name up in the map and hand its text to a parser; the number parsers work on a narrowed copy.
 * They are lenient about form, taking the usable start of the text and giving 0 when there is
 * none, but strict about range: a decimal number that does not fit raises instead of being cut.
 */
#include "ZIZizuzorir/ControlBase/XmlSkinAttributes.h"

#include "ZIZizuzorir/ObjectBase/Exception.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace VX::XmlSkin
{
namespace
{
std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// The value of a digit of the base (10 or 16, either case), -1 for any other character.
int Digit(char c, int base)
{
    // from_chars gets a range of one character, so a sign or a letter outside the base fails and
    // yields -1.
    int value = 0;
    return std::from_chars(&c, &c + 1, value, base).ec == std::errc() ? value : -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A number no layout or font can hold: the document is refused, as the JSON reader refuses it.
[[noreturn]] void RaiseOutOfRange(const std::string& text)
{
    ThrowRuntimeError("number out of range: \"" + text.substr(0, 40) + "\"");
}

// Digits of the base from `at`, stopping at the first other character; false when none is
// read. A value past `limit` raises "number out of range": cut to fit, it would file a text
// under another language.
bool ReadDigits(const std::string& text, size_t at, int base, uint64_t limit, uint64_t& value)
{
    value = 0;
    size_t start = at;
    for (; at < text.size(); ++at)
    {
        int digit = Digit(text[at], base);
        if (digit < 0)
            break;
        value = value * base + digit;
        // Checked after each digit, so value is within the limit before the next multiplication
        // and cannot wrap 64 bits.
        if (value > limit)
            RaiseOutOfRange(text);
    }
    return at > start;
}
}

const StringW* Find(const Attributes& attributes, const char16_t* name)
{
    auto found = attributes.find(StringW(name));
    // The pointer leads into the map and is good only while that entry exists.
    return found == attributes.end() ? nullptr : &found->second;
}

bool Has(const Attributes& attributes, const char16_t* name)
{
    return Find(attributes, name) != nullptr;
}

template <class T, class Parse>
bool ReadWith(const Attributes& attributes, const char16_t* name, T& value, Parse parse)
{
    // Parsing comes before the assignment, so a parser that raises leaves value as it was. An
    // attribute that is present but holds no number still answers true.
    const StringW* found = Find(attributes, name);
    if (found)
        value = parse(*found);
    return found;
}

bool ReadString(const Attributes& attributes, const char16_t* name, StringW& value)
{
    return ReadWith(attributes, name, value, [](const StringW& text) { return text; });
}

bool ReadFlag(const Attributes& attributes, const char16_t* name, bool& value)
{
    // For "true" or "1" the flag becomes false, and the answer is still true because the attribute
    // is there.
    return ReadWith(attributes, name, value, [](const StringW& text) { return text == u"True"; });
}

bool ReadReal(const Attributes& attributes, const char16_t* name, float& value)
{
    return ReadWith(attributes, name, value, [](const StringW& text) { return ParseReal(Narrow(text)); });
}

bool ReadInteger(const Attributes& attributes, const char16_t* name, int32_t& value)
{
    return ReadWith(attributes, name, value, [](const StringW& text) { return ParseInteger(Narrow(text)); });
}

bool ReadDecimal(const Attributes& attributes, const char16_t* name, int32_t& value)
{
    return ReadWith(attributes, name, value, [](const StringW& text) { return ParseDecimal(Narrow(text)); });
}

// "0x1F" gives 31 and "0x12345" gives 4660, from 1234. "0X1F" goes to the decimal parser, which
// stops at the X and gives 0.
int32_t ParseInteger(const std::string& text)
{
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x')
    {
        // Four digits at most: a fifth one is not read.
        int32_t value = 0;
        for (size_t at = 2; at < text.size() && at < 6; ++at)
        {
            int digit = Digit(text[at], 16);
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        return value;
    }
    return ParseDecimal(text);
}

int32_t ParseDecimal(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" raises. The
    // 64-bit value has room for the digit that goes past the limit.
    const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0);
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
    {
        value = value * 10 + (text[at] - '0');
        if (value > limit)
            RaiseOutOfRange(text);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

float ParseReal(const std::string& text)
{
    // Only the decimal form: no hexadecimal floats, infinities or NaNs.
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    size_t start = at;
    auto digits = [&] {
        size_t from = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        return at > from;
    };
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    bool mantissa = digits();
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        // Digits on either side of the point are enough, so "5." and ".5" both count. digits()
        // stands first because it must also move past the fraction.
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return 0;
    // The end moves past an exponent only when that has digits: "2.5em" reads as 2.5, "2.5e1" as
    // 25.
    size_t end = at;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
    {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        if (digits())
            end = at;
    }
    double value = std::strtod(text.substr(start, end - start).c_str(), nullptr);
    // Written as a negation so that a NaN would raise too. "1e400" comes back from strtod as
    // infinity and raises here.
    if (!(std::fabs(value) <= std::numeric_limits<float>::max()))
        RaiseOutOfRange(text);
    return static_cast<float>(value);
}

// Unlike ParseDecimal it skips no blanks and no plus sign, so "+9" gives 0. "0x409" gives 1033,
// and "0xFFFFFFFF" fits the unsigned limit and comes out as -1.
int32_t ParseLanguageId(const std::string& text)
{
    uint64_t value = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ReadDigits(text, 2, 16, std::numeric_limits<uint32_t>::max(), value) ? static_cast<int32_t>(value) : 0;
    bool negative = !text.empty() && text[0] == '-';
    uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0);
    if (!ReadDigits(text, negative ? 1 : 0, 10, limit, value))
        return 0;
    return static_cast<int32_t>(negative ? -int64_t(value) : int64_t(value));
}
}
