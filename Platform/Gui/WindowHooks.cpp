/*
 * Keeps a list of creation hooks per thread, added to on install and walked backwards when a hook
 * passes a notice on. The handle counter serves all threads and so needs the global lock; the
 * lists are reached only through the calling thread's own state and do without it.
 */
#include "Platform/Gui/WindowHooks.h"

#include "Platform/Core/Threads.h"
#include "Platform/Gui/GuiState.h"

using namespace Platform::Gui;

namespace
{
uintptr_t nextHook = 0x1000;
}

HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, HINSTANCE, DWORD threadId)
{
    if (kind != WH_CBT || !procedure || (threadId != 0 && threadId != GetCurrentThreadId()))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ThreadState& thread = CurrentThread();
    HHOOK hook;
    {
        std::lock_guard<std::mutex> guard(Lock());
        hook = reinterpret_cast<HHOOK>(nextHook += 4);
    }
    thread.CbtHooks.emplace_back(hook, procedure);
    return hook;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    auto& hooks = CurrentThread().CbtHooks;
    for (auto i = hooks.begin(); i != hooks.end(); ++i)
        if (i->first == hook)
        {
            hooks.erase(i);
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    // The hooks run from the latest installed to the first.
    auto& hooks = CurrentThread().CbtHooks;
    // With A, B and C installed in that order, a call with C runs B, and a call with A gives 0, as
    // an unknown handle does.
    for (size_t i = hooks.size(); i-- > 0;)
        if (hooks[i].first == hook)
            return i > 0 ? hooks[i - 1].second(code, wParam, lParam) : 0;
    return 0;
}
