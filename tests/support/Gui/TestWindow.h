#pragma once
// The native window of GUI tests' root windows: the framework's own, drawing with the GDI+
// renderer, with the test controls' link to their root window. The object deletes itself when
// its window is destroyed.
#include "ZIZizuzorir/Application/OSWindow.h"

#include <utility>
#include <vector>

namespace TestSupport::Gui
{
class TestWindow : public VX::OSWindow
{
public:
    // A window at the rectangle (screen coordinates) owned by `owner`, with its root window
    // listed with the application; of the class asked for when that is the application's
    // name. Null when no window could be made.
    static TestWindow* Create(const RECT& at, const VX::StringW& title, DWORD style, HWND owner,
                              LPCWSTR className = nullptr);

    // Makes the control the root window's root control.
    void SetRootControl(const VX::RCPtr<VX::LControl>& control);
    // Written down: {active, value} of each notice that a text-entry control gained or lost
    // the focus.
    void NotifyTextInput(bool active, int32_t value) override { textInputNotices.push_back({active, value}); }

    std::vector<std::pair<bool, int32_t>> textInputNotices;

private:
    TestWindow() = default;
    ~TestWindow() override;
};
}
