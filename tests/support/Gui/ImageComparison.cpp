/*
 * Compares images pixel by pixel and turns a mismatch into an assertion result that names saved
 * PNG files. The exact comparisons all run through CompareRegion, which counts differences and
 * describes the first; the edge-tolerant one has its own loop with a looser predicate. Both hand
 * that predicate to Failure, so the red map marks the same pixels that were counted. RegionDiffers
 * and RegionsMatch stay apart from this path and write no files. Regions are clipped to the image
 * before pixels are read.
 */
#include "tests/support/Gui/ImageComparison.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace TestSupport::Gui
{
namespace
{
// A region outside the image gives a rectangle whose right is not beyond its left: columns 50 to
// 60 of an image 40 wide become 50 to 40. The callers' loops then run zero times, so such a region
// counts as equal, unchanged and without ink.
RECT Clipped(const RECT& region, const Image& image)
{
    return {std::max<LONG>(region.left, 0), std::max<LONG>(region.top, 0), std::min<LONG>(region.right, image.Width),
            std::min<LONG>(region.bottom, image.Height)};
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string Describe(const RECT& r)
{
    std::ostringstream text;
    text << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
    return text.str();
}

// Saves the images under names of the running test in the working folder; the message that
// names them.
std::string SaveImages(const std::vector<std::pair<std::string, const Image*>>& images)
{
    // Counts for the whole process, so a test that fails twice does not overwrite its first set of
    // images.
    static int failures = 0;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string base = test ? std::string(test->test_suite_name()) + "." + test->name() : "comparison";
    // Parameterised tests have slashes in their names, which would otherwise be taken for folders
    // in the path.
    for (char& c : base)
        if (c == '/' || c == ' ')
            c = '_';
    base += "." + std::to_string(++failures);
    char folder[4096];
    std::string where = getcwd(folder, sizeof folder) ? folder : ".";
    std::string message = "; images saved:";
    for (const auto& [kind, image] : images)
    {
        std::string path = where + "/" + base + "." + kind + ".png";
        // A file that cannot be written is only mentioned in the message, so the comparison's own
        // failure still gets reported.
        message += SavePng(*image, path) ? " " + path : " (" + path + " could not be written)";
    }
    return message;
}

// The differences in red over a darkened copy of the expected image.
Image DifferenceMap(const Image& actual, const Image& expected, const std::function<bool(int, int)>& differs)
{
    Image map = expected;
    // Halves each channel at once; the mask drops the bit each channel shifts into the one below.
    // 0xFF80FF40 shifts to 0x7FC07FA0, is masked to 0x407F20 and becomes 0xFF407F20 with full
    // alpha.
    for (uint32_t& pixel : map.Pixels)
        pixel = 0xFF000000u | ((pixel >> 1) & 0x7F7F7F);
    for (int y = 0; y < std::min(actual.Height, expected.Height); ++y)
        for (int x = 0; x < std::min(actual.Width, expected.Width); ++x)
            if (differs(x, y))
                map.At(x, y) = 0xFFFF0000u;
    return map;
}

testing::AssertionResult Failure(const std::string& what, const Image& actual, const Image& expected,
                                 const std::function<bool(int, int)>& differs)
{
    Image map = DifferenceMap(actual, expected, differs);
    return testing::AssertionFailure() << what
                                       << SaveImages(
                                              {{"actual", &actual}, {"expected", &expected}, {"difference", &map}});
}

testing::AssertionResult CompareRegion(const Image& actual, const Image& expected, const RECT& region)
{
    // Checked before the pixels, since the loops use the same coordinates in both images. No
    // difference map is made for this failure.
    if (actual.Width != expected.Width || actual.Height != expected.Height)
        return testing::AssertionFailure()
               << "sizes differ: " << actual.Width << "x" << actual.Height << " against " << expected.Width << "x"
               << expected.Height << SaveImages({{"actual", &actual}, {"expected", &expected}});
    RECT area = Clipped(region, expected);
    int count = 0;
    std::string first;
    // The order in the condition matters: count++ runs only for a differing pixel, so all are
    // counted while the text is built just for the first, going row by row from the top.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (actual.At(x, y) != expected.At(x, y) && count++ == 0)
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + Hex(actual.At(x, y)) +
                        " where " + Hex(expected.At(x, y)) + " was expected";
    if (!count)
        return testing::AssertionSuccess();
    return Failure(std::to_string(count) + " pixels differ in " + Describe(area) + ", " + first, actual, expected,
                   [&](int x, int y) {
                       // Repeats the area test because the map is drawn over the whole image, and
                       // differences outside the region are not part of this failure.
                       return x >= area.left && x < area.right && y >= area.top && y < area.bottom &&
                              actual.At(x, y) != expected.At(x, y);
                   });
}

// Looks at the eight neighbours. Those outside the image are skipped, so the border of the picture
// alone makes no edge, and a pixel in a flat area is never on one.
bool OnEdge(const Image& image, int x, int y)
{
    uint32_t color = image.At(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.Width && ny < image.Height && image.At(nx, ny) != color)
                return true;
        }
    return false;
}
}

testing::AssertionResult ImagesEqual(const Image& actual, const Image& expected)
{
    return CompareRegion(actual, expected, {0, 0, expected.Width, expected.Height});
}

testing::AssertionResult RegionsEqual(const Image& actual, const Image& expected, const RECT& region)
{
    return CompareRegion(actual, expected, region);
}

testing::AssertionResult RegionIsColor(const Image& image, const RECT& region, uint32_t color)
{
    // The expected image is a copy with only the region filled, so sizes match by construction and
    // a failure shows the wanted colour in its surroundings.
    Image expected = image;
    expected.Fill(region, color);
    return CompareRegion(image, expected, region);
}

testing::AssertionResult RegionChanged(const Image& before, const Image& after, const RECT& region)
{
    // Images of different sizes pass as changed, whatever the region holds.
    if (RegionDiffers(before, after, region))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "nothing changed in " << Describe(Clipped(region, after))
                                       << SaveImages({{"before", &before}, {"after", &after}});
}

bool RegionsMatch(const Image& actual, const Image& expected, const RECT& region)
{
    return actual.Width == expected.Width && actual.Height == expected.Height &&
           !RegionDiffers(actual, expected, region);
}

bool RegionDiffers(const Image& before, const Image& after, const RECT& region)
{
    if (before.Width != after.Width || before.Height != after.Height)
        return true;
    // The sizes are equal from here on, so clipping to one image keeps the reads inside both.
    RECT area = Clipped(region, after);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (before.At(x, y) != after.At(x, y))
                return true;
    return false;
}

testing::AssertionResult RegionUnchanged(const Image& before, const Image& after, const RECT& region)
{
    // The order is swapped on purpose: the later shot is the actual image and the earlier one the
    // expected, which gives the saved files their right names.
    return CompareRegion(after, before, region);
}

std::optional<RECT> InkBox(const Image& image, const RECT& region, uint32_t background)
{
    RECT area = Clipped(region, image);
    std::optional<RECT> box;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
        {
            if (image.At(x, y) == background)
                continue;
            // Right and bottom are exclusive, as in the regions: a single pixel at (3, 5) gives
            // (3, 5)-(4, 6). The box starts at the first ink pixel, since a start at zero would
            // pull left and top to the corner.
            if (!box)
                box = RECT{x, y, x + 1, y + 1};
            box->left = std::min<LONG>(box->left, x);
            box->top = std::min<LONG>(box->top, y);
            box->right = std::max<LONG>(box->right, x + 1);
            box->bottom = std::max<LONG>(box->bottom, y + 1);
        }
    return box;
}

testing::AssertionResult InkBoxNear(const Image& image, const RECT& region, uint32_t background, const RECT& expected,
                                    int tolerance)
{
    std::optional<RECT> box = InkBox(image, region, background);
    auto near = [&](LONG a, LONG b) { return std::abs(a - b) <= tolerance; };
    // Each side is judged alone and the limit is included: with tolerance 2, an expected left of
    // 10 accepts 8 to 12. A region without ink fails whatever box was expected.
    if (box && near(box->left, expected.left) && near(box->top, expected.top) && near(box->right, expected.right) &&
        near(box->bottom, expected.bottom))
        return testing::AssertionSuccess();
    std::string found = box ? "the ink box is " + Describe(*box) : "there is no ink";
    return testing::AssertionFailure() << found << " in " << Describe(region) << ", expected " << Describe(expected)
                                       << " within " << tolerance << SaveImages({{"actual", &image}});
}

testing::AssertionResult EqualWithinEdgeTolerance(const Image& actual, const Image& expected)
{
    // Sizes already differ here, so this call fails too and supplies the message and images for
    // it.
    if (actual.Width != expected.Width || actual.Height != expected.Height)
        return ImagesEqual(actual, expected);
    int count = 0;
    std::string first;
    // Edges are taken from the expected image alone, so a stray pixel in one of its flat areas is
    // refused although it makes an edge in the actual one. On an edge pixel a difference of any
    // strength is accepted.
    auto refused = [&](int x, int y) { return actual.At(x, y) != expected.At(x, y) && !OnEdge(expected, x, y); };
    for (int y = 0; y < expected.Height; ++y)
        for (int x = 0; x < expected.Width; ++x)
            if (refused(x, y) && count++ == 0)
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + Hex(actual.At(x, y)) +
                        " where " + Hex(expected.At(x, y)) + " was expected";
    if (!count)
        return testing::AssertionSuccess();
    return Failure(std::to_string(count) + " pixels away from every edge differ, " + first, actual, expected, refused);
}

Image GoldenImage(const std::string& path, const Image& actual)
{
    const char* update = std::getenv("TOLVAR_UPDATE_GOLDEN");
    // Only the exact value 1 turns writing on, and SavePng is reached only then.
    if (update && std::string(update) == "1" && !SavePng(actual, path))
        ADD_FAILURE() << "the golden image " << path << " cannot be written";
    // Read from the file even after an update, so the caller compares with what was really stored.
    Image golden = LoadPng(path);
    // LoadPng reports failure by an empty image, which is also what the caller gets after the test
    // has been marked as failed.
    if (golden.Pixels.empty())
        ADD_FAILURE() << "the golden image " << path << " cannot be read (TOLVAR_UPDATE_GOLDEN=1 writes it)";
    return golden;
}
}
