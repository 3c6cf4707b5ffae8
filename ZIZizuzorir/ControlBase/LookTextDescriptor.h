#pragma once
// VX::LLookTextDescriptor: where a look places its label text inside the control, what the
// text is painted with and in which font. One process-wide "no text" descriptor says that a
// look explicitly has no label text. A value record, compared by value.
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"

namespace VX
{
// The text box inside the control: each edge a fraction of the control's width or height plus
// pixels; the alignments place the text in the box (0 left or top, 0.5 centred, 1 right or
// bottom).
struct TextPlacement
{
    float mLeftRel = 0;
    int32_t mLeftAbs = 0;
    float mRightRel = 0;
    int32_t mRightAbs = 0;
    float mAlignX = 0;
    float mTopRel = 0;
    int32_t mTopAbs = 0;
    float mBottomRel = 0;
    int32_t mBottomAbs = 0;
    float mAlignY = 0;

    // The forty bytes of the fields in order, little-endian, in Base64.
    StringW ToBase64() const;
    friend bool operator==(const TextPlacement& a, const TextPlacement& b);
    // Field by field in order.
    friend bool operator<(const TextPlacement& a, const TextPlacement& b);
};

class LLookTextDescriptor : public virtual LRefCountedObject
{
public:
    // Keeps a copy of the font descriptor (a default one for null) and shares the part.
    LLookTextDescriptor(const TextPlacement& placement, const RCPtr<LVisualPartDescriptor>& foregroundPart,
                        const LFontDescriptor* font);

    // The "no text" descriptor: all-zero placement, no part.
    static const RCPtr<LLookTextDescriptor>& GetNoText();

    // The font descriptor, a default one made first when there is none.
    const RCPtr<LFontDescriptor>& GetFontDescriptor();

    // Placements equal, parts both null or the same (LVisualPartDescriptor::IsSame), fonts both
    // null or equal; false for null.
    bool operator==(const LLookTextDescriptor* other) const;
    // Placement, then part (none first), then font; false for null.
    bool operator<(const LLookTextDescriptor* other) const;

    // "%s:%s" of the placement's Base64 and the part's name, followed by ":" and the font
    // descriptor's key when that is not a default one.
    StringW ToString() const override;

    TextPlacement mPlacement;
    RCPtr<LVisualPartDescriptor> mForegroundPart;
    RCPtr<LFontDescriptor> mFont;

private:
    ~LLookTextDescriptor() override = default;
};
}
