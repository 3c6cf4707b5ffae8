#pragma once
// A hand-built tree of controls with solid-colour looks and no text, 120 by 100: a grey top
// control; red, green (z order 2) and yellow (z order 1) children; a blue child of red that is
// not clipped to it and overhangs yellow; and a scroll view whose content (a dark panel, a
// magenta stripe, a cyan band and a white dot) may draw through an offscreen surface. The
// offscreen tests draw it into a context, the window tests show it as a window's root control.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

namespace ControlTest
{
constexpr int32_t kSceneWidth = 120, kSceneHeight = 100;

struct SceneTree
{
    // With `surface` the scroll view draws its content through a surface of the renderer.
    // `top` is the tree's top control, a new one when none is given.
    SceneTree(const RCPtr<VX::LRenderer>& renderer, bool surface, RCPtr<ProbeControl> top = nullptr);

    RCPtr<VX::LRenderer> renderer;
    RCPtr<ProbeControl> top;
    RCPtr<ProbeControl> overhang;
    RCPtr<SurfaceView> view;
};

// A solid look of the colour (0xRRGGBB) added to the control at its size, shown alone or, with
// `shown` false, with weight 0.
void AddSolidLook(const RCPtr<VX::LControl>& control, uint32_t rgb, bool shown = true);
}
