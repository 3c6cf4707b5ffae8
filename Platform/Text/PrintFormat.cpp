/*
 * Turns a format and its arguments into bounded text through one template, Format, used for both
 * char and WCHAR. Format copies literal characters to an Output; at a '%' ParseSpec reads the
 * conversion into a Spec and FormatOne fetches the argument and writes its text. Both advance the
 * same va_list, so the arguments of '*' are taken before the value, and a value read with the
 * wrong size would shift those after it. Numbers are formatted by the C library as narrow text and
 * widened on output, while characters and strings are converted and padded here.
 */
#include "Platform/Text/PrintFormat.h"
#include "Platform/Text/TextConversion.h"

#include <cstdio>
#include <string>

namespace
{
using Platform::AppendCodePoint;
using Platform::NextCodePoint;

// Text of the other width converted on the way in.
template <class Out, class In>
void AppendConverted(Out& out, const In* text, size_t length)
{
    // Units of equal size are taken to be the same encoding and copied as they stand, ill-formed
    // ones included; a change of width goes through code points, where ill-formed input is
    // replaced.
    if constexpr (sizeof(typename Out::value_type) == sizeof(In))
    {
        out.append(reinterpret_cast<const typename Out::value_type*>(text), length);
    }
    else
    {
        for (size_t i = 0; i < length;)
            AppendCodePoint(out, NextCodePoint(text, length, i));
    }
}

// Bounded sink over the caller's buffer. mWritten does not pass mLimit, and the limit leaves out
// the terminator, which Format stores at buffer[Written()].
template <class C>
class Output
{
public:
    Output(C* buffer, size_t limit) : mBuffer(buffer), mLimit(limit) {}

    void Put(C c)
    {
        // Past the limit characters are dropped but formatting goes on, so an invalid conversion
        // after the cut is still found. With a limit of 3, "abcd" stores "abc" and sets
        // mTruncated.
        if (mWritten < mLimit)
            mBuffer[mWritten++] = c;
        else
            mTruncated = true;
    }
    template <class S>
    void Put(const S& text)
    {
        // The unsigned step stops sign extension when a char goes into a wider unit: byte 0xE9
        // becomes 0x00E9, not 0xFFE9.
        for (auto c : text)
            Put(static_cast<C>(static_cast<std::make_unsigned_t<decltype(c)>>(c)));
    }
    void Pad(size_t count, C c)
    {
        for (size_t i = 0; i < count; ++i)
            Put(c);
    }

    size_t Written() const { return mWritten; }
    bool Truncated() const { return mTruncated; }

private:
    C* mBuffer;
    size_t mLimit;
    size_t mWritten = 0;
    bool mTruncated = false;
};

enum class Size
{
    // Also what "I32" and a single 'l' leave on an integer, since both mean 32 bits here.
    Default,
    Byte,   // hh
    Short,  // h
    Long64, // ll, I64, and the pointer-sized I, z, t, j of this 64-bit build
    Narrow, // h before c or s
    Wide,   // l or w before c or s
};

// One parsed conversion. A width or precision of -1 means not given, which differs from 0: "%.0f"
// and "%f" print different text.
struct Spec
{
    std::string flags;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    char type = 0;
};

template <class C>
bool IsDigit(C c)
{
    return c >= '0' && c <= '9';
}

// Leaves `p` on the first character that is no digit. Without digits the result is 0, so "%.f" has
// precision 0.
template <class C>
int ReadNumber(const C*& p)
{
    long value = 0;
    while (IsDigit(*p))
    {
        // Stops adding once the value has nine digits, so it is at most 999999999 and fits an int.
        // The digits beyond are still consumed, or they would be taken for the type letter.
        if (value < 100000000)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return static_cast<int>(value);
}

// Parses one conversion after its '%'; false for a conversion Windows does not know.
template <class C>
bool ParseSpec(const C*& p, va_list& args, Spec& spec)
{
    // '0' counts as a flag here, before the width is read: "%08d" gives the flag '0' and the width
    // 8.
    for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p)
        spec.flags.push_back(static_cast<char>(*p));
    if (*p == '*')
    {
        ++p;
        spec.width = va_arg(args, int);
        // A negative width argument means left-aligned with its magnitude: -6 acts like "%-6".
        // INT32_MIN has no positive counterpart in an int, hence the separate case.
        if (spec.width < 0)
        {
            spec.flags.push_back('-');
            spec.width = spec.width == INT32_MIN ? INT32_MAX : -spec.width;
        }
    }
    else if (IsDigit(*p))
    {
        spec.width = ReadNumber(p);
    }
    if (*p == '.')
    {
        ++p;
        if (*p == '*')
        {
            ++p;
            spec.precision = va_arg(args, int);
            // A negative precision argument counts as none given.
            if (spec.precision < 0)
                spec.precision = -1;
        }
        else
        {
            spec.precision = ReadNumber(p);
        }
    }
    // 'L' and a single 'l' are noted apart from `size` because their meaning depends on the type
    // letter, which is not read yet: 'l' means wide for text and 32 bits for integers.
    bool lengthL = false;
    bool lengthL32 = false;
    // Longer prefixes are tested before the shorter ones they begin with: "hh" before 'h', "ll"
    // before 'l', "I64" before 'I'. Each test stops at the first mismatch, so none reads past the
    // terminator.
    if (p[0] == 'h' && p[1] == 'h')
        spec.size = Size::Byte, p += 2;
    else if (p[0] == 'h')
        spec.size = Size::Short, ++p;
    else if (p[0] == 'l' && p[1] == 'l')
        spec.size = Size::Long64, p += 2;
    else if (p[0] == 'l')
        lengthL32 = true, ++p;
    else if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
        spec.size = Size::Long64, p += 3;
    else if (p[0] == 'I' && p[1] == '3' && p[2] == '2')
        p += 3;
    else if (p[0] == 'I' || p[0] == 'z' || p[0] == 't' || p[0] == 'j')
        spec.size = Size::Long64, ++p;
    else if (p[0] == 'L')
        lengthL = true, ++p;
    else if (p[0] == 'w')
        spec.size = Size::Wide, ++p;
    // `p` stays on the type letter; the loop in Format steps over it.
    C type = *p;
    // Zero means the format ended inside the conversion. Wide units above 0x7F must go before the
    // cast to char, which would turn 0x0164 into 'd'.
    if (type == 0 || type > 0x7F)
        return false;
    spec.type = static_cast<char>(type);
    switch (spec.type)
    {
    case 'c':
    case 'C':
    case 's':
    case 'S':
        // For text, 'h' and 'l' now become Narrow and Wide; "hh", the 64-bit prefixes and 'L' are
        // refused.
        if (spec.size == Size::Short)
            spec.size = Size::Narrow;
        else if (lengthL32)
            spec.size = Size::Wide;
        else if (spec.size != Size::Wide && spec.size != Size::Default)
            return false;
        return !lengthL;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        return !lengthL;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
    case 'p':
        // A length prefix is accepted and then ignored by FormatOne: "%f", "%lf" and "%Lf" each
        // read a double.
        return true;
    default:
        return false; // "%n" among them
    }
}

// Pads `text` to the width (blanks, or on the right with '-').
template <class C, class S>
void PutPadded(Output<C>& out, const Spec& spec, const S& text)
{
    // Width is compared with the converted text, in output units: width 5 and three units give two
    // blanks. The size test comes first because the subtraction is unsigned and would wrap for
    // longer text.
    size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > text.size() ? spec.width - text.size() : 0;
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left)
        out.Pad(pad, ' ');
    out.Put(text);
    if (left)
        out.Pad(pad, ' ');
}

// A standard conversion formatted by the C library, whose letters mean the same for it.
template <class... V>
std::string Standard(const Spec& spec, const char* length, V... value)
{
    // Rebuilds the format with the length that matches the type of `value`, so prefixes such as
    // "I64" do not reach the C library. For a pointer, the flag '0', width 16, "ll" and 'X' give
    // "%016llX".
    std::string format = "%" + spec.flags;
    if (spec.width >= 0)
        format += std::to_string(spec.width);
    if (spec.precision >= 0)
        format += "." + std::to_string(spec.precision);
    format += length;
    format.push_back(spec.type);
    char small[64];
    int n = std::snprintf(small, sizeof small, format.c_str(), value...);
    // On failure the conversion adds no text and formatting continues.
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, n);
    // snprintf returns the length without the terminator, so 63 characters fit in `small` and 64
    // do not. The second call needs room for the terminator, which the resize then drops.
    std::string large(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(large.data(), large.size(), format.c_str(), value...);
    large.resize(n);
    return large;
}

// An explicit size decides. Otherwise a lower-case letter means the format's own width and an
// upper-case one the other: "%S" in a wide format gives true != true, so narrow.
bool IsWideArgument(const Spec& spec, bool wideFormat)
{
    if (spec.size == Size::Wide)
        return true;
    if (spec.size == Size::Narrow)
        return false;
    bool upper = spec.type == 'C' || spec.type == 'S';
    return wideFormat != upper;
}

// Takes one argument from `args` for the conversion. ParseSpec must have accepted `spec`, since
// the default case treats a remaining letter as floating point.
template <class C>
void FormatOne(Output<C>& out, Spec& spec, va_list& args)
{
    using Text = std::basic_string<C>;
    constexpr bool wideFormat = sizeof(C) == sizeof(WCHAR);
    switch (spec.type)
    {
    case 'c':
    case 'C':
    {
        // Small integer types reach a variadic function promoted to int, so int is read and then
        // narrowed. A zero character is written and counted like another.
        int value = va_arg(args, int);
        Text text;
        if (IsWideArgument(spec, wideFormat))
        {
            WCHAR unit = static_cast<WCHAR>(value);
            AppendConverted(text, &unit, 1);
        }
        else
        {
            // A single byte stands for itself: the code point of the same value.
            auto byte = static_cast<uint8_t>(value);
            if constexpr (wideFormat)
                text.push_back(byte);
            else
                text.push_back(static_cast<char>(byte));
        }
        PutPadded(out, spec, text);
        return;
    }
    case 's':
    case 'S':
    {
        Text text;
        auto take = [&](const auto* source) {
            if (!source)
            {
                // The precision does not shorten this text, though the width still pads it.
                AppendConverted(text, "(null)", 6);
                return;
            }
            size_t length = 0;
            // The precision is tested before the unit is read, so "%.3s" reads three units at most
            // and the source then needs no terminator. It counts source units, before conversion.
            while ((spec.precision < 0 || length < static_cast<size_t>(spec.precision)) && source[length])
                ++length;
            AppendConverted(text, source, length);
        };
        if (IsWideArgument(spec, wideFormat))
            take(va_arg(args, const WCHAR*));
        else
            take(va_arg(args, const char*));
        PutPadded(out, spec, text);
        return;
    }
    case 'p':
    {
        // Sixteen upper-case hexadecimal digits whatever flags, width or precision were given:
        // 0x1234 prints as 0000000000001234.
        spec.type = 'X';
        spec.flags = "0";
        spec.width = 16;
        spec.precision = -1;
        out.Put(
            Standard(spec, "ll", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*)))));
        return;
    }
    case 'd':
    case 'i':
    {
        long long value;
        if (spec.size == Size::Long64)
            value = va_arg(args, long long);
        else
        {
            int raw = va_arg(args, int);
            // The narrowing keeps the low bits and their sign: 255 under "%hhd" prints -1.
            // Widening to long long lets one length, "ll", serve all sizes.
            value = spec.size == Size::Byte    ? static_cast<signed char>(raw)
                    : spec.size == Size::Short ? static_cast<short>(raw)
                                               : raw;
        }
        out.Put(Standard(spec, "ll", value));
        return;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    {
        unsigned long long value;
        if (spec.size == Size::Long64)
            value = va_arg(args, unsigned long long);
        else
        {
            // Read as unsigned so that widening adds zeros: -1 under "%x" prints ffffffff, and
            // under "%hx" ffff.
            unsigned raw = va_arg(args, unsigned);
            value = spec.size == Size::Byte    ? static_cast<unsigned char>(raw)
                    : spec.size == Size::Short ? static_cast<unsigned short>(raw)
                                               : raw;
        }
        out.Put(Standard(spec, "ll", value));
        return;
    }
    default: // floating: Windows' long double is a double
        out.Put(Standard(spec, "", va_arg(args, double)));
        return;
    }
}

template <class C>
int Format(C* buffer, size_t sizeOfBuffer, size_t count, const C* format, va_list args)
{
    if (!buffer || sizeOfBuffer == 0)
        return -1;
    if (!format)
    {
        buffer[0] = 0;
        return -1;
    }
    // One unit is kept for the terminator: a buffer of 8 allows 7 characters, or 3 when `count` is
    // 3.
    size_t limit = sizeOfBuffer - 1;
    if (count != _TRUNCATE && count < limit)
        limit = count;
    Output<C> out(buffer, limit);
    va_list ap;
    // The helpers take va_list by reference and advance it. The copy leaves the caller's list
    // alone, and it is a true va_list where the parameter may have decayed to a pointer. Each way
    // out from here needs va_end.
    va_copy(ap, args);
    for (const C* p = format; *p; ++p)
    {
        if (*p != '%')
        {
            out.Put(*p);
            continue;
        }
        // If '%' was the last character, `p` is now on the terminator; ParseSpec refuses it, so
        // the loop does not step past the end.
        ++p;
        if (*p == '%')
        {
            out.Put(*p);
            continue;
        }
        Spec spec;
        if (!ParseSpec(p, ap, spec))
        {
            va_end(ap);
            // Drops the text already written, so an invalid format leaves an empty buffer.
            buffer[0] = 0;
            return -1;
        }
        FormatOne(out, spec, ap);
    }
    va_end(ap);
    buffer[out.Written()] = 0;
    return out.Truncated() ? -1 : static_cast<int>(out.Written());
}
}

int _vsnprintf_s(char* buffer, size_t sizeOfBuffer, size_t count, const char* format, va_list args)
{
    return Format(buffer, sizeOfBuffer, count, format, args);
}

int _vsnwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, va_list args)
{
    return Format(buffer, sizeOfBuffer, count, format, args);
}
