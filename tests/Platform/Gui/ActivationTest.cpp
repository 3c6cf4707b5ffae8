// Activation kept by the substitute itself (Xvfb runs without a window manager).
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Capture.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/WindowState.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

#include <algorithm>

using namespace TestSupport::Gui;

namespace
{
// Starts each test with two top-level windows of the same program, b active and a inactive, and a
// recorder emptied of the messages their creation caused.
class ActivationTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        a = recorder.Create({100, 100, 400, 300});
        b = recorder.Create({500, 100, 800, 300});
        ASSERT_TRUE(a && b);
        PumpMessages();
        ASSERT_EQ(GetActiveWindow(), b);
        recorder.Take();
    }

    // The activation, focus and button messages, as (window, message) pairs.
    std::vector<std::pair<HWND, UINT>> Sequence()
    {
        // Pumping first delivers what is still queued. Take then hands over the chosen messages in
        // order of arrival, and what was taken does not come again in a later call.
        PumpMessages();
        std::vector<std::pair<HWND, UINT>> sequence;
        for (auto& got : recorder.Take({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_SETFOCUS, WM_KILLFOCUS,
                                        WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN}))
            sequence.emplace_back(got.Window, got.Message);
        return sequence;
    }

    MessageRecorder recorder;
    HWND a = nullptr;
    HWND b = nullptr;
};

TEST_F(ActivationTest, TheFirstWindowShownActivatesTheProgram)
{
    MessageRecorder fresh;
    HWND window = fresh.Create({100, 400, 300, 500}, WS_POPUP | WS_CAPTION);
    // Takes the activation from b first; with a window of the program still active, showing
    // another would send no WM_ACTIVATEAPP.
    SetActiveWindow(nullptr);
    fresh.Take();
    ShowWindow(window, SW_SHOW);
    std::vector<UINT> numbers;
    for (auto& got : fresh.Take({WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}))
        numbers.push_back(got.Message);
    EXPECT_EQ(numbers, (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(ActivationTest, AClickOnAnInactiveWindowActivatesItBeforeThePressAndKeysFollow)
{
    // The point is inside a, whose corner is at 100, 100, and left of b, which starts at 500.
    Platform::MovePointer(150, 150);
    Platform::ClickButton(1);
    // The clicked window is asked first, then b is deactivated before a is activated, and the
    // focus follows in the same order; the press comes after these. No WM_ACTIVATEAPP appears, as
    // both windows belong to one program.
    std::vector<std::pair<HWND, UINT>> expected = {{a, WM_MOUSEACTIVATE}, {b, WM_ACTIVATE}, {a, WM_ACTIVATE},
                                                   {b, WM_KILLFOCUS},     {a, WM_SETFOCUS}, {a, WM_LBUTTONDOWN},
                                                   {a, WM_LBUTTONUP}};
    EXPECT_EQ(Sequence(), expected);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    // The X input focus went with it: typed keys reach the window.
    Platform::TypeKey('K');
    EXPECT_EQ(Sequence(), (std::vector<std::pair<HWND, UINT>>{{a, WM_KEYDOWN}}));
}

TEST_F(ActivationTest, TheActivationCarriesHowAndTheOtherWindow)
{
    Platform::MovePointer(150, 150);
    Platform::ClickButton(1);
    PumpMessages();
    auto got = recorder.Take({WM_ACTIVATE});
    ASSERT_EQ(got.size(), 2u);
    // LParam names the other window of the pair: the one losing activation is told who gains it,
    // and the one gaining it who lost it.
    EXPECT_EQ(got[0].WParam, WA_INACTIVE);
    EXPECT_EQ(got[0].LParam, reinterpret_cast<LPARAM>(a));
    EXPECT_EQ(got[1].WParam, WA_CLICKACTIVE);
    EXPECT_EQ(got[1].LParam, reinterpret_cast<LPARAM>(b));
}

TEST_F(ActivationTest, APressPostedToAnInactiveWindowArrivesWhileItStaysInactive)
{
    // A posted press goes straight to the window's queue, past the handling of a real click, so no
    // WM_MOUSEACTIVATE comes before it.
    PostMessageW(a, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(Sequence(), (std::vector<std::pair<HWND, UINT>>{{a, WM_LBUTTONDOWN}}));
    EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(ActivationTest, AWindowDisabledByAModalStateIsNotActivatedByAClick)
{
    EnableWindow(a, FALSE);
    Platform::MovePointer(150, 150);
    Platform::ClickButton(1);
    Platform::TypeKey('K');
    auto sequence = Sequence();
    EXPECT_TRUE(std::none_of(sequence.begin(), sequence.end(), [&](auto& got) { return got.first == a; }));
    EXPECT_EQ(GetActiveWindow(), b);
    // Null reports the refusal; a successful call would return b, the window active before.
    EXPECT_EQ(SetActiveWindow(a), nullptr);
    EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(ActivationTest, ShowingWithoutActivationAndHidingTheActiveWindow)
{
    MessageRecorder owned;
    // Owned by a while b is active, so the hand-over below shows that the owner is chosen and not
    // the window active before.
    HWND popup = owned.Create({100, 400, 300, 500}, WS_POPUP | WS_CAPTION, 0, a);
    ShowWindow(popup, SW_SHOWNA);
    EXPECT_EQ(GetActiveWindow(), b);
    SetActiveWindow(popup);
    EXPECT_EQ(GetActiveWindow(), popup);
    // Hidden, the active window hands the activation to its owner.
    ShowWindow(popup, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(ActivationTest, FocusOnAnInactiveWindowsChildActivatesTheWindow)
{
    HWND child = recorder.CreateChild(a, {10, 10, 60, 60});
    ASSERT_NE(child, nullptr);
    // SetFocus returns the previous holder, b; the child gets the focus, but its top-level window
    // a becomes the active one.
    EXPECT_EQ(SetFocus(child), b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), child);
    DestroyWindow(child);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(ActivationTest, TheCaptureTakesTheMouseAndTellsTheWindowLosingIt)
{
    ASSERT_EQ(SetCapture(b), nullptr);
    Platform::MovePointer(150, 150); // over a
    PumpMessages();
    auto moves = recorder.Take({WM_MOUSEMOVE});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].Window, b);
    // Relative to b's corner at 500, 100 although the pointer is over a: 150 - 500 = -350 and 150
    // - 100 = 50.
    EXPECT_EQ(moves[0].LParam, MAKELPARAM(static_cast<uint32_t>(-350), 50));
    // The old holder comes back as the result, and its WM_CAPTURECHANGED carries the new one;
    // after a release that field is 0.
    EXPECT_EQ(SetCapture(a), b);
    auto changed = recorder.Take({WM_CAPTURECHANGED});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].Window, b);
    EXPECT_EQ(changed[0].LParam, reinterpret_cast<LPARAM>(a));
    ReleaseCapture();
    changed = recorder.Take({WM_CAPTURECHANGED});
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].Window, a);
    EXPECT_EQ(changed[0].LParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // Disabling the holder takes the capture away.
    SetCapture(a);
    EnableWindow(a, FALSE);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ActivationTest, AWindowManagersFocusChangesMoveTheActivation)
{
    ASSERT_TRUE(Platform::MoveXFocus(a));
    auto sequence = Sequence();
    // No click took place, so the same changes as after one come without WM_MOUSEACTIVATE.
    EXPECT_EQ(sequence, (std::vector<std::pair<HWND, UINT>>{
                            {b, WM_ACTIVATE}, {a, WM_ACTIVATE}, {b, WM_KILLFOCUS}, {a, WM_SETFOCUS}}));
    EXPECT_EQ(GetActiveWindow(), a);
    // Focus given to another program: no window of ours is active any more.
    ASSERT_TRUE(Platform::MoveXFocus(nullptr));
    sequence = Sequence();
    // Both windows hear that the program lost the activation, b too although it was inactive; the
    // loss of a's focus comes last.
    EXPECT_EQ(sequence, (std::vector<std::pair<HWND, UINT>>{
                            {a, WM_ACTIVATE}, {a, WM_ACTIVATEAPP}, {b, WM_ACTIVATEAPP}, {a, WM_KILLFOCUS}}));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}
}

namespace
{
TEST_F(ActivationTest, TheLastActivePopupIsTheLastActivatedWindowItOwnsWhileItIsShown)
{
    EXPECT_EQ(GetLastActivePopup(a), a) << "none activated yet";
    // The chain is a, dialog, inner, each owned by the one before.
    HWND dialog = recorder.Create({150, 150, 300, 250}, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, a);
    HWND inner = recorder.Create({180, 180, 280, 240}, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, dialog);
    ASSERT_TRUE(dialog && inner);
    SetActiveWindow(dialog);
    EXPECT_EQ(GetLastActivePopup(a), dialog);
    SetActiveWindow(a);
    EXPECT_EQ(GetLastActivePopup(a), dialog) << "kept while the owner is active again";
    SetActiveWindow(inner);
    EXPECT_EQ(GetLastActivePopup(a), inner) << "owned through the dialog";
    EXPECT_EQ(GetLastActivePopup(dialog), inner);
    EXPECT_EQ(GetLastActivePopup(b), b) << "owned by another window";
    // Hiding inner activates its owner, dialog, which thereby becomes the last active pop-up of a
    // again.
    ShowWindow(inner, SW_HIDE);
    EXPECT_EQ(GetLastActivePopup(a), dialog) << "activated in the hidden one's place";
    ShowWindow(dialog, SW_HIDE);
    EXPECT_EQ(GetLastActivePopup(a), a) << "a hidden pop-up is not it";
    DestroyWindow(inner);
    DestroyWindow(dialog);
    EXPECT_EQ(GetLastActivePopup(a), a);
    EXPECT_EQ(GetLastActivePopup(nullptr), nullptr);
}
}
