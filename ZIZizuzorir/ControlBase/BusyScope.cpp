#include "ZIZizuzorir/ControlBase/BusyScope.h"

#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

namespace VX
{
LBusyScope::LBusyScope(const StringW& text)
{
    IControlEnvironment& environment = GetControlEnvironment();
    mRootWindow = environment.GetLayoutWindow();
    if (!mRootWindow)
        return;
    mPreviousCursor = mRootWindow->SetCursor(environment.GetNamedCursor(UI_CURSOR_WAIT));
    environment.SetStatusText(text, true);
    environment.ProcessIdle(true);
}

LBusyScope::~LBusyScope()
{
    if (!mRootWindow)
        return;
    try
    {
        mRootWindow->SetCursor(mPreviousCursor);
        GetControlEnvironment().ResetStatusText(false);
    }
    catch (...)
    {
        // Ending a scope, perhaps while an exception unwinds, must not raise.
    }
    mRootWindow = nullptr;
}
}
