/*
 * Builds test pictures in memory, passes them through a PNG file on disk into the renderer's own
 * bitmap type, and reads single pixels back from a GDI+ surface for comparison.
 */
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"

#include "Platform/Imaging/GdiplusBitmap.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

namespace RendererTests
{
VX::RCPtr<VX::LBitmap> BitmapOf(const TestSupport::BgraImage& image, const std::string& name)
{
    std::string path = TestSupport::MachineRoot() + "/" + name;
    TestSupport::WriteBytes(path, TestSupport::EncodePng(image, TestSupport::PngLayout::Rgba8));
    return VX::LBitmap::FindOrLoad(VX::StringW(path.c_str()));
}

TestSupport::BgraImage Marked(uint32_t width, uint32_t height)
{
    TestSupport::BgraImage image;
    image.Width = width;
    image.Height = height;
    // Four bytes a pixel. Widening first keeps the product from wrapping at 32 bits.
    image.Bytes.resize(size_t(width) * height * 4);
    // The corner is tested first because it lies on both the red row and the blue column.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.SetPixel(x, y,
                           x == 0 && y == 0 ? 0xFFFFFFFF
                           : y == 0         ? 0xFFFF0000
                           : x == 0         ? 0xFF0000FF
                                            : 0xFF00FF00);
    return image;
}

uint32_t SurfacePixel(const VX::LGDIRendererOffscreenSurface& surface, int32_t x, int32_t y)
{
    Gdiplus::Color color;
    EXPECT_EQ(surface.GetBitmap()->GetPixel(x, y, &color), Gdiplus::Ok) << x << ", " << y;
    return color.GetValue();
}

const VX::RCPtr<VX::LFont>& NoFont()
{
    // Static because callers receive a reference, which must outlive the call.
    static const VX::RCPtr<VX::LFont> none;
    return none;
}

TestSupport::Gui::DisplayOptions GlxDisplay()
{
    TestSupport::Gui::DisplayOptions options;
    options.Glx = true;
    return options;
}
}
