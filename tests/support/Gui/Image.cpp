#include "tests/support/Gui/Image.h"

#include "Platform/Gui/GuiTestHooks.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>

namespace TestSupport::Gui
{
Image Image::Filled(int width, int height, uint32_t color)
{
    Image image;
    image.Width = width;
    image.Height = height;
    image.Pixels.assign(static_cast<size_t>(width) * height, color);
    return image;
}

void Image::Fill(const RECT& rect, uint32_t color)
{
    for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, Height); ++y)
        for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, Width); ++x)
            At(x, y) = color;
}

Image CaptureWindow(HWND window)
{
    Platform::SynchronizeDisplay();
    Image image;
    if (!Platform::ReadWindowPixels(window, image.Pixels, image.Width, image.Height))
    {
        ADD_FAILURE() << "the window is not on the screen: nothing to capture";
        return {};
    }
    return image;
}

bool SavePng(const Image& image, const std::string& path)
{
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(image.Width);
    description.height = static_cast<png_uint_32>(image.Height);
    description.format = PNG_FORMAT_BGRA; // 0xAARRGGBB in memory order on this little-endian machine
    return png_image_write_to_file(&description, path.c_str(), 0, image.Pixels.data(), 0, nullptr) != 0;
}
}
