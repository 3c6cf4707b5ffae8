// The application object's services: exit request, start-up, version strings, cursors, font,
// clock, key state, message boxes, screen geometry and settings.
#include "ZIZizuzorir/Application/ApplicationBase.h"

#include "Platform/Core/TimeApi.h"
#include "Platform/Files/Resources.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/Icons.h"
#include "Platform/Gui/KeyState.h"
#include "Platform/Gui/LocalTime.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/SystemMetrics.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "ZIZizuzorir/Application/KeyCode.h"
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/Application/OSWindow.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <cstdlib>

namespace VX
{
namespace
{
const WCHAR kExitRequest[] = u"NID_APP_EXIT_REQ";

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
    : LFrameworkApp(controlFactory, frameworkStringTable, Utf8(commandLine)), mClock(timeGetTime()),
      mSettings(new LIniFileManager)
{
}

LApplicationBase::~LApplicationBase()
{
    mSettings->CloseAll();
    SetMainRenderer(nullptr);
}

void LApplicationBase::ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                           const RCPtr<LNotification>& notification)
{
    if (!notification || notification->GetID() != InternNotificationID(kExitRequest))
    {
        LFrameworkApp::ReceiveNotification(sender, notification);
        return;
    }
    if (!CloseAppEditor() || !CanClose())
        return;
    LFrameworkApp::ReceiveNotification(sender, notification);
    if (mMainWindow)
        PostMessageW(mMainWindow, WM_CLOSE, 0, 0);
    PostQuitMessage(0);
}

HRESULT LApplicationBase::RunApplicationStartup()
{
    if (FAILED(LFrameworkApp::RunApplicationStartup()))
        return E_FAIL;
    Register(GetApplicationNotificationCenter(), kExitRequest, 0);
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
    family = StringW();
    size = 0;
    style = 0;
    LOGFONTW font{};
    if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
        return E_FAIL;
    family = font.lfFaceName;
    size = static_cast<float>(std::abs(font.lfHeight)) * 72.0f / 96.0f;
    style = (font.lfWeight >= FW_BOLD ? 1 : 0) | (font.lfItalic ? 2 : 0) | (font.lfUnderline ? 4 : 0) |
            (font.lfStrikeOut ? 8 : 0);
    return S_OK;
}

void LApplicationBase::GetVirtualScreenRect(RectT<int32_t>& rect)
{
    rect = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

void LApplicationBase::GetWorkArea(RectT<int32_t>& rect)
{
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    rect = {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

double LApplicationBase::GetTime()
{
    return mClock.Advance(timeGetTime());
}

uint32_t LApplicationBase::GetTimeMilliseconds()
{
    return timeGetTime();
}

int32_t LApplicationBase::GetLocalTime(std::array<int32_t, 8>& fields)
{
    SYSTEMTIME time{};
    ::GetLocalTime(&time);
    fields = {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
              time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
    return 0;
}

int32_t LApplicationBase::GetKeyState(int32_t virtualKey, bool& down, bool& toggled)
{
    SHORT state = ::GetKeyState(virtualKey);
    down = state < 0;
    toggled = (state & 1) != 0;
    return 0;
}

int32_t LApplicationBase::MessageBox(const StringW& text, const StringW& caption, uint32_t style)
{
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
    return ::ShowCursor(show);
}

HRESULT LApplicationBase::SetCursorPos(int32_t x, int32_t y)
{
    return ::SetCursorPos(x, y) ? S_OK : E_FAIL;
}

int32_t LApplicationBase::OnPowerBroadcast(uint32_t, uintptr_t)
{
    return 1;
}

HICON LApplicationBase::GetApplicationIcon()
{
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
}

OSWindow* LApplicationBase::GetMainWindow() const
{
    return mMainWindow ? dynamic_cast<OSWindow*>(CWnd::FromHandlePermanent(mMainWindow)) : nullptr;
}

HWND LApplicationBase::OwnerWindow() const
{
    RCPtr<LRootWindow> window = GetActiveRootWindow();
    if (!window)
        window = GetRootWindow(0);
    IWindowOSServices* services = window ? window->GetWindowServices() : nullptr;
    return services ? services->GetNativeHandle() : nullptr;
}
}
