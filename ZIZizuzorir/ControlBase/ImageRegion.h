#pragma once
// VX::ImageRegion: a region of an image file, as visual parts name their image and mask. Image
// file names compare ignoring letter case; regions without an image are all alike, whatever
// their rectangles.
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
struct ImageRegion
{
    StringW mFileName; // empty: no image
    RectT<int32_t> mRect;

    bool HasImage() const { return !mFileName.IsEmpty(); }
    // The file name (without its folders) followed by ":%d:%d:%d:%d" of top, left, bottom and
    // right; ":0:0:0:0" without an image.
    StringW ToString() const;
    friend bool operator==(const ImageRegion& a, const ImageRegion& b);
    // File names ignoring case, then (for one and the same image) by size, x and y.
    friend bool operator<(const ImageRegion& a, const ImageRegion& b);
};

// The order of sizes: the smaller area (32-bit) first, then the smaller width, then the smaller
// height; equal sizes are not ordered.
bool IsSmallerSize(int32_t width, int32_t height, int32_t otherWidth, int32_t otherHeight);
}
