#pragma once
// The application object of GUI tests: a VX::LFrameworkApp whose platform operations run over
// the window substitute and the virtual clock, with stand-ins for what the program does not
// have yet (the control factory, the settings documents, the native windows). Its message loop
// is MFC's with the program's idle rule, so PumpMessages runs its idle passes too.
//
// Like the program's application class it ends the program on the exit request: once the
// frame has closed the other windows, the main window gets WM_CLOSE and the loop WM_QUIT.
#include "Platform/Gui/Mfc/WinApp.h"
#include "ZIZizuzorir/Application/ApplicationClock.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "tests/support/Gui/TestControls.h"
#include "tests/support/Gui/TestSettings.h"
#include "tests/support/Gui/TestWindow.h"

namespace TestSupport::Gui
{
class TestApplication : public VX::LFrameworkApp
{
public:
    // The application's name: the MFC application object's, the main window's class and the
    // section of the per-user profile.
    static constexpr const WCHAR* kApplicationName = u"{TOLVAR-TEST}_ControlPanel";

    // With a factory of its own when given none, and the framework's string table.
    explicit TestApplication(const RCPtr<TestControlFactory>& factory = new TestControlFactory,
                             const VX::StringA& commandLine = "");

    // What the program does once the frame has started: listens for "NID_APP_EXIT_REQ" on the
    // "application" center and binds Alt+F4 to it unless that key is bound.
    void Start();

    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                             const RCPtr<VX::LNotification>& notification) override;

    void GetCompanyName(VX::StringW& name) override { name = u"Tolvar Tests"; }
    void GetVersionString(VX::StringW& version) override { version = u"Tolvar X Test"; }
    void GetProductVersion(VX::StringW& version) override { version = u"1.0.0"; }
    void GetVersionFolderName(VX::StringW& name) override { name = u"1_0_0"; }
    void GetFileVersionString(VX::StringW& version) override { GetVersionString(version); }
    void GetRootControlName(VX::StringW& name) override { name = u"mainControl"; }
    // The system cursors by name, as an application without cursors of its own.
    HCURSOR GetNamedCursor(const WCHAR* name) override;
    uint16_t GetLanguageID() override;
    HRESULT GetSystemFont(VX::StringW& family, float& size, int32_t& style) override;
    void GetVirtualScreenRect(VX::RectT<int32_t>& rect) override;
    // A folder of its own in the test's machine root for every id (made when asked for); "::"
    // (the program's resources) for 1.
    void GetFolder(VX::StringW& path, int32_t folderID) override;
    double GetTime() override;
    uint32_t GetTimeMilliseconds() override;
    int32_t GetLocalTime(std::array<int32_t, 8>& fields) override;
    int32_t GetKeyState(int32_t virtualKey, bool& down, bool& toggled) override;
    // Owned by the active root window's native window, else the main window's.
    int32_t MessageBox(const VX::StringW& text, const VX::StringW& caption, uint32_t style) override;
    VX::IIniFileManager* GetSettings() override { return settings.manager.Get(); }
    VX::IniFileHandle GetSettingsFile(int32_t selector) override { return settings.Find(selector); }
    void CreateControl(RCPtr<VX::LControl>& control, const VX::StringW& descriptorName) override;
    // A visible window owned by the active (else the main) window; a modal-dialog driver whose
    // step waits for a loop is told before the loop runs.
    int32_t RunModal(const RCPtr<VX::LControl>& control, bool systemMenu) override;
    int32_t ShowPopup(const RCPtr<VX::LControl>& control, bool systemMenu, bool minimizeBox, bool maximizeBox) override;
    int32_t ShowCursor(bool show) override;
    HRESULT SetCursorPos(int32_t x, int32_t y) override;
    int32_t ReadRendererType() override { return 0; }
    int32_t OnPowerBroadcast(uint32_t, uintptr_t) override { return 1; }
    // A visible main window titled with the company name, of the application's class, whose
    // renderer texts are measured with.
    HRESULT CreateMainWindow(int32_t rendererType) override;
    // MFC's loop until WM_QUIT; its exit code is kept in exitCode.
    void MainLoop() override;

    // The main window while it exists; null before and after.
    TestWindow* MainWindow() const;

    TestSettings settings;
    int exitCode = 0;

private:
    // The program's idle rule in MFC's loop: no idle pass once the application is shutting
    // down; otherwise one with true on the first idle call after a message and false on later
    // ones, and more calls while it finds work, twice at the most.
    class Loop : public CWinApp
    {
    public:
        explicit Loop(TestApplication& application) : CWinApp(kApplicationName), mApplication(application) {}
        BOOL OnIdle(LONG count) override;

    private:
        TestApplication& mApplication;
    };

    // The window new modal and pop-up windows belong to: the active one, else the main one.
    HWND OwnerWindow() const;
    // A visible window of that style for the control, owned by OwnerWindow; null when none
    // could be made.
    TestWindow* MakeWindow(const RCPtr<VX::LControl>& control, DWORD style);

    const RCPtr<TestControlFactory> mFactory;
    Loop mLoop;
    HWND mMainWindow = nullptr;
    VX::ApplicationClock mClock;
    int mWindowsMade = 0; // places new windows side by side
};
}
