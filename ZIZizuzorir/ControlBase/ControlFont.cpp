// A control's font: the parts its descriptor leaves open come from a base font (the parent's
// when the font inherits, else the application's), and follow it when an ancestor's font changes.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/Renderer/Font.h"

namespace VX
{
// An empty family, a size of 0 or less and a style of -1 are the open parts. S_FALSE means that
// the resulting font equals the present one.
HRESULT LControl::ApplyFont(const StringW& family, float size, int32_t style, bool sizeIsRelative)
{
    RCPtr<LFont> base =
        mFontInherits && mParent && mParent->mFont ? mParent->mFont : GetControlEnvironment().GetDefaultFont();
    bool familyInherited = family.IsEmpty();
    StringW resolvedFamily = familyInherited ? base->GetFamily() : family;
    bool relative = size <= 0 || mFontSizeIsRelative;
    float ratio = 1.0f;
    if (relative)
    {
        // On a base size of 12, a relative 1.5 gives 18; a ratio of 1 gives 12.
        ratio = sizeIsRelative && size > 0 ? size : 1.0f;
        size = ratio * base->GetSize();
    }
    bool styleInherited = style == -1;
    if (styleInherited)
        style = base->GetStyle();

    RCPtr<LFont> font = resolvedFamily != base->GetFamily() || size != base->GetSize() || style != base->GetStyle()
                            ? LFont::GetFont(resolvedFamily, size, style)
                            : base;
    mFamilyInherited = familyInherited;
    mSizeRelative = relative;
    mStyleInherited = styleInherited;
    mSizeRatio = ratio;
    if (!font)
        return E_FAIL;
    // Done before the comparison, so the looks get the font even when the control's own does not
    // change.
    for (uint32_t i = mLooks.GetCount(); i-- > 0;)
        if (*mLooks.GetAt(i))
            (*mLooks.GetAt(i))->SetFont(font);
    if (mFont && mFont->GetFamily() == font->GetFamily() && mFont->GetSize() == font->GetSize() &&
        mFont->GetStyle() == font->GetStyle())
        return S_FALSE;
    // Set before the children update, because they resolve against mParent->mFont.
    mFont = font;
    OnFontChanged();
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        RCPtr<LControl>(mChildren.GetAt(i))->UpdateInheritedFont();
    UpdateLayoutRect();
    InvalidateAll();
    return S_OK;
}

// Turns the stored flags back into open arguments for ApplyFont, whose S_FALSE return ends the
// descent where nothing changes.
int32_t LControl::UpdateInheritedFont()
{
    if (!mFontInherits || !mFont || !(mFamilyInherited || mSizeRelative || mStyleInherited))
        return 0;
    bool sizeIsRelative = mSizeRelative && mFontSizeIsRelative;
    // Passes the ratio, not the resolved size, which would be scaled twice.
    float size = !mSizeRelative ? mFont->GetSize() : sizeIsRelative ? mSizeRatio : 0;
    ApplyFont(mFamilyInherited ? StringW() : mFont->GetFamily(), size, mStyleInherited ? -1 : mFont->GetStyle(),
              sizeIsRelative);
    return 0;
}
}
