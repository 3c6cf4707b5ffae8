/*
 * Checks loading, caching, cutting, locking and copying of bitmaps against generated patterns
 * whose pixels are known. Images come from files written under the machine root or from a resource
 * in the test program, and FindOrLoad turns either kind of name into a shared bitmap. Lifetimes
 * carry much of the meaning: a held bitmap or sub-bitmap keeps its image cached, and held bitmap
 * data keeps the pixels locked.
 */
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include "Platform/Imaging/GdiplusBitmap.h"
#include "tests/support/Imaging/ImageFiles.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using namespace TestSupport;
using VX::LBitmap;
using VX::RCPtr;
using VX::StringW;

// The sheet compiled into this test program as the resource SHEET_PNG of type GDIPLUS.
const BgraImage kSheet = TestPattern(48, 16);

std::string InRoot(const std::string& name)
{
    return MachineRoot() + "/" + name;
}

StringW Wide(const std::string& text)
{
    return StringW(text.c_str());
}

void WritePng(const std::string& name, const BgraImage& image)
{
    WriteBytes(InRoot(name), EncodePng(image, PngLayout::Rgba8));
}

// Gives the colour as one ARGB number, the form in which the pattern's pixels are compared.
uint32_t Packed(const VX::ColorRGBA& color)
{
    return color.ToARGB();
}

TEST(BitmapCache, NamesOfOneImageShareOneBitmap)
{
    WritePng("a.png", TestPattern(6, 4));
    // The two names differ only in case and must be two files, so this needs a case-sensitive file
    // system; elsewhere the second write would replace the first.
    WritePng("A.png", TestPattern(3, 3));
    std::filesystem::create_directory(InRoot("images"));
    std::filesystem::create_symlink(InRoot("a.png"), InRoot("images/link.png"));
    const struct
    {
        std::string First, Second;
        bool Same;
        const char* Why;
    } cases[] = {
        {"::sheet.png", "::SHEET.PNG", true, "resource names in any letter case"},
        {"::sheet.png", "::Sheet.Png", true, "resource names in any letter case"},
        {InRoot("a.png"), InRoot("images/../a.png"), true, "one canonical path"},
        {InRoot("a.png"), InRoot("images//link.png"), true, "a link to the file"},
        {InRoot("a.png"), InRoot("A.png"), false, "file names are case-sensitive"},
        {InRoot("a.png"), "::sheet.png", false, "a file and a resource"},
    };
    for (const auto& c : cases)
    {
        // Both references are held during the comparison. If the first were released early, its
        // bitmap would leave the cache, and the comparison would say nothing about sharing.
        RCPtr<LBitmap> first = LBitmap::FindOrLoad(Wide(c.First));
        RCPtr<LBitmap> second = LBitmap::FindOrLoad(Wide(c.Second));
        ASSERT_TRUE(first) << c.First;
        ASSERT_TRUE(second) << c.Second;
        EXPECT_EQ(first == second, c.Same) << c.Why;
    }
    // A resource key is the name in capitals, while a file key is the canonical path with its
    // letter case kept.
    EXPECT_EQ(LBitmap::GetCacheKey(u"::sheet.png"), StringW(u"::SHEET.PNG"));
    EXPECT_EQ(LBitmap::GetCacheKey(Wide(InRoot("images/../a.png"))),
              Wide(std::filesystem::canonical(InRoot("a.png")).string()));
}

TEST(BitmapCache, DecodedImagesHoldTheFilesPixels)
{
    RCPtr<LBitmap> sheet = LBitmap::FindOrLoad(u"::sheet.png");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->GetRect(), (VX::RectT<int32_t>{0, 0, 48, 16}));
    EXPECT_EQ(sheet->ToString(), StringW(u"::sheet.png"));
    EXPECT_EQ(sheet->GetImageName(), StringW(u"::sheet.png"));
    // Samples 28 points, rows 0, 5, 10 and 15 by columns 0 to 42 in steps of 7, so a swapped axis
    // or a shifted row shows up.
    for (uint32_t y = 0; y < 16; y += 5)
        for (uint32_t x = 0; x < 48; x += 7)
            EXPECT_EQ(Packed(sheet->GetColorAtPoint(int32_t(x), int32_t(y))), kSheet.Pixel(x, y)) << x << "," << y;

    // The pixels stay locked for as long as this data object is referenced.
    RCPtr<VX::LBitmapData> data = sheet->GetBitmapData();
    EXPECT_EQ(data->GetWidth(), 48);
    EXPECT_EQ(data->GetHeight(), 16);
    EXPECT_EQ(uint32_t(*data->GetPixelAddress(47, 15)), kSheet.Pixel(47, 15));
    // Columns run from 0 to 47, so 48 is one past the end and gives null, not the start of the
    // next row.
    EXPECT_EQ(data->GetPixelAddress(48, 0), nullptr);
    EXPECT_EQ(sheet->GetBitmapData()->GetWidth(), 0) << "locked already: a second lock gives empty data";
    EXPECT_EQ(Packed(sheet->GetColorAtPoint(0, 0)), 0u) << "no pixel read while the pixels are locked";
    // Dropping the last reference unlocks the pixels, and colours can be read again.
    data = nullptr;
    EXPECT_EQ(Packed(sheet->GetColorAtPoint(0, 0)), kSheet.Pixel(0, 0));

    RCPtr<VX::LPixelBuffer<LONG>> buffer(new VX::LPixelBuffer<LONG>(2, 2, 0, nullptr));
    EXPECT_THROW(VX::LBitmapData(sheet, Gdiplus::ImageLockModeRead, buffer), std::domain_error)
        << "locked data over a pixel buffer of its own is refused";
    // A constructor that throws gets no destructor call, so a lock taken before the refusal would
    // remain and this data would come back empty.
    EXPECT_EQ(sheet->GetBitmapData()->GetWidth(), 48) << "and leaves no lock behind";
}

TEST(BitmapCache, AnImageThatDoesNotDecodeIsTriedAgainEachTime)
{
    const std::vector<uint8_t> broken = {0x89, 'P', 'N', 'G', 1, 2, 3};
    WriteBytes(InRoot("late.png"), broken);
    const struct
    {
        std::string Name;
        const char* Why;
    } failing[] = {
        {InRoot("late.png"), "not a whole image"},
        {InRoot("missing.png"), "no such file"},
        {"::missing.png", "no such resource"},
        {MachineRoot(), "a folder"},
    };
    for (const auto& c : failing)
    {
        EXPECT_FALSE(LBitmap::FindOrLoad(Wide(c.Name))) << c.Why;
        // The second request shows that the first failure left no entry behind that would pass for
        // a bitmap.
        EXPECT_FALSE(LBitmap::FindOrLoad(Wide(c.Name))) << c.Why << ", twice";
    }
    // The same name now holds a whole image; a remembered failure would still give null here.
    WritePng("late.png", TestPattern(5, 5));
    RCPtr<LBitmap> late = LBitmap::FindOrLoad(Wide(InRoot("late.png")));
    ASSERT_TRUE(late) << "read again, and decodes now";
    EXPECT_EQ(late->GetRect().width, 5);
}

TEST(BitmapCache, ABitmapLeavesTheCacheWithItsLastOutsideReference)
{
    WritePng("changing.png", TestPattern(4, 4));
    {
        RCPtr<LBitmap> first = LBitmap::FindOrLoad(Wide(InRoot("changing.png")));
        ASSERT_TRUE(first);
        RCPtr<LBitmap> again = LBitmap::FindOrLoad(Wide(InRoot("changing.png")));
        EXPECT_EQ(again, first) << "cached while held";
        // The sub-bitmap holds a reference to its root, so the root stays cached after both direct
        // references are cleared below.
        RCPtr<LBitmap> sub = first->GetSubBitmap(1, 1, 2, 2);
        first = nullptr;
        again = nullptr;
        EXPECT_EQ(LBitmap::FindOrLoad(Wide(InRoot("changing.png"))), sub->GetParent())
            << "a sub-bitmap keeps its root, cached";
    }
    // All references ended with the scope above. A bitmap still cached would report the old width
    // of 4, while a fresh decode gives 7.
    WritePng("changing.png", TestPattern(7, 2));
    RCPtr<LBitmap> decodedAgain = LBitmap::FindOrLoad(Wide(InRoot("changing.png")));
    ASSERT_TRUE(decodedAgain);
    EXPECT_EQ(decodedAgain->GetRect().width, 7) << "gone from the cache: decoded again";
}

TEST(Bitmap, SubBitmapsAreRegionsOfTheirRoot)
{
    RCPtr<LBitmap> sheet = LBitmap::FindOrLoad(u"::sheet.png");
    ASSERT_TRUE(sheet);
    const struct
    {
        // Both are x, y, width, height. For {40, 10, 16, 16} the right edge 56 is cut to 48 and
        // the bottom 26 to 16, leaving 8 by 6. For {-4, -2, 8, 8} the far corner (4, 6) stays, so
        // the size is 4 by 6. In the last case x plus width is 2147483700, above the int32_t
        // maximum of 2147483647, so the edge cannot be computed in 32 bits.
        VX::RectT<int32_t> Asked, Region;
        const char* Why;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 48, 16}, "no size: the whole source"},
        {{5, 5, -3, 8}, {0, 0, 48, 16}, "a negative width: the whole source"},
        {{20, 0, 16, 16}, {20, 0, 16, 16}, "inside"},
        {{40, 10, 16, 16}, {40, 10, 8, 6}, "cut at the right and bottom"},
        {{-4, -2, 8, 8}, {0, 0, 4, 6}, "cut at the left and top"},
        {{60, 0, 8, 8}, {48, 0, 0, 0}, "wholly outside: empty"},
        {{2147483600, 0, 100, 4}, {48, 0, 0, 0}, "far outside, no overflow"},
    };
    for (const auto& c : cases)
    {
        RCPtr<LBitmap> sub = sheet->GetSubBitmap(c.Asked.x, c.Asked.y, c.Asked.width, c.Asked.height);
        EXPECT_EQ(sub->GetRect(), c.Region) << c.Why;
        EXPECT_EQ(sub->GetParent(), sheet) << c.Why;
        EXPECT_EQ(sub->GetRootRect(), sheet->GetRect());
        EXPECT_EQ(sub->GetRootImageName(), StringW(u"::sheet.png"));
        EXPECT_TRUE(sub->GetImageName().IsEmpty()) << "not cached itself";
    }

    RCPtr<LBitmap> outer = sheet->GetSubBitmap(20, 0, 16, 16);
    RCPtr<LBitmap> inner = outer->GetSubBitmap(10, 10, 4, 4);
    // The offsets add up: 20 + 10 across and 0 + 10 down. A sub-bitmap of a sub-bitmap is stored
    // directly against the root, so there are no chains of parents.
    EXPECT_EQ(inner->GetRect(), (VX::RectT<int32_t>{30, 10, 4, 4}));
    EXPECT_EQ(inner->GetParent(), sheet) << "relative to the root, its parent";
    EXPECT_EQ(Packed(inner->GetColorAtPoint(0, 0)), kSheet.Pixel(30, 10));
    EXPECT_EQ(Packed(inner->GetColorAtPoint(3, 3)), kSheet.Pixel(33, 13));
    EXPECT_EQ(Packed(inner->GetColorAtPoint(4, 0)), 0u) << "outside the region, not the neighbour's pixel";
    EXPECT_EQ(Packed(inner->GetColorAtPoint(-1, 0)), 0u);
    // The outer region ends at x 36 and y 16. The request starts at (32, 12), so 4 by 4 remains;
    // cutting to the root alone would leave a width of 10.
    EXPECT_EQ(outer->GetSubBitmap(12, 12, 10, 10)->GetRect(), (VX::RectT<int32_t>{32, 12, 4, 4}))
        << "cut to the sub-bitmap, not only to the root";
    // Locking through a sub-bitmap covers the whole root, so positions in this data count from the
    // root's corner, not the region's.
    EXPECT_EQ(inner->GetBitmapData()->GetWidth(), 48) << "the root's data";
}

TEST(Bitmap, WriteableCopiesHoldTheRegionsPixels)
{
    RCPtr<LBitmap> sheet = LBitmap::FindOrLoad(u"::sheet.png");
    ASSERT_TRUE(sheet);
    // The copy starts at its own (0, 0), so its pixel (x, y) comes from (x + 17, y + 3) of the
    // sheet.
    RCPtr<LBitmap> copy = sheet->GetSubBitmap(17, 3, 9, 5)->GetWriteable();
    EXPECT_EQ(copy->GetRect(), (VX::RectT<int32_t>{0, 0, 9, 5}));
    EXPECT_FALSE(copy->GetParent());
    EXPECT_TRUE(copy->GetImageName().IsEmpty());
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x)
            ASSERT_EQ(Packed(copy->GetColorAtPoint(x, y)), kSheet.Pixel(uint32_t(x + 17), uint32_t(y + 3)));
    // The copy has its own GDI+ bitmap, so drawing into it leaves the shared, cached sheet
    // unchanged.
    ASSERT_NE(copy->GetGdiplusBitmap(), sheet->GetGdiplusBitmap());

    // An empty region copies softly into an empty bitmap.
    RCPtr<LBitmap> empty = sheet->GetSubBitmap(100, 100, 5, 5)->GetWriteable();
    EXPECT_EQ(empty->GetRect(), (VX::RectT<int32_t>{0, 0, 0, 0}));
    // An empty bitmap has no GDI+ object behind it, so callers must expect null here.
    EXPECT_EQ(empty->GetGdiplusBitmap(), nullptr);
    EXPECT_EQ(Packed(empty->GetColorAtPoint(0, 0)), 0u);
    EXPECT_EQ(empty->GetBitmapData()->GetPixelAddress(0, 0), nullptr);
    EXPECT_EQ(empty->GetWriteable()->GetRect().width, 0);

    // Held to keep the lock during the next call: copying must fail with an exception, not return
    // a bitmap without the pixels.
    RCPtr<VX::LBitmapData> held = sheet->GetBitmapData();
    EXPECT_THROW(sheet->GetWriteable(), std::runtime_error) << "the pixels are locked";
}

TEST(Bitmap, FilledBitmapsHoldOneColour)
{
    RCPtr<LBitmap> red = LBitmap::CreateFilledBitmap({3, 2}, {1, 0, 0, 1});
    EXPECT_EQ(red->GetRect(), (VX::RectT<int32_t>{0, 0, 3, 2}));
    Gdiplus::BitmapData data;
    Gdiplus::Bitmap* pixels = red->GetGdiplusBitmap();
    ASSERT_EQ(pixels->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data), Gdiplus::Ok);
    for (uint32_t y = 0; y < 2; ++y)
    {
        // The offset is signed because GDI+ gives a negative stride for bitmaps stored bottom-up.
        const auto* row = static_cast<const uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride;
        // In memory a 32-bit ARGB pixel lies as blue, green, red, alpha, so opaque red reads 00 00
        // FF FF.
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(std::vector<uint8_t>(row + x * 4, row + x * 4 + 4),
                      (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    }
    // Unlocked before the colour is read, since GDI+ does not read single pixels from a locked
    // bitmap.
    pixels->UnlockBits(&data);
    VX::ColorRGBA color = red->GetColorAtPoint(2, 1);
    EXPECT_EQ(color, (VX::ColorRGBA{1, 0, 0, 1}));

    // A zero width, a zero height and a negative width: creating such a bitmap throws, unlike
    // copying an empty region, which gives an empty one.
    const VX::PointT<int32_t> refused[] = {{0, 2}, {3, 0}, {-1, 5}};
    for (const auto& size : refused)
        EXPECT_THROW(LBitmap::CreateFilledBitmap(size, {1, 0, 0, 1}), std::runtime_error);
}
}
