#pragma once
// Putting 32-bit device-independent pixels into a window: what renderers present through.
#include "Platform/Gui/DeviceContext.h"

struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: the rows bottom up; negative: top down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD
{
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// Copies `lines` rows of the bitmap, starting at row `startScan` of `bits`, to the window of
// `context`: the part (sourceX, sourceY, width, height) of the bitmap lands at (x, y) of the
// client area. Only 32 bits per pixel, BI_RGB, one plane: each pixel 0xAARRGGBB in memory
// order B, G, R, A; the alpha byte is not shown. The rows copied, 0 on failure.
int SetDIBitsToDevice(HDC context, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse);
