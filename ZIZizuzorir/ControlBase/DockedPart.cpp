/*
 * Interns docked parts: FindOrCreate builds a candidate, returns the registered equivalent if
 * there is one and otherwise registers the candidate. The registry's order rests on IsLess, which
 * asks the descriptors for theirs, so a change to a descriptor's order must be followed by
 * SortRegistry before the next search.
 */
#include "ZIZizuzorir/ControlBase/DockedPart.h"

#include "ZIZizuzorir/ControlBase/SkinRegistry.h"

#include <tuple>

namespace VX
{
namespace
{
SkinRegistry<LDockedPart>& Registry()
{
    static SkinRegistry<LDockedPart> registry;
    return registry;
}

// The placement's fields in their order, a width or height that is not set counting as 0.
auto Fields(const LDockedPart::Offsets& o)
{
    // A leftover mWidth of 50 with mHasWidth false equals one of 0, while the flag in the tuple
    // still tells a set width of 0 from none.
    return std::make_tuple(o.mFlags, o.mLeft, o.mTop, o.mRight, o.mBottom, o.mHasWidth, o.mHasWidth ? o.mWidth : 0,
                           o.mHasHeight, o.mHasHeight ? o.mHeight : 0);
}
}

StringW LDockedPart::Offsets::ToString() const
{
    // Flags 3, left 4, top 5 and a set width of 20 give "3:4:5:0:0:W20".
    StringW text = StringW::Format(u"%d:%d:%d:%d:%d", mFlags, mLeft, mTop, mRight, mBottom);
    if (mHasWidth)
        text += StringW::Format(u":W%d", mWidth);
    if (mHasHeight)
        text += StringW::Format(u":H%d", mHeight);
    return text;
}

bool operator==(const LDockedPart::Offsets& a, const LDockedPart::Offsets& b)
{
    return Fields(a) == Fields(b);
}

bool operator<(const LDockedPart::Offsets& a, const LDockedPart::Offsets& b)
{
    return Fields(a) < Fields(b);
}

LDockedPart::LDockedPart(const RCPtr<LVisualPartDescriptor>& descriptor, const Offsets& offsets)
    : mDescriptor(descriptor), mOffsets(offsets)
{
}

LDockedPart::~LDockedPart() = default;

RCPtr<LDockedPart> LDockedPart::FindOrCreate(const RCPtr<LVisualPartDescriptor>& descriptor, const Offsets& offsets)
{
    RCPtr<LDockedPart> candidate(new LDockedPart(descriptor, offsets));
    if (RCPtr<LDockedPart> found = Registry().FindEquivalent(*candidate))
        return found;
    Registry().Insert(candidate);
    return candidate;
}

void LDockedPart::SortRegistry()
{
    Registry().Sort();
}

bool LDockedPart::HasSameValues(const LDockedPart* other) const
{
    // Descriptors are compared by identity here, but by their own order in IsLess.
    return other && mDescriptor == other->mDescriptor && mOffsets == other->mOffsets;
}

bool LDockedPart::IsLess(const LDockedPart* other) const
{
    if (!other)
        return false;
    if (!mDescriptor || !other->mDescriptor)
    {
        // With just one descriptor missing, the part without it comes first; with both missing,
        // the placement decides.
        if (mDescriptor != other->mDescriptor)
            return !mDescriptor;
    }
    else if (mDescriptor->IsLess(other->mDescriptor.Get()))
        return true;
    else if (!mDescriptor->IsSame(other->mDescriptor.Get()))
        return false;
    // Reached when neither descriptor sorts before the other, so parts sharing a descriptor are
    // ordered by placement.
    return mOffsets < other->mOffsets;
}

StringW LDockedPart::ToString() const
{
    StringW name = mDescriptor ? mDescriptor->GetName() : StringW();
    return mOffsets.ToString() + StringW(u":") + name;
}

HRESULT LDockedPart::ReleaseInternalReferences()
{
    return Registry().Leave(*this);
}
}
