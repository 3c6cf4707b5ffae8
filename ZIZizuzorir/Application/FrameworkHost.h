#pragma once
// The program's host: the frame's application object, which starts the program as the one
// instance of the user (a second start hands its command line to the running one and ends),
// loads the embedded application description, configures the debug output, creates the
// application object, shows the main window, runs the message loop with the program's idle
// rule, and reports a failed start. It also answers the program's folders by path id and the
// strings of its version record. One per process, on the GUI thread.
#include "Platform/Gui/Mfc/WinApp.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"

namespace VX
{
class FrameworkHost : public CWinApp
{
public:
    // The driver's class id followed by "_ControlPanel": the main window's class, the profile
    // section of its placement and the stem of the single-instance mutex's name.
    static const WCHAR* ApplicationName();
    // The host of the process; null before it is made and after it is gone.
    static FrameworkHost* Get();

    FrameworkHost();
    ~FrameworkHost() override;

    // The program's run from start to end: the process's exit code. 0 after a normal close
    // and after handing over to the running instance; 1 after a failed start or a message loop
    // ended by an exception (each shown in the start-up error box).
    int Main();

    // The description loaded in the user's language from the program's resources, or with
    // "-SKIN_SOURCE=<folder>" from that skin source tree (the root of the skin editor's reading
    // and saving), the framework string table, the single-instance mutex taken: true for the
    // first instance. A second one
    // hands over and gives false; any failure shows the start-up error box and gives false.
    BOOL InitApplication() override;
    // The "-DEBUG_CONSOLE" option applied and the profile kept under the maker's name: true.
    BOOL InitInstance() override;
    // Creates the application object, starts it, shows the main window with its root control,
    // runs it and shuts it down: 1. Raises "Failed Result" when the start-up, the main window
    // or its root control fails.
    int Run() override;
    // The application's idle pass while it is not shutting down: true for more idle calls
    // while work is left and the count is below 2.
    BOOL OnIdle(LONG count) override;
    int ExitInstance() override { return 1; }
    // The frame's message loop until the quit message.
    int RunMessageLoop() { return CWinApp::Run(); }

    // Path ids 0 to 4 (ProgramFolders.h), under the maker's and product's names; raises "Out
    // of Range" with "Unknown Path ID." for any other.
    StringW GetFolder(int32_t pathId);
    // Strings of the program's version record; empty when missing.
    StringW GetVersionString(const StringW& key);
    StringW GetCompanyName() { return GetVersionString(u"CompanyName"); }
    StringW GetProductName() { return GetVersionString(u"ProductName"); }
    // The user's language, in which the description is loaded.
    uint16_t GetLanguageId() const { return mLanguageId; }
    // Whether this process is the user's first instance of the program.
    bool IsFirstInstance() const { return mFirstInstance; }

    // The splash image among the program's resources ("::SPLASH_PNG" of type "GDIPLUS"), or
    // empty when there is none, as for this program; the splash screen shows it, and hides.
    StringW GetSplashImagePath();
    void ShowSplash();
    void HideSplash();
    // Lets go of the control factory and the framework string table.
    void ReleaseResources();

protected:
    // The program's application object.
    virtual RCPtr<LFrameworkApp> CreateApplication(const RCPtr<LControlFactory>& controlFactory,
                                                   const RCPtr<LStringTable>& frameworkStringTable,
                                                   const StringW& commandLine) = 0;

private:
    // A second start: the running instance's main window (or its last active pop-up) to the
    // front, restored, and given the command line (WM_COPYDATA 1125). True when no window of
    // the class answers: this process goes on as an instance of its own.
    bool HandOver();
    // The start-up error box, in the framework string table's language when there is one; a
    // reason the user can act on follows its text.
    void ShowStartupError(const char* reason = nullptr);
    // After a message loop that ended by an exception (its error box shown): the main window
    // destroyed in order and the program marked as failed.
    void EndAfterLoopFailure();

    RCPtr<LControlFactory> mControlFactory;
    RCPtr<LStringTable> mFrameworkStringTable;
    std::unique_ptr<class LSplashWindow> mSplashWindow;
    bool mFirstInstance = true;
    bool mStartupFailed = false; // also after a failed message loop
    uint16_t mLanguageId = 0;
    HANDLE mInstanceMutex = nullptr; // kept open for the life of the process
};

// The host of a program whose application class is `Application`, constructed with the
// control factory, the framework string table and the command line.
template <class Application>
class MFCFrameworkApp : public FrameworkHost
{
protected:
    RCPtr<LFrameworkApp> CreateApplication(const RCPtr<LControlFactory>& controlFactory,
                                           const RCPtr<LStringTable>& frameworkStringTable,
                                           const StringW& commandLine) override
    {
        return new Application(controlFactory, frameworkStringTable, commandLine);
    }
};
}
