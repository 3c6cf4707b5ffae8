/*
 * Works out the fonts that an edited font is laid over, as family, size and style. A run-time
 * control is asked for its own and its parent's font, while a path of names is resolved in steps:
 * system font, skin font, then the owners' fonts. Both routes start from the system font.
 */
#include "ZIZizuzorir/Controls/ControlEditFonts.h"

#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/Renderer/Font.h"

namespace VX
{
namespace
{
RCPtr<LFontDescriptor> DescriptorOf(const LFont* font)
{
    RCPtr<LFontDescriptor> descriptor = LFontDescriptor::Create();
    if (font)
    {
        descriptor->mFamily = font->GetFamily();
        descriptor->mSize = font->GetSize();
        descriptor->mStyle = font->GetStyle();
    }
    return descriptor;
}

// A missing font adds nothing and the base shows through, as a clone. The base is dereferenced
// either way and must not be null.
RCPtr<LFontDescriptor> ResolvedOver(const RCPtr<LFontDescriptor>& font, const RCPtr<LFontDescriptor>& base)
{
    return font ? font->ResolveAgainst(*base) : base->Clone();
}
}

RCPtr<LFontDescriptor> FontFromControl(const LControl& control)
{
    return DescriptorOf(control.GetFont().Get());
}

RCPtr<LFontDescriptor> SystemFontDescriptor()
{
    // The desktop's font, not the default font: a skin switch sets that to the skin's font.
    RCPtr<LFontDescriptor> descriptor = LFontDescriptor::Create();
    StringW family;
    float size = 0;
    int32_t style = 0;
    // A failed read leaves the descriptor as created, rather than copying the locals into it.
    if (GetControlEnvironment().GetSystemFont(family, size, style) >= 0)
    {
        descriptor->mFamily = family;
        descriptor->mSize = size;
        descriptor->mStyle = style;
    }
    return descriptor;
}

InheritedFonts InheritedFontsForControl(const LControl& control)
{
    InheritedFonts fonts;
    fonts.base = SystemFontDescriptor();
    fonts.parent = control.GetParent() ? FontFromControl(*control.GetParent()) : fonts.base->Clone();
    return fonts;
}

InheritedFonts InheritedFontsForPath(const LApplicationDescriptor& application, const StringArrayT& path)
{
    InheritedFonts fonts;
    const RCPtr<LAppSkin> skin = path.GetCount() > 0 ? application.FindSkinByFullName(*path.GetAt(0)) : nullptr;
    if (!skin)
        return fonts;
    fonts.base = ResolvedOver(skin->GetFont(), SystemFontDescriptor());
    // Starts as a copy of the base and takes on one owner at a time: for the path {skin, A, B} the
    // parent font is B's over A's over the skin's.
    RCPtr<LFontDescriptor> running = fonts.base->Clone();
    // A path of the skin alone names no owner, and one with a name not found counts none of
    // its owners: the parent is then the skin's font.
    RCPtrArray<LControlDescriptor> owners;
    if (path.GetCount() >= 2 && application.ResolveControlPath(path, owners) >= 0)
        for (uint32_t i = 0; i < owners.GetCount(); ++i)
            if (const LControlDescriptor* owner = owners.GetAt(i)->Get())
                running = ResolvedOver(owner->mFont, running);
    fonts.parent = running;
    return fonts;
}
}
