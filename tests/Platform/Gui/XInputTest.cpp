// Real X input (XTest) as the window procedures see it: numbers, parameters and order.
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/KeyState.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/WindowGeometry.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

using namespace TestSupport::Gui;

namespace
{
// Injects pointer, key and wheel events through the X server and checks which messages reach the
// window procedures, with what parameters and in what order. Setup leaves two windows side by
// side, with first active and the recorder empty. A test then injects events, calls Input to pump
// and collect the input messages, and compares them, often through ExpectMessages. Nothing is
// recorded from the injected events until the messages are pumped, so a whole gesture can be
// queued beforehand.
class XInputTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Closing is the test's to watch, not to happen.
        recorder.Handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_CLOSE)
                return 0;
            return std::nullopt;
        };
        // Created before first, so that first ends up active and receives the typed keys; the
        // assertion below checks this.
        second = recorder.Create({500, 100, 800, 300});
        first = recorder.Create({100, 100, 400, 300});
        ASSERT_TRUE(first && second);
        PumpMessages();
        ASSERT_EQ(GetActiveWindow(), first);
        recorder.Take();
    }

    std::vector<RecordedMessage> Input()
    {
        PumpMessages();
        // WM_CLOSE is left out on purpose of this list: a test that wants to see it has to take it
        // from the recorder itself.
        return recorder.Take({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_KEYDOWN, WM_KEYUP,
                              WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR, WM_SYSCOMMAND, WM_MOUSEWHEEL,
                              WM_MOUSEHWHEEL});
    }

    MessageRecorder recorder;
    HWND first = nullptr;
    HWND second = nullptr;
};

struct Expected
{
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};

void ExpectMessages(const std::vector<RecordedMessage>& got, HWND window, const std::vector<Expected>& expected)
{
    // Stops this helper on a length mismatch, which keeps the indexing below in range. The calling
    // test still runs on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(got[i].Window, window);
        EXPECT_EQ(got[i].Message, expected[i].Message);
        EXPECT_EQ(got[i].WParam, expected[i].WParam);
        EXPECT_EQ(got[i].LParam, expected[i].LParam);
    }
}

// Packs x into the low word and y into the high word, for client points and screen points alike.
LPARAM At(int x, int y)
{
    return MAKELPARAM(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

TEST_F(XInputTest, ClickDragTypingAltF4AndTheWheelArriveInOrder)
{
    ASSERT_TRUE(Platform::MovePointer(150, 140));
    ASSERT_TRUE(Platform::ClickButton(1));
    // first has its corner at 100,100, so the screen point 150,140 arrives as 50,40. The button's
    // flag is set in its press and already gone in its release.
    ExpectMessages(
        Input(), first,
        {{WM_MOUSEMOVE, 0, At(50, 40)}, {WM_LBUTTONDOWN, MK_LBUTTON, At(50, 40)}, {WM_LBUTTONUP, 0, At(50, 40)}});

    Platform::MovePointer(200, 160);
    Platform::PressButton(1, true);
    Platform::MovePointer(250, 200);
    Platform::PressButton(1, false);
    ExpectMessages(Input(), first,
                   {{WM_MOUSEMOVE, 0, At(100, 60)},
                    {WM_LBUTTONDOWN, MK_LBUTTON, At(100, 60)},
                    {WM_MOUSEMOVE, MK_LBUTTON, At(150, 100)},
                    {WM_LBUTTONUP, 0, At(150, 100)}});

    // "a": scan code 0x1E; the release has bits 30 and 31.
    Platform::TypeKey('A');
    // The low word is the repeat count of 1 and bits 16 to 23 hold the scan code. Adding bits 30
    // and 31 turns 0x001E0001 into 0xC01E0001.
    ExpectMessages(Input(), first,
                   {{WM_KEYDOWN, 'A', 0x001E0001}, {WM_CHAR, 'a', 0x001E0001}, {WM_KEYUP, 'A', LPARAM(0xC01E0001)}});

    // Alt+F4: system keys with bit 29 while Alt is held; the default processing asks to close.
    Platform::PressKey(VK_MENU, true);
    Platform::TypeKey(VK_F4);
    Platform::PressKey(VK_MENU, false);
    // SC_CLOSE comes between F4's press and release because it arises from handling the press.
    // F4's release still has bit 29 (0xE0 on top), whereas Alt's own is a plain WM_KEYUP without
    // it.
    ExpectMessages(Input(), first,
                   {{WM_SYSKEYDOWN, VK_MENU, 0x20380001},
                    {WM_SYSKEYDOWN, VK_F4, 0x203E0001},
                    {WM_SYSCOMMAND, SC_CLOSE, 0},
                    {WM_SYSKEYUP, VK_F4, LPARAM(0xE03E0001)},
                    {WM_KEYUP, VK_MENU, LPARAM(0xC0380001)}});

    // One notch each way, both wheels; the point is on the screen.
    for (int button : {4, 5, 6, 7})
        Platform::ClickButton(button);
    // The pointer still rests where the drag ended. A button message there would carry 150,100,
    // but the wheel carries the screen point 250,200. Buttons 4 and 7 give +120, 5 and 6 give
    // -120.
    ExpectMessages(Input(), first,
                   {{WM_MOUSEWHEEL, MAKEWPARAM(0, 120), At(250, 200)},
                    {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<uint32_t>(-120)), At(250, 200)},
                    {WM_MOUSEHWHEEL, MAKEWPARAM(0, static_cast<uint32_t>(-120)), At(250, 200)},
                    {WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), At(250, 200)}});
    EXPECT_TRUE(IsWindow(first));
}

TEST_F(XInputTest, TheKeyStateFollowsTheKeysTaken)
{
    SHORT shiftDuringKey = 0;
    recorder.Handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Keeps the first non-zero state seen during a key press; a key that is down makes the
        // SHORT negative.
        if (message == WM_KEYDOWN && !shiftDuringKey)
            shiftDuringKey = GetKeyState(VK_SHIFT);
        return std::nullopt;
    };
    Platform::PressKey(VK_SHIFT, true);
    PumpMessages();
    recorder.Take();
    // Shift's own press has gone through the handler too and may have stored a value, so it is
    // cleared to let only the press of A count.
    shiftDuringKey = 0;
    Platform::TypeKey('A');
    // Shift is already released before A's press is pumped. The handler must still see it down, so
    // the state has to follow the messages taken and not the keyboard at that moment.
    Platform::PressKey(VK_SHIFT, false);
    auto got = Input();
    EXPECT_LT(shiftDuringKey, 0);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].Message, WM_KEYDOWN);
    EXPECT_EQ(got[1].Message, WM_CHAR);
    EXPECT_EQ(got[1].WParam, static_cast<WPARAM>('A'));
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_LSHIFT), 0);
}

TEST_F(XInputTest, ASecondClickOnTheSameSpotIsADoubleClick)
{
    Platform::MovePointer(150, 140);
    Platform::ClickButton(1);
    Platform::ClickButton(1);
    auto got = Input();
    std::vector<UINT> numbers;
    for (auto& message : got)
        if (message.Message != WM_MOUSEMOVE)
            numbers.push_back(message.Message);
    EXPECT_EQ(numbers, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    // Apart in time, it is not.
    Platform::ClickButton(1);
    // Drains this click so that the next one differs from it only in time; the pointer has not
    // moved.
    PumpMessages();
    recorder.Take();
    AdvanceClock(600, 100);
    Platform::ClickButton(1);
    auto later = Input();
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later[0].Message, WM_LBUTTONDOWN);
}

TEST_F(XInputTest, TheWindowManagersCloseRequestArrivesAsSystemClose)
{
    // second is not the active window, so the request must go to the window it names.
    ASSERT_TRUE(Platform::SendCloseRequest(second));
    auto got = recorder.Take();
    PumpMessages();
    // WM_CLOSE follows from the default processing of SC_CLOSE, and the handler from SetUp stops
    // it there.
    got = recorder.Take({WM_SYSCOMMAND, WM_CLOSE});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Window, second);
    EXPECT_EQ(got[0].Message, WM_SYSCOMMAND);
    EXPECT_EQ(got[0].WParam, SC_CLOSE);
    EXPECT_EQ(got[1].Message, WM_CLOSE);
}
}
