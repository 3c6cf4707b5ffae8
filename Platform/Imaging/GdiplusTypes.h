#pragma once
// The value types of GDI+'s image calls: status codes, packed colours, pixel formats, lock
// modes, integer rectangles and the lock record. Only the one pixel format this system draws
// with exists here: 32 bits per pixel, 0xAARRGGBB (bytes blue, green, red, alpha in memory),
// not premultiplied.
#include "Platform/Base/WinDef.h"

namespace Gdiplus
{
enum Status
{
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
};

// 0xAARRGGBB.
using ARGB = DWORD;

using PixelFormat = INT;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

// Lock modes, combined as flags.
enum ImageLockMode
{
    ImageLockModeRead = 0x0001,
    ImageLockModeWrite = 0x0002,
    ImageLockModeUserInputBuf = 0x0004,
};

class Color
{
public:
    Color() = default;
    explicit Color(ARGB argb) : mArgb(argb) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : mArgb(MakeARGB(a, r, g, b)) {}

    ARGB GetValue() const { return mArgb; }
    BYTE GetA() const { return static_cast<BYTE>(mArgb >> 24); }
    BYTE GetR() const { return static_cast<BYTE>(mArgb >> 16); }
    BYTE GetG() const { return static_cast<BYTE>(mArgb >> 8); }
    BYTE GetB() const { return static_cast<BYTE>(mArgb); }

    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b)
    {
        return (ARGB{a} << 24) | (ARGB{r} << 16) | (ARGB{g} << 8) | ARGB{b};
    }

private:
    ARGB mArgb = 0xFF000000; // opaque black, as GDI+ starts a colour
};

struct Rect
{
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
};

// What LockBits hands out: the locked rectangle's size, the bytes from one row to the next,
// the format, and the address of its first pixel.
struct BitmapData
{
    UINT Width = 0;
    UINT Height = 0;
    INT Stride = 0;
    Gdiplus::PixelFormat PixelFormat = 0;
    void* Scan0 = nullptr;
    ULONG_PTR Reserved = 0;
};
}
