/*
 * Puts up the wait cursor and status text on construction and takes both back on destruction, with
 * the null test on mWindow making the two ends agree.
 */
#include "ZIZizuzorir/ControlBase/BusyScope.h"

#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

namespace VX
{
LBusyScope::LBusyScope(const StringW& text)
{
    IControlEnvironment& environment = GetControlEnvironment();
    mWindow = environment.GetLayoutWindow();
    if (!mWindow)
        return;
    // SetCursor returns the cursor it replaces, so nested scopes must end in reverse order.
    mPreviousCursor = mWindow->SetCursor(environment.GetNamedCursor(UI_CURSOR_WAIT));
    environment.SetStatusText(text, true);
    environment.ProcessIdle(true);
}

LBusyScope::~LBusyScope()
{
    if (!mWindow)
        return;
    try
    {
        mWindow->SetCursor(mPreviousCursor);
        GetControlEnvironment().ResetStatusText(false);
    }
    catch (...)
    {
        // Ending a scope, perhaps while an exception unwinds, must not raise.
    }
    mWindow = nullptr;
}
}
