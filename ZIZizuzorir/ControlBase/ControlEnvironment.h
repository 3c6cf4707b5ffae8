#pragma once
// What controls ask of the application they run in: its clocks (which tests drive virtually),
// the keyboard and pointer, the window layouts go by, the control factory, the application's
// hot keys, string table, font and clipboard, named cursors, modal runs, pop-up windows and
// message boxes, the status text and the idle pass, and for the skin editor its root windows,
// its skin switch and the framework's class names. The application object installs itself;
// without one a null environment answers as if nothing were there.
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class IAppSkinSwitch;
class IControlCreator;
class LClipboard;
class LControl;
class LFont;
class LGlobalHotKeyManager;
class IControlWindow;
class LStringTable;

class IControlEnvironment
{
public:
    // The application clock in seconds, and in milliseconds.
    virtual double GetTime() = 0;
    virtual uint32_t GetTimeMilliseconds() = 0;
    // A key's state: held, and toggled; 0.
    virtual int32_t GetKeyState(int32_t virtualKey, bool& down, bool& toggled) = 0;
    virtual void GetVirtualScreenRect(RectT<int32_t>& rect) = 0;
    // The pointer in screen coordinates.
    virtual void GetCursorPos(PointT<int32_t>& point) = 0;
    // The window a control without parent is laid out in, and the busy scope shows its cursor
    // in: the active root window, else the main one.
    virtual RCPtr<IControlWindow> GetLayoutWindow() const = 0;
    // The control factory; null when there is none.
    virtual IControlCreator* GetControlCreator() const = 0;
    virtual const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const = 0;
    virtual const RCPtr<LStringTable>& GetFrameworkStringTable() const = 0;
    // The font of texts without a font of their own.
    virtual RCPtr<LFont> GetDefaultFont() = 0;
    // The desktop's font, whatever skin is current: family, size in points, style (1 bold, 2
    // italic, 4 underline, 8 strike-out); E_FAIL when it cannot be read.
    virtual HRESULT GetSystemFont(StringW& family, float& size, int32_t& style) = 0;
    virtual const RCPtr<LClipboard>& GetClipboard() const = 0;
    // The native cursor of a cursor name.
    virtual HCURSOR GetNamedCursor(const WCHAR* name) = 0;
    // Runs the control in a modal window: the loop's result.
    virtual int32_t RunModal(const RCPtr<LControl>& control, bool systemMenu) = 0;
    // Puts the control into a new pop-up window of its own: the window's index, or E_FAIL.
    virtual int32_t ShowPopup(const RCPtr<LControl>& control, bool systemMenu, bool minimizeBox, bool maximizeBox) = 0;
    // The id of the button chosen.
    virtual int32_t MessageBox(const StringW& text, const StringW& caption, uint32_t style) = 0;
    // The status bar's text, and its default text: at once when `immediate`, else at the next
    // idle pass. E_FAIL when there is no status bar.
    virtual HRESULT SetStatusText(const StringW& text, bool immediate) = 0;
    virtual HRESULT ResetStatusText(bool immediate) = 0;
    // One idle pass: true when work is left.
    virtual bool ProcessIdle(bool sendIdle) = 0;
    // The application's root windows in the order they were opened (0 the main window); null
    // past the end.
    virtual RCPtr<IControlWindow> GetWindowAt(uint32_t index) const = 0;
    // What switches the application's skin; null when nothing can.
    virtual IAppSkinSwitch* GetSkinSwitch() = 0;
    // The framework's control class names, which generated code leaves to the framework.
    virtual const StringArrayT& GetFrameworkClassNames() const = 0;

protected:
    ~IControlEnvironment() = default;
};

// The installed environment, else the null one.
IControlEnvironment& GetControlEnvironment();
// Installs the environment; null restores the null one.
void SetControlEnvironment(IControlEnvironment* environment);
}
