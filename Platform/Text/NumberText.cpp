#include "Platform/Text/NumberText.h"

#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace
{
template <class C>
bool IsBlank(C c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Sign and digits after leading blanks; the magnitude saturates at the limit of `Result`.
template <class Result, class C>
Result ParseInteger(const C* text)
{
    if (!text)
        return 0;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    using Unsigned = std::make_unsigned_t<Result>;
    const Unsigned limit =
        negative ? Unsigned(std::numeric_limits<Result>::max()) + 1 : Unsigned(std::numeric_limits<Result>::max());
    Unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        unsigned digit = static_cast<unsigned>(*text - '0');
        if (value > (limit - digit) / 10)
        {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    if (negative)
        return value == limit ? std::numeric_limits<Result>::min() : -static_cast<Result>(value);
    return static_cast<Result>(value);
}
}

int _wtoi(const WCHAR* text)
{
    return ParseInteger<int32_t>(text);
}

int64_t _atoi64(const char* text)
{
    return ParseInteger<int64_t>(text);
}

double _wtof(const WCHAR* text)
{
    if (!text)
        return 0;
    while (IsBlank(*text))
        ++text;
    // A number is ASCII: the ASCII prefix goes to strtod, which finds where the number ends.
    // Its "C" locale keeps the decimal point a point whatever locale the process has set.
    std::string ascii;
    for (; *text > 0 && *text < 0x80; ++text)
        ascii.push_back(static_cast<char>(*text));
    if (ascii.empty())
        return 0;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(ascii.c_str(), nullptr, cLocale);
}
