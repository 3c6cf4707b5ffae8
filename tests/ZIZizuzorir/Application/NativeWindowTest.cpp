// The native window on an Xvfb of its own: the main window's placement in the user's profile,
// the close command, a second start's command line (also from a second process), the paint
// pass's region and the timer of windows with a renderer of their own.
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/TestApplication.h"
#include "tests/support/RunProgram.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Mfc/AfxMessages.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "Platform/Text/TextConversion.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "tests/support/BuildPaths.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using namespace TestSupport::Gui;

// Records the command lines of second starts.
class HandOverApplication : public TestApplication
{
public:
    int32_t OnSecondInstance(const VX::StringW& commandLine) override
    {
        received.push_back(Platform::Utf16ToUtf8(commandLine.GetString(), commandLine.GetLength()));
        return 0;
    }
    std::vector<std::string> received;
};

// Counts the presses that reach it.
class PressCounter : public TestControl
{
public:
    PressCounter() : TestControl(u"counter") {}
    int32_t MouseDown(const RCPtr<VX::LMouseButtonParam>&) override
    {
        ++presses;
        return 0;
    }
    int presses = 0;
};

class NativeWindow : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new HandOverApplication;
        app->Start();
        ASSERT_EQ(app->CreateMainWindow(1), S_OK);
        main = app->MainWindow();
        ASSERT_TRUE(main);
        PumpMessages();
    }

    // A window lets go of its root window when it is destroyed: the windows a test leaves open
    // are destroyed here, the main one last.
    void TearDown() override
    {
        while (app->GetRootWindow(0))
        {
            uint32_t last = 0;
            while (app->GetRootWindow(last + 1))
                ++last;
            auto* native = dynamic_cast<VX::OSWindow*>(app->GetRootWindow(last)->GetWindowServices());
            if (!native)
                break;
            native->DestroyWindow();
        }
        PumpMessages();
    }

    // The placement block of the profile; empty when there is none.
    std::vector<BYTE> SavedPlacement()
    {
        BYTE* data = nullptr;
        UINT bytes = 0;
        if (!AfxGetApp()->GetProfileBinary(TestApplication::kApplicationName, u"WP", &data, &bytes))
            return {};
        std::unique_ptr<BYTE[]> owned(data);
        return std::vector<BYTE>(data, data + bytes);
    }

    LRESULT HandOver(HWND window, ULONG_PTR code, const std::string& bytes)
    {
        COPYDATASTRUCT record{code, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    }

    // Runs a second start of the program to its end, handling this thread's messages meanwhile:
    // its exit code.
    int SecondStart(const std::string& text)
    {
        std::u16string wide(TestApplication::kApplicationName);
        TestSupport::ChildProcess child(TestSupport::BuiltFile("second-start"),
                                        {std::string(wide.begin(), wide.end()), text});
        return PumpUntilExit(child);
    }

    RCPtr<HandOverApplication> app;
    TestWindow* main = nullptr; // the window object goes with its window
};

TEST_F(NativeWindow, OnlyTheMainWindowWritesItsPlacementWhenItIsDestroyed)
{
    ASSERT_GE(app->ShowPopup(new TestControl(u"popup"), true, false, false), 0);
    TestWindow* popup = dynamic_cast<TestWindow*>(app->GetRootWindow(1)->GetWindowServices());
    ASSERT_TRUE(popup);
    popup->DestroyWindow();
    EXPECT_TRUE(SavedPlacement().empty()) << "a secondary window writes none";

    EXPECT_TRUE(SavedPlacement().empty()) << "nothing while the main window lives";
    RECT window{};
    ::GetWindowRect(main->m_hWnd, &window);
    main->DestroyWindow();
    std::vector<BYTE> saved = SavedPlacement();
    ASSERT_EQ(saved.size(), 44u);
    WINDOWPLACEMENT placement;
    std::memcpy(&placement, saved.data(), sizeof placement);
    EXPECT_EQ(placement.length, 44u);
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, window.right - window.left);
    // In the user's own registry store, in the test's machine root.
    EXPECT_TRUE(std::filesystem::exists(Platform::UserStateFolder() + "/registry.db"));
    EXPECT_EQ(Platform::UserStateFolder(),
              Platform::MachineRoot() + "/users/" + std::to_string(static_cast<unsigned>(geteuid())));
}

TEST_F(NativeWindow, CloseOnTheMainWindowAsksTheApplicationToExitAndOnAnotherCancelsIt)
{
    RCPtr<TestDialog> dialog(new TestDialog);
    std::vector<int32_t> closes;
    dialog->onClose = [&closes](int32_t result) {
        closes.push_back(result);
        return false;
    };
    ASSERT_GE(app->ShowPopup(dialog, true, false, false), 0);
    TestWindow* popup = dynamic_cast<TestWindow*>(app->GetRootWindow(1)->GetWindowServices());
    ASSERT_TRUE(popup);
    popup->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_EQ(closes, (std::vector<int32_t>{2}));

    main->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(IsWindow(main->m_hWnd)) << "the main window stays until the application ends";
    EXPECT_FALSE(app->IsShuttingDown());
    PumpMessages();
    EXPECT_TRUE(app->IsShuttingDown()) << "the exit request was posted";
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program's end, taken here";
}

TEST_F(NativeWindow, ASecondStartsTextReachesTheApplicationWhileTheWindowIsEnabled)
{
    struct Case
    {
        ULONG_PTR code;
        std::string bytes;
        std::vector<std::string> received;
    };
    for (const Case& c : {Case{1125, std::string("-a b\0", 5), {"-a b"}}, Case{1125, "no zero", {"no zero"}},
                          Case{1125, std::string("up\0to", 5), {"up"}}, Case{1124, std::string("x\0", 2), {}}})
    {
        app->received.clear();
        HandOver(main->m_hWnd, c.code, c.bytes);
        EXPECT_EQ(app->received, c.received) << c.bytes;
    }

    // A modal loop over the main window disables it: nothing reaches the application then.
    app->received.clear();
    main->EnableWindow(FALSE);
    HandOver(main->m_hWnd, 1125, std::string("late\0", 5));
    main->EnableWindow(TRUE);
    EXPECT_TRUE(app->received.empty());
}

TEST_F(NativeWindow, ASecondProcessHandsItsTextToTheMainWindow)
{
    EXPECT_EQ(SecondStart("second \xC3\xA4"), 0);
    EXPECT_EQ(app->received, (std::vector<std::string>{"second \xC3\xA4"}));

    app->received.clear();
    main->EnableWindow(FALSE);
    EXPECT_EQ(SecondStart("while modal"), 0);
    main->EnableWindow(TRUE);
    EXPECT_TRUE(app->received.empty());
}

TEST_F(NativeWindow, APaintWithoutDirtyRectanglesGivesTheRendererOnlyTheUpdateRectangle)
{
    PumpMessages();
    RECT part{10, 20, 30, 50};
    ::InvalidateRect(main->m_hWnd, &part, FALSE);
    PumpMessages();
    VX::EdgeRect bounds;
    ASSERT_TRUE(main->GetRenderContext()->mDirtyRegion.GetBounds(&bounds));
    EXPECT_EQ(main->GetRenderContext()->mDirtyRegion.GetCount(), 1u);
    EXPECT_EQ((std::vector<int32_t>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
              (std::vector<int32_t>{10, 20, 30, 50}));

    // Rectangles the root window recorded travel with it.
    main->GetRootWindow()->InvalidateRect({100, 100, 5, 5});
    PumpMessages();
    ASSERT_TRUE(main->GetRenderContext()->mDirtyRegion.GetBounds(&bounds));
    EXPECT_EQ((std::vector<int32_t>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
              (std::vector<int32_t>{100, 100, 105, 105}));
}

TEST_F(NativeWindow, OnlyAWindowWithARendererOfItsOwnHasTheWakeTimer)
{
    TestWindow* shared = TestWindow::Create({500, 100, 700, 200}, u"shared", WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->KillTimer(1));
    shared->DestroyWindow();

    auto* own = new VX::OSWindow;
    ASSERT_TRUE(own->CreateEx(0, nullptr, u"own", WS_POPUP | WS_VISIBLE, 500, 100, 200, 100, nullptr, nullptr));
    own->InitializeRendering(1);
    EXPECT_TRUE(own->KillTimer(1));
    own->DestroyWindow();
}
}

namespace
{
// A press on a window that is not active takes the keyboard focus for the window when its tree
// has no focus control, which activates it: the press then reaches the control. (The control
// holds the capture, so it receives the presses wherever they are.)
TEST_F(NativeWindow, APressTakesTheFocusForAnInactiveWindowAndThenReachesTheControl)
{
    RCPtr<PressCounter> counter(new PressCounter);
    main->SetRootControl(counter);
    main->GetRootWindow()->SetCapture(counter);
    ASSERT_GE(app->ShowPopup(new TestControl(u"popup"), true, false, false), 0);
    PumpMessages();
    ASSERT_NE(GetActiveWindow(), main->m_hWnd);
    ASSERT_FALSE(main->GetRootWindow()->GetFocusControl());

    main->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    main->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    PumpMessages();
    EXPECT_EQ(GetActiveWindow(), main->m_hWnd);
    EXPECT_EQ(counter->presses, 1);

    POINT inside{30, 30};
    ::ClientToScreen(main->m_hWnd, &inside);
    ASSERT_TRUE(Platform::MovePointer(inside.x, inside.y));
    ASSERT_TRUE(Platform::ClickButton(1));
    PumpMessages();
    EXPECT_EQ(counter->presses, 2);
}
}
