// The application's skin switching and its main run.
#include "ZIZizuzorir/Application/FrameworkApp.h"

#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/BusyScope.h"
#include "ZIZizuzorir/ControlBase/SkinEditorWindow.h"
#include "ZIZizuzorir/ControlBase/WindowReskin.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/System/DebugStream.h"

namespace VX
{
namespace
{
// One window applies the current skin to its root control; the skin editor's windows keep theirs.
void ReskinWindow(LControlFactory& factory, LRootWindow& window)
{
    if (dynamic_cast<const ISkinEditorWindow*>(window.GetRootControl().Get()))
        return;
    LBusyScope busy(u"Loading Skin...");
    // A skin without the control's descriptor leaves it as it was; the other windows go on.
    ReskinInPlace(window, [&] { factory.ReskinControl(window.GetRootControl()); });
}
}

RCPtr<LFont> LFrameworkApp::GetDefaultFont()
{
    if (mDefaultFont)
        return mDefaultFont;
    StringW family;
    float size = 0;
    int32_t style = 0;
    if (GetSystemFont(family, size, style) < 0)
    {
        family = StringW();
        size = 0;
        style = 0;
    }
    return LFont::GetFont(family, size, style);
}

HRESULT LFrameworkApp::SetSkin(int32_t index)
{
    // An index outside the skins would leave no current skin and be saved for the next start.
    if (!mControlFactory || index < 0 || static_cast<uint32_t>(index) >= mControlFactory->GetSkinCount())
        return E_INVALIDARG;
    StringW family;
    float size = 0;
    int32_t style = 0;
    VX_THROW_IF_FAILED(GetSystemFont(family, size, style));
    mControlFactory->SetCurrentSkinIndex(index);
    mControlFactory->GetSkinFont(family, size, style);
    mDefaultFont = LFont::GetFont(family, size, style);
    // Each window's busy scope runs an idle pass, in which any window may close and leave the
    // list: the copy keeps the others in reach, and a window closed before its turn is passed
    // over. Windows opened meanwhile (by a control applying its skin) are not visited.
    RCPtrArray<LRootWindow> windows(mRootWindows);
    for (uint32_t i = 0; i < windows.GetCount(); ++i)
    {
        const RCPtr<LRootWindow>& window = *windows.GetAt(i);
        if (window && mRootWindows.FindItem(window.Get()) >= 0)
            ReskinWindow(*mControlFactory, *window);
    }
    SaveSkinIndex(index);
    return S_OK;
}

void LFrameworkApp::SaveSkinIndex(int32_t index)
{
    if (IniFileHandle userSettings = GetSettingsFile(1))
        GetSettings()->SetInt(userSettings, u"CurrentSkinIndex", index);
}

void LFrameworkApp::Run()
{
    mLoopFailed = false;
    if (RCPtr<LRootWindow> main = GetRootWindow(0))
    {
        main->InvalidateAll();
        if (main->GetWindowServices())
            main->GetWindowServices()->RedrawNow();
    }
    OnIdleStart();
    ProcessIdle(true);
    for (;;)
    {
        try
        {
            MainLoop();
            break;
        }
        catch (const std::exception& error)
        {
            DebugOutput::Stream() << "Application: the message loop ended by an exception: " << error.what()
                                  << std::endl;
            ReportLoopFailure(error.what());
        }
        catch (...)
        {
            DebugOutput::Stream() << "Application: the message loop ended by an exception" << std::endl;
            ReportLoopFailure(nullptr);
        }
        // The idle pass delivers the exit request. A refused one (the skin editor would lose
        // edits not exported yet) leaves the program running: the loop goes on.
        ProcessIdle(true);
        if (IsShuttingDown())
        {
            mLoopFailed = true;
            return;
        }
    }
    ProcessIdle(true);
}

void LFrameworkApp::ReportLoopFailure(const char* what)
{
    StringW text(what ? what : "An error that is not a standard exception ended the message loop.");
    StringW caption(u"Error");
    if (mFrameworkStringTable)
        mFrameworkStringTable->GetString(u"STARTUP_ERROR_CAPTION", caption);
    MessageBox(text, caption, MB_ICONERROR);
    GetApplicationNotificationCenter()->Post(LNotification::Create(u"NID_APP_EXIT_REQ", nullptr));
}
}
