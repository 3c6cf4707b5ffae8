// JPEG through libjpeg: colour and greyscale images become opaque blue, green, red, alpha
// pixels in libjpeg's own conversion; CMYK and YCCK images come out as CMYK and are turned into
// RGB here. libjpeg reports errors by longjmp, so the frame that calls setjmp holds no object
// with a destructor.
#include "Platform/Imaging/ImageDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <new>

namespace Platform::Imaging
{
namespace
{
// A progressive image may carry any number of scans, each of which costs a pass over the whole
// image: more than this is taken for a file made to waste our time.
constexpr int kMaxScans = 500;

struct ErrorManager
{
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

struct Decoding
{
    jpeg_decompress_struct Info;
    ErrorManager Errors;
    jpeg_progress_mgr Progress;
    BYTE* Pixels = nullptr;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint64_t MaxPixels = kMaxDecodedPixels;
    bool TooLarge = false;
};

void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->Jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

void LimitScans(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        Fail(info);
}

// CMYK as libjpeg hands it out: Adobe's files store the inks inverted.
void CmykToBgra(BYTE* row, uint32_t width, bool inverted)
{
    for (uint32_t x = 0; x < width; ++x, row += 4)
    {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted)
        {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[0] = static_cast<BYTE>((y * k + 127) / 255);
        row[1] = static_cast<BYTE>((m * k + 127) / 255);
        row[2] = static_cast<BYTE>((c * k + 127) / 255);
        row[3] = 0xFF;
    }
}

bool Decode(Decoding& decoding, const BYTE* data, size_t size)
{
    j_decompress_ptr info = &decoding.Info;
    if (setjmp(decoding.Errors.Jump))
        return false;
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    if (!WithinDecodingLimits(info->image_width, info->image_height, decoding.MaxPixels))
    {
        decoding.TooLarge = true;
        decoding.Width = info->image_width;
        decoding.Height = info->image_height;
        return false;
    }
    bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(info);
    uint32_t width = info->output_width, height = info->output_height;
    if (info->output_components != 4 || !WithinDecodingLimits(width, height, decoding.MaxPixels))
        return false;
    decoding.Pixels = new (std::nothrow) BYTE[size_t{width} * height * 4];
    if (!decoding.Pixels)
        return false;
    while (info->output_scanline < height)
    {
        JSAMPROW row = decoding.Pixels + size_t{info->output_scanline} * width * 4;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
        if (cmyk)
            CmykToBgra(row, width, info->saw_Adobe_marker);
    }
    jpeg_finish_decompress(info);
    decoding.Width = width;
    decoding.Height = height;
    return true;
}
}

bool IsJpeg(const BYTE* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool DecodeJpeg(const BYTE* data, size_t size, DecodedImage& image, uint64_t maxPixels)
{
    image = DecodedImage();
    auto* decoding = new (std::nothrow) Decoding();
    if (!decoding)
        return false;
    decoding->Info.err = jpeg_std_error(&decoding->Errors.Base);
    decoding->Errors.Base.error_exit = Fail;
    decoding->Errors.Base.emit_message = IgnoreMessage;
    decoding->Progress.progress_monitor = LimitScans;
    decoding->MaxPixels = maxPixels;
    jpeg_create_decompress(&decoding->Info);
    decoding->Info.progress = &decoding->Progress;
    bool decoded = Decode(*decoding, data, size);
    jpeg_destroy_decompress(&decoding->Info);
    if (decoded)
    {
        image.Width = decoding->Width;
        image.Height = decoding->Height;
        image.Pixels.reset(decoding->Pixels);
    }
    else
    {
        delete[] decoding->Pixels;
        if (decoding->TooLarge)
        {
            image.TooLarge = true;
            image.Width = decoding->Width;
            image.Height = decoding->Height;
        }
    }
    delete decoding;
    return decoded;
}
}
