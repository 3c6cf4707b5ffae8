// The kit's comparisons on images made here, without a display.
#include "tests/support/Gui/ImageComparison.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace TestSupport::Gui
{
namespace
{
// Pixels are packed as alpha, red, green and blue from the high byte down, so opaque red is
// 0xFFFF0000.
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000;

// The PNG files a failure message names; they exist, and are removed.
int RemoveSavedImages(const std::string& message)
{
    // A match runs from a slash through characters that are not whitespace to ".png", so the paths
    // in a message must be absolute and free of spaces.
    std::regex png(R"((/\S+\.png))");
    int found = 0;
    for (auto match = std::sregex_iterator(message.begin(), message.end(), png); match != std::sregex_iterator();
         ++match)
    {
        std::filesystem::path path = (*match)[1].str();
        // Counted before the removal; a file named twice in the message counts once, since it is
        // gone by the second match.
        found += std::filesystem::exists(path);
        std::filesystem::remove(path);
    }
    return found;
}

TEST(ImageComparisonTest, AOnePixelChangeIsFoundAndTheImagesAreSaved)
{
    Image expected = Image::Filled(40, 30, kWhite);
    Image actual = expected;
    EXPECT_TRUE(ImagesEqual(actual, expected));
    // Column 17 is also the first one outside the region {0, 0, 17, 30} compared below, because a
    // region's right edge is exclusive.
    actual.At(17, 9) = kRed;
    testing::AssertionResult result = ImagesEqual(actual, expected);
    ASSERT_FALSE(result);
    std::string message = result.message();
    EXPECT_NE(message.find("1 pixels differ"), std::string::npos) << message;
    EXPECT_NE(message.find("(17, 9)"), std::string::npos) << message;
    EXPECT_EQ(RemoveSavedImages(message), 3) << message; // actual, expected, difference
    // Outside the region compared, the change does not count.
    EXPECT_TRUE(RegionsEqual(actual, expected, {0, 0, 17, 30}));
    // The widths, 40 and 41, differ, which refuses the comparison although the one pixel asked for
    // is white in both. Two files are expected here, not three.
    auto sizes = RegionsEqual(actual, Image::Filled(41, 30, kWhite), {0, 0, 1, 1});
    EXPECT_FALSE(sizes);
    EXPECT_EQ(RemoveSavedImages(sizes.message()), 2);
}

TEST(ImageComparisonTest, RegionsOfOneColourAndChangesBetweenShots)
{
    Image before = Image::Filled(20, 20, kWhite);
    // Right and bottom are exclusive: the black square covers columns and rows 5 to 9.
    before.Fill({5, 5, 10, 10}, kBlack);
    Image after = before;
    // This pixel lies inside {10, 10, 20, 20} and outside {0, 0, 10, 10}, so the same pair of
    // images serves both the changed and the unchanged case.
    after.At(15, 15) = kRed;
    EXPECT_TRUE(RegionIsColor(before, {5, 5, 10, 10}, kBlack));
    // Starting one column further left takes in white pixels at x = 4.
    auto wrong = RegionIsColor(before, {4, 5, 10, 10}, kBlack);
    EXPECT_FALSE(wrong);
    RemoveSavedImages(wrong.message());
    EXPECT_TRUE(RegionChanged(before, after, {10, 10, 20, 20}));
    EXPECT_TRUE(RegionUnchanged(before, after, {0, 0, 10, 10}));
    auto unchanged = RegionChanged(before, after, {0, 0, 10, 10});
    EXPECT_FALSE(unchanged);
    RemoveSavedImages(unchanged.message());
}

TEST(ImageComparisonTest, TheInkBoxOfADrawnRectangle)
{
    Image image = Image::Filled(60, 40, kWhite);
    image.Fill({12, 7, 31, 22}, kBlack);
    std::optional<RECT> box = InkBox(image, {0, 0, 60, 40}, kWhite);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->left, 12);
    EXPECT_EQ(box->top, 7);
    EXPECT_EQ(box->right, 31);
    EXPECT_EQ(box->bottom, 22);
    // Each side is off by exactly 1, the tolerance given.
    EXPECT_TRUE(InkBoxNear(image, {0, 0, 60, 40}, kWhite, {13, 6, 30, 23}, 1));
    // Only the left side is off, by 3 (15 against 12), which is more than the tolerance of 2.
    auto far = InkBoxNear(image, {0, 0, 60, 40}, kWhite, {15, 7, 31, 22}, 2);
    EXPECT_FALSE(far);
    RemoveSavedImages(far.message());
    // The rectangle ends before column 31, so nothing but background is left from column 40 on and
    // there is no box.
    EXPECT_FALSE(InkBox(image, {40, 0, 60, 40}, kWhite));
}

TEST(ImageComparisonTest, AnEdgeDifferenceIsAcceptedAndAnInteriorOneRefused)
{
    Image expected = Image::Filled(30, 30, kWhite);
    expected.Fill({10, 10, 20, 20}, kBlack);
    Image edge = expected;
    edge.At(9, 15) = 0xFF808080;  // just outside the square's left edge
    edge.At(19, 19) = 0xFF404040; // its corner pixel
    EXPECT_TRUE(EqualWithinEdgeTolerance(edge, expected));
    Image interior = expected;
    // Both pixels are surrounded by their own colour in the expected image, so neither counts as
    // an edge and the message must report 2.
    interior.At(15, 15) = kRed; // inside the square
    interior.At(3, 3) = kBlack; // in the open
    auto refused = EqualWithinEdgeTolerance(interior, expected);
    ASSERT_FALSE(refused);
    EXPECT_NE(std::string(refused.message()).find("2 pixels"), std::string::npos) << refused.message();
    EXPECT_EQ(RemoveSavedImages(refused.message()), 3);
}
}
}
