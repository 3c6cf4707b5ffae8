#include "ZIZizuzorir/Renderer/Font.h"

#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
namespace
{
RCPtrArray<LFont>& FontList()
{
    static RCPtrArray<LFont> fonts;
    return fonts;
}

int32_t gLastUniqueID = 0;
}

LFont::LFont(const StringW& family, float size, int32_t style, int32_t uniqueID)
    : mFamily(family), mSize(size), mStyle(style), mUniqueID(uniqueID)
{
}

int32_t LFont::FindFont(const StringW& family, float size, int32_t style)
{
    RCPtrArray<LFont>& fonts = FontList();
    for (int32_t i = static_cast<int32_t>(fonts.GetCount()) - 1; i >= 0; --i)
    {
        const LFont& font = **fonts.GetAt(static_cast<uint32_t>(i));
        if (font.mSize == size && font.mStyle == style && font.mFamily.Compare(family, false) == 0)
            return i;
    }
    return -1;
}

RCPtr<LFont> LFont::GetFont(const StringW& family, float size, int32_t style)
{
    int32_t index = FindFont(family, size, style);
    if (index >= 0)
        return *FontList().GetAt(static_cast<uint32_t>(index));
    RCPtr<LFont> font(new LFont(family, size, style, ++gLastUniqueID));
    FontList().Add(font);
    return font;
}

StringW LFont::ToString() const
{
    return StringW::Format(u"%s %g %d", mFamily.GetString(), double(mSize), mStyle);
}
}
