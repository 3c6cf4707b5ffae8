/*
 * Draws a polyline through the controls added with AddPoint and repaints it when a child reports a
 * move. CreateChildControls hands the skin's sub-controls to ApplyChildDescriptor, which stores
 * the point template; Initialize can instead take the template from a child that already exists.
 * ApplyChildDescriptor clones the stored template for a child that comes without a descriptor, and
 * DrawOverlay uses the same template, through AnchorOffset, to place each vertex inside its point.
 */
#include "ZIZizuzorir/Controls/Graph.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Renderer/Renderer.h"

#include <algorithm>

namespace VX
{
namespace
{
const WCHAR kPointTemplate[] = u"pointTemplate";
// Sizes at or below this count as none.
constexpr double kNoSize = 2.220446049250313e-16;
// Beyond this a coordinate loses whole units as a float.
constexpr double kFloatLimit = 8388608.0;

float ToFloat(double coordinate)
{
    return float(std::clamp(coordinate, -kFloatLimit, kFloatLimit));
}
}

LGraph::~LGraph()
{
    mPoints.Clear();
    mPointTemplate = nullptr;
    mNotificationHandler = nullptr;
}

HRESULT LGraph::Initialize()
{
    HRESULT result = LControl::Initialize();
    mNotificationHandler = new LNotificationHandler<LGraph>(this);
    // The descriptor is stored before the child is closed, so the reference held here keeps it.
    // This runs whatever the base returned, and that result is passed on unchanged.
    if (RCPtr<LControl> templateChild = GetChildControl(StringW(kPointTemplate)))
    {
        mPointTemplate = templateChild->GetDescriptor();
        templateChild->Close();
    }
    return result;
}

HRESULT LGraph::CreateChildControls(const RCPtr<LControlDescriptor>& descriptor)
{
    mChildren.RemoveAll();
    const RCPtr<LSkinDescriptor>& skin = descriptor ? descriptor->GetSkinDescriptor() : RCPtr<LSkinDescriptor>();
    if (skin && skin->GetSubControls())
    {
        const ControlDescriptorList& subControls = *skin->GetSubControls();
        // The results are dropped: a sub-control other than the template gives E_FAIL and is
        // passed over without stopping the loop.
        for (uint32_t i = 0; i < subControls.GetCount(); ++i)
            ApplyChildDescriptor(nullptr, *subControls.GetAt(i));
    }
    UpdateLayoutRect();
    return S_OK;
}

HRESULT LGraph::ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (child && descriptor)
        return LControl::ApplyChildDescriptor(child, descriptor);
    if (child)
    {
        if (!mPointTemplate)
            return LControl::ApplyChildDescriptor(child, descriptor);
        // The child gets a fresh clone, so that setting its layout does not replace the layout in
        // the shared template.
        RCPtr<LControlDescriptor> clone = mPointTemplate->Clone(StringW());
        const RCPtr<LLayoutDescriptor>& own = child->GetLayout();
        // The point keeps where it is.
        if (own && !(clone->mLayout && *clone->mLayout == *own))
            clone->SetLayoutDescriptor(own->Clone());
        return LControl::ApplyChildDescriptor(child, clone);
    }
    if (descriptor && descriptor->GetControlName() == StringW(kPointTemplate))
    {
        mPointTemplate = descriptor;
        return S_OK;
    }
    return E_FAIL;
}

void LGraph::AddPoint(const RCPtr<LControl>& point)
{
    if (!point)
        return;
    mPoints.Add(point);
    InvalidateRect({0, 0, mRect.width, mRect.height}, mLayout ? mLayout->mClip : true);
}

void LGraph::UpdateDirtyRegion(const RCPtr<LControl>& child)
{
    Distribute(LNotification::Create(u"NID_GRAPH_POINT_MOVED", child));
    // Moving one point also moves the lines to its neighbours, which reach outside the point's own
    // rectangle, so the whole area is repainted.
    InvalidateRect({0, 0, mRect.width, mRect.height}, mLayout ? mLayout->mClip : true);
}

RectT<double> LGraph::GetClientRect() const
{
    if (mOwnClientRect.width > kNoSize && mOwnClientRect.height > kNoSize)
        return mOwnClientRect;
    return LControl::GetClientRect();
}

PointT<double> LGraph::AnchorOffset()
{
    // A negative x marks the offset as not yet computed; without a template it stays so and zero
    // is returned. With an anchor of 0.5 and a size of 12 on an axis, the offset is 6.
    if (mAnchorOffset.x < 0 && mPointTemplate && mPointTemplate->mLayout)
    {
        const LayoutAxis* axes = mPointTemplate->mLayout->mAxes;
        mAnchorOffset = {axes[0].position.anchor * axes[0].size.absOffset,
                         axes[1].position.anchor * axes[1].size.absOffset};
    }
    return mAnchorOffset.x < 0 ? PointT<double>{} : mAnchorOffset;
}

int32_t LGraph::DrawOverlay(const RCPtr<LRenderer>& renderer)
{
    const uint32_t count = mPoints.GetCount();
    if (!mDrawLines || count < 2 || !renderer)
        return 0;
    const RectT<double> client = GetLookClientRect(-1);
    const PointT<double> anchor = AnchorOffset();
    // With a point at x 30, a client area at x 5 and an offset of 6, the vertex lies at x 41.
    auto vertex = [&](uint32_t i) {
        const RectT<double>& at = (*mPoints.GetAt(i))->GetRect();
        return PointT<float>{ToFloat(at.x + client.x + anchor.x), ToFloat(at.y + client.y + anchor.y)};
    };
    PointT<float> previous = vertex(0);
    for (uint32_t i = 1; i < count; ++i)
    {
        PointT<float> next = vertex(i);
        renderer->DrawLine(previous, next, mLineColor, mLineWidth);
        previous = next;
    }
    return 0;
}
}
