#pragma once
// 32-bit ARGB images (0xAARRGGBB a pixel, row by row) for GUI tests: a window's client area
// as the X server shows it, or an image a test made itself.
#include "Platform/Gui/GuiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport::Gui
{
struct Image
{
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;

    static Image Filled(int width, int height, uint32_t color);
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
    uint32_t& At(int x, int y) { return Pixels[static_cast<size_t>(y) * Width + x]; }
    // Fills the part of the rectangle (left, top, right, bottom) that lies in the image.
    void Fill(const RECT& rect, uint32_t color);
};

// The window's client area (a window of the calling thread), once the X server has drawn
// everything asked of it so far; opaque. The test fails, and the image is empty, when the
// window is not on the screen.
Image CaptureWindow(HWND window);

// False when the file cannot be written.
bool SavePng(const Image& image, const std::string& path);
}
