// PNG through libpng: every colour type and bit depth becomes 8-bit blue, green, red, alpha
// with the sample values the file holds. libpng reports errors by longjmp, so the frame that
// calls setjmp holds no object with a destructor: everything it allocates lives in a plain
// record that the caller frees.
#include "Platform/Imaging/ImageDecoders.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <png.h>

namespace Platform::Imaging
{
namespace
{
// A read cursor over the caller's bytes. Offset never passes Size, because ReadFromMemory checks
// before it advances, so the subtraction there cannot wrap.
struct Source
{
    const BYTE* Data;
    size_t Size;
    size_t Offset;
};

// The null defaults let DecodePng delete both arrays even when Decode left before allocating them.
struct Decoding
{
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    BYTE* Pixels = nullptr;
    png_bytep* Rows = nullptr;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint64_t MaxPixels = kMaxDecodedPixels;
    bool TooLarge = false;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // Comparing with what remains avoids an overflowing sum: at offset 90 of 100 bytes, a request
    // for 10 is served and one for 11 fails. png_error does not return, so the copy is never
    // reached then.
    if (count > source->Size - source->Offset)
        png_error(png, "truncated");
    std::memcpy(out, source->Data + source->Offset, count);
    source->Offset += count;
}

// libpng requires that an error handler not return; this one resumes at the setjmp in Decode,
// which then answers false.
void Fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

bool Decode(Decoding& decoding, Source& source)
{
    png_structp png = decoding.Png;
    png_infop info = decoding.Info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &source, ReadFromMemory);
    // These limits hold for each side only and make png_read_info fail, leaving TooLarge false.
    // The check after the header bounds the product: 8192 × 4096 is exactly 2^25 pixels and passes
    // the default limit, 8192 × 4097 does not.
    png_set_user_limits(png, kMaxDecodedSide, kMaxDecodedSide);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!WithinDecodingLimits(width, height, decoding.MaxPixels))
    {
        decoding.TooLarge = true;
        decoding.Width = width;
        decoding.Height = height;
        return false;
    }
    // Alpha comes from one of three places: the image's own channel, this chunk, or the 0xFF
    // filler added below. A palette image counts as colour in the mask test, so it skips the grey
    // conversion.
    bool transparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (transparencyChunk)
        png_set_tRNS_to_alpha(png);
    // Scaling rounds where dropping the low byte would not: 0x00FF becomes 1 rather than 0.
    if (depth == 16)
        png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparencyChunk)
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Applies the transforms to the info record, so the row size tested next is that of the
    // output. A different size would not fit the rows laid out below.
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4)
        return false;

    decoding.Pixels = new (std::nothrow) BYTE[size_t{width} * height * 4];
    decoding.Rows = new (std::nothrow) png_bytep[height];
    if (!decoding.Pixels || !decoding.Rows)
        return false;
    for (png_uint_32 y = 0; y < height; ++y)
        decoding.Rows[y] = decoding.Pixels + size_t{y} * width * 4;
    // Once every row is read the image is whole; what follows the image data is not needed.
    png_read_image(png, decoding.Rows);
    decoding.Width = width;
    decoding.Height = height;
    return true;
}
}

bool IsPng(const BYTE* data, size_t size)
{
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool DecodePng(const BYTE* data, size_t size, DecodedImage& image, uint64_t maxPixels)
{
    image = DecodedImage();
    Decoding decoding;
    decoding.MaxPixels = maxPixels;
    Source source{data, size, 0};
    decoding.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
    if (!decoding.Png)
        return false;
    decoding.Info = png_create_info_struct(decoding.Png);
    bool decoded = decoding.Info && Decode(decoding, source);
    png_destroy_read_struct(&decoding.Png, decoding.Info ? &decoding.Info : nullptr, nullptr);
    delete[] decoding.Rows;
    if (!decoded)
    {
        delete[] decoding.Pixels;
        if (decoding.TooLarge)
        {
            image.TooLarge = true;
            image.Width = decoding.Width;
            image.Height = decoding.Height;
        }
        return false;
    }
    image.Width = decoding.Width;
    image.Height = decoding.Height;
    // Ownership of the pixels passes to the image here; only the failure path above deletes them.
    image.Pixels.reset(decoding.Pixels);
    return true;
}
}
