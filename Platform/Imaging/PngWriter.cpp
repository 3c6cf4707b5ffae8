#include "Platform/Imaging/PngWriter.h"

#include <cstdio>
#include <png.h>
#include <sys/stat.h>

namespace Platform::Imaging
{
bool WriteArgbPng(const std::string& path, const uint32_t* pixels, int width, int height)
{
    // The file is opened here: the library's own writer removes whatever the path names when a
    // write fails, a device or a FIFO the user named too (/dev/full, by root, gone for everyone).
    // Only a regular file this write made or cut short is removed.
    struct stat before;
    const bool replaceable = lstat(path.c_str(), &before) != 0 || S_ISREG(before.st_mode);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB in memory order on this little-endian machine
    bool written = png_image_write_to_stdio(&image, file, 0, pixels, 0, nullptr) != 0;
    written = std::fclose(file) == 0 && written;
    if (!written && replaceable)
        std::remove(path.c_str());
    return written;
}
}
