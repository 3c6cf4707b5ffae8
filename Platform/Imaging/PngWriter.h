#pragma once
// PNG files of 32-bit ARGB pixels (0xAARRGGBB a pixel, row by row, no padding), as screenshots
// and rendered images are kept.
#include <cstdint>
#include <string>

namespace Platform::Imaging
{
// False when the file cannot be written.
bool WriteArgbPng(const std::string& path, const uint32_t* pixels, int width, int height);
}
