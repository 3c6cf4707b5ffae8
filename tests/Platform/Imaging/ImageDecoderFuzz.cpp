// libFuzzer entry point for the image decoders: arbitrary bytes are decoded as a bitmap. A
// decode must fail cleanly or give a bitmap whose every pixel can be read and locked; nothing
// may be read outside the input. The input is copied first, so that a read past its end hits
// the end of an allocation.
#include "Platform/Imaging/GdiplusBitmap.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> input(data, data + size);
    std::unique_ptr<Gdiplus::Bitmap> bitmap = Gdiplus::Bitmap::FromMemory(input.data(), input.size());
    if (!bitmap)
        return 0;
    UINT width = bitmap->GetWidth(), height = bitmap->GetHeight();
    if (width == 0 || height == 0)
        __builtin_trap();
    Gdiplus::Color color;
    if (bitmap->GetPixel(INT(width - 1), INT(height - 1), &color) != Gdiplus::Ok)
        __builtin_trap();
    Gdiplus::BitmapData locked;
    if (bitmap->LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &locked) != Gdiplus::Ok)
        __builtin_trap();
    uint32_t sum = 0;
    for (UINT y = 0; y < locked.Height; ++y)
    {
        const auto* row = static_cast<const uint8_t*>(locked.Scan0) + ptrdiff_t(y) * locked.Stride;
        for (UINT x = 0; x < locked.Width * 4; ++x)
            sum += row[x];
    }
    bitmap->UnlockBits(&locked);
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
