// The root window on scripted native windows: invalidation, size limits, installing the root
// control and its hot keys, input routing, hover and tool tips, text input, drag and drop, and
// Tab across windows.
#include "ZIZizuzorir/Application/RootWindow.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"

#include "tests/support/Gui/ScriptedWindow.h"
#include "tests/support/Gui/TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using TestSupport::Gui::ScriptedWindow;
using TestSupport::Gui::TestApplication;
using Log = std::vector<std::string>;
using Point = VX::PointT<int32_t>;
template <class T>
using RCPtr = VX::RCPtr<T>;

// A control that writes down the input it receives.
class InputControl : public VX::LControl
{
public:
    // The log is kept by reference and shared by the controls of a test, so one list shows the
    // order of calls across controls. It has to outlive them.
    InputControl(const VX::StringW& name, Log& log) : VX::LControl(nullptr, name), mLog(log) {}

    int32_t MouseEnter() override
    {
        Write("enter");
        return 0;
    }
    int32_t MouseLeave() override
    {
        Write("leave");
        return 0;
    }
    int32_t MouseMove(const RCPtr<VX::LPointWithModifiersParam>& move) override
    {
        Write("move " + std::to_string(move->x) + "," + std::to_string(move->y));
        return 0;
    }
    // "click" appears when pressWord is set, which the tests use to follow the double click flag:
    // a flagged left press on `a` at 10,10 reads "a down 1 click at 10,10".
    int32_t MouseDown(const RCPtr<VX::LMouseButtonParam>& press) override
    {
        Write("down " + std::to_string(press->button) + (press->pressWord ? " click" : "") + " at " +
              std::to_string(press->x) + "," + std::to_string(press->y));
        return 0;
    }
    int32_t MouseUp(const RCPtr<VX::LMouseButtonParam>& release) override
    {
        Write("up " + std::to_string(release->button) + (release->pressWord ? " click" : ""));
        return 0;
    }
    // Returning 0 says the wheel was used and 1 passes it on. With the default of false the window
    // goes on to offer the wheel to the focus control.
    int32_t MouseWheel(const RCPtr<VX::LPointWithModifiersParam>& wheel) override
    {
        Write("wheel " + std::to_string(wheel->detail));
        return handlesWheel ? 0 : 1;
    }
    bool KillFocus() override
    {
        Write("kill focus");
        return true;
    }
    // Writes the request down instead of making a tip, so the tests can place showing and hiding
    // among the enter, leave and move lines.
    HRESULT CreateToolTip(bool show) override
    {
        Write(show ? "tip on" : "tip off");
        return S_OK;
    }
    // Sets the inherited fields directly and logs nothing. An empty text with `useParent` set
    // makes the control show the tip of its parent, which may in turn take it from its own.
    void SetToolTip(const VX::StringW& text, bool useParent)
    {
        mToolTipText = text;
        mUseParentToolTip = useParent;
    }
    void SetAsksForTextInput(bool asks) { mAsksForTextInput = asks; }
    // Logs how many names are offered, 0 for null, so that a test sees both that the control was
    // asked and what with.
    bool CanDrop(const RCPtr<VX::DragData>& names) override
    {
        Write("can drop " + std::to_string(names ? names->GetCount() : 0));
        return takesDrops;
    }
    // 0 means the files were taken and 1 that they were not, the same values the window's own
    // Drop() gives back.
    int32_t Drop(const RCPtr<VX::DragData>&) override
    {
        Write("drop");
        return takesDrops ? 0 : 1;
    }

    bool handlesWheel = false;
    bool takesDrops = false;

private:
    // Prefixes the control's name, copying it unit by unit into a narrow string; that keeps the
    // text intact only for ASCII names, which all tests here use.
    void Write(const std::string& what)
    {
        mLog.push_back(std::string(GetName().GetString(), GetName().GetString() + GetName().GetLength()) + " " + what);
    }
    Log& mLog;
};

// A root window whose hit test finds the control the test puts under the pointer.
class RoutingWindow : public VX::LRootWindow
{
public:
    explicit RoutingWindow(VX::IWindowOSServices* services) : VX::LRootWindow(nullptr, services) {}

    using VX::LRootWindow::GetControlAtPoint;

    // Ignores the point asked for and answers 3,4 as the local position. The coordinates in a log
    // line therefore tell the route: 3,4 came through this hit test, while the window's own
    // numbers, such as 10,10, went straight to a capture control. The hover changes only when the
    // caller asks for it, and that is where the "enter" and "leave" lines come from.
    void GetControlAtPoint(RCPtr<VX::LControl>& control, Point, Point& local, bool updateHover) override
    {
        control = underPointer;
        local = {3, 4};
        if (updateHover)
            SetHoverControl(control);
    }

    // Null stands for a pointer over no control.
    RCPtr<VX::LControl> underPointer;
};

// Sets up one active window with the root control `root` and its two children `a` and `b`, all
// writing to one log. A test chooses what lies under the pointer through `underPointer`, calls the
// window's handlers directly and compares the log or what the scripted native window recorded.
class RootWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Buttons are passed on only while the native window is active, so the input tests need
        // this as their starting point.
        native.active = true;
        window = new RoutingWindow(&native);
        window->SetDistributor(window);
        window->SetRootControl(root);
        a->SetParent(root);
        b->SetParent(root);
        log.clear();
        VX::RectList installed; // the whole window, repainted for the new root control
        window->TakeDirtyRegion(installed);
        native.invalidated.clear();
    }
    void TearDown() override { window->ReleaseInternalReferences(); }

    // Declared before `window`, which is given its address, so that it is destroyed after it. In
    // the same way `log` comes before the controls that refer to it.
    ScriptedWindow native;
    RCPtr<RoutingWindow> window;
    Log log;
    RCPtr<InputControl> root{new InputControl(u"root", log)};
    RCPtr<InputControl> a{new InputControl(u"a", log)};
    RCPtr<InputControl> b{new InputControl(u"b", log)};
};

// The input is left, top, width and height, the recorded region four edges. In the 200 by 100
// window {190, 90, 20, 20} would end at 210,110 and is cut to 200,100; {-10, -10, 15, 12} ends at
// 5,2 and starts at 0,0 after the cut. A rectangle starting at x = 200 is already outside, and one
// of zero width records nothing.
TEST_F(RootWindowTest, InvalidationRecordsOnlyWhatLiesInsideTheWindow)
{
    struct Case
    {
        VX::RectT<int32_t> rect;
        std::vector<int32_t> recorded; // left, top, right, bottom; empty: nothing
    };
    for (const Case& c : {Case{{5, 5, 10, 10}, {5, 5, 15, 15}}, Case{{190, 90, 20, 20}, {190, 90, 200, 100}},
                          Case{{-10, -10, 15, 12}, {0, 0, 5, 2}}, Case{{-10, -10, 5, 5}, {}},
                          Case{{200, 0, 10, 10}, {}}, Case{{10, 10, 0, 5}, {}}})
    {
        native.invalidated.clear();
        window->InvalidateRect(c.rect);
        VX::RectList region;
        // Taking the region also empties it, so the next case does not see the rectangle of this
        // one.
        window->TakeDirtyRegion(region);
        VX::EdgeRect bounds;
        if (c.recorded.empty())
        {
            EXPECT_TRUE(region.IsEmpty());
            EXPECT_TRUE(native.invalidated.empty()) << "the native window is not invalidated either";
            continue;
        }
        ASSERT_TRUE(region.GetBounds(&bounds));
        EXPECT_EQ((std::vector<int32_t>{bounds.left, bounds.top, bounds.right, bounds.bottom}), c.recorded);
        ASSERT_EQ(native.invalidated.size(), 1u);
        // The native window gets the clipped rectangle too, as a size again: edges 190 to 200 give
        // a width of 10.
        EXPECT_EQ(native.invalidated[0],
                  (VX::RectT<int32_t>{c.recorded[0], c.recorded[1], c.recorded[2] - c.recorded[0],
                                      c.recorded[3] - c.recorded[1]}));
    }
}

// The result tells whether the size was changed: 0,0 is raised to 1,1 and gives true, while 30,20
// stays and gives false.
TEST_F(RootWindowTest, AProposedSizeOfNothingBecomesOnePixel)
{
    window->SetRootControl(nullptr);
    Point size{0, 0};
    EXPECT_TRUE(window->ConstrainClientSize(size));
    EXPECT_EQ(size, (Point{1, 1}));
    size = {30, 20};
    EXPECT_FALSE(window->ConstrainClientSize(size));
}

TEST_F(RootWindowTest, RemovingTheRootControlClosesItEmptiesTheHotKeysAndLeavesNoFocus)
{
    // Bound by hand and not from a string table, so the test shows that removal clears the whole
    // map and not just what the root control brought.
    window->GetHotKeys()->hotKeyMap.AddBinding(VX::KeyCode::FromString(u"Ctrl+VKEY_S"), u"NID_SAVE");
    // The focus lies on a child, so it must be dropped along with the tree and not only when the
    // root control itself has it.
    window->SetFocusControl(a);
    EXPECT_EQ(window->SetRootControl(nullptr), S_OK);
    EXPECT_EQ(window->GetRootControl(), nullptr);
    EXPECT_EQ(root->GetControlWindow(), nullptr) << "closed: detached from the window";
    EXPECT_EQ(window->GetFocusControl(), nullptr);
    EXPECT_FALSE(window->GetHotKeys()->hotKeyMap.Contains(u"NID_SAVE"));
}

TEST_F(RootWindowTest, OfGivesTheRootWindowOfAControlsTreeAndNullForALooseControl)
{
    EXPECT_EQ(VX::LRootWindow::Of(*root).Get(), window.Get());
    EXPECT_EQ(VX::LRootWindow::Of(*a).Get(), window.Get()) << "a child: through its top-most ancestor";
    RCPtr<InputControl> loose(new InputControl(u"loose", log));
    EXPECT_FALSE(VX::LRootWindow::Of(*loose));
}

TEST_F(RootWindowTest, ButtonsReachTheControlUnderThePointerOnlyWhileTheWindowIsActive)
{
    window->underPointer = a;
    // The same point as the presses below. With the cursor elsewhere the window would send a move
    // first and the log would hold an extra line.
    native.cursor = {10, 10};
    native.active = false;
    window->OnMouseButton(VX::kMousePress, 1, 0, {10, 10}, 0);
    EXPECT_TRUE(log.empty()) << "a press on a window that is not active";

    native.active = true;
    window->OnMouseButton(VX::kMousePress, 1, 0, {10, 10}, 0);
    // The hit test sets the hover before the press is delivered, hence "enter" first. The press
    // alone sets no capture, as the release below shows.
    EXPECT_EQ(log, (Log{"a enter", "a down 1 at 3,4"}));
    log.clear();
    window->OnMouseButton(VX::kMouseRelease, 1, 0, {10, 10}, 0);
    EXPECT_TRUE(log.empty()) << "a release without a capture control reaches none";
    window->OnMouseButton(VX::kMousePress, 8, 0, {10, 10}, 0);
    EXPECT_TRUE(log.empty()) << "no such button";

    // A double click carries its flag to the press and to the release that follows, only.
    window->SetCapture(a);
    window->OnMouseButton(VX::kMouseDoubleClick, 1, 0, {10, 10}, 0);
    window->OnMouseButton(VX::kMouseRelease, 1, 0, {10, 10}, 0);
    window->OnMouseButton(VX::kMouseRelease, 1, 0, {10, 10}, 0);
    // The captured control gets the window's 10,10 and not the hit test's 3,4. The first release
    // uses up the double click flag, so the second one is plain.
    EXPECT_EQ(log, (Log{"a down 1 click at 10,10", "a up 1 click", "a up 1"}));
}

TEST_F(RootWindowTest, AButtonElsewhereMovesThePointerThereFirst)
{
    window->underPointer = a;
    // Differs from the press point 10,10, so the window catches up with a move before it delivers
    // the button.
    native.cursor = {0, 0};
    window->OnMouseButton(VX::kMousePress, 4, 0, {10, 10}, 0);
    EXPECT_EQ(log, (Log{"a enter", "a move 3,4", "a down 4 at 3,4"}));
}

TEST_F(RootWindowTest, AWheelTheControlUnderThePointerLeavesGoesToTheFocusControl)
{
    window->underPointer = a;
    window->SetFocusControl(b);
    window->OnMouseWheel({10, 10}, 0, 1);
    // `a` returns 1 for the wheel, so `b`, which has the focus, is offered it next. Once `a`
    // returns 0 below, the wheel stops there.
    EXPECT_EQ(log, (Log{"a enter", "a wheel 1", "b wheel 1"}));
    log.clear();
    a->handlesWheel = true;
    window->OnMouseWheel({10, 10}, 0, 0);
    EXPECT_EQ(log, (Log{"a wheel 0"}));
}

TEST_F(RootWindowTest, HoveringAnotherControlDuringACaptureClearsTheHoverAndHidesTheToolTip)
{
    a->SetToolTip(u"A", false);
    window->underPointer = a;
    window->OnMouseMove({10, 10}, 0, 0);
    window->SetCapture(a);
    log.clear();
    window->underPointer = b;
    window->OnMouseMove({20, 20}, 0, 0);
    // The hover becomes null and not `b`: during a capture no other control is entered, which is
    // also why the log has no "b enter".
    EXPECT_EQ(window->GetHoverControl(), nullptr);
    EXPECT_EQ(window->GetToolTipControl(), nullptr);
    EXPECT_EQ(log, (Log{"a tip off", "a leave", "a move 20,20"})) << "the capture control still follows the pointer";
}

// The tool tip shown follows the pointer to the control whose text it is: a control without
// text of its own shows its parent's when it uses it, and nothing else.
TEST_F(RootWindowTest, TheToolTipShownIsTheOneOfTheControlWhoseTextItIs)
{
    RCPtr<InputControl> inheriting(new InputControl(u"inheriting", log));
    RCPtr<InputControl> plain(new InputControl(u"plain", log));
    RCPtr<InputControl> deep(new InputControl(u"deep", log)); // under `inheriting`, uses its
    inheriting->SetParent(a);
    plain->SetParent(a);
    deep->SetParent(inheriting);
    a->SetToolTip(u"A", false);
    inheriting->SetToolTip(u"", true);
    deep->SetToolTip(u"", true);
    b->SetToolTip(u"", true); // its parent, the root, has no text
    log.clear();
    struct Case
    {
        RCPtr<InputControl> hovered;
        Log expected;
    };
    // The cases build on each other, each starting from the hover the one before left, so their
    // order matters. `deep` finds its text two levels up, in `a`, and it is `a` that is told to
    // show it. Moving on to `inheriting` and then `a` keeps the same owner, so no tip line
    // appears; `plain` has no tip, so `a` is told to hide its own before the leave and enter
    // lines.
    for (const Case& c :
         {Case{deep, {"a tip on", "deep enter", "deep move 3,4"}},
          Case{inheriting, {"deep leave", "inheriting enter", "inheriting move 3,4"}}, // the same tip stays
          Case{a, {"inheriting leave", "a enter", "a move 3,4"}},
          Case{plain, {"a tip off", "a leave", "plain enter", "plain move 3,4"}},
          Case{inheriting, {"a tip on", "plain leave", "inheriting enter", "inheriting move 3,4"}},
          Case{b, {"a tip off", "inheriting leave", "b enter", "b move 3,4"}}})
    {
        log.clear();
        window->underPointer = c.hovered;
        window->OnMouseMove({10, 10}, 0, 0);
        EXPECT_EQ(log, c.expected);
    }

    // Input hides the tool tip shown.
    window->underPointer = a;
    window->OnMouseMove({10, 10}, 0, 0);
    native.cursor = {10, 10};
    window->SetFocusControl(a);
    log.clear();
    window->OnMouseButton(VX::kMousePress, 1, 0, {10, 10}, 0);
    window->OnMouseWheel({10, 10}, 0, 0);
    window->OnKey(new VX::LKeyParam(VX::KeyCode::FromString(u"VKEY_A")));
    // Press, wheel and key each send "tip off", even with the tip already hidden. "wheel 0" comes
    // twice because `a` declines it as the control under the pointer and is then offered it again
    // as the focus control. The key adds no line of its own, since InputControl logs no keys.
    EXPECT_EQ(log, (Log{"a tip off", "a down 1 at 3,4", "a tip off", "a wheel 0", "a wheel 0", "a tip off"}));
}

// Every drag starts afresh; over no control nothing takes the files, and a drop there is not
// taken.
TEST_F(RootWindowTest, EveryDragStartsFromAClearedState)
{
    RCPtr<VX::DragData> names(new VX::DragData);
    names->Add(u"/tmp/a.wav");
    a->takesDrops = true;
    window->SetDragData(names);
    window->underPointer = a;
    EXPECT_TRUE(window->DragOver({10, 10}));
    // Still over `a`, so the answer of the first call is used again; the log below holds a single
    // "can drop 1".
    EXPECT_TRUE(window->DragOver({11, 10}));
    EXPECT_EQ(window->Drop(), 0);
    EXPECT_EQ(log, (Log{"a can drop 1", "a drop"})) << "asked once per control";

    // The next drag asks again, even over the same control.
    log.clear();
    // Turned round so that an answer kept from the drag before would show up as true.
    a->takesDrops = false;
    window->SetDragData(names);
    EXPECT_FALSE(window->DragOver({10, 10}));
    EXPECT_EQ(log, (Log{"a can drop 1"}));

    // Over no control: no answer kept, nothing dropped.
    log.clear();
    a->takesDrops = true;
    window->SetDragData(names);
    EXPECT_TRUE(window->DragOver({10, 10}));
    window->underPointer = nullptr;
    // Leaving `a` forgets its yes. The drop that follows returns 1 and `a` hears nothing of it,
    // though it would have taken the files.
    EXPECT_FALSE(window->DragOver({300, 10}));
    EXPECT_EQ(window->Drop(), 1);
    EXPECT_EQ(log, (Log{"a can drop 1"}));
}

// The window's hot keys are the "GHK." entries of the root control's own copy of its
// descriptor's string table; a bound key becomes a notification of the window.
TEST_F(RootWindowTest, TheRootControlsStringTableGivesTheWindowItsHotKeys)
{
    // An entry with a text for English only.
    auto english = [](const char16_t* text) { return VX::LStringTable::Entry{{}, {{VX::kLcidEnglish, text}}}; };
    RCPtr<VX::LControlDescriptor> descriptor(new VX::LControlDescriptor(u"Framework.Panel", u"main", u"", u"App"));
    descriptor->mStringTable =
        VX::LStringTable::Create({{u"GHK.NID_SAVE", english(u"Ctrl+VKEY_S")}, {u"LHK.NID_LOCAL", english(u"VKEY_F5")}});
    RCPtr<InputControl> main(new InputControl(u"main", log));
    // Done before the control is installed, because SetRootControl() is where the window takes its
    // hot keys from the table.
    main->InitStringTable(*descriptor);
    ASSERT_NE(main->GetStringTable(), nullptr);
    EXPECT_NE(main->GetStringTable(), descriptor->mStringTable) << "a copy of its own";
    EXPECT_EQ(main->GetStringTable()->Compare(descriptor->mStringTable.Get()), 0);

    window->SetRootControl(main);
    EXPECT_TRUE(window->GetHotKeys()->hotKeyMap.Contains(u"NID_SAVE"));
    EXPECT_FALSE(window->GetHotKeys()->hotKeyMap.Contains(u"NID_LOCAL"));
    // 0 means the key was bound and handled, 1 that the map does not know it.
    EXPECT_EQ(window->GetHotKeys()->HandleKey(VX::KeyCode::FromString(u"Ctrl+VKEY_S")), 0);
    EXPECT_EQ(window->GetHotKeys()->HandleKey(VX::KeyCode::FromString(u"VKEY_F5")), 1);

    window->SetRootControl(nullptr);
    EXPECT_FALSE(window->GetHotKeys()->hotKeyMap.Contains(u"NID_SAVE"));
    RCPtr<InputControl> bare(new InputControl(u"bare", log));
    RCPtr<VX::LControlDescriptor> withoutTable(new VX::LControlDescriptor(u"Framework.Panel", u"bare", u"", u"App"));
    // A descriptor without a table leaves the control without one, and installing such a control
    // must work and simply give no hot keys.
    bare->InitStringTable(*withoutTable);
    EXPECT_EQ(bare->GetStringTable(), nullptr);
    window->SetRootControl(bare);
    EXPECT_FALSE(window->GetHotKeys()->hotKeyMap.Contains(u"NID_SAVE"));
}

// Text input ends for any control; it starts only for a control that asks for it.
TEST_F(RootWindowTest, TheNativeWindowHearsOfTextInputOnlyForControlsThatAskForIt)
{
    // Only `b` asks, so of the three starts below just one reaches the native window. Both ends
    // do, for `a`, which never asked, and for no control at all. The 7 is passed through
    // unchanged.
    b->SetAsksForTextInput(true);
    struct Case
    {
        bool active;
        RCPtr<VX::LControl> control;
        std::vector<std::pair<bool, int32_t>> notices;
    };
    for (const Case& c : {Case{true, b, {{true, 7}}}, Case{true, a, {}}, Case{true, nullptr, {}},
                          Case{false, a, {{false, 7}}}, Case{false, nullptr, {{false, 7}}}})
    {
        native.textInputNotices.clear();
        window->SetTextInputActive(c.active, c.control, 7);
        EXPECT_EQ(native.textInputNotices, c.notices);
    }
}

TEST(RootWindowFocus, TabWrapsInsideOneWindowAndActivatesTheOtherOfTwo)
{
    RCPtr<TestApplication> app(new TestApplication);
    Log log;
    ScriptedWindow firstNative, secondNative;
    firstNative.active = true;
    RCPtr<RoutingWindow> first(new RoutingWindow(&firstNative)), second(new RoutingWindow(&secondNative));
    RCPtr<InputControl> root(new InputControl(u"root", log));
    first->SetRootControl(root);
    app->AddRootWindow(first);
    RCPtr<VX::LKeyParam> tab(new VX::LKeyParam(VX::KeyCode::FromString(u"VKEY_TAB")));
    RCPtr<VX::LKeyParam> shiftTab(new VX::LKeyParam(VX::KeyCode::FromString(u"Shift+VKEY_TAB")));

    // The second window exists but has not been added to the application, so it is no candidate
    // for the focus and gets no request.
    first->MoveFocusToNextWindow(tab);
    EXPECT_EQ(log, (Log{"root kill focus"})) << "one window: the focus wraps inside it";
    EXPECT_EQ(secondNative.focusRequests, 0);

    app->AddRootWindow(second);
    struct Case
    {
        RCPtr<VX::LKeyParam> key;
        bool otherActive;
        int requests;
    };
    // With two windows either direction leads to the other one, so Tab and Shift+Tab both make one
    // request. A window that is already active is not asked again.
    for (const Case& c : {Case{tab, false, 1}, Case{shiftTab, false, 1}, Case{tab, true, 0}})
    {
        secondNative.focusRequests = 0;
        secondNative.active = c.otherActive;
        first->MoveFocusToNextWindow(c.key);
        EXPECT_EQ(secondNative.focusRequests, c.requests);
    }
    // The other window is made inactive and its count reset, just as in the first case above,
    // which gave one request; the modal state alone makes the difference.
    firstNative.modal = true;
    secondNative.active = false;
    secondNative.focusRequests = 0;
    first->MoveFocusToNextWindow(tab);
    EXPECT_EQ(secondNative.focusRequests, 0) << "not out of a modal loop";

    app->RemoveRootWindow(first.Get());
    app->RemoveRootWindow(second.Get());
    first->ReleaseInternalReferences();
    second->ReleaseInternalReferences();
}
}
