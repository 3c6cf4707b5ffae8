#pragma once
// A message-only window that runs a test's steps when their messages come, inside whichever
// loop takes them: the way to act from within a modal loop the test started.
#include "Platform/Gui/Mfc/Wnd.h"

#include <functional>
#include <map>

namespace TestSupport::Gui
{
class ScriptWindow : public CWnd
{
public:
    bool Create() { return CreateEx(0, nullptr, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr); }
    // The step run for each message; a step may post the next one.
    std::map<UINT, std::function<void()>> steps;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (auto step = steps.find(message); step != steps.end())
        {
            step->second();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
}
