// Drawing a tree through the recording renderer: the children's three runs, the controls set
// aside for the window's second pass, and what a control outside the region or the clip does.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ControlTest;
using TestSupport::Gui::LRecordingRenderer;
using VX::RectT;

namespace
{
// Draws its name as its content, so that the renderer's record shows when it was drawn.
class NamedContent : public ProbeControl
{
public:
    using ProbeControl::ProbeControl;
    // The text goes to the control's own origin, and the renderer's record gives it with the
    // translations in force added. A control at 40,10 in a client area that starts at 5,5 is
    // therefore recorded at 45,15.
    int32_t DrawContent(const RCPtr<VX::LRenderer>& renderer) override
    {
        renderer->DrawText(mName, nullptr, {0, 0}, {});
        return 0;
    }
};

// Makes a control that is ready to be drawn: look, layout rectangle, docking, z order and clip
// flag. The two docking flags pick the run a clipped child is drawn in, the z order its place
// within that run. With clip false the control is left to the second pass.
RCPtr<NamedContent> Add(const RCPtr<VX::LControl>& parent, const VX::StringW& name, RectT<double> rect,
                        int32_t zOrder = 0, bool dockedX = false, bool dockedY = false, bool clip = true)
{
    RCPtr<NamedContent> control(new NamedContent(parent, name));
    // A root gets no look here, because the tests give it their own at index 0: Scene one with
    // borders, the window test a plain one.
    if (parent)
    {
        control->AddLook(new ProbeLook);
        control->SetLookWeight(0, 1.0f, false);
    }
    LayOut(control, rect, dockedX, dockedY);
    control->GetLayout()->mZOrder = zOrder;
    control->SetClipToParent(clip);
    return control;
}

struct Scene
{
    Scene()
    {
        // Borders of 5 on each side leave a client area of 90 by 90 that starts at 5,5. Paint
        // recognizes the runs by exactly these numbers, so the two must be changed together.
        RCPtr<ProbeLook> look(new ProbeLook({5, 5, 5, 5}));
        top->AddLook(look);
        top->SetLookWeight(0, 1.0f, false);
        window = Show(top, 100, 100, renderer);
        LayOut(top, {0, 0, 100, 100});
        renderer->InitRenderContextInfo({0, 0, 100, 100}, nullptr, false, context);
    }
    // Children count as references to their parent, so the tree has to be taken apart explicitly
    // when a scene ends.
    ~Scene() { top->ReleaseInternalReferences(); }

    // What the paint showed: the runs (by the clip or translation they open in the top's client
    // area) and the contents drawn with their origins, then the controls set aside.
    std::vector<std::string> Paint(const VX::RectList& region)
    {
        // Throws away what earlier paints recorded, so that a second Paint in the same scene
        // reports only its own calls.
        renderer->Take();
        std::vector<RCPtr<VX::LControl>> setAside = PaintTree(renderer, context, top, region);
        std::vector<std::string> shown;
        for (const TestSupport::Gui::RenderCall& call : renderer->Take())
        {
            // Only a clip to the whole client area of the top marks a run. Other clips and
            // translations in the record match neither test and are left out.
            if (call.Operation == "PushClipRect" && call.Rect == RectT<double>{5, 5, 90, 90})
                shown.push_back("clipped run");
            else if (call.Operation == "PushTranslation" && call.Point == VX::PointT<double>{5, 5})
                shown.push_back("translated run");
            else if (call.Operation == "DrawText")
                shown.push_back(Narrow(call.Text) + " at " + std::to_string(int(call.Origin.x)) + "," +
                                std::to_string(int(call.Origin.y)));
        }
        // PaintTree has drawn these controls as well by now, so an unclipped control shows up
        // twice: among the contents where it was drawn, and by name at the end of the list.
        for (const RCPtr<VX::LControl>& control : setAside)
            shown.push_back("set aside " + Narrow(control->GetName()));
        return shown;
    }

    RCPtr<NamedContent> top = Add(nullptr, u"top", {0, 0, 100, 100});
    RCPtr<LRecordingRenderer> renderer{new LRecordingRenderer};
    RCPtr<VX::LRenderContextInfo> context;
    RCPtr<StandInWindow> window;
};
}

// The runs are: children docked on neither axis, then those docked on one, both clipped to the
// client area, then those docked on both, which get a translation only. Within the first run b
// comes before a, because its z order is 1 against 2, although a was added first.
TEST(ControlDrawing, ChildrenAreDrawnInThreeRunsAndUnclippedOnesAreSetAside)
{
    Scene scene;
    Add(scene.top, u"a", {10, 10, 20, 20}, 2);
    Add(scene.top, u"b", {40, 10, 20, 20}, 1);
    Add(scene.top, u"c", {0, 40, 20, 20}, 0, /*dockedX*/ true);
    Add(scene.top, u"d", {0, 70, 20, 20}, 0, true, true);
    // At 80,80 with a size of 30 this control reaches to 110, past the 90 units of the client
    // area. Being unclipped it is held back until all three runs are done. Its clipped child is
    // drawn along with it, at 80 + 5 + 5 = 90.
    RCPtr<NamedContent> u = Add(scene.top, u"u", {80, 80, 30, 30}, 0, false, false, /*clip*/ false);
    Add(u, u"inner", {5, 5, 10, 10});
    std::vector<std::string> expected = {
        "top at 0,0",     "clipped run", "b at 45,15",     "a at 15,15", "clipped run",    "c at 5,45",
        "translated run", "d at 5,75",   "translated run", "u at 85,85", "inner at 90,90", "set aside u",
    };
    EXPECT_EQ(scene.Paint(RegionOf({0, 0, 100, 100})), expected);
}

// The first paint puts a in the undocked run. Once it is docked on axis 1 it must move to the run
// of c, which is docked on the other axis, and its z order of 2 puts it behind c with 0. A drawing
// order kept from the first paint would leave a next to b.
TEST(ControlDrawing, AChildWhoseDockingChangesIsDrawnInItsNewRun)
{
    Scene scene;
    RCPtr<NamedContent> a = Add(scene.top, u"a", {10, 10, 20, 20}, 2);
    Add(scene.top, u"b", {40, 10, 20, 20}, 1);
    Add(scene.top, u"c", {0, 40, 20, 20}, 0, /*dockedX*/ true);
    scene.Paint(RegionOf({0, 0, 100, 100})); // the drawing order is sorted once

    VX::LayoutPosition position;
    VX::LayoutSize size;
    // Reads the present placement first, so that docking is the only thing the following call
    // changes.
    a->GetPlacement(1, position, size);
    position.docked = true;
    EXPECT_EQ(a->SetPlacement(1, position, size), S_OK);
    std::vector<std::string> expected = {"top at 0,0",  "clipped run", "b at 45,15",
                                         "clipped run", "c at 5,45",   "a at 15,15"};
    EXPECT_EQ(scene.Paint(RegionOf({0, 0, 100, 100})), expected);
}

// Skipping a control must not lose an unclipped child, which may be visible where its parent is
// not. The child is therefore reported when the parent is off the client area, off the region, or
// when the region is empty and not even the top is drawn. A parent of zero width is the exception:
// its child is not reported.
TEST(ControlDrawing, WhatIsNotDrawnStillSetsItsUnclippedControlsAside)
{
    // In the second case the box starts at 95, beyond the 90 units of the client area. In the
    // third it ends at 30 plus the border, well short of the region that starts at 60.
    struct Case
    {
        const char* what;
        RectT<double> rect;       // of the control with an unclipped child
        RectT<int32_t> repainted; // the region
        std::vector<std::string> shown;
    } cases[] = {
        {"drawn", {10, 10, 20, 20}, {0, 0, 100, 100}, {"top at 0,0", "clipped run", "box at 15,15", "set aside free"}},
        {"outside the client", {95, 10, 20, 20}, {0, 0, 100, 100}, {"top at 0,0", "clipped run", "set aside free"}},
        {"outside the region", {10, 10, 20, 20}, {60, 60, 10, 10}, {"top at 0,0", "clipped run", "set aside free"}},
        {"empty region", {10, 10, 20, 20}, {0, 0, 0, 0}, {"set aside free"}},
        {"0 wide", {10, 10, 0, 20}, {0, 0, 100, 100}, {"top at 0,0", "clipped run"}},
    };
    for (const Case& c : cases)
    {
        // A new scene for each case, as the boxes would otherwise pile up in one tree.
        Scene scene;
        RCPtr<NamedContent> box = Add(scene.top, u"box", c.rect);
        Add(box, u"free", {0, 0, 10, 10}, 0, false, false, /*clip*/ false);
        std::vector<std::string> shown = scene.Paint(RegionOf(c.repainted));
        // The window's second pass draws what was set aside; only the first pass matters here.
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [](const std::string& entry) { return entry.rfind("free at", 0) == 0; }),
                    shown.end());
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

// The last argument of Draw names the pass: false for the ordinary one, true for that of the
// controls set aside. A control refuses the pass that does not belong to its clip flag, so it
// can't be drawn in both.
TEST(ControlDrawing, ThePassMustFitTheClipFlag)
{
    Scene scene;
    RCPtr<NamedContent> clipped = Add(scene.top, u"clipped", {10, 10, 20, 20});
    RCPtr<NamedContent> free = Add(scene.top, u"free", {10, 10, 20, 20}, 0, false, false, /*clip*/ false);
    VX::RCPtrArray<VX::LControl> setAside;
    VX::RectList region = RegionOf({0, 0, 100, 100});
    scene.renderer->RenderStart(scene.context);
    EXPECT_EQ(clipped->Draw(scene.renderer, region, setAside, true), E_INVALIDARG);
    EXPECT_EQ(free->Draw(scene.renderer, region, setAside, false), E_INVALIDARG);
    EXPECT_EQ(free->Draw(scene.renderer, region, setAside, true), S_OK);
    scene.renderer->RenderFinish(scene.context);
}

// The root window's paint pass: the controls set aside come after the rest, by z order (equal
// ones in the order the tree reported them), each followed by those it set aside itself.
TEST(ControlDrawing, TheWindowDrawsWhatWasSetAsideAboveTheRestByZOrder)
{
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    RCPtr<StandInWindow> window(new StandInWindow(100, 100, renderer));
    RCPtr<NamedContent> top = Add(nullptr, u"top", {0, 0, 100, 100});
    // This look has no borders, so the positions recorded below equal those given to Add.
    top->AddLook(new ProbeLook);
    top->SetLookWeight(0, 1.0f, false);
    window->SetRootControl(top);
    constexpr bool kFree = false;
    Add(top, u"high", {10, 10, 10, 10}, 3, false, false, kFree);
    RCPtr<NamedContent> low = Add(top, u"low", {20, 20, 10, 10}, 1, false, false, kFree);
    // The z order of 0 is the lowest of all, yet inner does not come first: it is set aside only
    // when low is drawn and follows it directly, at 20 + 2 = 22.
    Add(low, u"inner", {2, 2, 4, 4}, 0, false, false, kFree);
    Add(top, u"first", {30, 30, 10, 10}, 2, false, false, kFree);
    Add(top, u"second", {40, 40, 10, 10}, 2, false, false, kFree);
    // A z order counts only within a pass. This control has the highest, 5, but it is clipped and
    // so drawn in the first pass, beneath all those set aside.
    Add(top, u"below", {50, 50, 10, 10}, 5);
    RCPtr<VX::LRenderContextInfo> context;
    renderer->InitRenderContextInfo({0, 0, 100, 100}, nullptr, false, context);

    renderer->RenderStart(context);
    window->Paint(RegionOf({0, 0, 100, 100}));
    renderer->RenderFinish(context);
    std::vector<std::string> drawn;
    for (const TestSupport::Gui::RenderCall& call : renderer->Take())
        if (call.Operation == "DrawText")
            drawn.push_back(Narrow(call.Text) + " at " + std::to_string(int(call.Origin.x)) + "," +
                            std::to_string(int(call.Origin.y)));
    std::vector<std::string> expected = {"top at 0,0",     "below at 50,50",  "low at 20,20", "inner at 22,22",
                                         "first at 30,30", "second at 40,40", "high at 10,10"};
    EXPECT_EQ(drawn, expected);
    window->ReleaseInternalReferences();
}
