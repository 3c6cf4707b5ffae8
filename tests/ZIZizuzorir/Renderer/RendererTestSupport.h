#pragma once
// What the renderer tests share: bitmaps from pixels the test knows, the pixels of a GDI+
// context's surfaces, and a null font handle for calls that take a font.
#include "tests/support/Gui/XvfbServer.h"
#include "tests/support/Imaging/ImageFiles.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"

#include <string>

namespace RendererTests
{
// The image written as a PNG file named `name` in the test's machine root and loaded.
VX::RCPtr<VX::LBitmap> BitmapOf(const TestSupport::BgraImage& image, const std::string& name);
// w × h pixels: a stripe of red across the top row, blue down the left column, green elsewhere,
// and a white top-left corner, so that a moved, flipped or scaled picture shows.
TestSupport::BgraImage Marked(uint32_t width, uint32_t height);
// A pixel of the surface as a straight 0xAARRGGBB colour.
uint32_t SurfacePixel(const VX::LGDIRendererOffscreenSurface& surface, int32_t x, int32_t y);
// The display of the OpenGL tests: the default one with GLX.
TestSupport::Gui::DisplayOptions GlxDisplay();
// A null font handle.
const VX::RCPtr<VX::LFont>& NoFont();
}
