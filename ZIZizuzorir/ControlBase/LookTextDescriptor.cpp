/*
 * Gives text placements and label-text descriptors their value comparisons and key texts. Fields
 * lists a placement's values once, and both comparisons and ToBase64 read that list, so they stay
 * in step. A descriptor compares its placement, then its foreground part, then its font, for
 * equality and for sorting alike.
 */
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"

#include <cstring>
#include <tuple>

namespace VX
{
namespace
{
// This order is both the sort precedence and the byte layout of the key, so moving a field changes
// both.
auto Fields(const TextPlacement& p)
{
    return std::make_tuple(p.mLeftRel, p.mLeftAbs, p.mRightRel, p.mRightAbs, p.mAlignX, p.mTopRel, p.mTopAbs,
                           p.mBottomRel, p.mBottomAbs, p.mAlignY);
}

template <class T>
void AppendLittleEndian(uint8_t*& out, T value)
{
    // T must be four bytes wide, since that many are copied from the value. The shifts put the
    // lowest byte first on any machine: the integer 1 gives 1, 0, 0, 0.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = uint8_t(bits >> shift);
}
}

StringW TextPlacement::ToBase64() const
{
    // Ten fields of four bytes each; a further field needs a larger buffer.
    uint8_t bytes[40];
    uint8_t* out = bytes;
    std::apply([&out](auto... field) { (AppendLittleEndian(out, field), ...); }, Fields(*this));
    return StringW::FromBinary(1, bytes, sizeof bytes);
}

bool operator==(const TextPlacement& a, const TextPlacement& b)
{
    return Fields(a) == Fields(b);
}

bool operator<(const TextPlacement& a, const TextPlacement& b)
{
    return Fields(a) < Fields(b);
}

LLookTextDescriptor::LLookTextDescriptor(const TextPlacement& placement,
                                         const RCPtr<LVisualPartDescriptor>& foregroundPart,
                                         const LFontDescriptor* font)
    : mPlacement(placement), mForegroundPart(foregroundPart), mFont(font ? font->Clone() : LFontDescriptor::Create())
{
}

const RCPtr<LLookTextDescriptor>& LLookTextDescriptor::GetNoText()
{
    // LLookDescriptor recognises this object by its address, so an equal descriptor made elsewhere
    // does not count as "no text".
    static const RCPtr<LLookTextDescriptor> noText(new LLookTextDescriptor(TextPlacement(), nullptr, nullptr));
    return noText;
}

const RCPtr<LFontDescriptor>& LLookTextDescriptor::GetFontDescriptor()
{
    if (!mFont)
        mFont = LFontDescriptor::Create();
    return mFont;
}

bool LLookTextDescriptor::operator==(const LLookTextDescriptor* other) const
{
    if (!other || !(mPlacement == other->mPlacement))
        return false;
    if (mForegroundPart ? !mForegroundPart->IsSame(other->mForegroundPart.Get()) : bool(other->mForegroundPart))
        return false;
    return mFont ? *mFont == other->mFont.Get() : !other->mFont;
}

bool LLookTextDescriptor::operator<(const LLookTextDescriptor* other) const
{
    if (!other)
        return false;
    if (mPlacement < other->mPlacement)
        return true;
    if (!(mPlacement == other->mPlacement))
        return false;
    const LVisualPartDescriptor* part = mForegroundPart.Get();
    const LVisualPartDescriptor* otherPart = other->mForegroundPart.Get();
    if (!part || !otherPart)
    {
        // If the pointers differ, exactly one part is missing and that side sorts first. Two
        // missing parts tie, and the font decides.
        if (part != otherPart)
            return !part;
    }
    else if (part->IsLess(otherPart))
        return true;
    else if (!part->IsSame(otherPart))
        return false;
    if (!mFont || !other->mFont)
        return !mFont && other->mFont;
    return *mFont < other->mFont.Get();
}

StringW LLookTextDescriptor::ToString() const
{
    // The first colon is written even without a foreground part: placement P alone gives "P:",
    // while part N and a non-default font F give "P:N:F".
    StringW text = mPlacement.ToBase64() + StringW(u":") + (mForegroundPart ? mForegroundPart->GetName() : StringW());
    if (mFont && !mFont->IsDefault())
        text += StringW(u":") + mFont->ToString();
    return text;
}
}
