/*
 * Builds a small tree of plain coloured rectangles whose pixels tests can check exactly. The
 * SceneTree constructor sets up the top control, then its children, then the scroll view's
 * content, and connects the optional surface last. Each control goes through Colored, which adds
 * an opaque look and then lays the control out, so the look takes its size from that layout.
 */
#include "tests/ZIZizuzorir/ControlBase/ControlScene.h"

#include "ZIZizuzorir/ControlBase/Look.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"

namespace ControlTest
{
namespace
{
RCPtr<ProbeControl> Colored(RCPtr<ProbeControl> control, uint32_t rgb, VX::RectT<double> rect, int32_t zOrder = 0,
                            bool clip = true)
{
    AddSolidLook(control, rgb);
    LayOut(control, rect);
    // Must follow LayOut, which installs a fresh layout and would drop a z order set before. The
    // field is written directly, so the parent's child list is marked changed by hand.
    control->GetLayout()->mZOrder = zOrder;
    control->SetClipToParent(clip);
    if (control->GetParent())
        control->GetParent()->GetChildren().MarkChanged();
    return control;
}

RCPtr<ProbeControl> Colored(const RCPtr<VX::LControl>& parent, const VX::StringW& name, uint32_t rgb,
                            VX::RectT<double> rect, int32_t zOrder = 0, bool clip = true)
{
    return Colored(MakeControl(parent, name), rgb, rect, zOrder, clip);
}
}

void AddSolidLook(const RCPtr<VX::LControl>& control, uint32_t rgb, bool shown)
{
    VX::ColorRGBA color = VX::ColorRGBA::FromARGB(0xFF000000u | rgb);
    RCPtr<VX::IControlLook> look =
        VX::LLook::Create(SkinTests::LookOf(SkinTests::Client(SkinTests::ColorPart(color, {1, 1}))), false);
    // Looks take the control's size as it is laid out: one added later takes it now.
    look->SetSize(VX::PointT<double>{control->GetRect().width, control->GetRect().height}.Round());
    int32_t index = control->AddLook(look);
    if (shown)
        control->SetLookWeight(uint32_t(index), 1.0f, /*exclusive*/ true);
}

SceneTree::SceneTree(const RCPtr<VX::LRenderer>& renderer, bool surface, RCPtr<ProbeControl> given)
    : renderer(renderer), top(given ? given : MakeControl(nullptr, u"top"))
{
    Colored(top, 0x808080, {0, 0, kSceneWidth, kSceneHeight});
    RCPtr<ProbeControl> red = Colored(top, u"red", 0xC00000, {10, 10, 40, 30});
    Colored(top, u"green", 0x00A000, {30, 20, 30, 20}, 2);
    Colored(top, u"yellow", 0xE0E000, {55, 30, 30, 20}, 1);
    // Red starts at (10, 10), so this child covers x 40 to 75 and y 28 to 38 of the scene: past
    // red's right edge at 50 and over yellow, which starts at (55, 30).
    overhang = Colored(red, u"overhang", 0x0000C0, {30, 18, 35, 10}, 0, /*clip*/ false);
    view = new SurfaceView(top, u"view");
    Colored(view, 0x202020, {10, 55, 100, 35});
    // 80 high in a view of 35, so scrolling brings other rows into sight.
    Colored(view, u"stripe", 0xC000C0, {5, 0, 20, 80});
    Colored(view, u"band", 0x00C0C0, {0, 30, 100, 10});
    Colored(view, u"dot", 0xFFFFFF, {60, 12, 10, 10});
    if (surface)
        view->UseSurface(renderer, {1000, 1000});
}
}
