#pragma once
// VX::LDockedPart: a visual part placed by offsets from a control's edges, one piece of the
// frame a look draws around its client area (or the client part itself). Docked parts are
// interned in one process-wide registry sorted by value: a descriptor and a placement give one
// object, so that frames compare by identity. GUI thread only.
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"

namespace VX
{
class LDockedPart : public virtual LRefCountedObject
{
public:
    // Docking flags.
    static constexpr int32_t DockLeft = 1;
    static constexpr int32_t DockTop = 2;
    static constexpr int32_t DockRight = 4;
    static constexpr int32_t DockBottom = 8;

    // A docked left or top edge lies that far from the control's left or top edge, a docked
    // right or bottom edge that far from its right or bottom edge (negative inside); an axis
    // docked at neither edge centres the part. Without an own width or height the
    // descriptor's size applies.
    struct Offsets
    {
        int32_t mFlags = 0;
        int32_t mLeft = 0;
        int32_t mTop = 0;
        int32_t mRight = 0;
        int32_t mBottom = 0;
        bool mHasWidth = false;
        int32_t mWidth = 0;
        bool mHasHeight = false;
        int32_t mHeight = 0;

        // "%d:%d:%d:%d:%d" of the flags and offsets, then ":W%d" and ":H%d" when set.
        StringW ToString() const;
        // Widths and heights count only when set.
        friend bool operator==(const Offsets& a, const Offsets& b);
        // Flags, left, top, right, bottom, has width, width, has height, height.
        friend bool operator<(const Offsets& a, const Offsets& b);
    };

    // The registered docked part of the descriptor object and placement, else a new one,
    // registered. Never null.
    static RCPtr<LDockedPart> FindOrCreate(const RCPtr<LVisualPartDescriptor>& descriptor, const Offsets& offsets);
    // Puts the registry back in order after a visual part descriptor's name changed.
    static void SortRegistry();

    // The same descriptor object and equal placements; false for null.
    bool HasSameValues(const LDockedPart* other) const;
    // The registry order: descriptor (none first), then placement.
    bool IsLess(const LDockedPart* other) const;

    // "%s:%s" of the placement's text and the descriptor's name.
    StringW ToString() const override;
    // Takes the part out of the registry: S_OK when nobody but the caller holds it then.
    HRESULT ReleaseInternalReferences() override;

    const RCPtr<LVisualPartDescriptor>& GetDescriptor() const { return mDescriptor; }
    const Offsets& GetOffsets() const { return mOffsets; }
    // The registry orders docked parts without names.
    StringW GetName() const { return StringW(); }

private:
    friend class SkinRegistry<LDockedPart>;

    LDockedPart(const RCPtr<LVisualPartDescriptor>& descriptor, const Offsets& offsets);
    ~LDockedPart() override;
    bool IsNotAfter(const LDockedPart& candidate) const { return HasSameValues(&candidate) || IsLess(&candidate); }
    bool IsEquivalent(const LDockedPart& other) const { return HasSameValues(&other); }

    RCPtr<LVisualPartDescriptor> mDescriptor;
    Offsets mOffsets;
};
}
