#pragma once
// The control panel's application object, one per process, reached by the application layer
// through LFrameworkApp::GetInstance; controls see it only as their environment
// (IControlEnvironment), which it installs while it lives. It keeps the open root windows (the first is
// the main window), runs the idle pass that delivers every queued notification of the program,
// handles the application notifications (the exit request), holds the application-wide hot
// keys and the string tables, and declares as pure operations the platform services that
// windows and controls need; the program's application class supplies them.
//
// It lives on the GUI thread: no other thread calls it. Other threads reach it only by posting
// notifications, which the idle pass delivers on the GUI thread.
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Application/FocusEditTargets.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Application/Settings/IniFileManager.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/AppSkinSwitch.h"
#include "ZIZizuzorir/ControlBase/ControlTypeRows.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"
#include "ZIZizuzorir/Notification/NotificationClient.h"
#include "ZIZizuzorir/System/ClipBoard/Clipboard.h"

#include <array>

namespace VX
{
class LFont;
class LStatusBar;

class LFrameworkApp : public LNotificationClient, public IControlEnvironment, public IAppSkinSwitch
{
public:
    // Becomes the process's application object. Takes the factory's current skin string table
    // (the source of the application's hot keys) and makes the hot-key manager, whose bound
    // notifications are posted to the "application" center. `controlTypes` are the rows start-up
    // registers with the factory.
    LFrameworkApp(const RCPtr<LControlFactory>& controlFactory, const std::vector<ControlTypeRow>& controlTypes,
                  const RCPtr<LStringTable>& frameworkStringTable, const StringA& commandLine);
    // Withdraws every registration, lets go of the notification centers (made anew on next use)
    // and of the notifications kept for reuse, and stops being the application object.
    ~LFrameworkApp() override;

    // The application object; null before the first is made and after it is gone.
    static LFrameworkApp* GetInstance();

    // "NID_OPEN_APP_EDITOR_REQ": the skin editor's application dialog opened (or the open one
    // brought to the top). "NID_APP_EXIT_REQ": the application is shutting down from now on, and
    // every root window but the main one is closed, the last first (CancelModal: a dialog with
    // result 2, any other window ends its modal loop with 0); closing the main window and ending
    // the message loop are the program's part. Every other notification is ignored.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;

    // Start-up: recycling of released notifications switched on, the control types given at
    // construction registered with the factory (their class names listed in GetFrameworkClassNames),
    // the clipboard's edit requests registered (its result not tested), the application hot keys
    // ("GHK." entries of the skin's string table) bound, and the skin chosen: the saved one, held
    // to the last skin (SetSkin, whose result is not tested). 0; E_FAIL when a step raised an
    // exception, the later steps not taken.
    virtual HRESULT RunApplicationStartup();
    // Lets go of the control factory, the hot-key manager and the clipboard service, and empties
    // the main renderer's slot: 0.
    virtual HRESULT RunApplicationShutdown();
    // Makes the skin the current one: the default font becomes the system font with what the
    // skin's font settings set, every root window applies the skin to its root control (inside
    // a busy scope; the focus of an active window kept, that of the others untouched), and the
    // index is saved as the user's "CurrentSkinIndex". 0; E_INVALIDARG, nothing changed or
    // saved, for an index outside the skins. Raises "Failed Result", nothing changed, when the
    // system font cannot be read.
    HRESULT SetSkin(int32_t index) override;
    // Writes the index as the user's "CurrentSkinIndex" (GetSettingsFile(1)) without switching;
    // nothing without a user settings document. For a change of the skin list that moves the
    // current skin to another index.
    void SaveSkinIndex(int32_t index) override;
    // The font of texts without a font of their own: the one SetSkin made; before the first
    // SetSkin the desktop's, or one of an empty family, size 0 and style 0 when it cannot be
    // read.
    RCPtr<LFont> GetDefaultFont() override;
    // The main run: the main window painted whole, an idle pass, the message loop and a last
    // idle pass that delivers what is still queued. An exception out of the loop is shown as
    // what it is (its text in an error box) and turned into an exit request, which an idle pass
    // delivers: taken, the run ends; refused (the skin editor holds edits not exported yet), the
    // loop goes on.
    virtual void Run();
    // The last Run ended by an exception out of its message loop: the program cannot go on.
    bool HasLoopFailed() const { return mLoopFailed; }
    // Called once before the first idle pass of Run: nothing.
    virtual void OnIdleStart();
    // The framework's control class names in registration order; the skin editor's code
    // generator writes no skeleton for them.
    const StringArrayT& GetFrameworkClassNames() const override { return mFrameworkClassNames; }
    // The skin editor's view of the application: the root windows and the skin switch.
    RCPtr<IControlWindow> GetWindowAt(uint32_t index) const override { return GetRootWindow(index); }
    IAppSkinSwitch* GetSkinSwitch() override { return this; }

    // The command line before start-up, once start-up has succeeded, and that of a second
    // start of the program: 0, nothing done.
    virtual int32_t ParseCommandLine(const StringW& commandLine);
    virtual int32_t ProcessCommandLine(const StringW& commandLine);
    virtual int32_t OnSecondInstance(const StringW& commandLine);
    // An exit request has been received; never reset.
    virtual bool IsShuttingDown() const;

    // The program's version record: the maker (the main window's title), the versions, and the
    // folder name of the version.
    virtual void GetCompanyName(StringW& name) = 0;
    virtual void GetVersionString(StringW& version) = 0;
    virtual void GetProductVersion(StringW& version) = 0;
    virtual void GetVersionFolderName(StringW& name) = 0;
    virtual void GetFileVersionString(StringW& version) = 0;
    // The control-descriptor name of the main window's root control.
    virtual void GetRootControlName(StringW& name) = 0;
    // The native cursor of a cursor name.
    HCURSOR GetNamedCursor(const WCHAR* name) override = 0;
    // The status bar that the status texts go to: none of the frame's own.
    virtual void GetStatusBar(RCPtr<LStatusBar>& statusBar);
    // The user's language, for string tables.
    virtual uint16_t GetLanguageID() = 0;
    // The desktop's font: family, size in points, style (1 bold, 2 italic, 4 underline, 8
    // strike-out); E_FAIL when it cannot be read.
    HRESULT GetSystemFont(StringW& family, float& size, int32_t& style) override = 0;
    void GetVirtualScreenRect(RectT<int32_t>& rect) override = 0;
    virtual void GetFolder(StringW& path, int32_t folderID) = 0;
    // The skin to start with: the user settings' "CurrentSkinIndex", by default the factory's
    // current index raised to 0; without a user settings document the factory's index as it
    // is, even when negative.
    virtual int32_t GetSavedSkinIndex();
    // The application clock in seconds, from 0 at construction.
    double GetTime() override = 0;
    uint32_t GetTimeMilliseconds() override = 0;
    // Year, month, day of week, day, hour, minute, second, millisecond of the local time: 0.
    virtual int32_t GetLocalTime(std::array<int32_t, 8>& fields) = 0;
    // A key's state: held, and toggled; 0.
    int32_t GetKeyState(int32_t virtualKey, bool& down, bool& toggled) override = 0;
    // The id of the button chosen.
    int32_t MessageBox(const StringW& text, const StringW& caption, uint32_t style) override = 0;

    // Adds a window unless it is listed (found by identity): its index.
    virtual int32_t AddRootWindow(const RCPtr<LRootWindow>& window);
    // The number of windows left, or -1 when the window is not listed. The main window's
    // renderer stops being the main renderer.
    virtual int32_t RemoveRootWindow(const LRootWindow* window);

    virtual IIniFileManager* GetSettings() = 0;
    // 1 the user settings document, 0 the application settings document; null for any other.
    virtual IniFileHandle GetSettingsFile(int32_t selector) = 0;
    // The control the current skin describes under the name, attached to no window; null when
    // there is none.
    virtual void CreateControl(RCPtr<LControl>& control, const StringW& descriptorName) = 0;
    // Puts the control into a new root window and runs that window's modal loop, the new
    // window recorded as the active root window's modal child while it runs: the loop's
    // result, or E_FAIL when no window could be made.
    int32_t RunModal(const RCPtr<LControl>& control, bool systemMenu) override = 0;
    // Puts the control into a new pop-up root window: its index, or E_FAIL.
    int32_t ShowPopup(const RCPtr<LControl>& control, bool systemMenu, bool minimizeBox, bool maximizeBox) override = 0;
    // The cursor's display count after the change.
    virtual int32_t ShowCursor(bool show) = 0;
    // 0, or E_FAIL when the system refuses.
    virtual HRESULT SetCursorPos(int32_t x, int32_t y) = 0;
    // The pointer in screen coordinates: the active root window's, else the system's.
    void GetCursorPos(PointT<int32_t>& point) override;
    // 1 left, 2 middle, 4 right: the active root window's, else from the key state.
    virtual uint32_t GetMouseButtons();

    // One idle pass: the queue of every notification center, the newest center first, then
    // the idle pass of every root window, the last added first, all with `sendIdle`. Every
    // window is visited even after one reported work. True when any center or window still
    // holds work. The message loops call it with true on their first idle call after input and
    // false on later ones, and ask for more idle calls while it answers true.
    bool ProcessIdle(bool sendIdle) override;

    virtual int32_t ReadRendererType() = 0;
    // Called by the main window on power events.
    virtual int32_t OnPowerBroadcast(uint32_t event, uintptr_t data) = 0;
    // Makes the main native window, with a renderer of the given type.
    virtual HRESULT CreateMainWindow(int32_t rendererType) = 0;
    // Runs the message loop until the program ends.
    virtual void MainLoop() = 0;

    // The last window in the list whose native window reports itself active; null when none.
    RCPtr<LRootWindow> GetActiveRootWindow() const;
    // The window at that place of the list (0 the main window); null past the end.
    RCPtr<LRootWindow> GetRootWindow(uint32_t index) const;
    uint32_t GetRootWindowCount() const { return mRootWindows.GetCount(); }
    // The active root window, else the main one; null before the main window exists.
    RCPtr<IControlWindow> GetLayoutWindow() const override;
    // Through the status bar: at once when `immediate`, else at the next idle pass. E_FAIL
    // before the main window exists and without a status bar.
    HRESULT SetStatusText(const StringW& text, bool immediate) override;
    // The status bar's default text, the same way.
    HRESULT ResetStatusText(bool immediate) override;

    // Null after shutdown.
    const RCPtr<LControlFactory>& GetControlFactory() const { return mControlFactory; }
    IControlCreator* GetControlCreator() const override { return mControlFactory.Get(); }
    const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const override { return mHotKeyManager; }
    // The clipboard service, made with the object and initialised by start-up.
    const RCPtr<LClipboard>& GetClipboard() const override { return mClipboard; }
    const RCPtr<LStringTable>& GetFrameworkStringTable() const override { return mFrameworkStringTable; }
    const RCPtr<LStringTable>& GetSkinStringTable() const { return mSkinStringTable; }
    const StringA& GetCommandLine() const { return mCommandLine; }

private:
    // The error box with the exception's text (null: one that is no standard exception), then
    // an exit request.
    void ReportLoopFailure(const char* what);
    // The status bar, once the main window exists; null before and without one.
    RCPtr<LStatusBar> GetMainStatusBar();

    RCPtr<LControlFactory> mControlFactory;
    StringA mCommandLine;
    RCPtrArray<LRootWindow> mRootWindows; // in the order they were added; 0 is the main window
    RCPtr<LStringTable> mFrameworkStringTable;
    RCPtr<LStringTable> mSkinStringTable; // the current skin's when the object was made
    bool mShuttingDown = false;
    bool mLoopFailed = false;
    RCPtr<LGlobalHotKeyManager> mHotKeyManager;
    LFocusEditTargets mEditTargets{*this};
    RCPtr<LClipboard> mClipboard;
    std::vector<ControlTypeRow> mControlTypes;
    StringArrayT mFrameworkClassNames;
    RCPtr<LFont> mDefaultFont;
};
}
