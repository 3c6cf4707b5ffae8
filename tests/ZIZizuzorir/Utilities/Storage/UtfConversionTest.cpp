/*
 * Checks the conversion between UTF-8 and UTF-16 and the test for a well-formed UTF-8 sequence.
 * The converters take the addresses of a source and a target pointer and advance both, so two
 * helpers wrap them and return the result code, the output and how much input was used. On a
 * failure the source must be left at the start of the sequence that could not be converted, so the
 * tests check `consumed` as closely as the result code.
 */
#include "ZIZizuzorir/Utilities/Storage/UtfConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using VX::ConversionResult;

struct Utf8Result
{
    ConversionResult result;
    std::vector<uint8_t> bytes;
    size_t consumed;
};

// Gives the converter `room` bytes of output and then shortens the vector to what was written,
// measured by how far the target pointer moved. `consumed` counts UTF-16 units, not characters.
Utf8Result ToUtf8(std::u16string_view text, VX::ConversionMode mode, size_t room = 64)
{
    std::vector<uint8_t> out(room);
    const WCHAR* source = text.data();
    uint8_t* target = out.data();
    ConversionResult r = VX::Utf16ToUtf8(&source, text.data() + text.size(), &target, out.data() + room, mode);
    out.resize(target - out.data());
    return {r, out, static_cast<size_t>(source - text.data())};
}

struct Utf16Result
{
    ConversionResult result;
    std::u16string units;
    size_t consumed;
};

// The mirror image of ToUtf8: `room` counts UTF-16 units here and `consumed` counts bytes.
Utf16Result ToUtf16(std::string_view text, VX::ConversionMode mode, size_t room = 64)
{
    std::u16string out(room, u'\0');
    const auto* start = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* source = start;
    WCHAR* target = out.data();
    ConversionResult r = VX::Utf8ToUtf16(&source, start + text.size(), &target, out.data() + room, mode);
    out.resize(target - out.data());
    return {r, out, static_cast<size_t>(source - start)};
}

TEST(UtfConversionTest, Utf16ToUtf8FollowsTheReferenceConverter)
{
    // One character for each encoded length from one to four bytes; the last is a surrogate pair
    // that must be joined before it is encoded.
    auto pair = ToUtf8(u"a\u00e9\u20ac\U0001F600", VX::StrictConversion);
    EXPECT_EQ(pair.result, VX::ConversionOK);
    EXPECT_EQ(pair.bytes, (std::vector<uint8_t>{'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}));

    // A lone low surrogate: refused in strict mode, encoded as it is in lenient mode.
    std::u16string lone{u'x', char16_t(0xDC00)};
    auto strict = ToUtf8(lone, VX::StrictConversion);
    EXPECT_EQ(strict.result, VX::SourceIllegal);
    // The x was accepted and the source stops on the lone surrogate, not after it.
    EXPECT_EQ(strict.consumed, 1u);
    EXPECT_EQ(ToUtf8(lone, VX::LenientConversion).bytes, (std::vector<uint8_t>{'x', 0xED, 0xB0, 0x80}));

    // A high surrogate at the very end is cut off in either mode; one followed by another
    // unit is illegal only in strict mode.
    std::u16string cut{u'x', char16_t(0xD83D)};
    // Lenient mode does not encode it here, because the other half might still follow in a later
    // piece of input.
    EXPECT_EQ(ToUtf8(cut, VX::LenientConversion).result, VX::SourceExhausted);
    EXPECT_EQ(ToUtf8(cut, VX::LenientConversion).consumed, 1u);
    std::u16string unpaired{char16_t(0xD83D), u'y'};
    EXPECT_EQ(ToUtf8(unpaired, VX::StrictConversion).result, VX::SourceIllegal);
    EXPECT_EQ(ToUtf8(unpaired, VX::LenientConversion).bytes, (std::vector<uint8_t>{0xED, 0xA0, 0xBD, 'y'}));

    // A character that does not fit whole is not started.
    auto full = ToUtf8(u"a\u20ac", VX::StrictConversion, 3);
    // After the a, two of the three bytes are left, but the euro sign needs three. The source
    // stays in front of it, so a caller can go on with a new target.
    EXPECT_EQ(full.result, VX::TargetExhausted);
    EXPECT_EQ(full.consumed, 1u);
    EXPECT_EQ(full.bytes.size(), 1u);
}

TEST(UtfConversionTest, Utf8ToUtf16FollowsTheReferenceConverter)
{
    auto ok = ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80", VX::StrictConversion);
    EXPECT_EQ(ok.result, VX::ConversionOK);
    EXPECT_EQ(ok.units, u"a\u00e9\U0001F600");

    // `consumed` is the number of bytes before the faulty sequence: 2 after "ab", and 0 where the
    // fault comes first.
    struct Case
    {
        const char* bytes;
        ConversionResult result;
        size_t consumed;
    };
    for (const Case& c : {
             Case{"ab\xC3\x28", VX::SourceIllegal, 2},           // bad trailing byte
             Case{"ab\xC3", VX::SourceExhausted, 2},             // cut short
             Case{"\xC0\x80", VX::SourceIllegal, 0},             // overlong
             Case{"\xE0\x9F\xBF", VX::SourceIllegal, 0},         // overlong three bytes
             Case{"\xED\xA0\x80", VX::SourceIllegal, 0},         // encoded surrogate
             Case{"\xF4\x90\x80\x80", VX::SourceIllegal, 0},     // above U+10FFFF
             Case{"\xF8\x88\x80\x80\x80", VX::SourceIllegal, 0}, // old five-byte form
             Case{"\x80", VX::SourceIllegal, 0},                 // stray trailing byte
         })
    {
        // For these faults both modes must agree; even an encoded surrogate is refused in lenient
        // mode.
        for (auto mode : {VX::StrictConversion, VX::LenientConversion})
        {
            auto r = ToUtf16(c.bytes, mode);
            EXPECT_EQ(r.result, c.result) << c.bytes;
            EXPECT_EQ(r.consumed, c.consumed) << c.bytes;
        }
    }

    // A pair needs two units of room.
    auto full = ToUtf16("\xF0\x9F\x98\x80", VX::StrictConversion, 1);
    // The room would hold the high half, but half a pair is never written and no input is used.
    EXPECT_EQ(full.result, VX::TargetExhausted);
    EXPECT_EQ(full.consumed, 0u);
}

TEST(UtfConversionTest, LegalityTestChecksLeadAndSecondByteRanges)
{
    // The length of `bytes` is passed as the length of the sequence, so a lead byte without its
    // trailing bytes, such as C2 alone, is invalid.
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool valid;
    };
    // The rows sit at the edges of the ranges. After ED, 9F is the last second byte allowed, since
    // A0 would start the surrogates; after F4 it is 8F, since more would pass U+10FFFF. After F0,
    // 8F is too low and would be an overlong form. C1 and F5 can never lead a sequence, and in the
    // last row it is the third byte, C0, that is out of range.
    for (const Case& c : {Case{{0x7F}, true},
                          {{0xC2}, false},
                          {{0xC1, 0xBF}, false},
                          {{0xC2, 0x80}, true},
                          {{0xE0, 0xA0, 0x80}, true},
                          {{0xED, 0x9F, 0xBF}, true},
                          {{0xED, 0xA0, 0x80}, false},
                          {{0xF0, 0x8F, 0x80, 0x80}, false},
                          {{0xF4, 0x8F, 0xBF, 0xBF}, true},
                          {{0xF5, 0x80, 0x80, 0x80}, false},
                          {{0xE1, 0x80, 0xC0}, false}})
        EXPECT_EQ(VX::IsValidUtf8Sequence(c.bytes.data(), static_cast<int>(c.bytes.size())), c.valid)
            << int(c.bytes[0]) << " length " << c.bytes.size();
    // No valid sequence is longer than four bytes, so this length is refused even though the
    // trailing bytes are well formed.
    const uint8_t five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
    EXPECT_FALSE(VX::IsValidUtf8Sequence(five, 5));
}
}
