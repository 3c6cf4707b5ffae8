/*
 * Moves pixels between a window, memory and PNG files. A failed capture fails the test itself,
 * while PNG functions only report to their caller, by false or by an empty image.
 */
#include "tests/support/Gui/Image.h"

#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Imaging/PngWriter.h"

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
    // At checks no bounds, so the limits are clipped here: columns -5 to 3 fill 0, 1 and 2, and a
    // rectangle wholly outside fills nothing.
    for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, Height); ++y)
        for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, Width); ++x)
            At(x, y) = color;
}

Image CaptureWindow(HWND window)
{
    // Without this, drawing requests still under way could be missing from the picture.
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
    return Platform::Imaging::WriteArgbPng(path, image.Pixels.data(), image.Width, image.Height);
}

Image LoadPng(const std::string& path)
{
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&description, path.c_str()))
        return {};
    // Bytes in the order blue, green, red, alpha form 0xAARRGGBB when read as a little-endian
    // 32-bit number, the layout of Pixels.
    description.format = PNG_FORMAT_BGRA;
    Image image = Image::Filled(static_cast<int>(description.width), static_cast<int>(description.height), 0);
    // The row stride 0 stands for rows packed without gaps, as Filled allocates them.
    if (!png_image_finish_read(&description, nullptr, image.Pixels.data(), 0, nullptr))
    {
        png_image_free(&description);
        return {};
    }
    return image;
}
}
