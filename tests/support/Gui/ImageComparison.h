#pragma once
// Comparisons of screenshots and offscreen images. A failing comparison saves the images it
// compared (and a map of the differences, in red) as PNG files in the test's working folder
// of the build tree, which outlives the test's machine root, and names them in its message.
//
// Rendered text is never compared pixel by pixel, with or without a tolerance: font
// rasterisers place anti-aliased glyph pixels differently from one version to the next. Read
// the text back and check its ink box instead. Exact comparisons are for solid fills and for
// bitmaps drawn 1:1 or tiled; the edge tolerance is for slanted lines, polygon edges and
// scaled bitmaps.
#include "tests/support/Gui/Image.h"

#include <gtest/gtest.h>

#include <optional>

namespace TestSupport::Gui
{
// Every pixel equal (sizes included).
testing::AssertionResult ImagesEqual(const Image& actual, const Image& expected);
// The pixels of the rectangle (left, top, right, bottom) equal in both.
testing::AssertionResult RegionsEqual(const Image& actual, const Image& expected, const RECT& region);
// Every pixel of the rectangle has the colour.
testing::AssertionResult RegionIsColor(const Image& image, const RECT& region, uint32_t color);
// Some pixel of the rectangle differs between the two shots / none does.
testing::AssertionResult RegionChanged(const Image& before, const Image& after, const RECT& region);
testing::AssertionResult RegionUnchanged(const Image& before, const Image& after, const RECT& region);
// The same two questions answered alone, with no message and no file: for polls, which ask again
// and again and must not save a picture each time. Images of different sizes never match (and
// count as changed).
bool RegionsMatch(const Image& actual, const Image& expected, const RECT& region);
bool RegionDiffers(const Image& before, const Image& after, const RECT& region);
// The bounding box of the pixels of the rectangle that differ from the background; nothing
// when all are background.
std::optional<RECT> InkBox(const Image& image, const RECT& region, uint32_t background);
// The ink box lies within `tolerance` pixels of the expected box on each side.
testing::AssertionResult InkBoxNear(const Image& image, const RECT& region, uint32_t background, const RECT& expected,
                                    int tolerance);
// The two differ only on pixels within one pixel of an edge of the expected image (a pixel
// with a neighbour of another colour in it).
testing::AssertionResult EqualWithinEdgeTolerance(const Image& actual, const Image& expected);

// A golden image: the picture a test compares its screenshot with, a PNG file committed with
// the tests. Run the test once with TOLVAR_UPDATE_GOLDEN=1 in its environment to write `actual`
// there (to make or renew it; look at it before committing). The test fails, and the image is
// empty, when the file cannot be read or written.
Image GoldenImage(const std::string& path, const Image& actual);
}
