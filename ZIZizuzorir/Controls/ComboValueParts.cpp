/*
 * Works out the look, the text and the drop-down position for controls that show a number and edit
 * it in a dropped part. The functions keep no state of their own. PlaceInsideRoot compares in the
 * root's coordinates, then writes the result back as an offset from the owner.
 */
#include "ZIZizuzorir/Controls/ComboValueParts.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

#include <algorithm>

namespace VX
{
uint32_t ComboLookIndex(const LDropDownControl& control, bool open)
{
    if (!control.IsEnabled(true))
        return 6;
    const bool hover = control.IsHovered();
    if (open)
        return hover ? 5 : 4;
    return (hover ? 2 : 0) + (control.HasOrContainsFocus() ? 1 : 0);
}

StringW ComboValueText(const LControl& control)
{
    return StringW::Format(u"%0.0f", control.NormalizedToValue(control.GetValue()));
}

void PlaceInsideRoot(const LControl& owner, LControl& part, int32_t axis, bool keepStart)
{
    // Taken from the descriptor, not from the part's current placement, so that a shift made at
    // one opening does not carry into the next.
    const RCPtr<LControlDescriptor>& descriptor = part.GetDescriptor();
    const double skinOffset =
        descriptor && descriptor->mLayout ? descriptor->mLayout->mAxes[axis].position.absOffset : 0;
    RCPtr<LControl> root = owner.GetRootControl();
    if (!root)
        return;
    auto along = [axis](const PointT<double>& point) { return axis == 0 ? point.x : point.y; };
    auto extent = [axis](const LControl& control) {
        return axis == 0 ? control.GetRect().width : control.GetRect().height;
    };
    PointT<double> point = axis == 0 ? PointT<double>{skinOffset, 0} : PointT<double>{0, skinOffset};
    PointT<double> inRoot = root->MapPointFromControl(&owner, point);
    double offset = skinOffset;
    // With a root 300 wide, an owner at 200, a skin offset of 10 and a part 120 wide, 210 + 120
    // passes 300: the part starts at 180 in the root, which is -20 from the owner.
    if (extent(*root) < extent(part) + along(inRoot))
    {
        // A part larger than the root starts at the root's near edge.
        const double start = std::max(0.0, extent(*root) - extent(part));
        PointT<double> moved = axis == 0 ? PointT<double>{start, inRoot.y} : PointT<double>{inRoot.x, start};
        offset = along(owner.MapPointFromControl(root.Get(), moved));
    }
    else if (keepStart && along(inRoot) < 0)
    {
        offset -= along(inRoot);
    }
    LayoutPosition position;
    LayoutSize size;
    if (part.GetPlacement(axis, position, size) < 0 || position.absOffset == offset)
        return;
    position.absOffset = offset;
    part.SetPlacement(axis, position, size);
}
}
