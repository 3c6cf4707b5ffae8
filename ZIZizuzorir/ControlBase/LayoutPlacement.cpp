// Placement: the rectangle a layout descriptor gives a control inside its parent, or a root
// control inside the screen, the window and at the pointer.
#include "ZIZizuzorir/ControlBase/LayoutPlacement.h"

#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
namespace
{
double Along(const RectT<double>& rect, int axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double ExtentAlong(const RectT<double>& rect, int axis)
{
    return axis == 0 ? rect.width : rect.height;
}

double Along(const PointT<double>& point, int axis)
{
    return axis == 0 ? point.x : point.y;
}

// A sibling's place on an axis as a reference: its position, moved back by the scroll when it
// is docked on that axis, and its size.
void SiblingSpan(const LControl* sibling, const LControl* parent, int axis, double& position, double& size)
{
    position = Along(sibling->GetRect(), axis);
    // ComputeLayoutRect adds the scroll to a docked control as its last step. Taking it off here
    // gives the unscrolled place, so that a docked control placed by this sibling does not get the
    // scroll twice.
    if (sibling->GetLayout() && sibling->GetLayout()->mAxes[axis].position.docked)
        position -= Along(parent->GetScrollOffset(), axis);
    size = ExtentAlong(sibling->GetRect(), axis);
}
}

// Works out each axis alone: first the anchored position p, since a size taken from a reference
// depends on it, then the near and far edges. The descriptor's minimum and maximum are not applied
// here.
HRESULT ComputeLayoutRect(const LLayoutDescriptor* descriptor, const LControl* parent, const RectT<double>& screen,
                          const PointT<double>& windowSize, const PointT<double>& pointer, RectT<double>& rect)
{
    if (!descriptor)
        return E_INVALIDARG;
    double near[2];
    double far[2];
    for (int axis = 0; axis < 2; ++axis)
    {
        const LayoutPosition& position = descriptor->mAxes[axis].position;
        const LayoutSize& size = descriptor->mAxes[axis].size;
        double parentOrigin, parentExtent, clientExtent, scroll;
        if (parent)
        {
            RectT<double> client = parent->GetLookClientRect(-1);
            // Positions count from the client origin, so the parent's own edge lies before it:
            // with a client area starting at 8, at -8.
            parentOrigin = -Along(client, axis);
            parentExtent = ExtentAlong(parent->GetRect(), axis);
            clientExtent = ExtentAlong(client, axis);
            scroll = Along(parent->GetScrollOffset(), axis);
        }
        else
        {
            parentOrigin = Along(screen, axis);
            parentExtent = ExtentAlong(screen, axis);
            clientExtent = Along(windowSize, axis);
            scroll = 0;
        }

        // Remains the position when no sibling of the given name is found.
        double p = position.absOffset;
        // Only the relative part is rounded before the offsets are added: for a client extent of
        // 101, a relative offset of 0.5 gives 50.5, rounded to 51, and an absolute offset of -8
        // makes it 43.
        if (position.reference == kPositionParent)
            p = RoundLayout(position.relOffset * parentExtent) + position.absOffset + parentOrigin;
        else if (position.reference == kPositionClient)
            p = RoundLayout(position.relOffset * clientExtent) + position.absOffset;
        else if (position.reference == kPositionSibling && !parent)
            p = Along(pointer, axis) + position.absOffset;
        else if (position.reference == kPositionSibling)
            if (RCPtr<LControl> sibling = parent->GetChildControl(position.referenceName))
            {
                double at, extent;
                SiblingSpan(sibling.Get(), parent, axis, at, extent);
                p = at + RoundLayout(position.relOffset * extent) + position.absOffset;
            }

        double s = 0;
        if (size.reference == kSizeSelf)
        {
            // A negative own size counts as zero; the relative offset plays no part.
            s = size.absOffset < 0 ? 0 : size.absOffset;
        }
        else
        {
            double origin = 0, extent = 0;
            if (size.reference == kSizeParent)
            {
                origin = parentOrigin;
                extent = parentExtent;
            }
            else if (size.reference == kSizeClient)
            {
                extent = clientExtent;
            }
            else if (!parent)
            {
                origin = Along(pointer, axis);
            }
            else if (RCPtr<LControl> sibling = parent->GetChildControl(size.referenceName))
            {
                SiblingSpan(sibling.Get(), parent, axis, origin, extent);
            }
            // Any other reference gives the place of an edge, not a length: in a client extent of
            // 200, a relative offset of 1 and an absolute one of -10 put it at 190.
            double farEdge = RoundLayout(size.relOffset * extent) + origin + size.absOffset;
            double d = farEdge - p;
            float anchor = position.anchor;
            // The size is chosen so that the edge lands on that place while the anchor stays at p:
            // with p 100, anchor 0.5 and the edge at 190, d is 90 and s 180, giving 10 to 190. A
            // negative d makes it the near edge instead. The anchor bounds keep the divisor from
            // being zero; outside them the size stays 0.
            if (d > 0 && anchor >= 0 && anchor < 1)
                s = d * double(1.0f / (1.0f - anchor));
            else if (d < 0 && anchor > 0 && anchor <= 1)
                s = d * double(1.0f / -anchor);
        }

        p -= position.anchor * s;
        // Added after the size is known, so scrolling moves a docked control without resizing it.
        if (position.docked)
            p += scroll;
        near[axis] = p;
        far[axis] = p + s;
    }
    // The edges are rounded, not the size, so controls sharing an edge meet without a gap: 10.4 to
    // 30.7 becomes 10 to 31, 21 wide, although the extent is 20.3.
    double left = RoundLayout(near[0]);
    double top = RoundLayout(near[1]);
    rect = {left, top, RoundLayout(far[0]) - left, RoundLayout(far[1]) - top};
    return S_OK;
}
}
