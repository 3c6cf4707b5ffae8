/*
 * Pins how a colour of four floats turns into packed ARGB and hex text and back. Reading text
 * changes only the channels that its digit count covers, which is why each case starts from a
 * preset colour. The two ways out differ on purpose: packing rounds to the nearest byte, while hex
 * text cuts the fraction off.
 */
#include "ZIZizuzorir/Utilities/Graphics/ColorRGBA.h"

#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <gtest/gtest.h>

namespace
{
using VX::ColorRGBA;

// Four different values, so a channel that is wrongly written or swapped shows up.
constexpr ColorRGBA kStart{0.25f, 0.5f, 0.75f, 0.125f};

TEST(Color, FromHexTextChangesWhatTheLengthSays)
{
    // Two digits set alpha, six set red, green and blue, eight set everything; other lengths
    // change nothing. The length is counted before the digits are read, and reading stops at the
    // first character that is not hex: "12zz56" counts as six but yields 0x12, so blue is 18 / 255
    // and red and green are 0.
    const struct
    {
        const char* Text;
        ColorRGBA Expected;
    } cases[] = {
        {"0x80", {0.25f, 0.5f, 0.75f, 128 / 255.0f}},
        {"0X80", {0.25f, 0.5f, 0.75f, 128 / 255.0f}},
        {"ff0000", {1, 0, 0, 0.125f}},
        {"ff00ff00", {0, 1, 0, 1}},
        {"0x00000000", {0, 0, 0, 0}},
        {"0x7f102030", {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 127 / 255.0f}},
        {"fff", kStart},
        {"ffff", kStart},
        {"fffff", kStart},
        {"fffffff", kStart},
        {"", kStart},
        {"0x", kStart},
        {"zz", {0.25f, 0.5f, 0.75f, 0}},
        {"f-", {0.25f, 0.5f, 0.75f, 15 / 255.0f}},
        {"12zz56", {0, 0, 18 / 255.0f, 0.125f}},
    };
    for (const auto& c : cases)
    {
        ColorRGBA color = kStart;
        EXPECT_EQ(&color.FromHexText(c.Text), &color);
        EXPECT_FLOAT_EQ(color.red, c.Expected.red) << c.Text;
        EXPECT_FLOAT_EQ(color.green, c.Expected.green) << c.Text;
        EXPECT_FLOAT_EQ(color.blue, c.Expected.blue) << c.Text;
        EXPECT_FLOAT_EQ(color.alpha, c.Expected.alpha) << c.Text;
    }
    ColorRGBA color = kStart;
    color.FromHexText(nullptr);
    EXPECT_EQ(color, kStart);
    EXPECT_EQ(ColorRGBA().FromHexText("ff0000").red, 1.0f) << "exactly 1";
}

TEST(Color, PackedFormRoundsAndClamps)
{
    // 0.5 × 255 = 127.5 packs as 0x80, and 0.998 × 255 = 254.49 as 0xFE.
    const struct
    {
        ColorRGBA Color;
        uint32_t Packed;
    } cases[] = {
        {{1.2f, -0.1f, 0.5f, 1}, 0xFFFF0080},         {{0, 0, 0, 1}, 0xFF000000},    {{1, 1, 1, 0}, 0x00FFFFFF},
        {{0.001f, 0.998f, 0.502f, 0.5f}, 0x8000FE80}, {{-5, 300, 0, 2}, 0xFF00FF00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Color.ToARGB(), c.Packed) << std::hex << c.Packed;
    ColorRGBA back = ColorRGBA::FromARGB(0x80FF4000);
    EXPECT_EQ(back, (ColorRGBA{1, 64 * 0.003921569f, 0, 128 * 0.003921569f}));
}

TEST(Color, HexTextTruncatesAndStaysTenCharacters)
{
    // Here 127.5 is cut to 0x7f, where packing gives 0x80.
    const struct
    {
        ColorRGBA Color;
        const char16_t* Text;
    } cases[] = {
        {{0, 0, 0, 1}, u"0xff000000"},
        {{0.5f, 0.5f, 0.5f, 0.5f}, u"0x7f7f7f7f"},
        {{1, 0.2f, 0.4f, 0.8f}, u"0xccff3366"},
        // Outside 0..1 every byte is held to 0..255, so keys keep their form.
        {{1.5f, -0.25f, 2, -1}, u"0x00ff00ff"},
        {{300, 0, 0, 1}, u"0xffff0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Color.ToHexText(), VX::StringW(c.Text));
}
}
