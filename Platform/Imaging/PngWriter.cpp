#include "Platform/Imaging/PngWriter.h"

#include <png.h>

namespace Platform::Imaging
{
bool WriteArgbPng(const std::string& path, const uint32_t* pixels, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB in memory order on this little-endian machine
    return png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
}
}
