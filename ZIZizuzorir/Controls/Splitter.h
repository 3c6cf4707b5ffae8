#pragma once
// VX::LSplitterH ("Framework.SplitterH", dragged up and down) and VX::LSplitterV
// ("Framework.SplitterV", dragged left and right): a thin bar between two areas of a panel.
// The splitter's position on its axis refers to a sibling, its target; dragging resizes the
// target by the distance dragged and the siblings laid out after the splitter follow through
// their own references. The boundary stays within what the target and those siblings allow
// (their minimum and maximum extents), while dragged and when the window is resized.
//
// Looks: 0 enabled, 1 hovered (or dragged with the pointer outside), 2 dragged with the pointer
// over it, 3 to 5 the same three with the focus, 6 disabled.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
class LSplitterBase : public LControl
{
public:
    // `orientation` 0: horizontal, works on the y axis; 1: vertical, works on the x axis.
    LSplitterBase(const RCPtr<LControl>& parent, const StringW& name, int32_t orientation);
    ~LSplitterBase() override;

    // The bounds of the drag from the target and the later siblings, the splitter placed in
    // client coordinates meanwhile so that it stays where it is while the target changes.
    void ApplyDragPlacement() override;
    // The target's size follows the drag offset.
    void OnDragUpdated(const RCPtr<LPointWithModifiersParam>& event) override;
    // The splitter follows the target's edge again.
    void EndDrag() override;
    // The axis's extent of the rectangle becomes the drag bounds.
    void GetDragBounds(RectT<double>& bounds) override;
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    // The size cursor of the axis.
    HRESULT Initialize() override;
    // Moves the boundary back inside the bounds the new layout gives.
    int32_t WindowSized(PointT<int32_t> size) override;

    int32_t GetAxis() const { return mOrientation == 1 ? 0 : 1; }
    const RCPtr<LControl>& GetTarget() const { return mTarget; }

private:
    struct Bounds
    {
        double lower = 0;
        double upper = 0;
    };
    // The bounds the sibling named by the own position (may be null) and the siblings laid out
    // later give the coordinate `c`; `fresh`: the later siblings' sizes as their layouts now
    // compute them, counting only the ones their limits clamp.
    Bounds ComputeBounds(const RCPtr<LControl>& target, double c, bool fresh);
    // Whether a later sibling's layout refers to the splitter on the axis; `rel` the relative
    // offset of the record that does.
    bool IsTied(const LControl& sibling, float& rel) const;

    int32_t mOrientation;
    RCPtr<LControl> mTarget;
    Bounds mBounds;
    double mSavedAbsOffset = 0;
    float mSavedRelOffset = 0;
    double mSavedTargetSize = 0;
};

class LSplitterH : public LSplitterBase
{
public:
    LSplitterH(const RCPtr<LControl>& parent, const StringW& name) : LSplitterBase(parent, name, 0) {}
};

class LSplitterV : public LSplitterBase
{
public:
    LSplitterV(const RCPtr<LControl>& parent, const StringW& name) : LSplitterBase(parent, name, 1) {}
};
}
