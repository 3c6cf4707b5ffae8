/*
 * Carries the application object from construction through start-up, idle passes and shutdown,
 * with the root window list as the state that most operations work on. Notifications and window
 * idle work run inside ProcessIdle, and either may change that list, so loops that call into
 * windows walk a copy of it. Cursor, mouse and layout queries ask the active window first and fall
 * back to the system or to window 0. Start-up needs the factory, hot-key manager and clipboard
 * that the constructor set up and shutdown releases, so it has to run between the two.
 */
#include "ZIZizuzorir/Application/FrameworkApp.h"

#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/FrameworkStringTable.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/StatusBar.h"
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <algorithm>

namespace VX
{
namespace
{
// The process's application object: a plain pointer, set and cleared by the object itself.
LFrameworkApp* instance = nullptr;
}

LFrameworkApp::LFrameworkApp(const RCPtr<LControlFactory>& controlFactory,
                             const std::vector<ControlTypeRow>& controlTypes,
                             const RCPtr<LStringTable>& frameworkStringTable, const StringA& commandLine)
    : mControlFactory(controlFactory), mCommandLine(commandLine), mFrameworkStringTable(frameworkStringTable),
      mControlTypes(controlTypes)
{
    // Set first, so GetInstance already answers while the hot-key manager and the clipboard are
    // being made.
    instance = this;
    SetControlEnvironment(this);
    SetApplicationFrameworkStringTable(frameworkStringTable);
    mHotKeyManager = new LGlobalHotKeyManager(GetApplicationNotificationCenter()->GetPostingReceiver());
    // The edit targets are a member initialised before this body runs, so they are ready to be
    // handed over here.
    mClipboard = new LClipboard(mEditTargets);
    // A missing factory is tolerated here and leaves the skin string table null; start-up is what
    // refuses it.
    if (mControlFactory)
        mSkinStringTable = mControlFactory->GetSkinStringTable();
}

LFrameworkApp::~LFrameworkApp()
{
    UnregisterAll();
    // Released by hand because members are destroyed only after this body, when the notification
    // centers below would already have been let go.
    mClipboard = nullptr;
    LNotificationCenterManager::ReleaseInstance();
    LNotification::EnableRecycling(false);
    // A later application object may have taken the slot; its instance pointer, environment and
    // string table must then stay in place.
    if (instance == this)
    {
        instance = nullptr;
        SetControlEnvironment(nullptr);
        SetApplicationFrameworkStringTable(nullptr);
    }
}

HRESULT LFrameworkApp::RunApplicationStartup()
{
    try
    {
        LNotification::EnableRecycling(true);
        // After a shutdown the factory is null, so another start-up ends here with E_FAIL before
        // it reaches the hot-key manager, which is null by then too.
        if (!mControlFactory)
            VX_THROW_LOGIC_ERROR("no control factory");
        RegisterControlTypes(*mControlFactory, mControlTypes, mFrameworkClassNames);
        mHotKeyManager->hotKeyMap.LoadFromStringTable(mSkinStringTable, StringW(u"GHK"));
        mClipboard->Initialize();
        // The count is made signed before 1 is taken off, so no skins gives -1 and not a huge
        // index. With 3 skins a saved index of 5 becomes 2; a negative one passes through and
        // SetSkin rejects it.
        SetSkin(std::min(static_cast<int32_t>(mControlFactory->GetSkinCount()) - 1, GetSavedSkinIndex()));
    }
    catch (const std::exception& error)
    {
        DebugOutput::Stream() << "Application: start-up failed: " << error.what() << std::endl;
        return E_FAIL;
    }
    catch (...)
    {
        DebugOutput::Stream() << "Application: start-up failed" << std::endl;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT LFrameworkApp::RunApplicationShutdown()
{
    mControlFactory = nullptr;
    mHotKeyManager = nullptr;
    // The clipboard service leaves the application's center with its content; texts are no
    // longer measured with a renderer of this application.
    mClipboard = nullptr;
    SetMainRenderer(nullptr);
    return S_OK;
}

void LFrameworkApp::OnIdleStart() {}

LFrameworkApp* LFrameworkApp::GetInstance()
{
    return instance;
}

void LFrameworkApp::ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                                        const RCPtr<LNotification>& notification)
{
    // Interned once, on the first notification; later calls only compare ids.
    static const NotificationID exitRequest = InternNotificationID(u"NID_APP_EXIT_REQ");
    static const NotificationID openEditorRequest = InternNotificationID(u"NID_OPEN_APP_EDITOR_REQ");
    if (!notification)
        return;
    if (notification->GetID() == openEditorRequest)
    {
        LAppEditDlg::OpenAppEditor();
        return;
    }
    if (notification->GetID() != exitRequest)
        return;
    // Set before the windows close, so code that runs during their closing already sees the
    // shutdown.
    mShuttingDown = true;
    // A window may leave the list while it closes; the copy keeps the others in reach.
    RCPtrArray<LRootWindow> windows(mRootWindows);
    // The test reads i before lowering it: three windows are visited as 2, then 1, and 0 is left
    // alone. An empty list ends at once.
    for (uint32_t i = windows.GetCount(); i-- > 1;)
        if (*windows.GetAt(i))
            (*windows.GetAt(i))->CancelModal();
}

int32_t LFrameworkApp::ParseCommandLine(const StringW&)
{
    return 0;
}

int32_t LFrameworkApp::ProcessCommandLine(const StringW&)
{
    return 0;
}

int32_t LFrameworkApp::OnSecondInstance(const StringW&)
{
    return 0;
}

bool LFrameworkApp::IsShuttingDown() const
{
    return mShuttingDown;
}

void LFrameworkApp::GetStatusBar(RCPtr<LStatusBar>& statusBar)
{
    statusBar = nullptr;
}

int32_t LFrameworkApp::GetSavedSkinIndex()
{
    // -1 stands for no factory; it is returned as it is without a settings document, but raised to
    // 0 before it serves as the default below.
    int32_t current = mControlFactory ? mControlFactory->GetCurrentSkinIndex() : -1;
    IniFileHandle userSettings = GetSettingsFile(1);
    if (!userSettings)
        return current;
    int32_t index = std::max(current, 0);
    GetSettings()->GetInt(userSettings, u"CurrentSkinIndex", index, index);
    return index;
}

int32_t LFrameworkApp::AddRootWindow(const RCPtr<LRootWindow>& window)
{
    // Adding a window twice keeps its first place, so the main window cannot lose index 0 this
    // way.
    int32_t index = mRootWindows.FindItem(window.Get());
    return index >= 0 ? index : mRootWindows.Add(window);
}

int32_t LFrameworkApp::RemoveRootWindow(const LRootWindow* window)
{
    int32_t index = mRootWindows.FindItem(window);
    if (index < 0)
        return -1;
    // The main window's renderer, which texts are measured with, goes with the window.
    const RCPtr<LRootWindow>& listed = *mRootWindows.GetAt(uint32_t(index));
    // Has to come before the removal, because `listed` refers to the array's own entry. The slot
    // is cleared only if it still holds this window's renderer, so one set by somebody else stays.
    if (index == 0 && listed && listed->GetRenderer() && listed->GetRenderer().Get() == GetMainRenderer().Get())
        SetMainRenderer(nullptr);
    return mRootWindows.RemoveItems(static_cast<uint32_t>(index), 1);
}

void LFrameworkApp::GetCursorPos(PointT<int32_t>& point)
{
    if (RCPtr<LRootWindow> active = GetActiveRootWindow())
    {
        // The window services need no null check: GetActiveRootWindow returns only windows that
        // have them.
        active->GetWindowServices()->ClientToScreen(point, active->GetCursorPosition());
        return;
    }
    POINT system{};
    ::GetCursorPos(&system);
    point = {system.x, system.y};
}

uint32_t LFrameworkApp::GetMouseButtons()
{
    if (RCPtr<LRootWindow> active = GetActiveRootWindow())
        return active->GetMouseButtons();
    struct Button
    {
        int32_t virtualKey;
        uint32_t flag;
    };
    static constexpr Button kButtons[] = {{VK_LBUTTON, 1}, {VK_MBUTTON, 2}, {VK_RBUTTON, 4}};
    uint32_t buttons = 0;
    for (const Button& button : kButtons)
    {
        bool down = false;
        bool toggled = false;
        // This is the application's own key query, not the Win32 function of the same name. Left
        // and right held together give 1 | 4 = 5.
        GetKeyState(button.virtualKey, down, toggled);
        if (down)
            buttons |= button.flag;
    }
    return buttons;
}

bool LFrameworkApp::ProcessIdle(bool sendIdle)
{
    // Notifications go first and the window list is copied afterwards, so a window that a
    // notification adds gets its idle call in this same pass.
    bool pending = LNotificationCenterManager::GetInstance()->ProcessNotifications(sendIdle);
    // A window may close during its own pass; the copy keeps the others in reach.
    RCPtrArray<LRootWindow> windows(mRootWindows);
    for (uint32_t i = windows.GetCount(); i-- > 0;)
        if (*windows.GetAt(i))
            pending |= (*windows.GetAt(i))->OnIdle(sendIdle);
    return pending;
}

RCPtr<LRootWindow> LFrameworkApp::GetActiveRootWindow() const
{
    // Searched from the end, so if several windows report themselves active the one added last
    // wins.
    for (uint32_t i = mRootWindows.GetCount(); i-- > 0;)
    {
        const RCPtr<LRootWindow>& window = *mRootWindows.GetAt(i);
        if (window && window->GetWindowServices() && window->GetWindowServices()->IsActive())
            return window;
    }
    return nullptr;
}

RCPtr<LRootWindow> LFrameworkApp::GetRootWindow(uint32_t index) const
{
    return index < mRootWindows.GetCount() ? *mRootWindows.GetAt(index) : nullptr;
}

RCPtr<IControlWindow> LFrameworkApp::GetLayoutWindow() const
{
    if (RCPtr<LRootWindow> active = GetActiveRootWindow())
        return active;
    return GetRootWindow(0);
}

RCPtr<LStatusBar> LFrameworkApp::GetMainStatusBar()
{
    // Without a main window the program's GetStatusBar override is not called at all.
    if (mRootWindows.GetCount() == 0 || !*mRootWindows.GetAt(0))
        return nullptr;
    RCPtr<LStatusBar> statusBar;
    // The base version leaves the pointer null, which both status text methods turn into E_FAIL.
    GetStatusBar(statusBar);
    return statusBar;
}

HRESULT LFrameworkApp::SetStatusText(const StringW& text, bool immediate)
{
    RCPtr<LStatusBar> statusBar = GetMainStatusBar();
    if (!statusBar)
        return E_FAIL;
    return immediate ? statusBar->SetStatusText(text) : statusBar->PostStatusText(text);
}

HRESULT LFrameworkApp::ResetStatusText(bool immediate)
{
    RCPtr<LStatusBar> statusBar = GetMainStatusBar();
    if (!statusBar)
        return E_FAIL;
    StringW text;
    // The default text is fetched now even when it is only posted, not when the idle pass shows
    // it.
    statusBar->GetDefaultText(text);
    return immediate ? statusBar->SetStatusText(text) : statusBar->PostStatusText(text);
}
}
