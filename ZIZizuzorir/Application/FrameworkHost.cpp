#include "ZIZizuzorir/Application/FrameworkHost.h"

#include "Platform/Core/WinError.h"
#include "Platform/Files/Resources.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Locale.h"
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/Messages.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "Platform/Processes/CommandLine.h"
#include "Platform/Processes/Mutexes.h"
#include "ZIZizuzorir/Application/ProgramFolders.h"
#include "ZIZizuzorir/Application/ProgramOptions.h"
#include "ZIZizuzorir/Application/SecondInstanceText.h"
#include "ZIZizuzorir/Application/SplashWindow.h"
#include "ZIZizuzorir/Application/Version.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/ControlBase/UnregisteredControlClass.h"
#include "ZIZizuzorir/System/DebugStream.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"
#include "ZIZizuzorir/Utilities/Storage/ResourceLoader.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

namespace VX
{
namespace
{
FrameworkHost* theHost = nullptr;

// The application object while the host runs it.
RCPtr<LFrameworkApp>& ApplicationSlot()
{
    static RCPtr<LFrameworkApp> application;
    return application;
}

std::string Utf8CommandLine()
{
    return StringW(GetCommandLineW()).ToNarrow().GetString();
}

// The exception's text for the debug output.
void Report(const char* what)
{
    DebugOutput::Stream() << "Start-up failed: " << what << std::endl;
}

// Where the description came from and the names of its skins, for the debug output.
void ReportSkins(const LControlFactory& factory)
{
    std::ostream& out = DebugOutput::Stream();
    const StringW& root = factory.GetSkinSourceRoot();
    out << "Skin description from "
        << (root.IsEmpty() ? std::string("the program's resources") : std::string(root.ToNarrow().GetString()))
        << ", skins:";
    const RCPtrArray<LAppSkin>& skins = factory.GetApplicationDescriptor()->GetSkins();
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
        out << (i == 0 ? " " : ", ") << skins.GetAt(i)->Get()->GetName().GetFullName().ToNarrow().GetString();
    out << std::endl;
}
}

const WCHAR* FrameworkHost::ApplicationName()
{
    static const std::u16string name = u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_ControlPanel";
    return name.c_str();
}

FrameworkHost* FrameworkHost::Get()
{
    return theHost;
}

FrameworkHost::FrameworkHost() : CWinApp(ApplicationName())
{
    theHost = this;
}

FrameworkHost::~FrameworkHost()
{
    // The host lives as long as the process: the name is taken until then.
    if (mInstanceMutex)
        CloseHandle(mInstanceMutex);
    theHost = nullptr;
}

int FrameworkHost::Main()
{
    mLanguageId = static_cast<uint16_t>(GetUserDefaultLCID() & 0xFFFF);
    if (InitApplication())
    {
        // A failed start of the instance, the application, its main window or root control (the
        // application object is gone already): whatever was thrown, the user sees the start-up
        // box and the process ends non-zero, never by terminate.
        auto failed = [this](const char* what, const char* reason = nullptr) {
            Report(what);
            mStartupFailed = true;
            ShowStartupError(reason);
        };
        try
        {
            if (InitInstance())
                Run();
            else
                ExitInstance();
        }
        catch (const UnregisteredControlClassError& error)
        {
            // A skin naming a class the program was not built with: the box says which, and
            // what makes the program able to start on that skin.
            failed(error.what(), error.Explanation());
        }
        catch (const std::exception& error)
        {
            failed(error.what());
        }
        catch (...)
        {
            failed("an exception that is not a std::exception");
        }
    }
    ReleaseResources();
    return mStartupFailed ? 1 : 0;
}

BOOL FrameworkHost::InitApplication()
{
    try
    {
        ResourceModule = GetModuleHandleW(nullptr);
        ShowSplash();
        // A factory takes the skin source root when it is made: with one it loads the folder's
        // description, the skin editor's own skin with it, and saves there.
        StringW skinSource = ReadSkinSourceOption(StringW(GetCommandLineW()));
        if (!skinSource.IsEmpty())
            SkinUtils::SetSkinSourceRoot(skinSource);
        mControlFactory = LControlFactory::Create(GetProductName());
        VX_THROW_IF_FAILED(mControlFactory->LoadApplicationDescriptor(GetFolder(1), mLanguageId));
        ReportSkins(*mControlFactory);
        mFrameworkStringTable = LControlFactory::GetFrameworkStringTable();
        std::u16string mutexName = std::u16string(ApplicationName()) + u"Prevent";
        mInstanceMutex = CreateMutexW(nullptr, TRUE, mutexName.c_str());
        mFirstInstance = GetLastError() != ERROR_ALREADY_EXISTS;
        return mFirstInstance || HandOver();
    }
    catch (const std::exception& error)
    {
        Report(error.what());
    }
    catch (...)
    {
        Report("an unknown exception");
    }
    HideSplash();
    mStartupFailed = true;
    ShowStartupError();
    return FALSE;
}

bool FrameworkHost::HandOver()
{
    HWND running = FindWindowW(ApplicationName(), nullptr);
    if (!running)
        return true;
    HWND popup = GetLastActivePopup(running);
    BringWindowToTop(running);
    if (IsIconic(running))
        ShowWindow(running, SW_RESTORE);
    if (popup && popup != running)
        BringWindowToTop(popup);
    std::string text = Utf8CommandLine();
    if (!text.empty())
    {
        COPYDATASTRUCT record{kSecondInstanceCopyDataCode, static_cast<DWORD>(text.size() + 1), text.data()};
        SendMessageW(running, WM_COPYDATA, kSecondInstanceCopyDataCode, reinterpret_cast<LPARAM>(&record));
    }
    return false;
}

BOOL FrameworkHost::InitInstance()
{
    ApplyDebugConsoleOption(ReadDebugConsoleOption(Utf8CommandLine()));
    StringW company = GetCompanyName();
    SetRegistryKey(company.GetString());
    return TRUE;
}

int FrameworkHost::Run()
{
    StringW commandLine(GetCommandLineW());
    RCPtr<LFrameworkApp>& slot = ApplicationSlot();
    slot = CreateApplication(mControlFactory, mFrameworkStringTable, commandLine);
    RCPtr<LFrameworkApp> application = slot;
    try
    {
        StringW kept;
        kept.ConvertFrom(application->GetCommandLine().GetString());
        application->ParseCommandLine(kept);
        VX_THROW_IF_FAILED(application->RunApplicationStartup());
        application->ProcessCommandLine(commandLine);
        VX_THROW_IF_FAILED(application->CreateMainWindow(application->ReadRendererType()));
        StringW rootName;
        application->GetRootControlName(rootName);
        RCPtr<LRootWindow> main = application->GetRootWindow(0);
        VX_THROW_IF_FAILED(main ? main->CreateRootControl(rootName) : E_FAIL);
        if (m_pMainWnd)
        {
            m_pMainWnd->ShowWindow(SW_SHOW);
            m_pMainWnd->UpdateWindow();
        }
        HideSplash();
        application->Run();
        if (application->HasLoopFailed())
            EndAfterLoopFailure();
        application->RunApplicationShutdown();
    }
    catch (...)
    {
        // The application goes before the failure is reported.
        application->RunApplicationShutdown();
        if (m_pMainWnd)
            m_pMainWnd->DestroyWindow();
        slot = nullptr;
        application = nullptr;
        HideSplash();
        throw;
    }
    slot = nullptr;
    application = nullptr;
    HideSplash();
    return 1;
}

void FrameworkHost::EndAfterLoopFailure()
{
    // The error box has been shown and the exit request taken, but no loop is left to handle
    // the close it posts (a refused request lets the loop go on instead): the main window goes
    // here, while the application still stands, so that its placement is saved as at a
    // normal close; the quit message is spent.
    if (m_pMainWnd)
        m_pMainWnd->DestroyWindow();
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    mStartupFailed = true;
}

BOOL FrameworkHost::OnIdle(LONG count)
{
    LFrameworkApp* application = ApplicationSlot().Get();
    if (!application || application->IsShuttingDown())
        return FALSE;
    return application->ProcessIdle(count == 0) && count < 2;
}

StringW FrameworkHost::GetFolder(int32_t pathId)
{
    // The version record is read only for the folders that carry the maker's and product's names.
    if (pathId != 2 && pathId != 3)
        return GetProgramFolder(pathId, StringW(), StringW());
    return GetProgramFolder(pathId, GetCompanyName(), GetProductName());
}

StringW FrameworkHost::GetVersionString(const StringW& key)
{
    return Version(nullptr).GetString(key);
}

StringW FrameworkHost::GetSplashImagePath()
{
    static const StringW imageName(u"Splash.png");
    StringW folder = GetFolder(1);
    if (folder.StartsWith(StringW(u"::")))
    {
        StringW resourceName = imageName.ToUpper();
        resourceName.ReplaceChars(u". ", u'_');
        bool found = FindResourceW(ResourceModule, resourceName.GetString(), u"GDIPLUS") != nullptr;
        return found ? StringW(u"::") + imageName : StringW();
    }
    StringW path = folder + StringW(u"/") + imageName;
    return File::Exists(path) ? path : StringW();
}

void FrameworkHost::ShowSplash()
{
    StringW path = GetSplashImagePath();
    if (path.IsEmpty() || mSplashWindow)
        return;
    mSplashWindow = std::make_unique<LSplashWindow>();
    mSplashWindow->SetImage(LBitmap::FindOrLoad(path));
    mSplashWindow->Start();
    mSplashWindow->AnimateProgress(0, 100, 8);
}

void FrameworkHost::HideSplash()
{
    if (!mSplashWindow)
        return;
    mSplashWindow->SetProgress(100);
    mSplashWindow->Stop();
    mSplashWindow.reset();
}

void FrameworkHost::ReleaseResources()
{
    mControlFactory = nullptr;
    mFrameworkStringTable = nullptr;
}

void FrameworkHost::ShowStartupError(const char* reason)
{
    StringW text(u"The application encountered problems during startup and will now close.");
    StringW caption(u"Error");
    if (mFrameworkStringTable)
    {
        StringW entry;
        if (mFrameworkStringTable->GetString(u"STARTUP_ERROR", entry) && !entry.IsEmpty())
            text = entry;
        if (mFrameworkStringTable->GetString(u"STARTUP_ERROR_CAPTION", entry) && !entry.IsEmpty())
            caption = entry;
    }
    if (reason)
        text += StringW(u"\n\n") + StringW(reason);
    MessageBoxW(nullptr, text.GetString(), caption.GetString(), MB_ICONERROR);
}
}
