#pragma once
// The answers of an environment without an application, for the null environment and as the
// base of environments that answer only some questions otherwise.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/System/ClipBoard/Clipboard.h"

namespace VX
{
// No application: clocks at 0, no keys held, no windows, nothing to place in, create, show, run
// or switch, a default font of an empty family, size 0 and style 0, and no desktop font to read.
class LNullControlEnvironment : public IControlEnvironment
{
public:
    double GetTime() override { return 0; }
    uint32_t GetTimeMilliseconds() override { return 0; }
    int32_t GetKeyState(int32_t, bool& down, bool& toggled) override
    {
        down = false;
        toggled = false;
        return 0;
    }
    void GetVirtualScreenRect(RectT<int32_t>&) override {}
    void GetCursorPos(PointT<int32_t>&) override {}
    RCPtr<IControlWindow> GetLayoutWindow() const override { return nullptr; }
    IControlCreator* GetControlCreator() const override { return nullptr; }
    const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const override { return mNoHotKeys; }
    const RCPtr<LStringTable>& GetFrameworkStringTable() const override { return mNoStrings; }
    RCPtr<LFont> GetDefaultFont() override { return LFont::GetFont(StringW(), 0, 0); }
    HRESULT GetSystemFont(StringW& family, float& size, int32_t& style) override
    {
        family = StringW();
        size = 0;
        style = 0;
        return E_FAIL;
    }
    const RCPtr<LClipboard>& GetClipboard() const override { return mNoClipboard; }
    HCURSOR GetNamedCursor(const WCHAR*) override { return nullptr; }
    int32_t RunModal(const RCPtr<LControl>&, bool) override { return 0; }
    int32_t ShowPopup(const RCPtr<LControl>&, bool, bool, bool) override { return E_FAIL; }
    int32_t MessageBox(const StringW&, const StringW&, uint32_t) override { return 0; }
    HRESULT SetStatusText(const StringW&, bool) override { return E_FAIL; }
    HRESULT ResetStatusText(bool) override { return E_FAIL; }
    bool ProcessIdle(bool) override { return false; }
    RCPtr<IControlWindow> GetWindowAt(uint32_t) const override { return nullptr; }
    IAppSkinSwitch* GetSkinSwitch() override { return nullptr; }
    const StringArrayT& GetFrameworkClassNames() const override { return mNoClassNames; }

private:
    const RCPtr<LGlobalHotKeyManager> mNoHotKeys{};
    const RCPtr<LStringTable> mNoStrings{};
    const RCPtr<LClipboard> mNoClipboard{};
    const StringArrayT mNoClassNames{};
};
}
