/*
 * Pins down the text routines that stand in for the Windows run-time ones: UTF-16 search,
 * comparison and copying, number parsing, printf-style formatting and UTF-8 checking. The tests
 * are independent of each other and compare results with literal values. The formatting tests go
 * through small variadic wrappers that pass a va_list on, as the functions under test take one.
 */
#include "Platform/Text/NumberText.h"
#include "Platform/Text/PrintFormat.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Text/WideChar.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

namespace
{
TEST(WideCharTest, SearchAndCompareWorkOnUtf16Units)
{
    // The surrogate pair takes two units, at 8 and 9, so "pedal" starts at 11 and the length is
    // 16.
    const WCHAR* text = u"Tolvar X\xD83D\xDE00 pedal";
    EXPECT_EQ(wcslen(text), 16u);
    EXPECT_EQ(wcsstr(text, u"pedal"), text + 11);
    EXPECT_EQ(wcsstr(text, u""), text);
    EXPECT_EQ(wcsstr(text, u"pedals"), nullptr);
    EXPECT_EQ(wcschr(text, u'X'), text + 7);
    EXPECT_EQ(wcsrchr(text, u'a'), text + 14);
    EXPECT_EQ(wcschr(text, u'\0'), text + 16);

    EXPECT_EQ(_wcsicmp(u"SampleRate", u"samplerate"), 0);
    EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
    EXPECT_GT(_wcsicmp(u"abcd", u"ABC"), 0);
    EXPECT_EQ(_stricmp("TRUE", "true"), 0);
    // The bytes are the UTF-8 forms of a capital and a small a-umlaut, which stay different.
    EXPECT_NE(_stricmp("\xC3\x84", "\xC3\xA4"), 0); // only ASCII folds in narrow text
    EXPECT_EQ(towupper(u'q'), u'Q');
    EXPECT_EQ(towlower(WCHAR(0xD83D)), WCHAR(0xD83D)); // surrogates are left alone
}

TEST(WideCharTest, BoundedCopyFitsWithItsTerminatorOrLeavesTheDestinationEmpty)
{
    // The filler makes it visible that a refused copy clears the first unit: "abcd" needs five
    // units and only four exist.
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(wcscpy_s(buffer, 4, u"abc"), 0);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(wcscpy_s(buffer, 4, u"abcd"), ERANGE) << "no room for the terminator";
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(wcscpy_s(buffer, 0, u""), EINVAL);
    EXPECT_EQ(wcscpy_s(nullptr, 4, u""), EINVAL);
}

TEST(NumberTextTest, ParsesLikeTheWindowsRunTime)
{
    struct Case
    {
        const WCHAR* text;
        int expected;
    };
    // Parsing stops at the first unit that does not fit, values out of range clamp to the nearest
    // int, and a sign must touch its digits, so "- 5" gives 0.
    for (const Case& c : {Case{u"12abc", 12},
                          {u"  \t-42", -42},
                          {u"+7", 7},
                          {u"abc", 0},
                          {u"", 0},
                          {u"2147483648", 2147483647},
                          {u"-2147483649", -2147483647 - 1},
                          {u"- 5", 0}})
        EXPECT_EQ(_wtoi(c.text), c.expected) << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_EQ(_wtoi(nullptr), 0);

    EXPECT_EQ(_atoi64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(_atoi64("99999999999999999999"), INT64_MAX);
    // The value is 2 to the power 32, which a 32-bit result could not hold.
    EXPECT_EQ(_atoi64(" 4294967296x"), 4294967296LL);

    EXPECT_DOUBLE_EQ(_wtof(u" -3.25e2kHz"), -325.0);
    EXPECT_DOUBLE_EQ(_wtof(u"48000"), 48000.0);
    EXPECT_EQ(_wtof(u"kHz"), 0.0);
    EXPECT_TRUE(std::isinf(_wtof(u"1e999")));
}

// Formats through the narrow and the wide entry points; both must agree.
std::string Narrow(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    // With _TRUNCATE a cut result returns -1, so the check below also shows that the whole text
    // fitted.
    int n = _vsnprintf_s(buffer, sizeof buffer, _TRUNCATE, format, args);
    va_end(args);
    EXPECT_GE(n, 0);
    return buffer;
}

std::u16string Wide(const WCHAR* format, ...)
{
    WCHAR buffer[256];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf_s(buffer, 256, _TRUNCATE, format, args);
    va_end(args);
    EXPECT_GE(n, 0);
    return buffer;
}

TEST(PrintFormatTest, UnderstandsTheWindowsFormatLetters)
{
    EXPECT_EQ(Narrow("%I32d (0x%02X)", -1, -1), "-1 (0xFFFFFFFF)");
    EXPECT_EQ(Narrow("%I32u (0x%02X)", 200u, 200u), "200 (0xC8)");
    EXPECT_EQ(Narrow("%I64X", 255ULL), "FF");
    EXPECT_EQ(Narrow("%I64d", -5000000000LL), "-5000000000");
    // The width 3 comes from the argument list and counts the sign, so -5 is padded with one zero.
    EXPECT_EQ(Narrow("%0*lld|%lld", 3, -5LL, 7LL), "-05|7");
    EXPECT_EQ(Narrow("%.*Lf|%Lf", 2, 0.5, 1.0), "0.50|1.000000");
    EXPECT_EQ(Narrow("%ld|%lu", -1, 4294967295u), "-1|4294967295"); // long is 32 bits
    // The values are reduced to the named size: 70000 - 65536 = 4464 and 300 - 256 = 44.
    EXPECT_EQ(Narrow("%hd|%hhu", 70000, 300), "4464|44");
    EXPECT_EQ(Narrow("%-4s|%4s|%.2s", "ab", "ab", "abc"), "ab  |  ab|ab");
    EXPECT_EQ(Narrow("%S|%ls|%c%%", u"\u00e9", u"x", 'z'), "\xC3\xA9|x|z%");
    EXPECT_EQ(Narrow("%s", static_cast<const char*>(nullptr)), "(null)");

    // In a wide format %s takes wide text and %S narrow text, the reverse of the narrow format
    // above.
    EXPECT_EQ(Wide(u"%s|%S|%hs", u"wide", "\xC3\xA9", "n"), u"wide|\u00e9|n");
    EXPECT_EQ(Wide(u"%c|%C", u'\u00e9', 'a'), u"\u00e9|a");
    EXPECT_EQ(Wide(u"array(%u): [%I32d]", 2u, -3), u"array(2): [-3]");
    // Pointers print as 16 hexadecimal digits, zero-filled and without a prefix.
    EXPECT_EQ(Wide(u"%p", reinterpret_cast<void*>(0x1234)), u"0000000000001234");
}

TEST(PrintFormatTest, CutsAtTheBufferAndRefusesUnknownConversions)
{
    char small[6];
    // The calls share one buffer, so each content check must follow its own call before the next
    // overwrites it.
    auto format = [&](size_t count, const char* f, ...) {
        va_list args;
        va_start(args, f);
        int n = _vsnprintf_s(small, sizeof small, count, f, args);
        va_end(args);
        return n;
    };
    // Five digits and the terminator fill the six bytes exactly; a sixth digit is cut and turns
    // the result into -1.
    EXPECT_EQ(format(_TRUNCATE, "%d", 12345), 5);
    EXPECT_STREQ(small, "12345");
    EXPECT_EQ(format(_TRUNCATE, "%d", 123456), -1);
    EXPECT_STREQ(small, "12345");
    // Here the count of 3 is the limit, not the buffer, and a cut by count also returns -1.
    EXPECT_EQ(format(3, "%s", "abcd"), -1);
    EXPECT_STREQ(small, "abc");
    int written = 0;
    // A refused conversion discards the "ab" already formatted, and %n must not write through its
    // pointer.
    EXPECT_EQ(format(_TRUNCATE, "ab%n", &written), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(written, 0);
    EXPECT_EQ(format(_TRUNCATE, "%Ld", 1), -1);
}

// Text that a program keeps, stores or opens must be UTF-8 that converts to UTF-16 and back
// unchanged; the lenient conversion would turn every other sequence into U+FFFD, another text.
TEST(TextConversionTest, TellsUtf8ThatSurvivesConversionFromAnyOtherBytes)
{
    // Shown is what ShowUtf8 must give: valid text unchanged, and each byte that is not valid
    // UTF-8 as a \xHH escape. In the last row the literal is split because "\x80b" would be read
    // as one longer hexadecimal escape.
    const struct
    {
        std::string Text;
        bool Utf8;
        std::string Shown;
    } cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8"},
        {"\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},              // U+FFFD itself
        {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},      // U+10FFFF, the last
        {"caf\xE9", false, "caf\\xE9"},                      // Latin-1
        {"\xFF\xFEx", false, "\\xFF\\xFEx"},                 // bytes UTF-8 never has
        {"\xED\xA0\x80", false, "\\xED\\xA0\\x80"},          // an encoded surrogate
        {"\xC0\xAF", false, "\\xC0\\xAF"},                   // an overlong slash
        {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"}, // past U+10FFFF
        {"\xE2\x82", false, "\\xE2\\x82"},                   // cut short at the end
        {"a\x80"
         "b",
         false, "a\\x80b"}, // a stray continuation byte
    };
    for (const auto& entry : cases)
    {
        EXPECT_EQ(Platform::IsUtf8(entry.Text.data(), entry.Text.size()), entry.Utf8) << entry.Shown;
        EXPECT_EQ(Platform::ShowUtf8(entry.Text), entry.Shown);
        if (entry.Utf8)
        {
            // The round trip is asked only of valid rows, as the others cannot come back
            // unchanged.
            std::u16string wide = Platform::Utf8ToUtf16(entry.Text.data(), entry.Text.size());
            EXPECT_EQ(Platform::Utf16ToUtf8(wide.data(), wide.size()), entry.Text) << entry.Shown;
        }
    }
}
}
