#pragma once
// VX::LFontDescriptor: which font a control's text uses and what text that does not fit does
// (the overflow codes kTextOverflow...). Every field may be "not set" (-1, 0 or empty), leaving
// it to what the control inherits. A value record: compared by value, copied by Clone.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
constexpr int32_t kTextOverflowNotSet = -1;
constexpr int32_t kTextOverflowClip = 0;
constexpr int32_t kTextOverflowExpand = 1;
constexpr int32_t kTextOverflowWrap = 2;

class LFontDescriptor : public virtual LRefCountedObject
{
public:
    LFontDescriptor() = default;
    static RCPtr<LFontDescriptor> Create();
    RCPtr<LFontDescriptor> Clone() const;
    // A copy of the base in which each field this font sets replaces the base's: family, style,
    // size (a relative size multiplying the base's) and the two overflows. What a control
    // inherits from its parent's font.
    RCPtr<LFontDescriptor> ResolveAgainst(const LFontDescriptor& base) const;

    // Every field not set.
    bool IsDefault() const;
    // Family, style, size, second name and overflows equal, and the relative flags unless
    // the size is 0; false for null.
    bool operator==(const LFontDescriptor* other) const;
    // Family (code units), style, size, relative flag (sizes other than 0 only), second name,
    // x and y overflow; false for null.
    bool operator<(const LFontDescriptor* other) const;

    // "%s:%d:%.20g:%d:%s:%d:%d" of family, style, size, relative flag, second name and the two
    // overflow codes.
    StringW ToString() const override;

    StringW mFamily;
    int32_t mStyle = -1; // LFont style bits; -1 not set
    float mSize = 0;     // 0 not set
    bool mSizeIsRelative = false;
    // A second text: compared, ordered, copied and keyed with the others; nothing sets it yet.
    StringW mSecondName;
    int32_t mXOverflow = kTextOverflowNotSet;
    int32_t mYOverflow = kTextOverflowNotSet;
};
}
