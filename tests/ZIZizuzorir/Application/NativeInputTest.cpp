// The native window's input on an Xvfb of its own: keys, characters and wheels as the root
// control receives them, the mouse capture that follows the pointer over the client area, and a
// hovered control's look and cursor. Real X input (XTest) where the X server decides what
// happens; posted messages where a value no device gives is needed (wheel deltas, frames).
#include "tests/ZIZizuzorir/ControlBase/ControlScene.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/TestApplication.h"

#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Capture.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowGeometry.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace TestSupport::Gui;
using ControlTest::ProbeControl;
using VX::KeyCode;

// Opaque ARGB, the form captured pixels are compared in. AddSolidLook gets the low 24 bits only.
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kOrange = 0xFFFF8000u;

// The root control: writes down the input it receives; a press takes the capture for its button.
class InputRecorder : public ProbeControl
{
public:
    InputRecorder() : ProbeControl(nullptr, u"recorder") {}
    int32_t MouseDown(const RCPtr<VX::LMouseButtonParam>& press) override
    {
        log.push_back("down " + std::to_string(press->button));
        pressModifiers = press->modifiers;
        heldButtons = press->heldButtons;
        BeginCapture(press->button, press->x, press->y);
        return 0;
    }
    // Leaves the capture taken by MouseDown alone, so the log shows when something else ends it.
    int32_t MouseUp(const RCPtr<VX::LMouseButtonParam>& release) override
    {
        log.push_back("up " + std::to_string(release->button));
        return 0;
    }
    // The detail is a direction, not a number of notches: 1 for a positive delta and 0 for a
    // negative one. The horizontal wheel uses 3 and 2 in the same way.
    int32_t MouseWheel(const RCPtr<VX::LPointWithModifiersParam>& wheel) override
    {
        log.push_back("wheel " + std::to_string(wheel->detail));
        return 0;
    }
    int32_t MouseHWheel(const RCPtr<VX::LPointWithModifiersParam>& wheel) override
    {
        log.push_back("hwheel " + std::to_string(wheel->detail));
        return 0;
    }
    // Presses, characters and releases all arrive here, and only the KeyCode tells them apart.
    int32_t KeyDown(const RCPtr<VX::LKeyParam>& key) override
    {
        keys.push_back(key->key);
        return 0;
    }
    int32_t ReleaseCapture() override
    {
        // Tested before the base class ends the capture, and written only if there was one, so a
        // needless release leaves no trace in the log.
        if (mCaptured)
            log.push_back("capture ends");
        return ProbeControl::ReleaseCapture();
    }
    std::vector<KeyCode> keys;
    // Both fields are overwritten by each press, so they describe the latest one.
    uint32_t pressModifiers = 0;
    int32_t heldButtons = 0;
};

// A child shown in its grey look, in its orange one while the pointer is over it.
class HoverSpot : public ProbeControl
{
public:
    // The order of these calls fixes the indices used in UpdateConditions: 0 is grey and 1 is
    // orange, which starts hidden.
    HoverSpot(const RCPtr<VX::LControl>& parent) : ProbeControl(parent, u"spot")
    {
        ControlTest::AddSolidLook(RCPtr<VX::LControl>(this), kGrey & 0xFFFFFF);
        ControlTest::AddSolidLook(RCPtr<VX::LControl>(this), kOrange & 0xFFFFFF, /*shown*/ false);
    }
    void UpdateConditions(const RCPtr<VX::LConditionsParam>& record) override
    {
        // The exclusive or keeps the bits that changed, so a change of other conditions does not
        // touch the look.
        if ((record->previous ^ record->current) & VX::kHoverOrHighlighted)
            SetLookIndex((record->current & VX::kHoverOrHighlighted) ? 1 : 0);
    }
};

// Gives each test an active window with the recorder as its focused root control, the hover spot
// inside it, and a second window beside it. Screen coordinates are client coordinates plus 100 for
// the first window.
class NativeInput : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new TestApplication;
        app->Start();
        // Left, top, right and bottom on the screen: this window ends at x 400 and the other
        // starts at 500, so x 450 is over neither. LayOut below takes a position and a size
        // instead.
        window = TestWindow::Create({100, 100, 400, 300}, u"input", WS_POPUP | WS_VISIBLE, nullptr);
        other = TestWindow::Create({500, 100, 700, 300}, u"other", WS_POPUP | WS_VISIBLE, nullptr);
        ASSERT_TRUE(window && other);
        // The recorder must accept the focus, or SetFocus further down could not make it the
        // control that gets the keys.
        recorder->SetNotFocusable(false);
        ControlTest::AddSolidLook(recorder, 0xFFFFFF);
        window->SetRootControl(recorder);
        ControlTest::LayOut(recorder, {0, 0, 300, 200});
        spot = new HoverSpot(recorder);
        ControlTest::LayOut(spot, {200, 100, 50, 50});
        spot->CheckConditions();
        ::SetActiveWindow(window->m_hWnd);
        PumpMessages();
        ASSERT_EQ(::GetActiveWindow(), window->m_hWnd);
        recorder->SetFocus(true);
        ASSERT_EQ(window->GetRootWindow()->GetFocusControl(), recorder);
        // Input caused by the setup itself must not count in a test. Only the log is cleared here,
        // not the keys.
        recorder->log.clear();
    }

    void TearDown() override
    {
        // Either pointer can still be null if the setup stopped at a failed assertion.
        for (TestWindow* each : {window, other})
            if (each)
                each->DestroyWindow();
        PumpMessages();
    }

    // Pumps first so that input still under way is delivered, then empties the recorder's log by
    // the swap. Each call therefore returns only what happened since the one before.
    std::vector<std::string> Log()
    {
        PumpMessages();
        std::vector<std::string> log;
        log.swap(recorder->log);
        return log;
    }

    // Takes screen coordinates. A failed assertion in here leaves this helper only, and the
    // calling test goes on.
    void MoveTo(int x, int y)
    {
        ASSERT_TRUE(Platform::MovePointer(x, y));
        PumpMessages();
    }

    // Each coordinate keeps its low 16 bits, so -10 is packed as 0xFFF6 and reads back as -10 when
    // taken as signed. Wheel messages carry screen coordinates here, move messages client ones.
    LPARAM At(int x, int y) { return MAKELPARAM(static_cast<uint32_t>(x), static_cast<uint32_t>(y)); }

    RCPtr<TestApplication> app;
    TestWindow* window = nullptr; // the window objects go with their windows
    TestWindow* other = nullptr;
    RCPtr<InputRecorder> recorder{new InputRecorder};
    RCPtr<HoverSpot> spot;
};

TEST_F(NativeInput, ControlLevelInputReachesTheControlOfAPathByEitherRoute)
{
    for (InputRoute route : {InputRoute::Posted, InputRoute::XTest})
    {
        SCOPED_TRACE(route == InputRoute::Posted ? "posted" : "XTest");
        ControlInput input(window->m_hWnd, recorder, route);
        EXPECT_EQ(input.Find("spot"), spot);
        EXPECT_FALSE(input.Find("spot/none"));
        EXPECT_FALSE(input.Click("none"));

        ASSERT_TRUE(input.Click("spot", 1, {5, 7}));
        // The point given to Click is relative to the control of the path, not to the window.
        EXPECT_EQ(spot->log, std::vector<std::string>{"spot down at 5,7"});
        spot->log.clear();
        // An empty path means the recorder itself, and 4 is the right button.
        ASSERT_TRUE(input.Click("", 4));
        ASSERT_TRUE(input.Wheel("", -1));
        ASSERT_TRUE(input.Wheel("", 1, /*horizontal*/ true));
        EXPECT_EQ(Log(), (std::vector<std::string>{"down 4", "up 4", "wheel 0", "hwheel 3"}));
        ASSERT_TRUE(input.DoubleClick(""));
        std::vector<std::string> log = Log();
        // Only the presses are counted, so other entries around them do not matter.
        EXPECT_EQ(std::count(log.begin(), log.end(), "down 1"), 2) << ::testing::PrintToString(log);
        input.Step(1000);

        recorder->keys.clear();
        ASSERT_TRUE(input.Key('B', true));
        ASSERT_TRUE(input.Key('B', false));
        ASSERT_TRUE(input.Type("c"));
        ASSERT_FALSE(recorder->keys.empty());
        EXPECT_EQ(recorder->keys.front(), KeyCode('B', true, false, 0));
        // The WCHAR cast picks the constructor for a character; the key B above is a virtual key.
        // The count must be exactly one, but other key events may stand around it.
        EXPECT_TRUE(std::count(recorder->keys.begin(), recorder->keys.end(), KeyCode(WCHAR('c'), 0)) == 1)
            << ::testing::PrintToString(recorder->keys.size());
        // The modifier flags and held buttons a press carries (held keys are real only in X).
        if (route == InputRoute::XTest)
        {
            ASSERT_TRUE(input.Key(VK_SHIFT, true) && input.Key(VK_CONTROL, true));
            ASSERT_TRUE(input.Press("", 4));
            // The right button is still down at this press, so the held buttons are 1 + 4 = 5.
            ASSERT_TRUE(input.Press("", 1));
            // The mask takes in the Alt bit 0x40 as well, so the comparison also proves that Alt
            // is not reported. Flags outside the mask are not looked at.
            EXPECT_EQ(recorder->pressModifiers & 0x49u, 0x09u) << "Control and Shift, not Alt";
            EXPECT_EQ(recorder->heldButtons, 5) << "left and right";
            ASSERT_TRUE(input.Release("", 1) && input.Release("", 4));
            ASSERT_TRUE(input.Key(VK_CONTROL, false) && input.Key(VK_SHIFT, false));
        }
        // The recorder keeps the capture its presses take; the next route starts without it.
        recorder->ReleaseCapture();
        // Throws away the entry that the release of the capture has just written.
        Log();
    }
}

TEST_F(NativeInput, WheelDeltasAccumulateToWholeNotchesOneEventAMessage)
{
    struct Case
    {
        UINT message;
        int delta;
        std::vector<std::string> events;
    };
    // The rows depend on their order, because the rest of one message is carried to the next. A
    // notch is 120: 60 + 60 gives one event, and -119 + 118 leaves -1, to which -119 adds up to
    // -120 and gives one backwards.
    const Case cases[] = {
        {WM_MOUSEWHEEL, 240, {"wheel 1"}}, // two notches, one event, nothing left
        {WM_MOUSEWHEEL, 60, {}},
        {WM_MOUSEWHEEL, 60, {"wheel 1"}},
        {WM_MOUSEWHEEL, -119, {}},
        {WM_MOUSEWHEEL, 118, {}}, // -1 left over
        {WM_MOUSEWHEEL, -119, {"wheel 0"}},
        {WM_MOUSEHWHEEL, 120, {"hwheel 3"}},
        {WM_MOUSEHWHEEL, -120, {"hwheel 2"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.delta));
        // The delta travels in the high word of wParam as 16 bits, so -119 is sent as 0xFF89.
        window->PostMessage(test.message, MAKEWPARAM(0, static_cast<uint32_t>(test.delta)), At(150, 150));
        EXPECT_EQ(Log(), test.events);
    }
}

TEST_F(NativeInput, KeysCarryTheirPreviousStateAndModifiersAndAltF4StaysWithTheWindow)
{
    ASSERT_TRUE(Platform::TypeKey('A'));
    PumpMessages();
    // One typed key gives three events: the press, the character, which is a small a since Shift
    // is up, and the release, whose previous state is down.
    EXPECT_EQ(recorder->keys, (std::vector<KeyCode>{KeyCode('A', true, false, 0), KeyCode(WCHAR('a'), 0),
                                                    KeyCode('A', false, true, 0)}));
    recorder->keys.clear();
    // A held key repeats (X gives no repeat to synthetic input).
    window->PostMessage(WM_KEYDOWN, 'A', 1 | KF_REPEAT_BIT);
    PumpMessages();
    ASSERT_FALSE(recorder->keys.empty());
    // The repeat bit of the message becomes the previous state, the second flag of the key.
    EXPECT_EQ(recorder->keys[0], KeyCode('A', true, true, 0));
    recorder->keys.clear();

    ASSERT_TRUE(Platform::PressKey(VK_MENU, true));
    ASSERT_TRUE(Platform::TypeKey(VK_F4));
    ASSERT_TRUE(Platform::PressKey(VK_MENU, false));
    PumpMessages();
    EXPECT_TRUE(::IsWindow(window->m_hWnd)) << "the system did not close it";
    ASSERT_GE(recorder->keys.size(), 2u);
    // Index 0 is the press of Alt itself, so F4 comes second. 0x40 is the Alt flag.
    EXPECT_EQ(recorder->keys[1], KeyCode(VK_F4, true, false, 0x40 | 0x80));
    recorder->keys.clear();

    // With a Windows key held a character gives no key event.
    ASSERT_TRUE(Platform::PressKey(VK_LWIN, true));
    ASSERT_TRUE(Platform::TypeKey('B'));
    ASSERT_TRUE(Platform::PressKey(VK_LWIN, false));
    PumpMessages();
    // VirtualKey is 0 for a character, so one in the list would fail here, while presses and
    // releases of keys are allowed.
    for (const KeyCode& key : recorder->keys)
        EXPECT_NE(key.VirtualKey(), 0) << "no character";
}

TEST_F(NativeInput, AKeyWithoutVirtualKeyIsTheModifiersAloneOnlyWithControlAndAltOrAsASystemKey)
{
    struct Case
    {
        UINT message;
        LPARAM lParam;
        bool control;
        bool reported;
    };
    // Alt is told by the message, through its lParam bit or by being a system key message, while
    // Control has to be really held down. Alt alone in an ordinary key message is not enough.
    const Case cases[] = {
        {WM_KEYDOWN, 0, false, false},
        {WM_KEYDOWN, KF_ALTDOWN_BIT, false, false},
        {WM_KEYDOWN, KF_ALTDOWN_BIT, true, true},
        {WM_SYSKEYDOWN, 0, false, true},
    };
    for (const Case& test : cases)
    {
        if (test.control)
        {
            ASSERT_TRUE(Platform::PressKey(VK_CONTROL, true));
        }
        PumpMessages();
        // The press of Control is a key event of its own and must be gone before the posted
        // message is counted.
        recorder->keys.clear();
        window->PostMessage(test.message, 0, test.lParam);
        PumpMessages();
        EXPECT_EQ(recorder->keys.size(), test.reported ? 1u : 0u);
        if (test.reported)
        {
            EXPECT_EQ(recorder->keys[0].Character(), 0);
        }
        if (test.control)
        {
            // Let go again so that the next row starts without Control.
            ASSERT_TRUE(Platform::PressKey(VK_CONTROL, false));
        }
    }
}

TEST_F(NativeInput, TheCaptureFollowsThePointerOverTheClientAreaWithoutGrabbingIt)
{
    MoveTo(150, 150);
    EXPECT_EQ(::GetCapture(), window->m_hWnd);
    EXPECT_TRUE(Platform::OtherClientCanGrabPointer()) << "no X grab of ours";
    MoveTo(450, 150); // onto no window
    EXPECT_EQ(::GetCapture(), nullptr);
    MoveTo(150, 150);
    EXPECT_EQ(::GetCapture(), window->m_hWnd);
    MoveTo(600, 150); // onto the other window
    // The other window may have taken the capture by now, so only its loss by this one is checked.
    EXPECT_NE(::GetCapture(), window->m_hWnd);
    EXPECT_TRUE(Platform::OtherClientCanGrabPointer());
}

TEST_F(NativeInput, AReleaseOverAnotherWindowEndsTheCaptureAfterItWasDelivered)
{
    MoveTo(150, 150);
    ASSERT_TRUE(Platform::PressButton(1, true));
    MoveTo(600, 150);
    EXPECT_EQ(::GetCapture(), window->m_hWnd) << "held while the button is";
    ASSERT_TRUE(Platform::PressButton(1, false));
    // The order is the point: the release must reach the recorder while it still has the capture,
    // though the pointer is over another window.
    EXPECT_EQ(Log(), (std::vector<std::string>{"down 1", "up 1", "capture ends"}));
    EXPECT_NE(::GetCapture(), window->m_hWnd);
    EXPECT_TRUE(Platform::OtherClientCanGrabPointer());
}

// Xvfb has no window manager: the frame is the one the test gives the window.
TEST_F(NativeInput, ThePointerOnTheFrameReleasesTheCaptureAndBackInTheClientAreaTakesIt)
{
    Platform::SetWindowFrameExtents(window->m_hWnd, {4, 20, 4, 4});
    window->PostMessage(WM_MOUSEMOVE, 0, At(50, 50));
    PumpMessages();
    ASSERT_EQ(::GetCapture(), window->m_hWnd);
    // A client y of -10 is above the client area and so on the frame set at the start, where the
    // window must give the capture up.
    window->PostMessage(WM_MOUSEMOVE, 0, At(50, static_cast<uint32_t>(-10)));
    PumpMessages();
    EXPECT_EQ(::GetCapture(), nullptr);
    window->PostMessage(WM_MOUSEMOVE, 0, At(50, 50));
    PumpMessages();
    EXPECT_EQ(::GetCapture(), window->m_hWnd);
}

TEST_F(NativeInput, AHoveredControlChangesItsLookAndCursorAndLeavingRestoresThem)
{
    HCURSOR arrow = app->GetNamedCursor(u"UI_CURSOR_ARROW");
    HCURSOR cross = ::LoadCursorW(nullptr, IDC_CROSS);
    window->GetRootWindow()->SetCursor(arrow);
    spot->SetCursor(cross);
    PumpMessages();
    // The middle of the spot, 200 + 25 and 100 + 25, before the pointer has come near it.
    EXPECT_EQ(CaptureWindow(window->m_hWnd).At(225, 125), kGrey);

    MoveTo(100 + 225, 100 + 125);
    EXPECT_TRUE(spot->IsHovered());
    EXPECT_EQ(::GetCursor(), cross);
    Image shot = CaptureWindow(window->m_hWnd);
    // The expected image is the shot itself with the spot's rectangle painted orange. It can
    // differ only inside that rectangle, so the comparison proves that the whole spot is orange
    // and says nothing about the rest.
    Image expected = shot;
    expected.Fill({200, 100, 250, 150}, kOrange);
    EXPECT_TRUE(ImagesEqual(shot, expected));

    MoveTo(100 + 50, 100 + 50);
    EXPECT_FALSE(spot->IsHovered());
    // The recorder has no cursor set here, so the one of the root window shows again.
    EXPECT_EQ(::GetCursor(), arrow);
    EXPECT_EQ(CaptureWindow(window->m_hWnd).At(225, 125), kGrey);
}

// A child that takes dropped files, or refuses them.
class DropSpot : public ProbeControl
{
public:
    DropSpot(const RCPtr<VX::LControl>& parent, const VX::StringW& name, bool takes)
        : ProbeControl(parent, name), takes(takes)
    {
        ControlTest::AddSolidLook(RCPtr<VX::LControl>(this), 0x00FF00);
    }
    bool CanDrop(const RCPtr<VX::DragData>&) override { return takes; }
    // Returns 1 for a drop it refuses and 0 for one it took, and adds to the names already there,
    // so tests clear the list between drops.
    int32_t Drop(const RCPtr<VX::DragData>& names) override
    {
        if (!takes)
            return 1;
        for (uint32_t i = 0; i < names->GetCount(); ++i)
            dropped.push_back(ControlTest::Narrow(*names->GetAt(i)));
        return 0;
    }
    const bool takes;
    std::vector<std::string> dropped;
};

TEST_F(NativeInput, FilesDroppedByAnotherProgramReachTheControlThatTakesThemWithFullNames)
{
    RCPtr<DropSpot> taker(new DropSpot(recorder, u"taker", true));
    RCPtr<DropSpot> refuser(new DropSpot(recorder, u"refuser", false));
    ControlTest::LayOut(taker, {0, 0, 100, 100});
    ControlTest::LayOut(refuser, {100, 0, 100, 100});
    PumpMessages();
    // 5 + 300 + 4 = 309 characters, more than the 260 of MAX_PATH, so a buffer of that size would
    // cut the name. The other name has a space in it.
    std::string longName = "/tmp/" + std::string(300, 'n') + ".wav";
    std::vector<std::string> files{"/tmp/take one.wav", longName};
    // Handed to the drag so that this thread can handle the window's messages while it runs.
    auto pump = [] { PumpMessages(); };

    // Both effects are offered and copy is the one chosen. The point is 50,50 in the client area,
    // inside the taker.
    EXPECT_EQ(
        Platform::DragFilesOnto(window->m_hWnd, {100 + 50, 100 + 50}, files, DROPEFFECT_COPY | DROPEFFECT_MOVE, pump),
        static_cast<int>(DROPEFFECT_COPY));
    EXPECT_EQ(taker->dropped, files) << "the long name whole";

    taker->dropped.clear();
    EXPECT_EQ(Platform::DragFilesOnto(window->m_hWnd, {100 + 150, 100 + 50}, files, DROPEFFECT_COPY, pump),
              static_cast<int>(DROPEFFECT_NONE));
    EXPECT_TRUE(taker->dropped.empty());

    // The same control took the files before, so the refusal comes from the offer, which has no
    // copy in it.
    EXPECT_EQ(Platform::DragFilesOnto(window->m_hWnd, {100 + 50, 100 + 50}, files, DROPEFFECT_MOVE, pump),
              static_cast<int>(DROPEFFECT_NONE))
        << "only copying is done";
}

TEST_F(NativeInput, ADragWithoutFilesIsNotAnsweredWithTheDropBeforeIt)
{
    RCPtr<DropSpot> taker(new DropSpot(recorder, u"taker", true));
    ControlTest::LayOut(taker, {0, 0, 100, 100});
    PumpMessages();
    std::vector<std::string> files{"/tmp/take one.wav"};
    auto pump = [] { PumpMessages(); };
    // This first drop has to succeed, or there would be no earlier files that could come back in
    // the second.
    ASSERT_EQ(Platform::DragFilesOnto(window->m_hWnd, {100 + 50, 100 + 50}, files, DROPEFFECT_COPY, pump),
              static_cast<int>(DROPEFFECT_COPY));
    taker->dropped.clear();

    // What a text or a link brings: no file names, so nothing to take.
    EXPECT_EQ(Platform::DragFilesOnto(window->m_hWnd, {100 + 50, 100 + 50}, {}, DROPEFFECT_COPY, pump),
              static_cast<int>(DROPEFFECT_NONE));
    EXPECT_TRUE(taker->dropped.empty()) << "the earlier drop's files came again";
}

TEST_F(NativeInput, AControlThatDoesNotTakeFilesPassesThemToItsParent)
{
    RCPtr<DropSpot> taker(new DropSpot(recorder, u"taker", true));
    ControlTest::LayOut(taker, {0, 0, 100, 100});
    RCPtr<ProbeControl> part(new ProbeControl(taker, u"part"));
    ControlTest::AddSolidLook(part, 0x0000FF);
    ControlTest::LayOut(part, {20, 20, 40, 40});
    RCPtr<DropSpot> refuser(new DropSpot(recorder, u"refuser", false));
    ControlTest::LayOut(refuser, {100, 0, 100, 100});
    RCPtr<ProbeControl> refusersPart(new ProbeControl(refuser, u"part"));
    // Positions are relative to the parent, so this part covers x 120 to 160 in the window and is
    // hit by the point 140,40.
    ControlTest::LayOut(refusersPart, {20, 20, 40, 40});
    PumpMessages();
    std::vector<std::string> files{"/tmp/take one.wav"};
    auto pump = [] { PumpMessages(); };
    struct Case
    {
        POINT at; // in the window
        DWORD effect;
        bool taken;
    } cases[] = {
        {{40, 40}, DROPEFFECT_COPY, true},    // the taker's part
        {{140, 40}, DROPEFFECT_NONE, false},  // the refuser's part: the refuser says no
        {{150, 150}, DROPEFFECT_NONE, false}, // the root control: no parent to ask
    };
    for (const Case& c : cases)
    {
        // Cleared for each row, because the taker is checked in all of them: a drop on the refuser
        // or the root must not end up with it.
        taker->dropped.clear();
        EXPECT_EQ(Platform::DragFilesOnto(window->m_hWnd, {100 + c.at.x, 100 + c.at.y}, files, DROPEFFECT_COPY, pump),
                  static_cast<int>(c.effect))
            << c.at.x << "," << c.at.y;
        EXPECT_EQ(taker->dropped, c.taken ? files : std::vector<std::string>{}) << c.at.x << "," << c.at.y;
    }
}
}
