// The control panel's application class in this process (its host made, not run): cursors,
// settings documents, the renderer and its option, the exit request, and on the test's Xvfb a
// modal window over the main window, dialogs and pop-ups.
#include "Panel/Panel/UI/Common/Application.h"
#include "tests/Panel/Panel/PanelProgram.h"
#include "tests/support/Gui/ScriptWindow.h"
#include "tests/support/Gui/XvfbServer.h"
#include "tests/support/TestRoot.h"

#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/Messages.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowHooks.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/Application/OSWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using namespace PanelTest;

// May close or not, as the test says.
class Application : public LApplication
{
public:
    explicit Application(const VX::RCPtr<VX::LControlFactory>& factory = VX::LControlFactory::Create(u"Tolvar X"))
        : LApplication(factory, VX::CreateFrameworkStringTable(), u"TolvarX")
    {
    }
    bool CanClose() override { return mayClose; }
    bool mayClose = true;
};

class ApplicationClass : public testing::Test
{
protected:
    // The fixture description compiled into the test, the framework's start-up that picks its
    // skin, and the main window shown (and so the active window); the parameter engine is not
    // needed here.
    void StartWithMainWindow()
    {
        TestSupport::Gui::UseDisplay();
        VX::RCPtr<VX::LControlFactory> factory = VX::LControlFactory::Create(u"Tolvar X");
        ASSERT_EQ(factory->LoadApplicationDescriptor(host.GetFolder(1), host.GetLanguageId()), S_OK);
        app = new Application(factory);
        ASSERT_EQ(app->VX::LApplicationBase::RunApplicationStartup(), S_OK);
        ASSERT_EQ(app->CreateMainWindow(1), S_OK); // GDI+: Xvfb offers no OpenGL
        app->GetMainWindow()->ShowWindow(SW_SHOW);
        ASSERT_TRUE(app->GetRootWindow(0));
        ASSERT_EQ(app->GetActiveRootWindow().Get(), app->GetRootWindow(0).Get());
    }

    // Each case finds no settings of an earlier one (a stored skin index among them).
    TestSupport::CaseMachineRoot root;
    VX::MFCFrameworkApp<LApplication> host;
    VX::RCPtr<Application> app = new Application;
};

// Gives every window with a caption made while it is installed a frame, as a window manager
// decorates the windows it manages (the substitute has none of its own).
class WindowManagerFrames
{
public:
    static constexpr RECT kFrame{4, 24, 4, 4};
    WindowManagerFrames() { hook = SetWindowsHookExW(WH_CBT, &Decorate, nullptr, GetCurrentThreadId()); }
    ~WindowManagerFrames() { UnhookWindowsHookEx(hook); }

private:
    static LRESULT Decorate(int code, WPARAM wParam, LPARAM lParam)
    {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (code == HCBT_CREATEWND && (create->style & WS_CAPTION) == WS_CAPTION)
            Platform::SetWindowFrameExtents(reinterpret_cast<HWND>(wParam), kFrame);
        return CallNextHookEx(hook, code, wParam, lParam);
    }
    static inline HHOOK hook = nullptr;
};

TEST_F(ApplicationClass, ShowsItsOwnDropCursorsNoneForSplitRotateAndMagnifierAndTheSystemsOtherwise)
{
    HCURSOR move = app->GetNamedCursor(VX::UI_CURSOR_DROP_MOVE);
    HCURSOR copy = app->GetNamedCursor(VX::UI_CURSOR_DROP_COPY);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_TRUE(move && copy);
    EXPECT_NE(move, copy);
    EXPECT_NE(move, arrow);
    for (const WCHAR* none : {VX::UI_CURSOR_SPLIT_V, VX::UI_CURSOR_SPLIT_H, VX::UI_CURSOR_ROTATE, VX::UI_CURSOR_MAG,
                              VX::UI_CURSOR_MAG_PLUS, VX::UI_CURSOR_MAG_MINUS})
        EXPECT_EQ(app->GetNamedCursor(none), nullptr) << VX::StringW(none).ToNarrow().GetString();
    EXPECT_EQ(app->GetNamedCursor(VX::UI_CURSOR_IBEAM), LoadCursorW(nullptr, IDC_IBEAM));
    EXPECT_EQ(app->GetNamedCursor(u"UI_CURSOR_UNKNOWN"), arrow);
    EXPECT_EQ(app->GetNamedCursor(nullptr), arrow);
}

TEST_F(ApplicationClass, OpensItsTwoSettingsDocumentsOnFirstUseAndNoOther)
{
    EXPECT_EQ(app->GetSettingsFile(5), nullptr);
    EXPECT_FALSE(std::filesystem::exists(AppSettingsPath()));
    EXPECT_FALSE(std::filesystem::exists(UserSettingsPath()));
    VX::IniFileHandle appSettings = app->GetSettingsFile(0);
    VX::IniFileHandle userSettings = app->GetSettingsFile(1);
    ASSERT_TRUE(appSettings && userSettings);
    EXPECT_NE(appSettings, userSettings);
    EXPECT_EQ(app->GetSettingsFile(0), appSettings) << "kept open";
    app->GetSettings()->SetInt(userSettings, u"CurrentSkinIndex", 1);
    ASSERT_TRUE(app->SetRendererType(0));
    app = nullptr; // closes and writes both
    EXPECT_EQ(ReadSetting(AppSettingsPath(), u"RendererType", -1), 0);
    EXPECT_EQ(ReadSetting(UserSettingsPath(), u"CurrentSkinIndex", -1), 1);
}

// A machine root longer than a Windows path (MAX_PATH) holds the settings documents as a short
// one does: a choice is stored, not lost without a word.
TEST_F(ApplicationClass, KeepsItsSettingsDocumentsUnderAMachineRootLongerThanAWindowsPath)
{
    std::string longRoot = root.Path();
    while (longRoot.size() < 300)
        longRoot += "/" + std::string(60, 'r');
    std::filesystem::create_directories(longRoot);
    setenv("TOLVAR_ROOT", longRoot.c_str(), 1);
    app->GetSettings()->SetInt(app->GetSettingsFile(1), u"CurrentSkinIndex", 1);
    EXPECT_TRUE(app->SetRendererType(0));
    app = nullptr; // closes and writes both
    EXPECT_EQ(ReadSetting(AppSettingsPath(), u"RendererType", -1), 0) << AppSettingsPath();
    EXPECT_EQ(ReadSetting(UserSettingsPath(), u"CurrentSkinIndex", -1), 1) << UserSettingsPath();
    setenv("TOLVAR_ROOT", root.Path().c_str(), 1);
}

TEST_F(ApplicationClass, TheRendererOptionInAnyCaseStoresGdiPlusWhichIsReadOncePerProcess)
{
    ASSERT_TRUE(app->SetRendererType(0));
    EXPECT_EQ(app->ParseCommandLine(u"TolvarX -x /Renderer_GDI -y"), 0);
    EXPECT_EQ(app->ReadRendererType(), 1);
    app->SetRendererType(0);
    EXPECT_EQ(app->ReadRendererType(), 1) << "a later change waits for the next start";
    EXPECT_EQ(app->ParseCommandLine(u"TolvarX renderer_gdi -renderer_gdix"), 0);
    int32_t type = -1;
    app->GetSettings()->GetInt(app->GetSettingsFile(0), u"RendererType", -1, type);
    EXPECT_EQ(type, 0) << "no option there: an option follows a \"-\" or \"/\" and ends at the next";
}

TEST_F(ApplicationClass, TheExitRequestIsTakenOnlyWhenTheApplicationMayClose)
{
    auto exitRequest = [] { return VX::LNotification::Create(u"NID_APP_EXIT_REQ", nullptr); };
    app->mayClose = false;
    app->ReceiveNotification(nullptr, exitRequest());
    EXPECT_FALSE(app->IsShuttingDown());
    MSG message{};
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    app->mayClose = true;
    app->ReceiveNotification(nullptr, exitRequest());
    EXPECT_TRUE(app->IsShuttingDown());
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the message loop ends";
}

TEST_F(ApplicationClass, AModalWindowIsTheMainWindowsModalChildWhileItsLoopRuns)
{
    StartWithMainWindow();
    ASSERT_FALSE(HasFatalFailure());
    VX::RCPtr<VX::LRootWindow> mainRoot = app->GetRootWindow(0);
    VX::RCPtr<VX::LControl> control;
    app->CreateControl(control, u"mainControl");
    ASSERT_TRUE(control);

    // Runs inside the modal loop: the new window is the main window's modal child until its
    // loop ends at the next idle pass.
    TestSupport::Gui::ScriptWindow script;
    ASSERT_TRUE(script.Create());
    VX::RCPtr<VX::LRootWindow> modalRoot;
    VX::RCPtr<VX::LRootWindow> childDuringLoop;
    script.steps[WM_APP] = [&] {
        modalRoot = app->GetRootWindow(1);
        childDuringLoop = mainRoot->GetModalChild();
        ASSERT_TRUE(modalRoot);
        EXPECT_EQ(modalRoot->EndModal(7), S_OK);
    };
    script.PostMessage(WM_APP);
    int32_t result = app->RunModal(control, false);

    EXPECT_EQ(result, 7);
    EXPECT_TRUE(modalRoot);
    EXPECT_EQ(childDuringLoop.Get(), modalRoot.Get());
    EXPECT_EQ(mainRoot->GetModalChild().Get(), nullptr) << "cleared when the loop ended";
    app->GetMainWindow()->DestroyWindow();
    EXPECT_EQ(app->GetRootWindow(0).Get(), nullptr);
}

// A dialog and a pop-up of 324 by 200 made for controls placed in the main window's client
// area: the window at the control's place grown by its frame, held on the screen, and the
// owner and frame styles of each kind.
TEST_F(ApplicationClass, ADialogAndAPopUpGrowByTheirFrameStayOnTheScreenAndTakeTheirOwnerAndStyles)
{
    StartWithMainWindow();
    ASSERT_FALSE(HasFatalFailure());
    HWND mainWindow = app->GetMainWindow()->m_hWnd;
    POINT mainClient{0, 0};
    ClientToScreen(mainWindow, &mainClient);
    const RECT& frame = WindowManagerFrames::kFrame;
    constexpr DWORD kFrameStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
    struct Case
    {
        const char* name;
        bool popup;
        POINT inMain; // the control's place in the main window's client area
        RECT window;  // where the window lands, frame included
        DWORD styles;
        DWORD exStyle;
        HWND owner;
    };
    const Case cases[] = {
        {"dialog",
         false,
         {40, 30},
         {mainClient.x + 40 - frame.left, mainClient.y + 30 - frame.top, mainClient.x + 40 + 324 + frame.right,
          mainClient.y + 30 + 200 + frame.bottom},
         WS_POPUP | WS_CAPTION | WS_SYSMENU,
         WS_EX_DLGMODALFRAME,
         mainWindow},
        // Past the screen's right and bottom edges: moved back onto the 1280 by 1024 screen; of
        // fixed size, so without a sizing border.
        {"pop-up",
         true,
         {1100, 900},
         {1280 - 332, 1024 - 228, 1280, 1024},
         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
         0,
         nullptr},
    };
    std::vector<HWND> made;
    {
        WindowManagerFrames frames;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            VX::RCPtr<VX::LControl> control;
            app->CreateControl(control, u"mainControl");
            ASSERT_TRUE(control);
            control->SetLayoutRect({double(c.inMain.x), double(c.inMain.y)}, {324, 200});
            int32_t index = c.popup ? app->ShowPopup(control, false, true, true)
                                    : app->CreateRootWindow(control, false, true, false, false);
            ASSERT_EQ(index, int32_t(made.size() + 1)) << "the next root window";
            VX::RCPtr<VX::LRootWindow> root = app->GetRootWindow(uint32_t(index));
            ASSERT_TRUE(root);
            EXPECT_EQ(root->GetRootControl().Get(), control.Get());
            HWND window = root->GetWindowServices()->GetNativeHandle();
            made.push_back(window);
            RECT placed{};
            GetWindowRect(window, &placed);
            EXPECT_EQ(placed.left, c.window.left);
            EXPECT_EQ(placed.top, c.window.top);
            EXPECT_EQ(placed.right, c.window.right);
            EXPECT_EQ(placed.bottom, c.window.bottom);
            RECT client{};
            GetClientRect(window, &client);
            EXPECT_EQ(client.right, 324) << "the control's size is the client area";
            EXPECT_EQ(client.bottom, 200);
            EXPECT_EQ(DWORD(GetWindowLongPtrW(window, GWL_STYLE)) & kFrameStyles, c.styles);
            EXPECT_EQ(DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)) & WS_EX_DLGMODALFRAME, c.exStyle);
            EXPECT_EQ(GetWindow(window, GW_OWNER), c.owner);
        }
    }
    for (HWND window : made)
        if (IsWindow(window))
            DestroyWindow(window);
    app->GetMainWindow()->DestroyWindow();
}
}
