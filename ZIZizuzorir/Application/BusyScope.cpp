/*
 * Shows the wait cursor and a status text for as long as a scope object lives. The constructor
 * changes them through the active root window, else the first, and the destructor puts the cursor
 * back and resets the text. A null mRootWindow marks a scope that changed nothing, so its
 * destructor does nothing.
 */
#include "ZIZizuzorir/Application/BusyScope.h"

#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Application/NamedCursors.h"

namespace VX
{
LBusyScope::LBusyScope(const StringW& text)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!app)
        return;
    mRootWindow = app->GetActiveRootWindow();
    if (!mRootWindow)
        mRootWindow = app->GetRootWindow(0);
    if (!mRootWindow)
        return;
    // SetCursor gives back the cursor it replaces, which the destructor needs.
    mPreviousCursor = mRootWindow->SetCursor(GetNamedCursor(UI_CURSOR_WAIT));
    app->SetStatusText(text, true);
    // Idle work is run now, as the message loop gets no turn while the caller keeps the thread
    // busy.
    app->ProcessIdle(true);
}

LBusyScope::~LBusyScope()
{
    if (!mRootWindow)
        return;
    try
    {
        mRootWindow->SetCursor(mPreviousCursor);
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            app->ResetStatusText(false);
    }
    catch (...)
    {
        // Ending a scope, perhaps while an exception unwinds, must not raise.
    }
    mRootWindow = nullptr;
}
}
