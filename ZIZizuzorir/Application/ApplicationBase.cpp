// The application object's services: exit request, start-up, version strings, cursors, font,
// clock, key state, message boxes, screen geometry and settings.
#include "ZIZizuzorir/Application/ApplicationBase.h"

#include "Platform/Core/TimeApi.h"
#include "Platform/Files/Resources.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/Icons.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/SystemMetrics.h"
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/Application/DesktopServices.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "ZIZizuzorir/Application/KeyCode.h"
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/Application/OSWindow.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"

namespace VX
{
namespace
{
// Ties three places together: the registration and the Alt+F4 binding in RunApplicationStartup,
// and the test in ReceiveNotification. They meet only while all use the same text.
const WCHAR kExitRequest[] = u"NID_APP_EXIT_REQ";

// The methods below that ask the host go through here, so they need no null test of their own; a
// call made before the host exists ends in a logic error.
FrameworkHost& Host()
{
    FrameworkHost* host = FrameworkHost::Get();
    if (!host)
        VX_THROW_LOGIC_ERROR("the application runs without its host");
    return *host;
}

StringA Utf8(const StringW& text)
{
    return text.ToNarrow();
}
}

LApplicationBase::LApplicationBase(const RCPtr<LControlFactory>& controlFactory,
                                   const RCPtr<LStringTable>& frameworkStringTable, const StringW& commandLine)
    : LFrameworkApp(controlFactory, FrameworkControlTypes(), frameworkStringTable, Utf8(commandLine)),
      mClock(timeGetTime()), mSettings(new LIniFileManager)
{
}

LApplicationBase::~LApplicationBase()
{
    // Done by hand in the body, while mSettings and the rest of the object are still whole;
    // members are destroyed only afterwards.
    mSettings->CloseAll();
    SetMainRenderer(nullptr);
}

void LApplicationBase::ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                           const RCPtr<LNotification>& notification)
{
    // A null notification goes to the base as well, so the code below can rely on having an exit
    // request.
    if (!notification || notification->GetID() != InternNotificationID(kExitRequest))
    {
        LFrameworkApp::ReceiveNotification(sender, notification);
        return;
    }
    // The skin editor is asked first, then the application. If either refuses, the request is
    // dropped before the base hears of it and nothing has been posted.
    if (!CloseAppEditor() || !CanClose())
        return;
    LFrameworkApp::ReceiveNotification(sender, notification);
    // WM_CLOSE still reaches the window although the quit is requested right after it: Windows
    // hands out WM_QUIT only when no other posted message is waiting. Without a main window the
    // quit alone ends the loop.
    if (mMainWindow)
        PostMessageW(mMainWindow, WM_CLOSE, 0, 0);
    PostQuitMessage(0);
}

bool LApplicationBase::CloseAppEditor()
{
    // Walks from the newest index down and leaves out root window 0: with three windows it looks
    // at 2 and 1, with one or none it does not run. The first editor found decides the answer; no
    // editor means nothing stands in the way.
    for (uint32_t i = GetRootWindowCount(); i-- > 1;)
    {
        RCPtr<LRootWindow> window = GetRootWindow(i);
        RCPtr<LAppEditDlg> editor = window ? dynamic_cast<LAppEditDlg*>(window->GetRootControl().Get()) : nullptr;
        if (editor)
            return editor->CloseEditor();
    }
    return true;
}

HRESULT LApplicationBase::RunApplicationStartup()
{
    // If the base fails to start, no request is registered and no key is bound.
    if (FAILED(LFrameworkApp::RunApplicationStartup()))
        return E_FAIL;
    Register(GetApplicationNotificationCenter(), kExitRequest, 0);
    // The skin editor is opened by a request posted to the application's center.
    Register(GetApplicationNotificationCenter(), u"NID_OPEN_APP_EDITOR_REQ", 0);
    // A key bound already (by the skin's hot keys) keeps its binding.
    GetHotKeyManager()->hotKeyMap.AddBinding(KeyCode::FromString(u"Alt+VKEY_F4"), kExitRequest);
    return S_OK;
}

void LApplicationBase::MainLoop()
{
    Host().RunMessageLoop();
}

void LApplicationBase::GetCompanyName(StringW& name)
{
    name = Host().GetCompanyName();
}

void LApplicationBase::GetVersionString(StringW& version)
{
    version = Host().GetProductName();
}

void LApplicationBase::GetProductVersion(StringW& version)
{
    version = Host().GetVersionString(u"ProductVersion");
}

void LApplicationBase::GetFileVersionString(StringW& version)
{
    GetVersionString(version);
}

uint16_t LApplicationBase::GetLanguageID()
{
    return Host().GetLanguageId();
}

void LApplicationBase::GetFolder(StringW& path, int32_t folderID)
{
    path = Host().GetFolder(folderID);
}

HCURSOR LApplicationBase::GetNamedCursor(const WCHAR* name)
{
    return LoadSystemNamedCursor(name);
}

HRESULT LApplicationBase::GetSystemFont(StringW& family, float& size, int32_t& style)
{
    return ReadSystemFont(family, size, style);
}

void LApplicationBase::GetVirtualScreenRect(RectT<int32_t>& rect)
{
    rect = ReadVirtualScreenRect();
}

void LApplicationBase::GetWorkArea(RectT<int32_t>& rect)
{
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Turns edges into position and size: edges 60, 0, 1920, 1080 become 60, 0, 1860, 1080. If the
    // system call fails, the zeroed `area` gives an empty rectangle.
    rect = {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

double LApplicationBase::GetTime()
{
    return mClock.Advance(timeGetTime());
}

uint32_t LApplicationBase::GetTimeMilliseconds()
{
    // The raw 32-bit count, which starts again from 0 after about 49.7 days; compare two readings
    // by unsigned subtraction, not by size.
    return timeGetTime();
}

int32_t LApplicationBase::GetLocalTime(std::array<int32_t, 8>& fields)
{
    fields = ReadLocalTime();
    return 0;
}

int32_t LApplicationBase::GetKeyState(int32_t virtualKey, bool& down, bool& toggled)
{
    ReadKeyState(virtualKey, down, toggled);
    return 0;
}

int32_t LApplicationBase::MessageBox(const StringW& text, const StringW& caption, uint32_t style)
{
    // The box gets an owner only when the main window is an OSWindow; otherwise it is shown
    // without one and blocks no window.
    HWND owner = GetMainWindow() ? OwnerWindow() : nullptr;
    return MessageBoxW(owner, text.GetString(), caption.GetString(), style);
}

IIniFileManager* LApplicationBase::GetSettings()
{
    return mSettings.Get();
}

void LApplicationBase::CreateControl(RCPtr<LControl>& control, const StringW& descriptorName)
{
    control = GetControlFactory()->CreateControl(descriptorName, nullptr, nullptr);
}

int32_t LApplicationBase::ShowCursor(bool show)
{
    // The :: is needed, since the member's name hides the system's function. The result is the
    // system's display count, not a success flag: the cursor shows while it is 0 or more.
    return ::ShowCursor(show);
}

HRESULT LApplicationBase::SetCursorPos(int32_t x, int32_t y)
{
    // Without the :: this would call itself.
    return ::SetCursorPos(x, y) ? S_OK : E_FAIL;
}

int32_t LApplicationBase::OnPowerBroadcast(uint32_t, uintptr_t)
{
    return 1;
}

HICON LApplicationBase::GetApplicationIcon()
{
    // A null module name means the program's own executable, so the icon comes from there even if
    // this code is linked into a library.
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
}

OSWindow* LApplicationBase::GetMainWindow() const
{
    // The permanent map holds only windows that already have a wrapper object, so no temporary one
    // is made. A main window of another class gives null.
    return mMainWindow ? dynamic_cast<OSWindow*>(CWnd::FromHandlePermanent(mMainWindow)) : nullptr;
}

HWND LApplicationBase::OwnerWindow() const
{
    // Prefers the active root window, so a box opens above the window in use, and falls back to
    // the first. With no window, or one without window services, the result is null.
    RCPtr<LRootWindow> window = GetActiveRootWindow();
    if (!window)
        window = GetRootWindow(0);
    IWindowOSServices* services = window ? window->GetWindowServices() : nullptr;
    return services ? services->GetNativeHandle() : nullptr;
}
}
