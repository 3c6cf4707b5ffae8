// write-image-fixtures FOLDER [corpus]: writes the images that tests compile in as resources
// ("sheet.png", a sprite sheet of the test pattern; "looks.png", the images of the skin's look
// tests); with "corpus", instead, a seed corpus for
// the image decoder fuzzer: one small file of every PNG layout and JPEG kind the decoders read.
#include "tests/support/Imaging/ImageFiles.h"

#include <cstdio>
#include <exception>
#include <string>

namespace
{
// 16 × 8: a picture that shows how it was placed (a white corner, a red top row, a blue left
// column, green elsewhere, a yellow pixel at (5, 2)) and, beside it, a white square to tint.
TestSupport::BgraImage LookImages()
{
    TestSupport::BgraImage image;
    image.Width = 16;
    image.Height = 8;
    image.Bytes.resize(size_t(image.Width) * image.Height * 4);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            image.SetPixel(x, y,
                           x >= 8 || (x == 0 && y == 0) ? 0xFFFFFFFF
                           : x == 5 && y == 2           ? 0xFFFFFF00
                           : y == 0                     ? 0xFFFF0000
                           : x == 0                     ? 0xFF0000FF
                                                        : 0xFF00A000);
    return image;
}
}

int main(int argc, char** argv)
{
    using namespace TestSupport;
    if (argc < 2)
    {
        std::fputs("usage: write-image-fixtures FOLDER [corpus]\n", stderr);
        return 2;
    }
    std::string folder = argv[1];
    try
    {
        if (argc > 2 && std::string(argv[2]) == "corpus")
        {
            for (const auto& layout : kPngLayouts)
                WriteBytes(folder + "/" + layout.FileName, EncodePng(TestPattern(7, 5), layout.Layout));
            WriteBytes(folder + "/baseline.jpg", EncodeJpeg(SmoothPattern(16, 9), 90, false, false));
            WriteBytes(folder + "/gray.jpg", EncodeJpeg(SmoothPattern(9, 8), 90, true, false));
            WriteBytes(folder + "/progressive.jpg", EncodeJpeg(SmoothPattern(17, 16), 75, false, true));
            return 0;
        }
        WriteBytes(folder + "/sheet.png", EncodePng(TestPattern(48, 16), PngLayout::Rgba8));
        WriteBytes(folder + "/looks.png", EncodePng(LookImages(), PngLayout::Rgba8));
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "write-image-fixtures: %s\n", error.what());
        return 1;
    }
}
