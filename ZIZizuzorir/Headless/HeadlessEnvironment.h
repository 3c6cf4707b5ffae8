#pragma once
// The controls' environment without a desktop: for programs and tests that make and draw
// controls offscreen. Its clocks stand at 0, no key is held, the screen is 1280 by 1024 with the
// pointer at its corner, there are no cursors, no status bar, no clipboard and nothing to run
// modally, the hot keys are the skin's application hot keys, and its default font is fixed so that what is drawn does not depend
// on the machine's desktop. The one window it has is the layout window it opens on request,
// drawn by the renderer it is given and shown nowhere.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/NullControlEnvironment.h"

namespace VX
{
class LHeadlessEnvironment final : public LNullControlEnvironment
{
public:
    // Installs itself as the controls' environment while it lives.
    explicit LHeadlessEnvironment(const RCPtr<LControlFactory>& controlFactory);
    // Closes the layout window and restores the null environment.
    ~LHeadlessEnvironment();
    LHeadlessEnvironment(const LHeadlessEnvironment&) = delete;
    LHeadlessEnvironment& operator=(const LHeadlessEnvironment&) = delete;

    // As the application's start-up: the framework's control types registered with the factory,
    // then the skin's settings taken (TakeSkinSettings). 0; E_FAIL when the registration raised
    // an exception.
    HRESULT Start();
    // After Start, and again whenever the factory's description or current skin changed: the
    // application hot keys ("GHK." entries of the skin's string table) bound anew, and the
    // default font taken from the factory's current skin, its font settings applied to the
    // fixed font. A program that makes the controls of many descriptions registers once.
    void TakeSkinSettings();
    // Makes the window controls are laid out in, drawn by the renderer: the layout window from
    // now on.
    const RCPtr<LRootWindow>& OpenLayoutWindow(const RCPtr<LRenderer>& renderer);
    // Takes the root control from the layout window and lets go of it.
    void CloseLayoutWindow();

    void GetVirtualScreenRect(RectT<int32_t>& rect) override { rect = {0, 0, 1280, 1024}; }
    void GetCursorPos(PointT<int32_t>& point) override { point = {0, 0}; }
    // The window OpenLayoutWindow made; null before and after.
    RCPtr<IControlWindow> GetLayoutWindow() const override { return mLayoutWindow; }
    IControlCreator* GetControlCreator() const override { return mControlFactory.Get(); }
    // Null before Start.
    const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const override { return mHotKeyManager; }
    // The font Start chose; before it the fixed font as it is.
    RCPtr<LFont> GetDefaultFont() override;
    // The fixed font, as a desktop would give it: 0.
    HRESULT GetSystemFont(StringW& family, float& size, int32_t& style) override;
    int32_t RunModal(const RCPtr<LControl>&, bool) override { return E_FAIL; }

private:
    RCPtr<LControlFactory> mControlFactory;
    RCPtr<LRootWindow> mLayoutWindow;
    RCPtr<LFont> mDefaultFont;
    RCPtr<LGlobalHotKeyManager> mHotKeyManager;
};
}
