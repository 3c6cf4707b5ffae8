#pragma once
// The value types of GDI+'s image and drawing calls: status codes, packed colours, pixel
// formats, lock modes, points and rectangles, the lock record, and the modes of drawing. Only
// the two pixel formats this system draws with exist here: 32 bits per pixel, 0xAARRGGBB
// (bytes blue, green, red, alpha in memory), either straight or with red, green and blue
// premultiplied by alpha.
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
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
};

// 0xAARRGGBB.
using ARGB = DWORD;

using PixelFormat = INT;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

using REAL = float;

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

struct PointF
{
    REAL X = 0;
    REAL Y = 0;
};

struct RectF
{
    REAL X = 0;
    REAL Y = 0;
    REAL Width = 0;
    REAL Height = 0;
};

// Units of coordinates: world units are those of the graphics' world transform.
enum Unit
{
    UnitWorld = 0,
    UnitPixel = 2,
    UnitPoint = 3,
};

// Where a new transform goes: before the current one (applied to coordinates first) or after.
enum MatrixOrder
{
    MatrixOrderPrepend = 0,
    MatrixOrderAppend = 1,
};

// Anti-aliasing of lines, curves and the edges of filled areas: only the anti-aliased modes
// smooth them.
enum SmoothingMode
{
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};

// Scaling of images: nearest neighbour, or smoothed (every other mode).
enum InterpolationMode
{
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

// Where pixel centres lie: at whole coordinates (none, high speed, default), or half a pixel
// in (half, high quality).
enum PixelOffsetMode
{
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4,
};

// Drawing blends over the pixels (source over) or replaces them (source copy).
enum CompositingMode
{
    CompositingModeSourceOver = 0,
    CompositingModeSourceCopy = 1,
};

enum CombineMode
{
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
};

// Which areas of a path with crossing figures are inside: alternate is even-odd.
enum FillMode
{
    FillModeAlternate = 0,
    FillModeWinding = 1,
};

enum WrapMode
{
    WrapModeTile = 0,
};

enum FlushIntention
{
    FlushIntentionFlush = 0,
    FlushIntentionSync = 1,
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
