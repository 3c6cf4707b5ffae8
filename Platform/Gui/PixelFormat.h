#pragma once
// Inside the window substitute: 0xAARRGGBB colours to and from the pixels of an X visual, for
// every visual a display may offer: channels of any width (5-6-5 at depth 16, 8 at 24, 10 at 30)
// and colour maps (depth 8), where each colour becomes the nearest the map holds.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Platform::Gui
{
class PixelMapping
{
public:
    // A visual with channel masks (TrueColor) needs neither display nor colour map. A
    // DirectColor visual looks each channel up in `colormap`: a ramp of greys is allocated there
    // (read-only, shared with other clients), so that each channel shows the values put in it.
    // For a visual of a colour map, a cube of colours is allocated in `colormap` (read-only,
    // shared with other clients) where the map has room, and the map's colours are read once.
    PixelMapping(Display* display, const Visual* visual, Colormap colormap);

    unsigned long PixelOf(uint32_t argb) const;
    // 0xFFRRGGBB.
    uint32_t ArgbOf(unsigned long pixel) const;
    // Whether pixels are the colours' own 0x00RRGGBB values (8-8-8 channels).
    bool IsDirectRgb() const { return mDirectRgb; }

private:
    struct Channel
    {
        unsigned long Mask = 0;
        int Shift = 0;
        int Bits = 0;
    };
    static Channel ChannelOf(unsigned long mask);
    static unsigned long ToChannel(uint32_t value8, const Channel& channel);
    static uint32_t FromChannel(unsigned long pixel, const Channel& channel);
    void ReadColormap(Display* display, Colormap colormap, int entries);
    void AllocateRamps(Display* display, Colormap colormap, int entries);

    bool mMasked = true;
    bool mDirectRgb = false;
    Channel mRed, mGreen, mBlue;
    // DirectColor visuals: for each channel, the part of the pixel that shows each 8-bit value,
    // and the 8-bit value each of the channel's entries shows (empty where no ramp could be had).
    std::array<std::array<unsigned long, 256>, 3> mRampPixel{};
    std::array<std::vector<uint8_t>, 3> mRampValue;
    // Colour-map visuals: each entry's colour, and the nearest entry of each colour taken to 5
    // bits a channel.
    std::vector<uint32_t> mEntries;
    std::vector<uint8_t> mNearest;
};

// Writes one pixel into an X image made for the mapping's visual, and reads one back.
void PutArgb(XImage* image, const PixelMapping& mapping, int x, int y, uint32_t argb);
uint32_t GetArgb(XImage* image, const PixelMapping& mapping, int x, int y);
}
