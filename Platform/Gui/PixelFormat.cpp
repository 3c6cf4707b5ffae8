#include "Platform/Gui/PixelFormat.h"

#include <algorithm>
#include <limits>

namespace Platform::Gui
{
namespace
{
// A colour map's visual with more entries than this is read as this many: no display offers one.
constexpr int kMostEntries = 4096;
// The steps of each channel in the cube allocated in a writable colour map: 6 × 6 × 6 colours
// leave room in a map of 256 for other programs' colours.
constexpr int kCubeSteps = 6;

uint32_t Rgb(unsigned short red, unsigned short green, unsigned short blue)
{
    return 0xFF000000u | (uint32_t(red >> 8) << 16) | (uint32_t(green >> 8) << 8) | uint32_t(blue >> 8);
}

int Distance(uint32_t a, uint32_t b)
{
    int total = 0;
    for (int shift : {0, 8, 16})
    {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        total += d * d;
    }
    return total;
}

// The 15-bit index of a colour in the nearest-entry table, and the colour at the middle of each
// index's cell.
size_t Index15(uint32_t argb)
{
    return ((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x3E0) | ((argb >> 3) & 0x1F);
}
uint32_t CellColour(size_t index)
{
    auto channel = [](size_t five) { return uint32_t(five << 3 | 4); };
    return channel(index >> 10 & 0x1F) << 16 | channel(index >> 5 & 0x1F) << 8 | channel(index & 0x1F);
}
}

PixelMapping::Channel PixelMapping::ChannelOf(unsigned long mask)
{
    Channel channel;
    channel.Mask = mask;
    while (mask && !(mask & 1))
    {
        mask >>= 1;
        ++channel.Shift;
    }
    while (mask & 1)
    {
        mask >>= 1;
        ++channel.Bits;
    }
    return channel;
}

unsigned long PixelMapping::ToChannel(uint32_t value8, const Channel& channel)
{
    if (!channel.Bits)
        return 0;
    // Wider channels repeat the value's top bits below it, so that 0xFF is the channel's full
    // value at any width; narrower ones keep the value's top bits.
    unsigned long value;
    if (channel.Bits >= 8)
    {
        value = 0;
        for (int filled = 0; filled < channel.Bits; filled += 8)
            value = (value << 8) | value8;
        int extra = ((channel.Bits + 7) / 8) * 8 - channel.Bits;
        value >>= extra;
    }
    else
        value = value8 >> (8 - channel.Bits);
    return (value << channel.Shift) & channel.Mask;
}

uint32_t PixelMapping::FromChannel(unsigned long pixel, const Channel& channel)
{
    if (!channel.Bits)
        return 0;
    unsigned long value = (pixel & channel.Mask) >> channel.Shift;
    if (channel.Bits >= 8)
        return uint32_t(value >> (channel.Bits - 8));
    return uint32_t((value * 255) / ((1ul << channel.Bits) - 1));
}

PixelMapping::PixelMapping(Display* display, const Visual* visual, Colormap colormap)
{
    if (visual->c_class == TrueColor || visual->c_class == DirectColor)
    {
        mRed = ChannelOf(visual->red_mask);
        mGreen = ChannelOf(visual->green_mask);
        mBlue = ChannelOf(visual->blue_mask);
        mDirectRgb = visual->c_class == TrueColor && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                     visual->blue_mask == 0xFF;
        if (display && visual->c_class == DirectColor)
            AllocateRamps(display, colormap, std::clamp(visual->map_entries, 1, kMostEntries));
        return;
    }
    mMasked = false;
    int entries = std::clamp(visual->map_entries, 1, kMostEntries);
    mEntries.assign(size_t(entries), 0xFF000000u);
    std::vector<unsigned long> usable;
    bool writable = visual->c_class == PseudoColor || visual->c_class == GrayScale;
    if (display && writable)
    {
        for (int r = 0; r < kCubeSteps; ++r)
            for (int g = 0; g < kCubeSteps; ++g)
                for (int b = 0; b < kCubeSteps; ++b)
                {
                    auto level = [](int step) { return static_cast<unsigned short>(step * 65535 / (kCubeSteps - 1)); };
                    XColor colour{};
                    colour.red = level(r);
                    colour.green = level(g);
                    colour.blue = level(b);
                    if (XAllocColor(display, colormap, &colour) && colour.pixel < unsigned(entries))
                        usable.push_back(colour.pixel);
                }
    }
    // Every entry is read, for the pixels that other programs drew; colours are put in the
    // cube's, or, in a map of fixed colours (or one too full to take the cube), in any entry.
    ReadColormap(display, colormap, entries);
    if (usable.size() < 2)
    {
        usable.clear();
        for (int pixel = 0; pixel < entries; ++pixel)
            usable.push_back(static_cast<unsigned long>(pixel));
    }
    std::sort(usable.begin(), usable.end());
    usable.erase(std::unique(usable.begin(), usable.end()), usable.end());
    mNearest.resize(size_t(1) << 15);
    for (size_t index = 0; index < mNearest.size(); ++index)
    {
        uint32_t colour = CellColour(index);
        int best = std::numeric_limits<int>::max();
        for (unsigned long pixel : usable)
        {
            int distance = Distance(colour, mEntries[pixel]);
            if (distance < best)
            {
                best = distance;
                mNearest[index] = static_cast<uint16_t>(pixel);
            }
        }
    }
}

void PixelMapping::AllocateRamps(Display* display, Colormap colormap, int entries)
{
    // A grey allocated is a cell of each channel showing that value: as many greys as the
    // narrowest channel has cells, each 8-bit value shown by the nearest. Where the map cannot
    // take them all, the channels are used as they stand.
    const Channel* channels[] = {&mRed, &mGreen, &mBlue};
    const int levels = 1 << std::clamp(std::min({mRed.Bits, mGreen.Bits, mBlue.Bits}), 1, 8);
    std::vector<unsigned long> greys(static_cast<size_t>(levels));
    for (int level = 0; level < levels; ++level)
    {
        XColor colour{};
        colour.red = colour.green = colour.blue = static_cast<unsigned short>(level * 65535 / (levels - 1));
        if (!XAllocColor(display, colormap, &colour))
            return;
        greys[size_t(level)] = colour.pixel;
    }
    for (unsigned value = 0; value < 256; ++value)
        for (size_t c = 0; c < 3; ++c)
            mRampPixel[c][value] = greys[(value * unsigned(levels - 1) + 127) / 255] & channels[c]->Mask;
    // What each entry of each channel shows, for the pixels read back.
    std::vector<XColor> colours(static_cast<size_t>(entries));
    for (int entry = 0; entry < entries; ++entry)
    {
        unsigned long pixel = 0;
        for (const Channel* channel : channels)
            pixel |= (static_cast<unsigned long>(entry) << channel->Shift) & channel->Mask;
        colours[size_t(entry)].pixel = pixel;
    }
    XQueryColors(display, colormap, colours.data(), entries);
    for (size_t c = 0; c < 3; ++c)
        mRampValue[c].assign(size_t(1) << std::min(channels[c]->Bits, 16), 0);
    for (int entry = 0; entry < entries; ++entry)
    {
        const XColor& colour = colours[size_t(entry)];
        const unsigned short shown[] = {colour.red, colour.green, colour.blue};
        for (size_t c = 0; c < 3; ++c)
            if (size_t(entry) < mRampValue[c].size())
                mRampValue[c][size_t(entry)] = static_cast<uint8_t>(shown[c] >> 8);
    }
}

void PixelMapping::ReadColormap(Display* display, Colormap colormap, int entries)
{
    if (!display)
        return;
    std::vector<XColor> colours(static_cast<size_t>(entries));
    for (int pixel = 0; pixel < entries; ++pixel)
        colours[size_t(pixel)].pixel = static_cast<unsigned long>(pixel);
    XQueryColors(display, colormap, colours.data(), entries);
    for (const XColor& colour : colours)
        mEntries[colour.pixel] = Rgb(colour.red, colour.green, colour.blue);
}

unsigned long PixelMapping::PixelOf(uint32_t argb) const
{
    if (mDirectRgb)
        return argb & 0xFFFFFF;
    if (!mRampValue[0].empty())
        return mRampPixel[0][(argb >> 16) & 0xFF] | mRampPixel[1][(argb >> 8) & 0xFF] | mRampPixel[2][argb & 0xFF];
    if (mMasked)
        return ToChannel((argb >> 16) & 0xFF, mRed) | ToChannel((argb >> 8) & 0xFF, mGreen) |
               ToChannel(argb & 0xFF, mBlue);
    return mNearest.empty() ? 0 : mNearest[Index15(argb)];
}

uint32_t PixelMapping::ArgbOf(unsigned long pixel) const
{
    if (mDirectRgb)
        return 0xFF000000u | (pixel & 0xFFFFFF);
    if (!mRampValue[0].empty())
    {
        auto shown = [&](size_t c, const Channel& channel) {
            size_t entry = (pixel & channel.Mask) >> channel.Shift;
            return uint32_t(entry < mRampValue[c].size() ? mRampValue[c][entry] : 0);
        };
        return 0xFF000000u | shown(0, mRed) << 16 | shown(1, mGreen) << 8 | shown(2, mBlue);
    }
    if (mMasked)
        return 0xFF000000u | (FromChannel(pixel, mRed) << 16) | (FromChannel(pixel, mGreen) << 8) |
               FromChannel(pixel, mBlue);
    return pixel < mEntries.size() ? mEntries[pixel] : 0xFF000000u;
}

void PutArgb(XImage* image, const PixelMapping& mapping, int x, int y, uint32_t argb)
{
    if (mapping.IsDirectRgb() && image->bits_per_pixel == 32 && image->byte_order == LSBFirst)
    {
        auto* row = reinterpret_cast<uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
        row[x] = argb & 0xFFFFFF;
        return;
    }
    XPutPixel(image, x, y, mapping.PixelOf(argb));
}

uint32_t GetArgb(XImage* image, const PixelMapping& mapping, int x, int y)
{
    if (mapping.IsDirectRgb() && image->bits_per_pixel == 32 && image->byte_order == LSBFirst)
    {
        auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
        return 0xFF000000u | (row[x] & 0xFFFFFF);
    }
    return mapping.ArgbOf(XGetPixel(image, x, y));
}
}
