#pragma once
// A scope that shows, for the time a lengthy operation runs on the GUI thread, the wait cursor
// on the active root window (else the first one) and a text in the status bar. Both are taken
// back when the scope ends, also when the operation ends by an exception. Scopes nest: each
// restores the cursor it found.
#include "ZIZizuzorir/ControlBase/ControlWindow.h"

namespace VX
{
class LBusyScope
{
public:
    // Shows the wait cursor and the text at once, and runs one idle pass so that both are seen
    // before the work starts. Without a layout window in the controls' environment it changes
    // nothing.
    explicit LBusyScope(const StringW& text);
    // Brings back the cursor it found and posts the status bar's default text; raises nothing.
    ~LBusyScope();
    LBusyScope(const LBusyScope&) = delete;
    LBusyScope& operator=(const LBusyScope&) = delete;

private:
    HCURSOR mPreviousCursor = nullptr;
    RCPtr<IControlWindow> mWindow; // null when it changed nothing
};
}
