// The three-way Unicode converters: the reference converter's results and cursors on the
// cases that decide them.
#include "Tesslink/Common/UnicodeConversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace VX;

// Lenient and strict differ only on a high surrogate followed by something other than a low one:
// lenient encodes it like any other value, so 0xD800 becomes the three bytes ED A0 80, while
// strict stops there.
TEST(UnicodeConversion, UnpairedHighSurrogateIsPassedOnLenientlyAndStopsStrictly)
{
    const UTF16 text[] = {u'A', 0xD800, u'B'};
    UTF8 out[16] = {};
    const UTF16* source = text;
    UTF8* target = out;
    EXPECT_EQ(ConvertUTF16toUTF8(&source, text + 3, &target, out + 16, LenientConversion), ConversionOK);
    EXPECT_EQ(std::vector<UTF8>(out, target), (std::vector<UTF8>{'A', 0xED, 0xA0, 0x80, 'B'}));

    source = text;
    target = out;
    EXPECT_EQ(ConvertUTF16toUTF8(&source, text + 3, &target, out + 16, StrictConversion), SourceIllegal);
    // Both cursors stop just before the surrogate: 'A' has been consumed and written, and the
    // source points at the unit that was refused.
    EXPECT_EQ(source, text + 1);
    EXPECT_EQ(target, out + 1);

    UTF32 wide[4] = {};
    UTF32* wideTarget = wide;
    source = text;
    EXPECT_EQ(ConvertUTF16toUTF32(&source, text + 3, &wideTarget, wide + 4, LenientConversion), ConversionOK);
    EXPECT_EQ(std::vector<UTF32>(wide, wideTarget), (std::vector<UTF32>{'A', 0xD800, 'B'}));
    // With the end at text + 2 nothing follows the surrogate, so its low half could still come.
    // Even lenient conversion then reports exhausted input and leaves the cursor on it, ready to
    // resume with more text.
    source = text;
    wideTarget = wide;
    EXPECT_EQ(ConvertUTF16toUTF32(&source, text + 2, &wideTarget, wide + 4, LenientConversion), SourceExhausted)
        << "a high surrogate as the last unit";
    EXPECT_EQ(source, text + 1);
}

TEST(UnicodeConversion, Utf8SourceCutShortOrIllFormedStopsAtTheLeadByte)
{
    // 0xE2 announces three bytes and only two are there, which is exhausted input, not illegal
    // input; the 'x' before it is already converted.
    const UTF8 cut[] = {'x', 0xE2, 0x82};
    const UTF8* source = cut;
    UTF32 out[4];
    UTF32* target = out;
    EXPECT_EQ(ConvertUTF8toUTF32(&source, cut + 3, &target, out + 4, LenientConversion), SourceExhausted);
    EXPECT_EQ(source, cut + 1);
    EXPECT_EQ(target, out + 1);

    // An overlong zero, the surrogate 0xD800, and 0x110000, one past the last code point. Lenient
    // mode refuses them too, so the ED A0 80 that lenient UTF-16 conversion writes cannot be read
    // back.
    for (const auto& bad : std::vector<std::vector<UTF8>>{{0xC0, 0x80}, {0xED, 0xA0, 0x80}, {0xF4, 0x90, 0x80, 0x80}})
    {
        EXPECT_FALSE(IsLegalUTF8(bad.data(), static_cast<int>(bad.size())));
        EXPECT_FALSE(IsLegalUTF8Sequence(bad.data(), bad.data() + bad.size()));
        source = bad.data();
        target = out;
        EXPECT_EQ(ConvertUTF8toUTF32(&source, bad.data() + bad.size(), &target, out + 4, LenientConversion),
                  SourceIllegal);
        EXPECT_EQ(source, bad.data());
    }
    const UTF8 euro[] = {0xE2, 0x82, 0xAC};
    EXPECT_TRUE(IsLegalUTF8Sequence(euro, euro + 3));
    EXPECT_FALSE(IsLegalUTF8Sequence(euro, euro + 2)) << "does not fit before the end";
}

TEST(UnicodeConversion, ACharacterThatDoesNotFitIsNotWrittenAtAll)
{
    const UTF32 text[] = {0x1F600};
    const UTF32* source = text;
    // 0x1F600 needs two UTF-16 units and there is room for one. The marker 0x1234 would be
    // overwritten if the high half were written before the room was checked.
    UTF16 out[1] = {0x1234};
    UTF16* target = out;
    EXPECT_EQ(ConvertUTF32toUTF16(&source, text + 1, &target, out + 1, LenientConversion), TargetExhausted);
    EXPECT_EQ(source, text);
    EXPECT_EQ(target, out);
    EXPECT_EQ(out[0], 0x1234);
}

TEST(UnicodeConversion, Utf32ValuesOutsideUnicodeAndSurrogates)
{
    const UTF32 text[] = {'a', 0x110000, 'b'};
    UTF16 out16[8];
    const UTF32* source = text;
    UTF16* target16 = out16;
    // SourceIllegal does not mean the conversion stopped here: strict mode drops 0x110000, still
    // converts 'b' and reports the error at the end.
    EXPECT_EQ(ConvertUTF32toUTF16(&source, text + 3, &target16, out16 + 8, StrictConversion), SourceIllegal);
    EXPECT_EQ(std::vector<UTF16>(out16, target16), (std::vector<UTF16>{'a', 'b'})) << "skipped, conversion goes on";
    source = text;
    target16 = out16;
    EXPECT_EQ(ConvertUTF32toUTF16(&source, text + 3, &target16, out16 + 8, LenientConversion), ConversionOK);
    EXPECT_EQ(std::vector<UTF16>(out16, target16), (std::vector<UTF16>{'a', 0xFFFD, 'b'}));

    UTF8 out8[16];
    UTF8* target8 = out8;
    source = text;
    // Towards UTF-8 the same value gives both results at once: the replacement character is
    // written as EF BF BD, yet even lenient mode returns SourceIllegal.
    EXPECT_EQ(ConvertUTF32toUTF8(&source, text + 3, &target8, out8 + 16, LenientConversion), SourceIllegal);
    EXPECT_EQ(std::vector<UTF8>(out8, target8), (std::vector<UTF8>{'a', 0xEF, 0xBF, 0xBD, 'b'}));

    // A lone surrogate in UTF-32 is kept as three bytes in lenient UTF-8 but replaced by 0xFFFD in
    // lenient UTF-16. Strict mode stops on it with the source cursor unmoved.
    const UTF32 surrogate[] = {0xDC00};
    source = surrogate;
    target8 = out8;
    EXPECT_EQ(ConvertUTF32toUTF8(&source, surrogate + 1, &target8, out8 + 16, LenientConversion), ConversionOK);
    EXPECT_EQ(std::vector<UTF8>(out8, target8), (std::vector<UTF8>{0xED, 0xB0, 0x80}));
    source = surrogate;
    target16 = out16;
    EXPECT_EQ(ConvertUTF32toUTF16(&source, surrogate + 1, &target16, out16 + 8, LenientConversion), ConversionOK);
    EXPECT_EQ(out16[0], 0xFFFD);
    source = surrogate;
    target8 = out8;
    EXPECT_EQ(ConvertUTF32toUTF8(&source, surrogate + 1, &target8, out8 + 16, StrictConversion), SourceIllegal);
    EXPECT_EQ(source, surrogate);
}

TEST(UnicodeConversion, RoundTripsEveryWidthThroughUtf32)
{
    // One character of each UTF-8 length, one to four bytes; C3 A9, for example, is 3 * 64 + 0x29
    // = 0xE9.
    const UTF8 text[] = {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80};
    UTF32 wide[8];
    const UTF8* source = text;
    UTF32* target = wide;
    ASSERT_EQ(ConvertUTF8toUTF32(&source, text + sizeof(text), &target, wide + 8, StrictConversion), ConversionOK);
    EXPECT_EQ(std::vector<UTF32>(wide, target), (std::vector<UTF32>{'A', 0xE9, 0x20AC, 0x1F600}));
    UTF8 back[16];
    const UTF32* wideSource = wide;
    UTF8* backTarget = back;
    // The first conversion's target cursor is the end of this source, so only the four values
    // written are read, not the unset rest of the array.
    ASSERT_EQ(ConvertUTF32toUTF8(&wideSource, target, &backTarget, back + 16, StrictConversion), ConversionOK);
    EXPECT_EQ(std::vector<UTF8>(back, backTarget), std::vector<UTF8>(text, text + sizeof(text)));
}
}
