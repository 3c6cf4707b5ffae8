#pragma once
// Inside the imaging substitute: 0xAARRGGBB pixels between the straight form bitmaps hold and
// the premultiplied form drawing works on (Cairo's ARGB32: red, green and blue times alpha /
// 255). Rounding is to nearest both ways, so a pixel of alpha 255 or 0 and every premultiplied
// value survive the round trip exactly.
#include "Platform/Imaging/GdiplusTypes.h"

namespace Platform::Imaging
{
Gdiplus::ARGB Premultiply(Gdiplus::ARGB straight);
// A transparent pixel becomes 0.
Gdiplus::ARGB Unpremultiply(Gdiplus::ARGB premultiplied);

// `height` rows of `width` pixels from `source` to `target` (which may be the same memory),
// each `stride` bytes after the last.
void PremultiplyRows(const BYTE* source, INT sourceStride, BYTE* target, INT targetStride, INT width, INT height);
void UnpremultiplyRows(const BYTE* source, INT sourceStride, BYTE* target, INT targetStride, INT width, INT height);
}
