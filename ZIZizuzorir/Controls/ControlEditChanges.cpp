/*
 * Compares two control descriptions in depth to tell whether an edit has changed anything.
 * SameEdits checks a control's own fields and hands its skin to SameSkins, which walks looks and
 * sub-controls slot by slot and calls SameEdits again for the sub-controls, so the recursion ends
 * at controls without children. Objects that are shared are compared by address, copied ones by
 * content, and nothing is modified.
 */
#include "ZIZizuzorir/Controls/ControlEditChanges.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

namespace VX
{
namespace
{
// Two nulls are equal, and a null never equals an object. `equal` runs just for two different
// objects, so it may take references.
template <class T, class Equal>
bool BothNullOr(const T* a, const T* b, Equal equal)
{
    if (!a || !b)
        return a == b;
    return a == b || equal(*a, *b);
}

bool SameTexts(const LLookTextDescriptor* a, const LLookTextDescriptor* b)
{
    // The shared "no text" descriptor switches a look's text off: only itself stands for it.
    const LLookTextDescriptor* noText = LLookTextDescriptor::GetNoText().Get();
    if (a == noText || b == noText)
        return a == b;
    // A look without text overrides (null) therefore differs from one with its text switched off.
    return BothNullOr(a, b, [](const LLookTextDescriptor& x, const LLookTextDescriptor& y) { return x == &y; });
}

bool SameLook(const LLookDescriptor* a, const LLookDescriptor* b)
{
    if (!a || !b)
        return a == b;
    // Bases, parts and non-client lists are registered objects: the same one is the same object.
    return a->mBase == b->mBase && a->mClientPart == b->mClientPart && a->mNonClientList == b->mNonClientList &&
           SameTexts(a->mTextDescriptor.Get(), b->mTextDescriptor.Get());
}

// A missing list counts as an empty one. Order matters: A, B differs from B, A. Slots may hold
// null, so `equal` gets pointers and must cope with null itself, as SameLook and the sub-control
// lambda do.
template <class List, class Equal>
bool SameLists(const List* a, const List* b, Equal equal)
{
    const uint32_t count = a ? a->GetCount() : 0;
    if (count != (b ? b->GetCount() : 0))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!equal(a->GetAt(i)->Get(), b->GetAt(i)->Get()))
            return false;
    return true;
}

bool SameSkins(const LSkinDescriptor* a, const LSkinDescriptor* b)
{
    if (!a || !b)
        return a == b;
    return a->GetSkinIdentifier() == b->GetSkinIdentifier() &&
           SameLists(a->GetLookDescriptors().Get(), b->GetLookDescriptors().Get(), SameLook) &&
           SameLists(a->GetSubControls().Get(), b->GetSubControls().Get(),
                     [](const LControlDescriptor* x, const LControlDescriptor* y) {
                         // This is where the recursion goes down: a sub-control is compared by its
                         // content, since the snapshot holds copies at other addresses.
                         return !x || !y ? x == y : SameEdits(*x, *y);
                     });
}
}

bool SameEdits(const LControlDescriptor& a, const LControlDescriptor& b)
{
    // Identifiers are interned: the same identity is the same object.
    return a.GetIdentifier() == b.GetIdentifier() && a.GetClassName() == b.GetClassName() &&
           BothNullOr(a.mLayout.Get(), b.mLayout.Get(),
                      [](const LLayoutDescriptor& x, const LLayoutDescriptor& y) { return x == y; }) &&
           BothNullOr(
               a.mCreateParams.Get(), b.mCreateParams.Get(),
               [](const LCreateParamTable& x, const LCreateParamTable& y) { return x.GetParams() == y.GetParams(); }) &&
           BothNullOr(a.mStringTable.Get(), b.mStringTable.Get(),
                      [](const LStringTable& x, const LStringTable& y) { return x.Compare(&y) == 0; }) &&
           BothNullOr(a.mFont.Get(), b.mFont.Get(),
                      [](const LFontDescriptor& x, const LFontDescriptor& y) { return x == &y; }) &&
           a.mFontInheritsFromParent == b.mFontInheritsFromParent &&
           SameSkins(a.GetSkinDescriptor().Get(), b.GetSkinDescriptor().Get());
}
}
