/*
 * Carries out the application's platform operations through Win32 calls and framework helpers,
 * with TestWindow objects as its windows. RunModal and ShowPopup both get their window from
 * MakeWindow, which asks OwnerWindow for the owner. The main window is kept as a handle that
 * MainWindow turns back into an object at each use. An exit request comes in as a notification and
 * leads to WM_CLOSE and WM_QUIT, after which MainLoop stores the exit code.
 */
#include "tests/support/Gui/TestApplication.h"

#include "Platform/Core/TimeApi.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/Locale.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/Application/DesktopServices.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/support/TestRoot.h"

#include <filesystem>

namespace TestSupport::Gui
{
namespace
{
const WCHAR* const kExitRequest = u"NID_APP_EXIT_REQ";
}

// The factory goes to the base class and is also kept under its concrete type, because
// CreateControl here calls a method that TestControlFactory declares.
TestApplication::TestApplication(const RCPtr<TestControlFactory>& factory, const VX::StringA& commandLine)
    : LFrameworkApp(factory, VX::FrameworkControlTypes(), VX::CreateFrameworkStringTable(), commandLine),
      mFactory(factory), mLoop(*this), mClock(timeGetTime())
{
    // The per-user profile lies under the maker's name, as the program's does.
    VX::StringW company;
    // During construction this call reaches this class's GetCompanyName, even if a derived class
    // overrides it.
    GetCompanyName(company);
    mLoop.SetRegistryKey(company.GetString());
}

void TestApplication::Start()
{
    // The registration brings the notification to ReceiveNotification; without it the key binding
    // below would have no effect here.
    Register(VX::GetApplicationNotificationCenter(), kExitRequest, 0);
    GetHotKeyManager()->hotKeyMap.AddBinding(VX::KeyCode::FromString(u"Alt+VKEY_F4"), kExitRequest);
}

void TestApplication::ReceiveNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                                          const RCPtr<VX::LNotification>& notification)
{
    // The base class goes first, so that its own handling of the exit request is done before the
    // main window is told to close.
    LFrameworkApp::ReceiveNotification(sender, notification);
    if (!notification || notification->GetID() != VX::InternNotificationID(kExitRequest))
        return;
    // WM_CLOSE is posted ahead of the quit request, so the loop still dispatches it before WM_QUIT
    // ends the loop. Without a main window only the quit is posted.
    if (TestWindow* main = MainWindow())
        main->PostMessage(WM_CLOSE);
    PostQuitMessage(0);
}

HCURSOR TestApplication::GetNamedCursor(const WCHAR* name)
{
    return VX::LoadSystemNamedCursor(name);
}

uint16_t TestApplication::GetLanguageID()
{
    return GetUserDefaultLangID();
}

HRESULT TestApplication::GetSystemFont(VX::StringW& family, float& size, int32_t& style)
{
    return VX::ReadSystemFont(family, size, style);
}

void TestApplication::GetVirtualScreenRect(VX::RectT<int32_t>& rect)
{
    rect = VX::ReadVirtualScreenRect();
}

void TestApplication::GetFolder(VX::StringW& path, int32_t folderID)
{
    if (folderID == 1)
    {
        path = u"::";
        return;
    }
    // Folder 5 becomes "/folders/5" under the machine root. Asking again is harmless, as
    // create_directories accepts a folder that exists.
    std::string folder = MachineRoot() + "/folders/" + std::to_string(folderID);
    std::filesystem::create_directories(folder);
    path = folder.c_str();
}

double TestApplication::GetTime()
{
    return mClock.Advance(timeGetTime());
}

uint32_t TestApplication::GetTimeMilliseconds()
{
    return timeGetTime();
}

int32_t TestApplication::GetLocalTime(std::array<int32_t, 8>& fields)
{
    fields = VX::ReadLocalTime();
    return 0;
}

int32_t TestApplication::GetKeyState(int32_t virtualKey, bool& down, bool& toggled)
{
    VX::ReadKeyState(virtualKey, down, toggled);
    return 0;
}

int32_t TestApplication::MessageBox(const VX::StringW& text, const VX::StringW& caption, uint32_t style)
{
    return MessageBoxW(OwnerWindow(), text.GetString(), caption.GetString(), style);
}

void TestApplication::CreateControl(RCPtr<VX::LControl>& control, const VX::StringW& descriptorName)
{
    control = mFactory->CreateControl(descriptorName);
}

int32_t TestApplication::RunModal(const RCPtr<VX::LControl>& control, bool systemMenu)
{
    TestWindow* window = MakeWindow(control, WS_CAPTION | (systemMenu ? WS_SYSMENU : 0));
    if (!window)
        return E_FAIL;
    // The driver has to be told now, since the next call returns only when the modal loop is over.
    // When no window was made, it hears nothing.
    ModalDriver::ModalLoopStarting();
    return window->RunModal();
}

int32_t TestApplication::ShowPopup(const RCPtr<VX::LControl>& control, bool systemMenu, bool minimizeBox,
                                   bool maximizeBox)
{
    DWORD style = WS_POPUP | WS_CAPTION | (systemMenu ? WS_SYSMENU : 0) | (minimizeBox ? WS_MINIMIZEBOX : 0) |
                  (maximizeBox ? WS_MAXIMIZEBOX : 0);
    TestWindow* window = MakeWindow(control, style);
    // The pop-up's root window is handed to AddRootWindow, whose result becomes the answer;
    // RunModal makes no such call.
    return window ? AddRootWindow(window->GetRootWindow()) : E_FAIL;
}

int32_t TestApplication::ShowCursor(bool show)
{
    return ::ShowCursor(show);
}

HRESULT TestApplication::SetCursorPos(int32_t x, int32_t y)
{
    return ::SetCursorPos(x, y) ? S_OK : E_FAIL;
}

HRESULT TestApplication::CreateMainWindow(int32_t)
{
    VX::StringW title;
    GetCompanyName(title);
    TestWindow* window =
        TestWindow::Create({40, 40, 440, 340}, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, kApplicationName);
    if (!window)
        return E_FAIL;
    mMainWindow = window->m_hWnd;
    // As in the program: texts are measured with the main window's renderer, which goes with
    // the window.
    VX::SetMainRenderer(window->GetRootWindow()->GetRenderer());
    return S_OK;
}

void TestApplication::MainLoop()
{
    exitCode = mLoop.Run();
}

TestWindow* TestApplication::MainWindow() const
{
    // A TestWindow deletes itself with its native window, so a stored pointer could dangle. The
    // handle is looked up instead and gives null once its object is gone.
    return mMainWindow ? dynamic_cast<TestWindow*>(CWnd::FromHandlePermanent(mMainWindow)) : nullptr;
}

BOOL TestApplication::Loop::OnIdle(LONG count)
{
    if (mApplication.IsShuttingDown())
        return FALSE;
    // ProcessIdle stands before the count test, so the pass runs whatever the count. If it keeps
    // finding work, counts 0 and 1 return TRUE and count 2 returns FALSE: three passes in all.
    return mApplication.ProcessIdle(count == 0) && count < 2;
}

HWND TestApplication::OwnerWindow() const
{
    RCPtr<VX::LRootWindow> active = GetActiveRootWindow();
    // The cast gives null when the active root window's services are not a TestWindow, and the
    // main window is used then, as it is when no root window is active.
    if (auto* window = active ? dynamic_cast<TestWindow*>(active->GetWindowServices()) : nullptr)
        return window->m_hWnd;
    TestWindow* main = MainWindow();
    return main ? main->m_hWnd : nullptr;
}

TestWindow* TestApplication::MakeWindow(const RCPtr<VX::LControl>& control, DWORD style)
{
    // The first window gets offset 30 and lies at {530, 130, 830, 330}; the tenth is back at
    // offset 0. The size stays 300 by 200.
    int offset = 30 * (++mWindowsMade % 10);
    RECT at{500 + offset, 100 + offset, 800 + offset, 300 + offset};
    TestWindow* window = TestWindow::Create(at, u"", style | WS_VISIBLE, OwnerWindow());
    if (window)
        window->SetRootControl(control);
    return window;
}
}
