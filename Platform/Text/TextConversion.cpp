/*
 * Converts between UTF-8 and UTF-16 one code point at a time: NextCodePoint decodes and moves the
 * index, AppendCodePoint encodes, and the string conversions loop over the two. Each decode moves
 * the index by at least one unit, so the loops end on any input. DecodeUtf8 alone judges whether
 * UTF-8 is well formed; its callers differ in what they do on failure: replace, refuse or show the
 * byte.
 */
#include "Platform/Text/TextConversion.h"

namespace Platform
{
namespace
{
constexpr uint32_t kReplacement = 0xFFFD;

// One code point from text[i], advancing i past it; false, with i past the lead byte alone, for
// an ill-formed sequence (a stray or missing continuation, an overlong form, a surrogate, a
// value above U+10FFFF).
bool DecodeUtf8(const char* text, size_t length, size_t& i, uint32_t* cp)
{
    auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    uint8_t lead = byte(i++);
    if (lead < 0x80)
    {
        *cp = lead;
        return true;
    }
    // 0x80 to 0xBF cannot lead and give -1. 0xC0 and 0xC1 pass here and fail the minimum below,
    // while leads above 0xF4 would exceed U+10FFFF.
    int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (trailing < 0 || lead > 0xF4 || i + trailing > length)
        return false;
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three trailing bytes.
    // E2 82 AC runs 0x2, 0x82, 0x20AC.
    uint32_t value = lead & (0x3F >> trailing);
    for (int k = 0; k < trailing; ++k)
    {
        // `i` stays put until the whole sequence is accepted, so after a failure decoding resumes
        // right behind the lead byte.
        uint8_t next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (next & 0x3F);
    }
    // Smallest value that needs each number of trailing bytes. C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (value < minimum[trailing] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    i += trailing;
    *cp = value;
    return true;
}
}

// `cp` is not checked: it must be at most U+10FFFF and no surrogate, which both decoders here
// ensure.
void AppendCodePoint(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendCodePoint(std::u16string& out, uint32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
    }
    else
    {
        // The 20 bits left after the subtraction are split ten and ten: U+1F600 leaves 0xF600,
        // giving D83D and DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

uint32_t NextCodePoint(const WCHAR* text, size_t length, size_t& i)
{
    uint32_t unit = text[i++];
    // A pair is joined when its second half lies within `length`. Otherwise one unit is consumed,
    // and a lone surrogate is replaced.
    if (unit >= 0xD800 && unit <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00);
    return unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit;
}

uint32_t NextCodePoint(const char* text, size_t length, size_t& i)
{
    uint32_t cp;
    return DecodeUtf8(text, length, i, &cp) ? cp : kReplacement;
}

bool IsUtf8(const char* text, size_t length)
{
    uint32_t cp;
    for (size_t i = 0; i < length;)
        if (!DecodeUtf8(text, length, i, &cp))
            return false;
    return true;
}

std::string ShowUtf8(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    uint32_t cp;
    for (size_t i = 0; i < text.size();)
    {
        size_t start = i;
        if (DecodeUtf8(text.data(), text.size(), i, &cp))
        {
            shown.append(text, start, i - start);
            continue;
        }
        // Only the byte at `start` was consumed, so the bytes after it are judged afresh: C3 28
        // shows as \xC3 followed by "(".
        auto byte = static_cast<uint8_t>(text[start]);
        shown += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
    }
    return shown;
}

std::string Utf16ToUtf8(const WCHAR* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length;)
        AppendCodePoint(out, NextCodePoint(text, length, i));
    return out;
}

std::string Utf16ToUtf8(const WCHAR* text)
{
    // Null leaves the length at 0, and the other overload then reads nothing.
    size_t length = 0;
    while (text && text[length])
        ++length;
    return Utf16ToUtf8(text, length);
}

std::u16string Utf8ToUtf16(const char* text, size_t length)
{
    std::u16string out;
    for (size_t i = 0; i < length;)
        AppendCodePoint(out, NextCodePoint(text, length, i));
    return out;
}
}
