#include "ZIZizuzorir/ControlBase/ImageRegion.h"

#include <string>

namespace VX
{
namespace
{
int CompareFileNames(const ImageRegion& a, const ImageRegion& b)
{
    if (a.mFileName.GetString() == b.mFileName.GetString())
        return 0;
    return a.mFileName.Compare(b.mFileName, false);
}
}

StringW ImageRegion::ToString() const
{
    RectT<int32_t> rect = HasImage() ? mRect : RectT<int32_t>{};
    // The file as the skin files name it, without the folders it was found in: the text names
    // anonymous parts in the files written, which must not carry where the author keeps the skin.
    const std::u16string path = mFileName.GetString();
    const size_t folder = path.find_last_of(u"/\\");
    const StringW fileName = folder == std::u16string::npos ? mFileName : StringW(path.substr(folder + 1).c_str());
    // The edges in 64 bits, then cut to 32 as the text has always shown them.
    return fileName + StringW::Format(u":%d:%d:%d:%d", rect.y, rect.x, int32_t(int64_t{rect.y} + rect.height),
                                      int32_t(int64_t{rect.x} + rect.width));
}

bool operator==(const ImageRegion& a, const ImageRegion& b)
{
    if (CompareFileNames(a, b) != 0)
        return false;
    return !a.HasImage() || a.mRect == b.mRect;
}

bool operator<(const ImageRegion& a, const ImageRegion& b)
{
    int names = CompareFileNames(a, b);
    if (names != 0)
        return names < 0;
    if (!a.HasImage())
        return false;
    const RectT<int32_t>& r = a.mRect;
    const RectT<int32_t>& s = b.mRect;
    if (IsSmallerSize(r.width, r.height, s.width, s.height))
        return true;
    if (r.width != s.width || r.height != s.height)
        return false;
    return r.x != s.x ? r.x < s.x : r.y < s.y;
}

bool IsSmallerSize(int32_t width, int32_t height, int32_t otherWidth, int32_t otherHeight)
{
    if (width == otherWidth && height == otherHeight)
        return false;
    // The areas wrap as 32-bit products do.
    auto area = int32_t(uint32_t(width) * uint32_t(height));
    auto otherArea = int32_t(uint32_t(otherWidth) * uint32_t(otherHeight));
    if (area != otherArea)
        return area < otherArea;
    return width != otherWidth ? width < otherWidth : height < otherHeight;
}
}
