/*
 * Builds pixel images in memory and turns them into PNG or JPEG files, also in memory, which
 * WriteBytes puts on disk. TestPattern and SmoothPattern make the pixels through Blank and
 * SetPixel; EncodePng first reduces its source with Representable, then packs samples for libpng,
 * and EncodeJpeg does the like for libjpeg. The PNG encoders share the callbacks Append, which
 * collects the output in a vector, and Fail, which throws. A libjpeg error ends the process
 * instead.
 */
#include "tests/support/Imaging/ImageFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <jpeglib.h>
#include <map>
#include <png.h>
#include <stdexcept>

namespace TestSupport
{
uint32_t BgraImage::Pixel(uint32_t x, uint32_t y) const
{
    // The size_t makes the offset wider than 32 bits where size_t is, so large images do not wrap.
    // With Width 16, pixel (5, 2) starts at byte (2 * 16 + 5) * 4 = 148. The coordinates are not
    // checked: they must lie inside the image.
    const uint8_t* p = &Bytes[(size_t{y} * Width + x) * 4];
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

void BgraImage::SetPixel(uint32_t x, uint32_t y, uint32_t argb)
{
    uint8_t* p = &Bytes[(size_t{y} * Width + x) * 4];
    p[0] = uint8_t(argb);
    p[1] = uint8_t(argb >> 8);
    p[2] = uint8_t(argb >> 16);
    p[3] = uint8_t(argb >> 24);
}

namespace
{
BgraImage Blank(uint32_t width, uint32_t height)
{
    BgraImage image;
    image.Width = width;
    image.Height = height;
    // All bytes zero means transparent black, alpha included, so a caller that wants opaque pixels
    // must set them.
    image.Bytes.assign(size_t{width} * height * 4, 0);
    return image;
}

uint32_t Green(uint32_t argb)
{
    return argb >> 8 & 0xFF;
}

// libpng requires that its error function does not return; the exception leaves the encoder and
// carries the library's message to the caller.
void Fail(png_structp, png_const_charp message)
{
    throw std::runtime_error(std::string("libpng: ") + message);
}

void Append(png_structp png, png_bytep data, size_t length)
{
    // The pointer is the `file` vector that the encoder gave to png_set_write_fn. libpng hands
    // over the file in pieces, in order, so appending them is enough.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered here, but a function is still needed: given a null one, libpng would use its
// default, which takes the vector for a FILE.
void Flush(png_structp) {}
}

// The fixture writer's corpus is made by walking this table, so a layout that is missing here gets
// no file there.
const std::vector<NamedPngLayout> kPngLayouts = {
    {PngLayout::Rgba8, "rgba8.png"},
    {PngLayout::Rgba8Interlaced, "rgba8-interlaced.png"},
    {PngLayout::Rgb8, "rgb8.png"},
    {PngLayout::Gray8, "gray8.png"},
    {PngLayout::GrayAlpha8, "gray-alpha8.png"},
    {PngLayout::Gray1, "gray1.png"},
    {PngLayout::PaletteWithTransparency, "palette-transparent.png"},
    {PngLayout::Rgba16, "rgba16.png"},
};

BgraImage TestPattern(uint32_t width, uint32_t height)
{
    static const uint8_t alphas[] = {255, 128, 0, 64, 200};
    BgraImage image = Blank(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // At most 60 values of i, hence at most 60 colours. Pixel (1, 0) has i = 7: alpha
            // alphas[2] = 0, red 259 % 256 = 3, green 637 % 256 = 125, blue 371 % 256 = 115, a
            // fully transparent pixel whose colour must still survive.
            uint32_t i = (x * 7 + y * 13) % 60;
            image.SetPixel(x, y,
                           uint32_t{alphas[i % 5]} << 24 | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 53 % 256));
        }
    return image;
}

BgraImage SmoothPattern(uint32_t width, uint32_t height)
{
    // Red grows with x, green with y and blue along the diagonal, each staying below 255: at 16 ×
    // 9 the last pixel has red 239, green 226 and blue 234. An empty image never reaches the
    // divisions.
    BgraImage image = Blank(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.SetPixel(x, y,
                           0xFF000000u | (x * 255 / width) << 16 | (y * 255 / height) << 8 |
                               ((x + y) * 255 / (width + height)));
    return image;
}

BgraImage Representable(const BgraImage& image, PngLayout layout)
{
    BgraImage kept = image;
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.Width; ++x)
        {
            uint32_t argb = image.Pixel(x, y), gray = Green(argb);
            switch (layout)
            {
            case PngLayout::Rgb8:
                argb |= 0xFF000000u;
                break;
            case PngLayout::Gray8:
                argb = 0xFF000000u | gray << 16 | gray << 8 | gray;
                break;
            case PngLayout::GrayAlpha8:
                argb = (argb & 0xFF000000u) | gray << 16 | gray << 8 | gray;
                break;
            case PngLayout::Gray1:
                // The threshold matches the shift by 7 in EncodePng: green 127 gives black, 128
                // white.
                argb = gray >= 128 ? 0xFFFFFFFFu : 0xFF000000u;
                break;
            default:
                break;
            }
            kept.SetPixel(x, y, argb);
        }
    return kept;
}

std::vector<uint8_t> EncodeBlankPng(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, Append, Flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One zeroed row serves for every line, so only the compressed output grows with the height.
    std::vector<png_byte> row(width);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

std::vector<uint8_t> EncodePng(const BgraImage& source, PngLayout layout)
{
    BgraImage image = Representable(source, layout);
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, Append, Flush);

    int colorType = PNG_COLOR_TYPE_RGB_ALPHA, depth = 8, channels = 4;
    switch (layout)
    {
    case PngLayout::Rgb8:
        colorType = PNG_COLOR_TYPE_RGB, channels = 3;
        break;
    case PngLayout::Gray8:
        colorType = PNG_COLOR_TYPE_GRAY, channels = 1;
        break;
    case PngLayout::GrayAlpha8:
        colorType = PNG_COLOR_TYPE_GRAY_ALPHA, channels = 2;
        break;
    case PngLayout::Gray1:
        colorType = PNG_COLOR_TYPE_GRAY, depth = 1, channels = 1;
        break;
    case PngLayout::PaletteWithTransparency:
        colorType = PNG_COLOR_TYPE_PALETTE, channels = 1;
        break;
    case PngLayout::Rgba16:
        depth = 16;
        break;
    default:
        break;
    }
    bool interlaced = layout == PngLayout::Rgba8Interlaced;
    png_set_IHDR(png, info, image.Width, image.Height, depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    std::map<uint32_t, uint8_t> palette;
    if (layout == PngLayout::PaletteWithTransparency)
    {
        // The first pass only gathers the distinct colours, alpha included; emplace ignores
        // repeats. The indexes come afterwards, in the map's sorted order.
        for (size_t i = 0; i + 3 < image.Bytes.size(); i += 4)
            palette.emplace(image.Pixel(uint32_t(i / 4 % image.Width), uint32_t(i / 4 / image.Width)), 0);
        std::vector<png_color> colors;
        std::vector<png_byte> alphas;
        for (auto& [argb, index] : palette)
        {
            // Taken before the push, so the index is the entry's position in both tables. It has
            // to fit a byte, which limits the image to 256 distinct colours.
            index = static_cast<uint8_t>(colors.size());
            colors.push_back({png_byte(argb >> 16), png_byte(argb >> 8), png_byte(argb)});
            alphas.push_back(png_byte(argb >> 24));
        }
        png_set_PLTE(png, info, colors.data(), int(colors.size()));
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // The rows below hold one sample per byte even at depth 1; packing makes libpng squeeze eight
    // of them into each byte.
    if (depth == 1)
        png_set_packing(png);
    if (interlaced)
        png_set_interlace_handling(png);

    size_t sampleBytes = depth == 16 ? 2 : 1;
    // All rows are held at once because Adam7 goes over the whole image in several passes. A
    // 7-pixel Rgba16 row takes 7 * 4 * 2 = 56 bytes.
    std::vector<std::vector<png_byte>> rows(image.Height, std::vector<png_byte>(image.Width * channels * sampleBytes));
    for (uint32_t y = 0; y < image.Height; ++y)
    {
        png_byte* out = rows[y].data();
        for (uint32_t x = 0; x < image.Width; ++x)
        {
            uint32_t argb = image.Pixel(x, y);
            uint8_t samples[4] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
            if (layout == PngLayout::PaletteWithTransparency)
            {
                *out++ = palette.at(argb);
                continue;
            }
            if (channels <= 2)
            {
                // Grey must be read from samples[1] before the next line overwrites that with
                // alpha. With one channel the alpha is simply not written.
                samples[0] = depth == 1 ? uint8_t(samples[1] >> 7) : samples[1];
                samples[1] = samples[3];
            }
            for (int c = 0; c < channels; ++c)
            {
                // Both bytes are equal, so their order does not matter: 0x80 becomes 0x8080.
                if (depth == 16)
                {
                    // v × 257 scales back to v exactly.
                    *out++ = samples[c];
                    *out++ = samples[c];
                }
                else
                {
                    *out++ = samples[c];
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

namespace
{
// Base must stay the first member: libjpeg knows only its address, and JpegFail casts that back to
// the whole struct.
struct JpegErrors
{
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

// libjpeg expects error_exit not to return, and its default would exit the program; this jumps
// back to the setjmp in EncodeJpeg.
void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->Jump, 1);
}
}

std::vector<uint8_t> EncodeJpeg(const BgraImage& image, int quality, bool gray, bool progressive)
{
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.Width; ++x)
        {
            uint32_t argb = image.Pixel(x, y);
            if (gray)
            {
                samples.push_back(uint8_t(argb >> 8));
            }
            else
            {
                samples.push_back(uint8_t(argb >> 16));
                samples.push_back(uint8_t(argb >> 8));
                samples.push_back(uint8_t(argb));
            }
        }
    jpeg_compress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Set before jpeg_create_compress, since that call can already report an error. The error
    // manager is in place earlier for the same reason.
    if (setjmp(errors.Jump))
    {
        std::fputs("libjpeg could not write a test image\n", stderr);
        std::abort();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = image.Width;
    info.image_height = image.Height;
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // For colour, jpeg_set_defaults chooses halved chroma, so the factors are set after it. At 1 ×
    // 1 every component keeps full resolution.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    size_t rowBytes = size_t{image.Width} * info.input_components;
    // jpeg_write_scanlines advances next_scanline, which therefore both ends the loop and selects
    // the row. Rows are tightly packed: 17 RGB pixels take 51 bytes.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = samples.data() + info.next_scanline * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and length are final only after jpeg_finish_compress. libjpeg allocated the memory,
    // because it was given a null buffer, and leaves freeing it to the caller.
    std::vector<uint8_t> file(buffer, buffer + length);
    std::free(buffer);
    return file;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Catches a failed open as well, since writing to a stream that did not open leaves it failed.
    // The folder must exist already; an existing file is replaced.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}
}
