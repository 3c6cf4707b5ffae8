#pragma once
// The application object of the program on the desktop: what the framework's application
// needs of the system and of the program's host. It makes the main window and the other
// top-level windows (frame styles from their root control's layout, kept on the screen),
// restores the main window's placement, handles the exit request, keeps the settings manager,
// and answers the version strings, cursors, system font, clock, key state, message boxes and
// screen geometry. The program's own application class derives from it and names its root
// control, settings documents and renderer. GUI thread.
#include "ZIZizuzorir/Application/ApplicationClock.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Application/Settings/LIniFileManager.h"

namespace VX
{
class FrameworkHost;
class OSWindow;

class LApplicationBase : public LFrameworkApp
{
public:
    // The host's control factory and framework string table, and the program's command line.
    LApplicationBase(const RCPtr<LControlFactory>& controlFactory, const RCPtr<LStringTable>& frameworkStringTable,
                     const StringW& commandLine);
    // Closes every settings document, writing the changed ones; texts are no longer measured
    // with the main window's renderer.
    ~LApplicationBase() override;

    // "NID_APP_EXIT_REQ": taken only when the skin editor's dialog (when open) closes and
    // CanClose agrees; the framework's handling, then the main window is closed and the message
    // loop ends. Any other notification goes to the framework.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;

    // The version record's maker, product name (also the file version string) and product
    // version; the host's language and folders.
    void GetCompanyName(StringW& name) override;
    void GetVersionString(StringW& version) override;
    void GetProductVersion(StringW& version) override;
    void GetFileVersionString(StringW& version) override;
    uint16_t GetLanguageID() override;
    void GetFolder(StringW& path, int32_t folderID) override;
    // The system cursors by name.
    HCURSOR GetNamedCursor(const WCHAR* name) override;
    // The icon-title font.
    HRESULT GetSystemFont(StringW& family, float& size, int32_t& style) override;
    void GetVirtualScreenRect(RectT<int32_t>& rect) override;
    // x, y, width, height of the work area.
    virtual void GetWorkArea(RectT<int32_t>& rect);
    double GetTime() override;
    uint32_t GetTimeMilliseconds() override;
    int32_t GetLocalTime(std::array<int32_t, 8>& fields) override;
    int32_t GetKeyState(int32_t virtualKey, bool& down, bool& toggled) override;
    // Owned by the active (else the first) root window's native window once the main window
    // exists; without one, by no window.
    int32_t MessageBox(const StringW& text, const StringW& caption, uint32_t style) override;
    IIniFileManager* GetSettings() override;
    void CreateControl(RCPtr<LControl>& control, const StringW& descriptorName) override;
    int32_t RunModal(const RCPtr<LControl>& control, bool systemMenu) override;
    int32_t ShowPopup(const RCPtr<LControl>& control, bool systemMenu, bool minimizeBox, bool maximizeBox) override;
    int32_t ShowCursor(bool show) override;
    HRESULT SetCursorPos(int32_t x, int32_t y) override;
    // Grants every request.
    int32_t OnPowerBroadcast(uint32_t event, uintptr_t data) override;
    // The main window: class the application's name, titled with the maker, style from the
    // root control's layout, placed and sized by it, with the program's icon; then its
    // rendering (whose result this is; its renderer measures the program's texts) and the saved
    // placement. E_FAIL when the window cannot
    // be made; "Runtime Error" when the skin has no descriptor of the root control's name.
    HRESULT CreateMainWindow(int32_t rendererType) override;
    // The framework's start-up (E_FAIL when it fails), then the exit request and the skin
    // editor's opening request taken from the "application" center, and Alt+F4 bound to the exit
    // request unless the key is bound already.
    HRESULT RunApplicationStartup() override;
    // The host's message loop until the quit message.
    void MainLoop() override;
    // Whether the program may end now: yes, unless the application class says otherwise.
    virtual bool CanClose() { return true; }
    // Asks the skin editor's application dialog to close, the one in the last of the root
    // windows after the main one that holds it: its answer (false when it refused); true when
    // none is open.
    virtual bool CloseAppEditor();
    // The program's icon resource 128.
    virtual HICON GetApplicationIcon();

    // A top-level window for an existing control, other than the main window: its index among
    // the root windows, or E_FAIL. A pop-up has no owner and a sizing border unless its
    // layout is of fixed size ("Runtime Error" without a descriptor); any other window is a
    // dialog frame owned by the active (else the first) root window.
    int32_t CreateRootWindow(const RCPtr<LControl>& control, bool popup, bool systemMenu, bool minimizeBox,
                             bool maximizeBox);
    // Applies the saved placement ("WP", only a record of exactly its size) and keeps the main
    // window inside the virtual screen (the work area without a saved placement), within its
    // root control's size limits.
    void RestoreWindowPlacement();

    // The main window while it exists; null before and after.
    OSWindow* GetMainWindow() const;

private:
    // The native window of the active root window, else of the first; null without one.
    HWND OwnerWindow() const;

    HWND mMainWindow = nullptr; // its object goes with it
    ApplicationClock mClock;
    RCPtr<LIniFileManager> mSettings;
};
}
