#include "Programs/PanelSkin/SkinImages.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace PanelSkin
{
namespace
{
// Whether a point lies in the shape, in a square of side 1 laid over the image (x right, y down).
using Shape = std::function<bool(double x, double y)>;

// Each pixel's alpha is the share of a 16 × 16 grid of sample points inside the shape, which
// smooths the edges the same way at every size.
constexpr int kSamples = 16;

struct Image
{
    const char* name;
    int width;  // pixels at one times the size
    int height; // pixels at one times the size
    Shape inside;
};

bool InTriangleDown(double x, double y)
{
    // Full width along the top, the apex in the middle of the bottom edge.
    return y >= 0 && y <= 1 && std::fabs(x - 0.5) <= 0.5 * (1 - y);
}

bool InDisc(double x, double y)
{
    return (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) <= 0.25;
}

const Image kImages[] = {
    {"arrow_down", 8, 5, InTriangleDown},
    {"led_dot", 10, 10, InDisc},
};

// Rows of 8-bit RGBA.
std::vector<std::vector<uint8_t>> Draw(const Image& image, int width, int height)
{
    std::vector<std::vector<uint8_t>> rows(size_t(height), std::vector<uint8_t>(size_t(width) * 4, 0));
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += image.inside((px + (sx + 0.5) / kSamples) / width, (py + (sy + 0.5) / kSamples) / height);
            uint8_t* pixel = &rows[size_t(py)][size_t(px) * 4];
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = uint8_t((hits * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
        }
    return rows;
}

// Plain 8-bit RGBA, not interlaced, without colour profile, time or text chunks, so that the
// same pixels always give the same bytes. False when libpng failed (it jumps back here, so this
// frame keeps no object that a jump could leave half made).
bool WriteRows(png_structp png, png_infop info, FILE* file, const std::vector<std::vector<uint8_t>>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(rows[0].size() / 4), png_uint_32(rows.size()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (const auto& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    return true;
}

std::string WritePng(const std::string& path, const std::vector<std::vector<uint8_t>>& rows)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return "cannot create " + path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::string error;
    if (!info)
        error = "out of memory writing " + path;
    else if (!WriteRows(png, info, file, rows))
        error = "cannot write " + path;
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0 && error.empty())
        error = "cannot write " + path;
    return error;
}
}

std::string WriteSkinImages(const std::string& folder)
{
    for (const Image& image : kImages)
        for (int scale : {1, 2})
        {
            std::string path = folder + "/" + image.name + (scale == 2 ? "_2x" : "") + ".png";
            std::string error = WritePng(path, Draw(image, image.width * scale, image.height * scale));
            if (!error.empty())
                return error;
        }
    return "";
}
}
