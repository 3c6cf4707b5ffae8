// Mouse input of controls through a root window over a scripted native window: what the
// listeners hear of presses, moves and releases, when a press becomes a click or a drag, how
// long the capture lasts, the focus a press asks for, and wheel steps travelling up the tree
// and under controls that stick out of their parents.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/ScriptedWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace ControlTest;
using VX::LControl;
using Log = std::vector<std::string>;

// A control that takes input as the base does, is hit everywhere, and writes down its click
// action, the focus requests it gets and the wheel steps it is offered.
class Clickable : public ProbeControl
{
public:
    // A control without looks is transparent to hit tests, as the last test here shows, so this
    // one adds a look and makes it the current one.
    Clickable(const RCPtr<LControl>& parent, const VX::StringW& name) : ProbeControl(parent, name)
    {
        AddLook(new ProbeLook); // opaque
        SetLookIndex(0);
    }
    // Calls LControl directly and so passes over whatever ProbeControl does with a press.
    int32_t MouseDown(const RCPtr<VX::LMouseButtonParam>& press) override { return LControl::MouseDown(press); }
    void LeftClickAction(const RCPtr<VX::LMouseButtonParam>&) override { log.push_back("left click action"); }
    // As control classes do, it makes a drag of its kind when the left button starts dragging.
    void UpdateConditions(const RCPtr<VX::LConditionsParam>& record) override
    {
        // The bits set now but not before, masked to left dragging: current 0x80 after previous
        // 0x10 sets the mode, while 0x80 after 0x80 does not.
        if (record->current & ~record->previous & VX::kLeftDragging)
            SetDragMode(dragModeOnDrag, 0);
    }
    int32_t RequestFocus(const RCPtr<LControl>& asking) override
    {
        // The entry goes to the log of the control that is asked and names the one asking. The
        // base then decides, which may carry the request further up the tree.
        log.push_back("focus asked by " + (asking ? Narrow(asking->GetName()) : std::string("nobody")));
        return LControl::RequestFocus(asking);
    }
    int32_t OnMouseWheel(const RCPtr<VX::LPointWithModifiersParam>&) override
    {
        log.push_back(Narrow(mName) + " wheel");
        // An answer of 1, the default, lets the step travel on to the next control; 0 takes it and
        // ends the walk.
        return wheelAnswer;
    }
    int32_t OnMouseHWheel(const RCPtr<VX::LPointWithModifiersParam>&) override
    {
        log.push_back(Narrow(mName) + " hwheel");
        return wheelAnswer;
    }
    void SetFocusBoundary(bool boundary) { mFocusBoundary = boundary; }

    int32_t dragModeOnDrag = 0;
    int32_t wheelAnswer = 1;
};

// Writes down the input notifications of a control: the name, the button of a button event,
// and the point; of the left drag condition whether the button is pressed, dragging or idle.
class InputListener : public VX::LNotificationClient
{
public:
    // May be called again for the same control to add the drag condition: the threshold test does
    // so after SetUp, and still hears each event once.
    void Listen(const RCPtr<LControl>& control, bool withDragConditions)
    {
        for (const WCHAR* name : {u"NID_MOUSE_DOWN", u"NID_MOUSE_MOVE", u"NID_MOUSE_UP", u"NID_LEFT_CLICK",
                                  u"NID_MIDDLE_CLICK", u"NID_RIGHT_CLICK"})
            control->RegisterClient(RCPtr<VX::LNotificationClient>(this), name, 0);
        if (withDragConditions)
            control->RegisterClient(RCPtr<VX::LNotificationClient>(this), u"NID_LEFT_DRAG_CONDITION_CHANGE", 0);
    }
    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>&,
                             const RCPtr<VX::LNotification>& notification) override
    {
        std::string entry = Narrow(notification->GetName());
        const RCPtr<VX::LRefCountedObject>& payload = notification->GetParameter();
        // The casts pick what the payload offers, and one payload can match more than one. A
        // button event matches both the button and the point, which gives "NID_MOUSE_DOWN 1
        // 10,10"; a move has only the point, which gives "NID_MOUSE_MOVE 10,10". Pressed is tested
        // before dragging.
        if (auto conditions = RCPtr<VX::LConditionsParam>::Downcast(payload))
            entry += (conditions->current & 0x10) ? " pressed" : (conditions->current & 0x80) ? " dragging" : " idle";
        if (auto button = RCPtr<VX::LMouseButtonParam>::Downcast(payload))
            entry += " " + std::to_string(button->button);
        if (auto point = RCPtr<VX::LPointWithModifiersParam>::Downcast(payload))
            entry += " " + std::to_string(point->x) + "," + std::to_string(point->y);
        heard.push_back(entry);
    }
    Log Take()
    {
        // Swapping with an empty log hands over the entries and clears the listener, so each
        // expectation covers only what came since the previous Take.
        Log taken;
        taken.swap(heard);
        return taken;
    }
    Log heard;
};

// One tree for the tests below: `top` covers 200 by 100 at the window's origin, and `target` spans
// 20 to 70 across and 20 to 60 down. Listeners hear points relative to the control, so a press at
// window point 30,30 is heard as 10,10.
class MouseInput : public testing::Test
{
protected:
    void SetUp() override
    {
        services.active = true;
        window = new VX::LRootWindow(nullptr, &services);
        top = new Clickable(nullptr, u"top");
        window->SetRootControl(top);
        LayOut(top, {0, 0, 200, 100});
        target = new Clickable(top, u"target");
        LayOut(target, {20, 20, 50, 40});
        // The conditions are brought up to date before the listener is registered, so the setup
        // leaves no entries in its log.
        for (LControl* control : {top.Get(), target.Get()})
            control->CheckConditions();
        listener->Listen(target, false);
    }
    void TearDown() override
    {
        // The listener is unregistered while the window still holds the tree; only then are the
        // window's references released.
        target->UnregisterClientAll(listener);
        window->ReleaseInternalReferences();
    }

    // Native input at a window point, the pointer there already.
    void Move(int32_t x, int32_t y)
    {
        services.cursor = {x, y};
        window->OnMouseMove({x, y}, 0, 0);
    }
    void Press(uint32_t button, int32_t x, int32_t y)
    {
        services.cursor = {x, y};
        // The held-button mask changes before the event is sent, so code that asks the window
        // during a press finds the button down, and during a release finds it up.
        services.buttons |= button;
        window->OnMouseButton(VX::kMousePress, int32_t(button), 0, {x, y}, 0);
    }
    void Release(uint32_t button, int32_t x, int32_t y)
    {
        services.cursor = {x, y};
        services.buttons &= ~button;
        window->OnMouseButton(VX::kMouseRelease, int32_t(button), 0, {x, y}, 0);
    }
    // The pressed and dragging bits of the target's conditions.
    uint32_t ButtonState() const { return target->GetConditions() & 0x3F0; }

    TestSupport::Gui::ScriptedWindow services;
    RCPtr<VX::LRootWindow> window;
    RCPtr<Clickable> top, target;
    RCPtr<InputListener> listener{new InputListener};
};

TEST_F(MouseInput, APressAndReleaseInPlaceIsAClickOfThatButton)
{
    const struct
    {
        uint32_t button;
        const char* click;
    } cases[] = {{1, "NID_LEFT_CLICK"}, {2, "NID_MIDDLE_CLICK"}, {4, "NID_RIGHT_CLICK"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        Press(c.button, 30, 30);
        EXPECT_EQ(window->GetCaptureControl(), target);
        // Each button has its own pressed bit: button 1 gives 0x10, 2 gives 0x20 and 4 gives 0x40.
        // ButtonState masks with 0x3F0, so a dragging bit set by mistake would fail here too.
        EXPECT_EQ(ButtonState(), 0x10u * (c.button == 4 ? 4 : c.button)) << "pressed";
        Release(c.button, 30, 30);
        std::string b = std::to_string(c.button);
        // The up event is heard before the click it leads to, both at the same local point.
        EXPECT_EQ(listener->Take(), (Log{"NID_MOUSE_DOWN " + b + " 10,10", "NID_MOUSE_UP " + b + " 10,10",
                                         c.click + (" " + b + " 10,10")}));
        EXPECT_FALSE(window->GetCaptureControl());
        EXPECT_EQ(ButtonState(), 0u);
    }
    // Three buttons were clicked but the action ran once: the middle and right clicks do not reach
    // it.
    EXPECT_EQ(target->log, (Log{"left click action"}));
}

TEST_F(MouseInput, AMoveOfTheThresholdReplaysThePressPointAndIsAClickOnlyWithoutDragMode)
{
    const struct
    {
        int32_t dragMode;
        bool click;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dragMode);
        target->dragModeOnDrag = c.dragMode;
        Press(1, 30, 30);
        Move(31, 30);
        // A move of one pixel is enough to begin the drag. The control first hears a move at the
        // press point, 10,10, and then the real one at 11,10, so a drag handler starts from where
        // the button went down.
        EXPECT_EQ(listener->Take(), (Log{"NID_MOUSE_DOWN 1 10,10", "NID_MOUSE_MOVE 10,10", "NID_MOUSE_MOVE 11,10"}));
        EXPECT_EQ(ButtonState(), VX::kLeftDragging);
        Release(1, 31, 30);
        Log expected{"NID_MOUSE_UP 1 11,10"};
        // With drag mode 0 nothing was dragged, so the release still counts as a click, at the
        // release point. Mode 1, set by UpdateConditions as dragging began, suppresses it.
        if (c.click)
            expected.push_back("NID_LEFT_CLICK 1 11,10");
        EXPECT_EQ(listener->Take(), expected);
    }
}

TEST_F(MouseInput, AReleaseOutsideTheControlReachesItButIsNoClick)
{
    Press(1, 30, 30);
    // The point lies outside the target, but the capture keeps events going there, with local
    // coordinates beyond its size: 150 - 20 = 130 and 90 - 20 = 70. Hover follows the pointer, not
    // the capture.
    Move(150, 90);
    EXPECT_FALSE(target->IsHovered());
    Release(1, 150, 90);
    // The drag mode is still 0, which alone would allow a click, so it is the release point
    // outside the control that prevents one.
    EXPECT_EQ(listener->Take(), (Log{"NID_MOUSE_DOWN 1 10,10", "NID_MOUSE_MOVE 10,10", "NID_MOUSE_MOVE 130,70",
                                     "NID_MOUSE_UP 1 130,70"}));
    EXPECT_FALSE(window->GetCaptureControl());
}

TEST_F(MouseInput, TwoButtonsHeldDragTheFirstAndTheCaptureEndsWithTheLastRelease)
{
    Press(1, 30, 30);
    Press(4, 30, 30);
    Move(35, 30);
    EXPECT_EQ(ButtonState(), VX::kLeftDragging) << "the left button drags; the right one is no press any more";
    // The right button lost its pressed state when the left one began to drag, so this release
    // gives an up event and no NID_RIGHT_CLICK.
    Release(4, 35, 30);
    EXPECT_EQ(window->GetCaptureControl(), target) << "the left button is still held";
    Release(1, 35, 30);
    EXPECT_FALSE(window->GetCaptureControl());
    // The replayed press point comes once for the move, not once for each held button. The left
    // release is still a click because no drag mode was set.
    EXPECT_EQ(listener->Take(),
              (Log{"NID_MOUSE_DOWN 1 10,10", "NID_MOUSE_DOWN 4 10,10", "NID_MOUSE_MOVE 10,10", "NID_MOUSE_MOVE 15,10",
                   "NID_MOUSE_UP 4 15,10", "NID_MOUSE_UP 1 15,10", "NID_LEFT_CLICK 1 15,10"}));
}

TEST_F(MouseInput, AThresholdOf0MakesThePressADragAtOnceWithoutAReplay)
{
    listener->Listen(target, /*withDragConditions*/ true);
    ASSERT_EQ(target->SetDragThreshold(0), S_OK);
    Press(1, 30, 30);
    // The press passes through both states in a single event: the condition is first pressed and
    // then dragging, with no move between.
    EXPECT_EQ(listener->Take(), (Log{"NID_MOUSE_DOWN 1 10,10", "NID_LEFT_DRAG_CONDITION_CHANGE pressed",
                                     "NID_LEFT_DRAG_CONDITION_CHANGE dragging"}));
    Move(31, 30);
    // Dragging has already begun, so the first move comes alone, with no replay of 10,10 before
    // it.
    EXPECT_EQ(listener->Take(), (Log{"NID_MOUSE_MOVE 11,10"}));
    Release(1, 31, 30);
    // The condition goes idle after the up event and before the click, so a click handler finds
    // the drag already over.
    EXPECT_EQ(listener->Take(),
              (Log{"NID_MOUSE_UP 1 11,10", "NID_LEFT_DRAG_CONDITION_CHANGE idle", "NID_LEFT_CLICK 1 11,10"}));
}

TEST_F(MouseInput, APressGivesTheFocusWhereTheTreeAllowsItElseAsksTheParent)
{
    RCPtr<Clickable> box(new Clickable(top, u"box"));
    LayOut(box, {100, 0, 100, 100});
    RCPtr<Clickable> leaf(new Clickable(box, u"leaf"));
    // In the window the leaf spans 110 to 160 across and 10 to 60 down, so the press at 120,20
    // lands on it.
    LayOut(leaf, {10, 10, 50, 50});
    top->SetNotFocusable(false);
    // The focus request climbs from the leaf. In the second case the leaf could take the focus,
    // but its parent is not focusable, so it asks the box; the box cannot take it either and the
    // request ends at `top`. A focus boundary stops that look at the parent, and the leaf keeps
    // the focus with nobody asked.
    const struct
    {
        const char* name;
        bool leafFocusable, leafBoundary, boxFocusable;
        const char* holder; // none: no control has the focus
        Log boxLog;
    } cases[] = {
        {"a not-focusable control asks its parent", false, false, true, "box", {"focus asked by leaf"}},
        {"a focusable one under a not-focusable parent too", true, false, false, "top", {"focus asked by leaf"}},
        {"unless it is a focus boundary", true, true, false, "leaf", {}},
        {"a focusable one in a focusable parent takes it", true, false, true, "leaf", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts with no focus, so a holder left by the case before cannot satisfy the
        // check. The logs are cleared after the flags are set, which leaves in them only what the
        // press causes.
        top->KillFocus();
        box->SetNotFocusable(!c.boxFocusable);
        leaf->SetNotFocusable(!c.leafFocusable);
        leaf->SetFocusBoundary(c.leafBoundary);
        box->log.clear();
        top->log.clear();
        Press(1, 120, 20);
        Release(1, 120, 20);
        RCPtr<LControl> holder = window->GetFocusControl();
        EXPECT_EQ(holder ? Narrow(holder->GetName()) : "none", c.holder ? c.holder : "none");
        EXPECT_EQ(box->log, c.boxLog);
    }
    // A not-focusable top control has no parent to ask.
    top->KillFocus();
    top->SetNotFocusable(true);
    box->SetNotFocusable(true);
    top->log.clear();
    // 5,5 lies left of both the target and the box, so `top` itself takes the press.
    Press(1, 5, 5);
    Release(1, 5, 5);
    EXPECT_FALSE(window->GetFocusControl());
    EXPECT_EQ(top->log, (Log{"left click action"})) << "no focus request";
}

TEST_F(MouseInput, BadEventsAreRefusedAndAnUnreachableControlIgnoresInputUnlessItHoldsTheCapture)
{
    RCPtr<VX::LMouseButtonParam> none;
    // Button 3 is none of the single buttons 1, 2 and 4 and is refused just as a null record is.
    RCPtr<VX::LMouseButtonParam> third = VX::LMouseButtonParam::Create(3, {1, 1}, 0, 0, 0, 0);
    RCPtr<VX::LMouseButtonParam> left = VX::LMouseButtonParam::Create(1, {1, 1}, 0, 0, 0, 0);
    for (const RCPtr<VX::LMouseButtonParam>& bad : {none, third})
    {
        EXPECT_EQ(target->MouseDown(bad), E_INVALIDARG);
        EXPECT_EQ(target->MouseUp(bad), E_INVALIDARG);
        EXPECT_EQ(target->OnClick(bad), E_INVALIDARG);
    }
    EXPECT_EQ(target->OnLeftClick(none), E_INVALIDARG);
    EXPECT_EQ(target->MouseMove(nullptr), E_INVALIDARG);
    // The wheel answers with a plain number, so its refusal is -1 and not an HRESULT such as
    // E_INVALIDARG.
    EXPECT_EQ(target->DispatchMouseWheel(nullptr), -1);
    EXPECT_TRUE(listener->Take().empty());

    // Disabling the parent is enough to make the target unreachable. Its input is then ignored
    // with S_FALSE, which differs from the error for a bad record, and the listener hears nothing.
    top->SetEnabled(false);
    EXPECT_EQ(target->MouseDown(left), S_FALSE);
    EXPECT_EQ(target->MouseUp(left), S_FALSE);
    EXPECT_TRUE(listener->Take().empty());
    top->SetEnabled(true);

    // Disabled while it holds the capture: the release still arrives, as no click.
    Press(1, 30, 30);
    // The press was taken while everything was enabled, so the target holds the capture. The
    // release must still reach it, or the button would stay pressed and the capture would never
    // end.
    top->SetEnabled(false);
    Release(1, 30, 30);
    EXPECT_EQ(listener->Take(), (Log{"NID_MOUSE_DOWN 1 10,10", "NID_MOUSE_UP 1 10,10"}));
    EXPECT_FALSE(window->GetCaptureControl());
}

TEST_F(MouseInput, AWheelStepGoesUpTheTreeUntilAControlTakesIt)
{
    RCPtr<Clickable> box(new Clickable(top, u"box"));
    LayOut(box, {100, 0, 100, 100});
    RCPtr<Clickable> leaf(new Clickable(box, u"leaf"));
    LayOut(leaf, {10, 10, 50, 50});
    // Directions 0 and 1 go to the vertical hook and 3 to the horizontal one. In the second case
    // the box answers 0, so `top` is not asked and the dispatch returns that 0.
    const struct
    {
        int32_t direction;
        int32_t boxAnswer;
        Log asked;
    } cases[] = {
        {0, 1, {"leaf wheel", "box wheel", "top wheel"}},
        {1, 0, {"leaf wheel", "box wheel"}},
        {3, 1, {"leaf hwheel", "box hwheel", "top hwheel"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.direction);
        box->wheelAnswer = c.boxAnswer;
        leaf->log.clear();
        box->log.clear();
        top->log.clear();
        RCPtr<VX::LPointWithModifiersParam> wheel = VX::LPointWithModifiersParam::Create({120, 20}, 0, c.direction);
        EXPECT_EQ(leaf->DispatchMouseWheel(wheel), c.boxAnswer);
        // Each control logs only its own steps, so the three logs are joined from the leaf
        // upwards; a control that was not asked adds nothing.
        Log asked = leaf->log;
        asked.insert(asked.end(), box->log.begin(), box->log.end());
        asked.insert(asked.end(), top->log.begin(), top->log.end());
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(MouseInput, PastAControlThatSticksOutTheWheelGoesToWhatLiesBelowThePoint)
{
    RCPtr<Clickable> panel(new Clickable(top, u"panel"));
    LayOut(panel, {100, 0, 50, 50});
    RCPtr<Clickable> popup(new Clickable(panel, u"popup"));
    LayOut(popup, {30, 10, 40, 20}); // 130 to 170 in the window: past the panel's right edge
    // Without clipping the popup can be hit beyond its parent. At 160,20 it lies over the sibling,
    // which starts at 150, while the panel ends at 150.
    popup->SetClipToParent(false);
    RCPtr<Clickable> sibling(new Clickable(top, u"sibling"));
    LayOut(sibling, {150, 0, 50, 50});
    Log asked;
    for (Clickable* control : {popup.Get(), panel.Get(), sibling.Get(), top.Get()})
        control->log.clear();

    services.cursor = {160, 20};
    // Each control answers 1, so the step goes on. After the popup the walk skips the panel, which
    // is not under the point, and looks again for what lies there with the popup passed over. It
    // finds the sibling and goes from there to its parent, `top`.
    window->OnMouseWheel({160, 20}, 0, 0);
    EXPECT_EQ(popup->log, (Log{"popup wheel"}));
    EXPECT_TRUE(panel->log.empty()) << "the panel does not lie under the point";
    EXPECT_EQ(sibling->log, (Log{"sibling wheel"}));
    EXPECT_EQ(top->log, (Log{"top wheel"}));
    EXPECT_EQ(window->GetHoverControl(), sibling) << "what the wheel found is hovered";

    // Nothing stays passed over afterwards.
    RCPtr<LControl> found;
    VX::PointT<int32_t> local;
    // The popup is passed over only while the wheel step runs; a plain lookup at the same point
    // must find it again.
    window->GetControlAtPoint(found, {160, 20}, local, false);
    EXPECT_EQ(found, popup);
}

TEST_F(MouseInput, AControlWithoutLooksIsTransparentToHitTests)
{
    RCPtr<ProbeControl> bare = MakeControl(top, u"bare");
    LayOut(bare, {0, 0, 10, 10});
    // True here means that the point passes through the control: the one without looks answers
    // true, and the target, with its opaque look, false.
    EXPECT_TRUE(bare->HitTest({5, 5}));
    EXPECT_FALSE(target->HitTest({5, 5}));
}
}
