// A control's condition mask and the notifications of its changes, the mouse capture and the
// cursor a control shows while the pointer is over it.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/ScriptedWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace ControlTest;
using VX::LControl;

// Window services that remember the cursor they show.
class CursorWindow : public TestSupport::Gui::ScriptedWindow
{
public:
    // Hands back the cursor it replaces, as the Win32 function of that name does. That return
    // value is what a control needs to put the old cursor back later.
    HCURSOR SetCursor(HCURSOR cursor) override
    {
        HCURSOR previous = shown;
        shown = cursor;
        return previous;
    }
    HCURSOR shown = nullptr;
};

// A control whose pressed and dragging flags a test sets.
class PressableControl : public ProbeControl
{
public:
    PressableControl(const RCPtr<LControl>& parent, const VX::StringW& name) : ProbeControl(parent, name) {}
    // Writes the flag directly and tells nobody, so the mask follows only once CheckConditions is
    // called. The cases below use index 0 for left, 1 for middle and 2 for right.
    void SetPressed(int32_t index, bool pressed) { mPressed[index] = pressed; }
    void SetDragging(int32_t index, bool dragging) { mDragging[index] = dragging; }
};

// Turns a small number into a distinct handle. CursorWindow only stores and returns it, so no real
// cursor has to exist.
HCURSOR Cursor(uintptr_t value)
{
    return reinterpret_cast<HCURSOR>(value);
}

class Conditions : public testing::Test
{
protected:
    void SetUp() override
    {
        services.active = true;
        window = new VX::LRootWindow(nullptr, &services);
        top = new PressableControl(nullptr, u"top");
        box = new PressableControl(top, u"box");
        leaf = new PressableControl(box, u"leaf");
        window->SetRootControl(top);
        Place(top, {0, 0, 200, 100});
        Place(box, {0, 0, 100, 100});
        Place(leaf, {10, 10, 20, 20});
        // The masks are brought up to date before the listener is registered. In the other order
        // the changes of the setup itself would be heard by the first check of a test.
        for (LControl* control : {top.Get(), box.Get(), leaf.Get()})
        {
            control->CheckConditions();
            for (const WCHAR* name : kNames)
                control->RegisterClient(listener, name, 0);
        }
    }
    // Takes the listener off each control it was registered with, then has the window let go of
    // its internal references while the services it was given still exist.
    void TearDown() override
    {
        for (LControl* control : {top.Get(), box.Get(), leaf.Get()})
            control->UnregisterClientAll(listener);
        window->ReleaseInternalReferences();
    }

    // Names heard, without payloads.
    std::vector<std::string> Heard()
    {
        // An entry reads "leaf NID_HOVER_CONDITION_CHANGE (...)" and is cut at " (". Without that
        // mark find returns npos and the entry stays whole. Take empties the listener, so each
        // call gives what was heard since the last one.
        std::vector<std::string> names;
        for (const std::string& entry : listener->Take())
            names.push_back(entry.substr(0, entry.find(" (")));
        return names;
    }

    static constexpr const WCHAR* kNames[] = {u"NID_CONDITION_CHANGE",
                                              u"NID_HAS_FOCUS_CONDITION_CHANGE",
                                              u"NID_CONTAINS_FOCUS_CONDITION_CHANGE",
                                              u"NID_HOVER_CONDITION_CHANGE",
                                              u"NID_CAPTURE_CONDITION_CHANGE",
                                              u"NID_LEFT_DRAG_CONDITION_CHANGE",
                                              u"NID_MIDDLE_DRAG_CONDITION_CHANGE",
                                              u"NID_RIGHT_DRAG_CONDITION_CHANGE",
                                              u"NID_ENABLED_CONDITION_CHANGE",
                                              u"NID_VISIBLITY_CONDITION_CHANGE"};

    // Declared ahead of the window, which receives its address. Members are destroyed in reverse
    // order, so the services outlive the window.
    CursorWindow services;
    RCPtr<VX::LRootWindow> window;
    RCPtr<PressableControl> top, box, leaf;
    RCPtr<Listener> listener{new Listener};
};

TEST_F(Conditions, EveryStateHasItsBitAndNotification)
{
    constexpr uint32_t kBase = 0x400 | 0x800; // enabled and displayed
    ASSERT_EQ(leaf->GetConditions(), kBase);
    struct Case
    {
        const char* name;
        void (*enter)(PressableControl&);
        void (*leave)(PressableControl&);
        // The bits a state adds to the base mask; a state may add more than one.
        uint32_t bits;
        const char* notification;
    };
    // Hovering sets 0x4 and 0x1000, highlighting only 0x1000, and both report through the hover
    // notification. The capture is begun with button 0, which works with no button held and sets
    // 0x8 without a pressed bit.
    const Case cases[] = {
        {"hover", [](PressableControl& c) { c.MouseEnter(); }, [](PressableControl& c) { c.MouseLeave(); },
         0x4 | 0x1000, "NID_HOVER_CONDITION_CHANGE"},
        {"highlighted", [](PressableControl& c) { c.SetHighlighted(true); },
         [](PressableControl& c) { c.SetHighlighted(false); }, 0x1000, "NID_HOVER_CONDITION_CHANGE"},
        {"capture", [](PressableControl& c) { c.BeginCapture(0, 0, 0); },
         [](PressableControl& c) { c.ReleaseCapture(); }, 0x8, "NID_CAPTURE_CONDITION_CHANGE"},
        {"middle pressed", [](PressableControl& c) { c.SetPressed(1, true); },
         [](PressableControl& c) { c.SetPressed(1, false); }, 0x20, "NID_MIDDLE_DRAG_CONDITION_CHANGE"},
        {"right dragging", [](PressableControl& c) { c.SetDragging(2, true); },
         [](PressableControl& c) { c.SetDragging(2, false); }, 0x200, "NID_RIGHT_DRAG_CONDITION_CHANGE"},
        {"left dragging", [](PressableControl& c) { c.SetDragging(0, true); },
         [](PressableControl& c) { c.SetDragging(0, false); }, 0x80, "NID_LEFT_DRAG_CONDITION_CHANGE"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        test.enter(*leaf);
        // Needed for the flags written directly. Where the call in enter has already updated the
        // mask, this one finds no difference and sends nothing, so exactly two entries are
        // expected in either case: the general notification, then the specific one.
        leaf->CheckConditions();
        EXPECT_EQ(leaf->GetConditions(), kBase | test.bits);
        EXPECT_EQ(Heard(),
                  (std::vector<std::string>{"leaf NID_CONDITION_CHANGE", std::string("leaf ") + test.notification}));
        test.leave(*leaf);
        leaf->CheckConditions();
        EXPECT_EQ(leaf->GetConditions(), kBase);
        // Drops what leaving the state has sent, so the next case starts with an empty listener.
        listener->Take();
    }
    top->SetNotFocusable(false);
    box->SetNotFocusable(false);
    leaf->SetNotFocusable(false);
    leaf->SetFocus(true);
    // The control with the focus gets 0x1, and the container around it gets 0x2 instead.
    EXPECT_EQ(leaf->GetConditions(), kBase | 0x1);
    EXPECT_EQ(box->GetConditions(), kBase | 0x2);
}

TEST_F(Conditions, AChangeThatLeavesTheMaskAsItWasDistributesNothing)
{
    leaf->MouseEnter();
    listener->Take();
    // Hovering has already set 0x1000, the only bit highlighting would add, so the mask is the
    // same before and after.
    leaf->SetHighlighted(true);
    EXPECT_TRUE(Heard().empty());
    leaf->CheckConditions();
    EXPECT_TRUE(Heard().empty());
}

TEST_F(Conditions, HighlightingAControlThatIsNotHoveredReportsAHoverChangeOnly)
{
    leaf->SetHighlighted(true);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"leaf NID_CONDITION_CHANGE", "leaf NID_HOVER_CONDITION_CHANGE"}));
    EXPECT_FALSE(leaf->GetConditions() & 0x4);
}

TEST_F(Conditions, DisablingAContainerReportsItAndEveryDescendant)
{
    box->SetEnabled(false);
    // The container reports before its descendant, and for each control the general notification
    // comes before the specific one. "top" lies above the change and is not heard.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"box NID_CONDITION_CHANGE", "box NID_ENABLED_CONDITION_CHANGE",
                                                 "leaf NID_CONDITION_CHANGE", "leaf NID_ENABLED_CONDITION_CHANGE"}));
    // "box" and "leaf" are still disabled here and report the change of visibility all the same.
    top->SetVisible(false);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"top NID_CONDITION_CHANGE", "top NID_VISIBLITY_CONDITION_CHANGE",
                                                 "box NID_CONDITION_CHANGE", "box NID_VISIBLITY_CONDITION_CHANGE",
                                                 "leaf NID_CONDITION_CHANGE", "leaf NID_VISIBLITY_CONDITION_CHANGE"}));
}

TEST_F(Conditions, ReleasingACaptureThatIsNotThereReturns1AndSaysNothing)
{
    EXPECT_EQ(leaf->ReleaseCapture(), S_FALSE);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(Conditions, ACaptureNeedsItsButtonHeldAndAUsableControl)
{
    EXPECT_EQ(leaf->BeginCapture(1, 5, 6), S_FALSE) << "the button is not held";
    services.buttons = 1;
    EXPECT_EQ(leaf->BeginCapture(3, 5, 6), S_FALSE) << "no such button";
    EXPECT_EQ(leaf->BeginCapture(1, 5, 6), S_OK);
    EXPECT_EQ(window->GetCaptureControl(), leaf);
    // The mask 0xF8 keeps the bits 0x8 to 0x80 and leaves out the base and hover bits. Of those
    // kept, 0x8 is the capture and 0x10 comes with button 1.
    EXPECT_EQ(leaf->GetConditions() & 0xF8, 0x8u | 0x10u);
    VX::RectT<double> placed = leaf->GetRect();
    // The position of the control is added to the point passed in: a control at x = 10 turns 5
    // into 15.
    EXPECT_EQ(leaf->GetPressPoint(), (VX::PointT<double>{placed.x + 5, placed.y + 6})) << "in the parent's coordinates";
    EXPECT_EQ(leaf->BeginCapture(1, 5, 6), S_FALSE) << "captured already";
    EXPECT_EQ(leaf->ReleaseCapture(), S_OK);
    EXPECT_FALSE(window->GetCaptureControl());
    // The release clears the pressed bit together with the capture, although the services still
    // report the button as held.
    EXPECT_EQ(leaf->GetConditions() & 0xF8, 0u);
    leaf->SetEnabled(false);
    EXPECT_EQ(leaf->BeginCapture(1, 5, 6), S_FALSE) << "disabled";
}

TEST_F(Conditions, TheControlsCursorShowsWhileThePointerIsOverItAndTheOldOneComesBack)
{
    services.shown = Cursor(1);
    leaf->SetCursor(Cursor(2));
    EXPECT_EQ(services.shown, Cursor(1)) << "not hovered yet";
    leaf->MouseEnter();
    EXPECT_EQ(services.shown, Cursor(2));
    leaf->MouseLeave();
    EXPECT_EQ(services.shown, Cursor(1));

    // A capture keeps the cursor until it ends, even with the pointer elsewhere.
    services.buttons = 1;
    leaf->MouseEnter();
    leaf->BeginCapture(1, 0, 0);
    leaf->MouseLeave();
    // Leaving does not restore the cursor while the capture lasts; the release does it, since the
    // pointer is gone by then.
    EXPECT_EQ(services.shown, Cursor(2));
    leaf->ReleaseCapture();
    EXPECT_EQ(services.shown, Cursor(1));

    // Set while hovered, it shows at once.
    leaf->MouseEnter();
    // The cursor to restore is the one found on entering. Changing the control's cursor from 2 to
    // 3 in between must not overwrite it, or leaving would bring back 2 instead of 1.
    leaf->SetCursor(Cursor(3));
    EXPECT_EQ(services.shown, Cursor(3));
    leaf->MouseLeave();
    EXPECT_EQ(services.shown, Cursor(1));
}
}
