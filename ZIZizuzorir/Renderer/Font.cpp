/*
 * Keeps one shared list of fonts and fills in a font's pixel metrics on demand. GetFont looks a
 * font up through FindFont and adds one only on a miss; ReleaseInternalReferences uses the same
 * lookup to take one off. The three metric getters run EnsureMetrics first.
 */
#include "ZIZizuzorir/Renderer/Font.h"

#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Renderer/MeasurementRenderer.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
namespace
{
// Built at the first call, so the list is ready even for code that runs during static
// initialisation.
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
    // The counter only grows, so a font taken off the list never passes its number on.
    RCPtr<LFont> font(new LFont(family, size, style, ++gLastUniqueID));
    FontList().Add(font);
    return font;
}

void LFont::EnsureMetrics()
{
    // The height alone marks the metrics as measured: -1 asks again, a reported 0 is kept.
    if (mHeight >= 0)
        return;
    if (RCPtr<LMeasurementRenderer> renderer = GetMainRenderer())
        renderer->GetFontMetrics(RCPtr<LFont>(this), mHeight, mAscent, mDescent);
}

int32_t LFont::GetHeight()
{
    EnsureMetrics();
    return mHeight;
}

int32_t LFont::GetAscent()
{
    EnsureMetrics();
    return mAscent;
}

int32_t LFont::GetDescent()
{
    EnsureMetrics();
    return mDescent;
}

HRESULT LFont::ReleaseInternalReferences()
{
    int32_t index = FindFont(mFamily, mSize, mStyle);
    if (index < 0)
        return E_FAIL;
    RCPtr<LFont> removed;
    FontList().RemoveItem(static_cast<uint32_t>(index), removed);
    return S_OK;
}

StringW LFont::ToString() const
{
    return StringW::Format(u"%s %g %d", mFamily.GetString(), double(mSize), mStyle);
}
}
