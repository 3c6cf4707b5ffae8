#pragma once
// VX::LGraph ("Framework.Graph"): a polyline through a sequence of point controls, drawn over
// the graph's content, and "NID_GRAPH_POINT_MOVED" (the moved child as parameter) whenever a
// child moves. The skin's sub-control "pointTemplate" is not created: its descriptor is the
// template that point children are given; the graph makes no other children from its skin
// either. Its owner fills the point list.
//
// Each vertex is a point's position plus the anchor inside a point of the template's designed
// size (the template's position anchor times its size, per axis), worked out by each graph for
// its own template.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Utilities/Graphics/ColorRGBA.h"

namespace VX
{
class LGraph : public LHandlingControl<LGraph, LControl>
{
public:
    using LHandlingControl::LHandlingControl;
    ~LGraph() override;

    // Tells the graph's listeners that the child moved and repaints the whole graph.
    void UpdateDirtyRegion(const RCPtr<LControl>& child) override;
    // The graph's own client rectangle when it has one, else the base's.
    RectT<double> GetClientRect() const override;
    // The polyline, when there are at least two points. 0.
    int32_t DrawOverlay(const RCPtr<LRenderer>& renderer) override;
    // A "pointTemplate" child that exists already gives its descriptor and is closed. Raises
    // "Null Pointer" when the handler table cannot be made.
    HRESULT Initialize() override;
    // Every sub-control goes through ApplyChildDescriptor, which creates none.
    HRESULT CreateChildControls(const RCPtr<LControlDescriptor>& descriptor) override;
    // A child without descriptor takes a clone of the template keeping its own layout; a
    // descriptor without child is kept as the template when it is "pointTemplate" (0), else
    // refused (E_FAIL).
    HRESULT ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;

    const RCPtr<LControlDescriptor>& GetPointTemplate() const { return mPointTemplate; }
    // Appends a point to the polyline and repaints.
    void AddPoint(const RCPtr<LControl>& point);
    uint32_t GetPointCount() const { return mPoints.GetCount(); }

private:
    // Computed on the first draw with a template; x negative until then.
    PointT<double> AnchorOffset();

    RCPtr<LControlDescriptor> mPointTemplate;
    RCPtrArray<LControl> mPoints;
    bool mDrawLines = true;
    ColorRGBA mLineColor{0, 0, 0, 1};
    float mLineWidth = 1.0f;
    RectT<double> mOwnClientRect;
    PointT<double> mAnchorOffset{-1.0, -1.0};
};
}
