/*
 * Describes a font whose fields may be left unset, and fills the gaps from another description in
 * ResolveAgainst. An empty family, style -1, size 0 and kTextOverflowNotSet mean unset. Equality
 * and order share one tuple of fields, so they agree with each other.
 */
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"

#include <tuple>

namespace VX
{
namespace
{
// The fields in their order, the relative flag counting only with a size.
auto Fields(const LFontDescriptor& f)
{
    return std::make_tuple(f.mFamily, f.mStyle, f.mSize, f.mSize != 0 && f.mSizeIsRelative, f.mSecondName, f.mXOverflow,
                           f.mYOverflow);
}
}

RCPtr<LFontDescriptor> LFontDescriptor::Create()
{
    return RCPtr<LFontDescriptor>(new LFontDescriptor);
}

RCPtr<LFontDescriptor> LFontDescriptor::Clone() const
{
    RCPtr<LFontDescriptor> copy(new LFontDescriptor);
    copy->mFamily = mFamily;
    copy->mStyle = mStyle;
    copy->mSize = mSize;
    copy->mSizeIsRelative = mSizeIsRelative;
    copy->mSecondName = mSecondName;
    copy->mXOverflow = mXOverflow;
    copy->mYOverflow = mYOverflow;
    return copy;
}

RCPtr<LFontDescriptor> LFontDescriptor::ResolveAgainst(const LFontDescriptor& base) const
{
    // Starting from a copy leaves the base untouched and gives every field not overridden below
    // the base's value.
    RCPtr<LFontDescriptor> resolved = base.Clone();
    if (!mFamily.IsEmpty())
        resolved->mFamily = mFamily;
    if (mStyle != -1)
        resolved->mStyle = mStyle;
    // A relative size is a factor: 1.5 against a base of 12 gives 18, while an absolute size
    // replaces the base's.
    if (mSize != 0)
        resolved->mSize = mSizeIsRelative ? mSize * base.mSize : mSize;
    if (mXOverflow != kTextOverflowNotSet)
        resolved->mXOverflow = mXOverflow;
    if (mYOverflow != kTextOverflowNotSet)
        resolved->mYOverflow = mYOverflow;
    return resolved;
}

bool LFontDescriptor::IsDefault() const
{
    LFontDescriptor defaults;
    return *this == &defaults;
}

bool LFontDescriptor::operator==(const LFontDescriptor* other) const
{
    return other && Fields(*this) == Fields(*other);
}

bool LFontDescriptor::operator<(const LFontDescriptor* other) const
{
    // Null gives false here as in the equality test, so a descriptor is neither equal to nor
    // before null.
    return other && Fields(*this) < Fields(*other);
}

StringW LFontDescriptor::ToString() const
{
    // Twenty significant digits exceed what a double needs, so different sizes give different
    // texts.
    return StringW::Format(u"%s:%d:%.20g:%d:%s:%d:%d", mFamily.GetString(), mStyle, double(mSize),
                           mSizeIsRelative ? 1 : 0, mSecondName.GetString(), mXOverflow, mYOverflow);
}
}
